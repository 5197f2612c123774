#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
    ReadOnly,  // marked read-only (on POSIX: no write permission bit for anyone)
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

// Full path of the running program, read without a length limit; empty when the system gives none.
std::string ownExecutablePath();
// Directory that holds the running program, without a trailing separator; fixed at first use.
// No value when the program's own path cannot be had: the program then knows no folder of its
// own, and a caller must not put another folder (the root, the current one) in its place.
const std::optional<std::string>& runDirectory();

std::string joinPath(std::string_view directory, std::string_view name);
// The part of a path after its last separator.
std::string fileNameOf(std::string_view path);
// The part of a path before its last separator; "." (the current folder) for a bare name.
std::string directoryOf(std::string_view path);

// Which file an entry or an open file is on its volume: two equal identities are the same file,
// under whatever name.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of the entry `path`, a link's own, never its target's; nothing when there is none.
std::optional<FileIdentity> identityOf(const std::string& path);
// True when an entry of that name exists, a directory or a dangling link included.
bool fileExists(const std::string& path);
EntryKind entryKind(const std::string& path);
// Renames a regular file or a link: a link is renamed as a link, never its target. Anything else
// (a directory, a device, a FIFO), found right before the rename, is refused with NotAFile.
// Never replaces an existing entry of the new name, a dangling link included. A name that differs
// only in letter case from the old one is a rename of the same file and is made.
FileError renameFile(const std::string& from, const std::string& to);
// Puts the file `replacement` in the place of `target` in one step and flushes the change, so
// that at every moment the name holds either the whole old file or the whole new one. A link
// named `target` is replaced itself, never followed; a directory is never replaced.
FileError replaceFile(const std::string& replacement, const std::string& target);
bool removeFile(const std::string& path);
// Bare names of the entries of a directory that are not directories (regular files and
// symbolic links, dangling ones too, never followed; on POSIX no devices, FIFOs or sockets) and
// for which `keep` is true, hidden and system files too, sorted by their bytes so that two
// listings of an unchanged directory agree. Only the kept names are held in memory. Nothing when
// the directory cannot be listed.
std::optional<std::vector<std::string>> listFiles(
    const std::string& directory, const std::function<bool(std::string_view name)>& keep);
// Steps that change the folder, for tests that cut a run off right after one or change the
// folder there.
enum class FileStep {
    NewFileWritten,
    Renamed,
    Replaced,
    Removed,
    CopyFilled,
    CopyWritten,
    CopyNamed,
    LeftoverFound,
};
using FileStepHook = std::function<void(FileStep step, const std::string& path)>;
// The hook runs right after each such step of a held folder's writeNewFile, rename and remove,
// of renameFile, replaceFile and removeFile, and of a held folder's copy as its named temporary
// file takes its destination's name or goes unplaced (these on POSIX), and when a held folder's
// copyWhole or replaceWhole has filled its copy with the source's bytes, before it reads both
// again to check them (CopyFilled), and when it has checked the copy, before it is put in place
// (CopyWritten); `path` is then the destination. CopyNamed comes when the copy carries its
// temporary name (".partial") with only the rename to the destination left, where the system no
// longer removes it by itself; `path` is that name. LeftoverFound comes when a held folder's
// removeLeftoverCopies has found the leftover `path` to go, right before it removes it. None is
// set outside tests.
void setFileStepHook(FileStepHook hook);

struct Opened;

// An open regular file with exactly one owner; closed when it goes out of scope.
class File {
  public:
#ifdef _WIN32
    using Handle = void*;
    static constexpr Handle NoHandle = nullptr;
#else
    using Handle = int;
    static constexpr Handle NoHandle = -1;
#endif

    // An existing regular file for reading and writing. On Windows it is shared with readers
    // only, so that while it is open no one else writes it and it cannot be started as a
    // program; on POSIX a file that another process has open is refused (InUse).
    // A file marked read-only (on POSIX: with no write permission for anyone) is refused even
    // when the caller could override that, as an administrator can.
    static Opened openForUpdate(const std::string& path);
    // An existing regular file for reading, shared with other readers and writers.
    static Opened openForReading(const std::string& path);
    // A new regular file for reading and writing. Fails with Exists when any entry of that name
    // is there, a link or a directory included: nothing existing is opened or followed. On
    // Windows it is shared with readers only, as openForUpdate shares.
    static Opened createNew(const std::string& path);

    // Takes over an open handle of the platform.
    static File adopt(Handle handle) {
        return File{handle};
    }

    File(File&& other) noexcept : handle_(std::exchange(other.handle_, NoHandle)) {}
    File& operator=(File&& other) noexcept {
        if (this != &other) {
            close();
            handle_ = std::exchange(other.handle_, NoHandle);
        }
        return *this;
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() {
        close();
    }

    std::optional<std::uint64_t> size() const;
    // Which file this is; a name still leads to it when the name's identity is this one.
    std::optional<FileIdentity> identity() const;
    // True for a file with exactly `count` names (hard links) that, on POSIX, this user owns.
    bool isOwnWithNames(std::uint64_t count) const;
    // Reads up to `count` bytes at `offset`; fewer at the end of the file, none past it.
    std::string readAt(std::uint64_t offset, std::size_t count) const;
    // Writes all of `bytes` at `offset`; a short write counts as a failure.
    FileError writeAt(std::uint64_t offset, std::string_view bytes);
    // Forces the written data to the disk.
    FileError flush();
#ifndef _WIN32
    // Whether another process has this file open or mapped: from a write lease, which sees the
    // processes of every user, on a file of this user's own (any file for root); on other files
    // from /proc, as far as this user may see (file_open_elsewhere_linux.cpp). Windows refuses an
    // open that a holder's sharing does not allow, so there the open has told already; under
    // Wine the held folder's openForUpdate looks in /proc.
    bool isOpenElsewhere() const;
#endif
    // The platform's handle, for the platform layer's own questions about the open file.
    Handle nativeHandle() const {
        return handle_;
    }

  private:
    // Marks, names and puts in place the file through its handle.
    friend class TemporaryFile;

    explicit File(Handle handle) : handle_(handle) {}
    // Closes the handle, if any, and leaves NoHandle.
    void close();
    // The platform's call that closes an open handle.
    static void closeHandle(Handle handle);

    Handle handle_;
};

// A file that was opened, or why it could not be.
struct Opened {
    std::optional<File> file;
    FileError error = FileError::None;
};

}  // namespace corvan
