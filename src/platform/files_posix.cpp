#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <utility>

#include "platform/file_steps.hpp"
#include "platform/files.hpp"
#include "platform/files_posix.hpp"
#include "platform/temporary_file.hpp"

// File services on Linux over POSIX calls: the program's own path, kinds of entries, renames,
// listings and open files, and the unnamed temporary file (O_TMPFILE) behind a whole copy.
namespace corvan {

namespace {

constexpr int NoFile = -1;

}  // namespace

FileError fileErrorOf(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return FileError::Missing;
        case EBUSY:
        case ETXTBSY:
            return FileError::InUse;
        case EROFS:
            return FileError::DiskReadOnly;
        case ENAMETOOLONG:
        case EILSEQ:
            return FileError::BadName;
        case EACCES:
        case EPERM:
            return FileError::Denied;
        case EISDIR:
        case ELOOP:
        case ENXIO:
            return FileError::NotAFile;
        case EEXIST:
        case ENOTEMPTY:
            return FileError::Exists;
        case ENOSPC:
        case EDQUOT:
            return FileError::NoSpace;
        default:
            return FileError::Other;
    }
}

namespace {

FileError lastError() {
    return fileErrorOf(errno);
}

// The type and permission bits of an open file; 0 when they cannot be read.
mode_t modeOf(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 ? status.st_mode : 0;
}

constexpr mode_t WriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// A regular file or a symbolic link, whatever it points to.
bool isFileOrLink(int directoryFd, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) {
        return entry.d_type == DT_REG || entry.d_type == DT_LNK;
    }
    // Only file systems that do not report the kind cost a stat call; links are not followed.
    struct stat status {};
    return fstatat(directoryFd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode));
}

// True when the entry names a regular file that no one may write. Looked at before opening: for
// anyone but root, opening it for writing fails with the same error as missing permission.
bool isMarkedReadOnly(int directoryFd, const char* name) {
    struct stat status {};
    return fstatat(directoryFd, name, &status, 0) == 0 && S_ISREG(status.st_mode) &&
           (status.st_mode & WriteBits) == 0;
}

// Makes a rename in the folder `name` (relative to `directoryFd`) durable. Best effort: some file
// systems do not flush folders, and the rename has happened either way.
void flushDirectoryAt(int directoryFd, const char* name) {
    const int fd = openat(directoryFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd != NoFile) {
        fsync(fd);
        close(fd);
    }
}

// The permission bits that a file put in the place of the entry `target` is to get, or why it
// cannot take that place (`error`).
struct ReplacedMode {
    FileError error = FileError::None;
    std::optional<mode_t> bits = {};
};

ReplacedMode modeForReplacing(int directoryFd, const char* target) {
    struct stat status {};
    if (fstatat(directoryFd, target, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return {lastError()};
    }
    if (S_ISDIR(status.st_mode)) {
        return {FileError::NotAFile};
    }
    // The new file keeps the old one's permission bits, as the executable's own; a link is
    // replaced by a file with the read, write and run bits of the file it led to (a dangling one
    // gives none), never the set-user or set-group bit of a file that may be anybody's.
    if (S_ISREG(status.st_mode)) {
        return {FileError::None, status.st_mode & 07777};
    }
    struct stat led {};
    if (fstatat(directoryFd, target, &led, 0) == 0 && S_ISREG(led.st_mode)) {
        return {FileError::None, led.st_mode & 0777};
    }
    return {};
}

}  // namespace

