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

// The held folder that a temporary file is made and named in. On Linux every call goes relative
// to the descriptor `handle`, so the folder is reached wherever it has gone and a folder that
// took its path since gets nothing; `path` only names the steps that tests watch. On Windows the
// calls go by `path`, which leads to the folder while its handle is held.
struct FolderReach {
    File::Handle handle;
    std::string path;
};

struct CreatedTemporary;

// A new file in a held folder for a copy that is to appear under its destination's name only
// whole. Until it is put in place the system itself removes it when the process ends, killed or
// not: on Linux it has no name at all (O_TMPFILE), on Windows it is marked for deletion while it
// is written. Where the file system offers neither, it is a plain new file under one of the
// destination's temporary names, which this object removes when it goes unplaced; a process
// killed meanwhile leaves it behind. Only a held folder makes one, and it outlives it.
class TemporaryFile {
  public:
    TemporaryFile(TemporaryFile&& other) noexcept
        : file_(std::move(other.file_)),
          folder_(std::move(other.folder_)),
          destination_(std::move(other.destination_)),
          namedAs_(std::move(other.namedAs_)),
          removedBySystem_(other.removedBySystem_),
          placed_(std::exchange(other.placed_, true)) {}
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    File& file() { return *file_; }
    // Gives the written and flushed file the destination's name in its folder. `checkFirst` is
    // asked right before the name is taken and stops it with the error it gives: whether the
    // folder is still the one its calls reach, and an entry holds the name that the system's own
    // check misses. On failure the file stays temporary and goes with this object.
    FileError putInPlace(Placement placement, const std::function<FileError()>& checkFirst);

  private:
    friend class HeldFolder;

    // A new temporary file in `folder` for the copy to its entry `destination`.
    static CreatedTemporary create(const FolderReach& folder, const std::string& destination);

    TemporaryFile(File file, FolderReach folder, std::string destination, std::string namedAs,
                  bool removedBySystem)
        : file_(std::move(file)),
          folder_(std::move(folder)),
          destination_(std::move(destination)),
          namedAs_(std::move(namedAs)),
          removedBySystem_(removedBySystem) {}

    std::string pathOf(const std::string& name) const { return joinPath(folder_.path, name); }

    std::optional<File> file_;
    FolderReach folder_;
    // The name it is to take in the folder, and the one it has there meanwhile, empty while it
    // has none.
    std::string destination_;
    std::string namedAs_;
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
// long as it fails with Exists; `name` receives the last name tried. Leftovers of earlier runs
// are never touched, and past a hundred of them this gives up with Exists.
FileError makeUnderTemporaryName(const std::string& destination, std::string& name,
                                 const std::function<FileError(const std::string& name)>& make);

}  // namespace corvan
