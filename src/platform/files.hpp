#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// File services over the host file system. Paths and names are UTF-8; the Windows
// implementation converts them to UTF-16 at each call.
namespace corvan {

#ifdef _WIN32
inline constexpr char PathSeparator = '\\';
#else
inline constexpr char PathSeparator = '/';
#endif

// Why a file operation failed, in the terms the player can act on.
enum class FileError {
    None,
    Missing,   // no entry of that name
    InUse,     // another program holds it and does not share it
    ReadOnly,  // marked read-only
    Denied,    // no permission (for a new file: the folder cannot be written)
    NotAFile,  // a directory, a link or a device where a regular file is needed
    Exists,    // the new name is already taken
    NoSpace,   // the disk is full
    Other,
    DiskReadOnly,     // the disk or folder cannot be written at all
    BadName,          // the system cannot address the name reliably or at all
    LinkUnsupported,  // a link this system cannot rename without moving what it points to
};

// What an entry is, seen without following links. Link is a symbolic link (on Windows a file
// symbolic link); a junction or any other directory reparse point is a Directory.
enum class EntryKind { Missing, RegularFile, Link, Directory, Other };

// Full path of the running program, read without a length limit.
std::string ownExecutablePath();
// Directory that holds the running program, without a trailing separator; fixed at first use.
const std::string& runDirectory();

std::string joinPath(std::string_view directory, std::string_view name);
// The part of a path after its last separator.
std::string fileNameOf(std::string_view path);

// True when an entry of that name exists, a directory or a dangling link included.
bool fileExists(const std::string& path);
EntryKind entryKind(const std::string& path);
// Renames an entry itself: a link is renamed as a link, never its target. Never replaces an
// existing entry of the new name, a dangling link included. A name that differs only in letter
// case from the old one is a rename of the same file and is made.
FileError renameFile(const std::string& from, const std::string& to);
bool removeFile(const std::string& path);
// Bare names of the entries of a directory that are not directories (regular files and
// symbolic links, dangling ones too, never followed; on POSIX no devices, FIFOs or sockets) and
// for which `keep` is true, hidden and system files too, sorted by their bytes so that two
// listings of an unchanged directory agree. Only the kept names are held in memory. Nothing when
// the directory cannot be listed.
std::optional<std::vector<std::string>> listFiles(
    const std::string& directory, const std::function<bool(std::string_view name)>& keep);

struct Opened;

// An open regular file with exactly one owner; closed when it goes out of scope.
class File {
  public:
#ifdef _WIN32
    using Handle = void*;
#else
    using Handle = int;
#endif

    // An existing regular file for reading and writing, shared with other readers and writers.
    // A file marked read-only (on POSIX: with no write permission for anyone) is refused even
    // when the caller could override that, as an administrator can.
    static Opened openForUpdate(const std::string& path);
    // An existing regular file for reading, shared with other readers and writers.
    static Opened openForReading(const std::string& path);
    // A new regular file for reading and writing. Fails with Exists when any entry of that name
    // is there, a link or a directory included: nothing existing is opened or followed.
    static Opened createNew(const std::string& path);

    // Takes over an open handle of the platform.
    static File adopt(Handle handle) {
        return File{handle};
    }

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    std::optional<std::uint64_t> size() const;
    // Reads up to `count` bytes at `offset`; fewer at the end of the file, none past it.
    std::string readAt(std::uint64_t offset, std::size_t count) const;
    // Writes all of `bytes` at `offset`; a short write counts as a failure.
    FileError writeAt(std::uint64_t offset, std::string_view bytes);
    // Forces the written data to the disk.
    FileError flush();

  private:
    explicit File(Handle handle) : handle_(handle) {}
    void close();

    Handle handle_;
};

// A file that was opened, or why it could not be.
struct Opened {
    std::optional<File> file;
    FileError error = FileError::None;
};

// Copies the open source to destination so that destination appears only whole: the data goes
// to a new temporary file beside it, created exclusively, is checked against the source byte for
// byte, flushed, and then renamed without replacing anything. Fails with Exists, changing
// nothing, when an entry named destination is there. Never opens, truncates or removes an entry
// it did not create itself.
FileError copyFileWhole(const File& source, const std::string& destination);

}  // namespace corvan