std::string ownExecutablePath() {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return {};
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool fileExists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

EntryKind entryKindAt(int directoryFd, const char* name) {
    struct stat status {};
    if (fstatat(directoryFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return EntryKind::Missing;
    }
    return S_ISREG(status.st_mode)   ? EntryKind::RegularFile
           : S_ISLNK(status.st_mode) ? EntryKind::Link
           : S_ISDIR(status.st_mode) ? EntryKind::Directory
                                     : EntryKind::Other;
}

std::optional<FileIdentity> identityAt(int directoryFd, const char* name) {
    struct stat status {};
    if (fstatat(directoryFd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::nullopt;
    }
    return FileIdentity{status.st_dev, status.st_ino};
}

EntryKind entryKind(const std::string& path) {
    return entryKindAt(AT_FDCWD, path.c_str());
}

std::optional<FileIdentity> identityOf(const std::string& path) {
    return identityAt(AT_FDCWD, path.c_str());
}

namespace {

// Whether a failed link says that the file system makes no links at all (exFAT through FUSE
// answers EPERM), rather than that this one cannot be made.
bool linksAreUnsupported(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

// A plain rename, which moves the entry in one step, to the name found free right before. Only a
// program that takes that very name in between would lose its entry there: no call of such file
// systems closes that gap.
FileError renameToFreeName(int directoryFd, const char* from, const char* to) {
    if (entryKindAt(directoryFd, to) != EntryKind::Missing) {
        return FileError::Exists;
    }
    return renameat(directoryFd, from, directoryFd, to) == 0 ? FileError::None : lastError();
}

// Whether the folder's file system finds a name in any letter case (exFAT, NTFS mounted to ignore
// case): a probe file of this process's own, made under a lower-case name, is there under the
// upper-case one. False when it cannot be told.
bool ignoresCase(int directoryFd) {
    const std::string number = std::to_string(getpid());
    const std::string probe = ".corvan-case-probe-" + number;
    const int fd = openat(directoryFd, probe.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd == NoFile) {
        return false;
    }
    close(fd);
    const bool found =
        entryKindAt(directoryFd, (".CORVAN-CASE-PROBE-" + number).c_str()) != EntryKind::Missing;
    unlinkat(directoryFd, probe.c_str(), 0);
    return found;
}

// rename() replaces an existing new name; MoveFileExW refuses, so ask the kernel not to. The
// entry itself is renamed: a link stays a link with the same target. Both names are relative to
// the folder `directoryFd` (or the current one).
FileError renameWithoutReplacing(int directoryFd, const char* from, const char* to) {
    if (renameat2(directoryFd, from, directoryFd, to, RENAME_NOREPLACE) == 0) {
        return FileError::None;
    }
    // The probe of the folder's case below makes calls of its own, which overwrite errno.
    const int refusal = errno;
    // A plain rename changes the case there; where the new name shares the entry's inode
    // (NTFS mounted to ignore case), the kernel leaves the name as it was.
    if (refusal == EEXIST && isOwnNameInOtherCase(directoryFd, from, to)) {
        return renameat(directoryFd, from, directoryFd, to) == 0 ? FileError::None : lastError();
    }
    if (refusal != EINVAL && refusal != ENOSYS) {
        return fileErrorOf(refusal);
    }
    // File systems without RENAME_NOREPLACE (NTFS through FUSE): link() refuses an existing name
    // as well and, on Linux, gives a symbolic link a second name without following it. A run cut
    // off between the link and the unlink leaves both names on one file, which only the finish
    // of the tool's own change at the next start settles.
    if (linkat(directoryFd, from, directoryFd, to, 0) != 0) {
        return linksAreUnsupported(errno) ? renameToFreeName(directoryFd, from, to) : lastError();
    }
    return unlinkat(directoryFd, from, 0) == 0 ? FileError::None : lastError();
}

}  // namespace

// Where the file system ignores case, no other entry can hold a name of the entry's own in another
// case; the kernel takes the entry for its own new name there.
bool isOwnNameInOtherCase(int directoryFd, const char* from, const char* to) {
    return std::string_view{from} != to && strcasecmp(from, to) == 0 && ignoresCase(directoryFd);
}

FileError renameFileAt(int directoryFd, const char* from, const char* to) {
    struct stat status {};
    if (fstatat(directoryFd, from, &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return lastError();
    }
    if (!S_ISREG(status.st_mode) && !S_ISLNK(status.st_mode)) {
        return FileError::NotAFile;
    }
    return renameWithoutReplacing(directoryFd, from, to);
}

FileError renameFile(const std::string& from, const std::string& to) {
    const FileError error = renameFileAt(AT_FDCWD, from.c_str(), to.c_str());
    if (error == FileError::None) {
        fileStepDone(FileStep::Renamed, to);
    }
    return error;
}

FileError replaceFile(const std::string& replacement, const std::string& target) {
    const ReplacedMode mode = modeForReplacing(AT_FDCWD, target.c_str());
    if (mode.error != FileError::None) {
        return mode.error;
    }
    if (mode.bits && chmod(replacement.c_str(), *mode.bits) != 0) {
        return lastError();
    }
    // rename() replaces the name in one step; a link of that name is replaced, not followed.
    if (rename(replacement.c_str(), target.c_str()) != 0) {
        return lastError();
    }
    flushDirectoryAt(AT_FDCWD, directoryOf(target).c_str());
    fileStepDone(FileStep::Replaced, target);
    return FileError::None;
}

bool removeFile(const std::string& path) {
    if (unlink(path.c_str()) != 0) {
        return false;
    }
    fileStepDone(FileStep::Removed, path);
    return true;
}

std::optional<std::vector<std::string>> listOpened(
    DIR* opened, const std::function<bool(std::string_view name)>& keep) {
    const std::unique_ptr<DIR, int (*)(DIR*)> stream{opened, closedir};
    if (!stream) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    // readdir() gives null at the end and on an error; only errno tells them apart.
    errno = 0;
    while (const dirent* entry = readdir(stream.get())) {
        // The name test comes first: it is cheap and rejects most entries of a large folder.
        if (keep(entry->d_name) && isFileOrLink(dirfd(stream.get()), *entry)) {
            names.emplace_back(entry->d_name);
        }
        errno = 0;
    }
    if (errno != 0) {
        return std::nullopt;
    }
    return names;
}

std::optional<std::vector<std::string>> listFiles(
    const std::string& directory, const std::function<bool(std::string_view name)>& keep) {
    auto names = listOpened(opendir(directory.c_str()), keep);
    if (names) {
        std::sort(names->begin(), names->end());
    }
    return names;
}

Opened openForUpdateAt(int directoryFd, const char* name) {
    if (isMarkedReadOnly(directoryFd, name)) {
        return {std::nullopt, FileError::ReadOnly};
    }
    // O_NONBLOCK: a FIFO of that name must not hang the program; it is refused below.
    const int fd = openat(directoryFd, name, O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd == NoFile) {
        return {std::nullopt, lastError()};
    }
    File file = File::adopt(fd);
    const mode_t mode = modeOf(fd);
    if (!S_ISREG(mode)) {
        return {std::nullopt, FileError::NotAFile};
    }
    // Looked at again on the file that was opened: it may have changed since.
    if ((mode & WriteBits) == 0) {
        return {std::nullopt, FileError::ReadOnly};
    }
    if (file.isOpenElsewhere()) {
        return {std::nullopt, FileError::InUse};
    }
    return {std::move(file), FileError::None};
}

Opened openForReadingAt(int directoryFd, const char* name) {
    const int fd = openat(directoryFd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd == NoFile) {
        return {std::nullopt, lastError()};
    }
    File file = File::adopt(fd);
    if (!S_ISREG(modeOf(fd))) {
        return {std::nullopt, FileError::NotAFile};
    }
    return {std::move(file), FileError::None};
}

Opened createNewAt(int directoryFd, const char* name) {
    // O_EXCL with O_CREAT fails on any existing entry, a dangling link included, and never
    // follows a link; O_NOFOLLOW says the same to every reader.
    const int fd =
        openat(directoryFd, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd == NoFile) {
        return {std::nullopt, lastError()};
    }
    return {File::adopt(fd), FileError::None};
}

Opened openLeftoverAt(int directoryFd, const char* name) {
    // O_NOFOLLOW: a link of that name is refused (ELOOP), never followed.
    const int fd = openat(directoryFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd == NoFile) {
        return {std::nullopt, lastError()};
    }
    File file = File::adopt(fd);
    if (!S_ISREG(modeOf(fd))) {
        return {std::nullopt, FileError::NotAFile};
    }
    return {std::move(file), FileError::None};
}

FileError moveToPrivateNameAt(int directoryFd, const char* from, const char* to) {
    // Only a regular file is moved, which a rename can move back should it be another one than
    // the caller looked at.
    if (entryKindAt(directoryFd, from) != EntryKind::RegularFile) {
        return FileError::NotAFile;
    }
    if (renameat2(directoryFd, from, directoryFd, to, RENAME_NOREPLACE) == 0) {
        return FileError::None;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return lastError();
    }
    // File systems without RENAME_NOREPLACE: never a link and an unlink, whose unlink would
    // remove whatever `from` holds by then.
    return renameToFreeName(directoryFd, from, to);
}

Opened File::openForUpdate(const std::string& path) {
    return openForUpdateAt(AT_FDCWD, path.c_str());
}

Opened File::openForReading(const std::string& path) {
    return openForReadingAt(AT_FDCWD, path.c_str());
}

Opened File::createNew(const std::string& path) {
    return createNewAt(AT_FDCWD, path.c_str());
}

void File::closeHandle(Handle handle) {
    ::close(handle);
}

std::optional<std::uint64_t> File::size() const {
    struct stat status {};
    if (fstat(handle_, &status) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
}

std::optional<FileIdentity> File::identity() const {
    struct stat status {};
    if (fstat(handle_, &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{status.st_dev, status.st_ino};
}

bool File::isOwnWithNames(std::uint64_t count) const {
    struct stat status {};
    return fstat(handle_, &status) == 0 && status.st_nlink == count && status.st_uid == geteuid();
}

std::string File::readAt(std::uint64_t offset, std::size_t count) const {
    std::string bytes(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            pread(handle_, bytes.data() + done, count - done, static_cast<off_t>(offset + done));
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

FileError File::writeAt(std::uint64_t offset, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = pwrite(handle_, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        if (put < 0) {
            return lastError();
        }
        if (put == 0) {
            return FileError::Other;
        }
        done += static_cast<std::size_t>(put);
    }
    return FileError::None;
}

FileError File::flush() {
    return fsync(handle_) == 0 ? FileError::None : lastError();
}

namespace {

// Gives the open file that has no name the name `name` in the folder `directoryFd`; never
// replaces an existing entry.
FileError linkUnnamed(int fd, int directoryFd, const std::string& name) {
    if (linkat(fd, "", directoryFd, name.c_str(), AT_EMPTY_PATH) == 0) {
        return FileError::None;
    }
    // AT_EMPTY_PATH needs a capability that most users lack; /proc names the same file.
    if (errno != ENOENT) {
        return lastError();
    }
    const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, procPath.c_str(), directoryFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0
               ? FileError::None
               : lastError();
}

}  // namespace

CreatedTemporary TemporaryFile::create(const FolderReach& folder, const std::string& destination) {
    const int fd = openat(folder.handle, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd != NoFile) {
        return {TemporaryFile{File::adopt(fd), folder, destination, {}, true}, FileError::None};
    }
    // File systems without unnamed files (FAT, exFAT, NTFS through FUSE) get a named one.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return {std::nullopt, lastError()};
    }
    Opened created;
    std::string name;
    const FileError error = makeUnderTemporaryName(destination, name, [&](const std::string& next) {
        created = createNewAt(folder.handle, next.c_str());
        return created.error;
    });
    if (error != FileError::None) {
        return {std::nullopt, error};
    }
    return {TemporaryFile{std::move(*created.file), folder, destination, std::move(name), false},
            FileError::None};
}

// Every call goes relative to the folder's descriptor. A new name given beside by a link or a
// rename without replacing runs into any entry, a dangling link included.
FileError TemporaryFile::putInPlace(Placement placement,
                                    const std::function<FileError()>& checkFirst) {
    const int folder = folder_.handle;
    const int fd = file_->handle_;
    std::optional<mode_t> bits;
    if (placement == Placement::Replacing) {
        const ReplacedMode mode = modeForReplacing(folder, destination_.c_str());
        if (mode.error != FileError::None) {
            return mode.error;
        }
        bits = mode.bits;
    }
    // Set on the open file, which no one else can reach yet, before it takes the name.
    if (bits && fchmod(fd, *bits) != 0) {
        return lastError();
    }
    if (namedAs_.empty() && placement == Placement::Replacing) {
        // No call puts a file without a name in the place of another: it is named beside the
        // destination for as long as the rename over it takes.
        const FileError error = makeUnderTemporaryName(
            destination_, namedAs_, [&](const std::string& name) {
                return linkUnnamed(fd, folder, name);
            });
        if (error != FileError::None) {
            namedAs_.clear();
            return error;
        }
        removedBySystem_ = false;
    }
    if (!namedAs_.empty()) {
        fileStepDone(FileStep::CopyNamed, pathOf(namedAs_));
    }
    if (const FileError error = checkFirst(); error != FileError::None) {
        return error;
    }
    FileError error = FileError::None;
    if (namedAs_.empty()) {
        error = linkUnnamed(fd, folder, destination_);
    } else if (placement == Placement::Beside) {
        error = renameFileAt(folder, namedAs_.c_str(), destination_.c_str());
    } else if (renameat(folder, namedAs_.c_str(), folder, destination_.c_str()) != 0) {
        // renameat replaces the name in one step; a link of that name is replaced, not followed.
        error = lastError();
    }
    if (error != FileError::None) {
        return error;
    }
    placed_ = true;
    flushDirectoryAt(folder, ".");
    if (!namedAs_.empty()) {
        fileStepDone(placement == Placement::Beside ? FileStep::Renamed : FileStep::Replaced,
                     pathOf(destination_));
    }
    return FileError::None;
}

// Created exclusively, or linked, by this object: it is ours to remove, and only while its name
// still leads to it.
TemporaryFile::~TemporaryFile() {
    if (placed_ || removedBySystem_) {
        return;
    }
    const auto identity = file_->identity();
    file_.reset();
    if (identity && identityAt(folder_.handle, namedAs_.c_str()) == identity &&
        unlinkat(folder_.handle, namedAs_.c_str(), 0) == 0) {
        fileStepDone(FileStep::Removed, pathOf(namedAs_));
    }
}

}  // namespace corvan
