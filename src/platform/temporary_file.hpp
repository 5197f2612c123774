#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/files.hpp"

// The temporary file behind a held folder's whole copy and replace, one implementation per
// platform.
namespace corvan {

// How a finished temporary file takes its destination's name.
enum class Placement {
    Beside,     // only while no entry holds the name: nothing is replaced
    Replacing,  // in place of the existing file, in one step
};

struct CreatedTemporary;

// A new file for a copy that is to appear under its destination's name only whole. Until it is
// put in place the system itself removes it when the process ends, killed or not: on Linux it
// has no name at all (O_TMPFILE), on Windows it is marked for deletion while it is written. Where
// the file system offers neither, it is a plain new file beside the destination, which this
// object removes when it goes unplaced; a process killed meanwhile leaves it behind.
class TemporaryFile {
  public:
    static CreatedTemporary createBeside(const std::string& destination);

    TemporaryFile(TemporaryFile&& other) noexcept
        : file_(std::move(other.file_)),
          namedPath_(std::move(other.namedPath_)),
          removedBySystem_(other.removedBySystem_),
          placed_(std::exchange(other.placed_, true)) {}
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    File& file() { return *file_; }
    // Gives the written and flushed file the destination's name. On failure it stays temporary
    // and goes with this object. `isTakenUnseen` is asked right before a copy takes its name
    // beside: whether an entry holds it that the system's own check misses.
    FileError putInPlace(const std::string& destination, Placement placement,
                         const std::function<bool()>& isTakenUnseen);

  private:
    TemporaryFile(File file, std::string namedPath, bool removedBySystem)
        : file_(std::move(file)),
          namedPath_(std::move(namedPath)),
          removedBySystem_(removedBySystem) {}

    std::optional<File> file_;
    // The name it was created under; empty while it has none.
    std::string namedPath_;
    // True while the system removes it when its handle is closed.
    bool removedBySystem_;
    bool placed_ = false;
};

struct CreatedTemporary {
    std::optional<TemporaryFile> temporary;
    FileError error = FileError::None;
};

// Past this many temporary names taken by leftovers a copy gives up.
inline constexpr int TemporaryNameCount = 100;

// The `attempt`th temporary name of a copy to destination, counted from 1.
std::string temporaryName(const std::string& destination, int attempt);

// Calls `make` with destination's temporary names in turn (".partial", ".partial2" and on) for as
// long as it fails with Exists; `path` receives the last name tried. Leftovers of earlier runs
// are never touched, and past a hundred of them this gives up with Exists.
FileError makeUnderTemporaryName(const std::string& destination, std::string& path,
                                 const std::function<FileError(const std::string& name)>& make);

}  // namespace corvan
