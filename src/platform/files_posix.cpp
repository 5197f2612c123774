#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "platform/files.hpp"

namespace corvan {

namespace {

constexpr int NoFile = -1;

FileError fileErrorOf(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return FileError::Missing;
        case EBUSY:
        case ETXTBSY:
            return FileError::InUse;
        case EROFS:
            return FileError::ReadOnly;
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

FileError lastError() {
    return fileErrorOf(errno);
}

// The type and permission bits of an open file; 0 when they cannot be read.
mode_t modeOf(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 ? status.st_mode : 0;
}

bool isRegularEntry(int directoryFd, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN) {
        return entry.d_type == DT_REG;
    }
    // Only file systems that do not report the kind cost a stat call; links are not followed.
    struct stat status {};
    return fstatat(directoryFd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode);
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

EntryKind entryKind(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        return EntryKind::Missing;
    }
    return S_ISREG(status.st_mode)   ? EntryKind::RegularFile
           : S_ISDIR(status.st_mode) ? EntryKind::Directory
                                     : EntryKind::Other;
}

FileError renameFile(const std::string& from, const std::string& to) {
    // rename() replaces an existing new name; MoveFileExW refuses, so ask the kernel not to.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return FileError::None;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return lastError();
    }
    // File systems without RENAME_NOREPLACE: link() refuses an existing name as well.
    if (link(from.c_str(), to.c_str()) != 0) {
        return lastError();
    }
    return unlink(from.c_str()) == 0 ? FileError::None : lastError();
}

bool removeFile(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

std::optional<std::vector<std::string>> listFiles(
    const std::string& directory, const std::function<bool(std::string_view name)>& keep) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> stream{opendir(directory.c_str()), closedir};
    if (!stream) {
        return std::nullopt;
    }
    while (const dirent* entry = readdir(stream.get())) {
        // The name test comes first: it is cheap and rejects most entries of a large folder.
        if (keep(entry->d_name) && isRegularEntry(dirfd(stream.get()), *entry)) {
            names.emplace_back(entry->d_name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

Opened File::openForUpdate(const std::string& path) {
    // O_NONBLOCK: a FIFO of that name must not hang the program; it is refused below.
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd == NoFile) {
        return {std::nullopt, lastError()};
    }
    File file{fd};
    const mode_t mode = modeOf(fd);
    if (!S_ISREG(mode)) {
        return {std::nullopt, FileError::NotAFile};
    }
    if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return {std::nullopt, FileError::ReadOnly};
    }
    return {std::move(file), FileError::None};
}

Opened File::openForReading(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd == NoFile) {
        return {std::nullopt, lastError()};
    }
    File file{fd};
    if (!S_ISREG(modeOf(fd))) {
        return {std::nullopt, FileError::NotAFile};
    }
    return {std::move(file), FileError::None};
}

Opened File::createNew(const std::string& path) {
    // O_EXCL with O_CREAT fails on any existing entry, a dangling link included, and never
    // follows a link; O_NOFOLLOW says the same to every reader.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd == NoFile) {
        return {std::nullopt, lastError()};
    }
    return {File{fd}, FileError::None};
}

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, NoFile)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, NoFile);
    }
    return *this;
}

File::~File() {
    close();
}

void File::close() {
    if (handle_ != NoFile) {
        ::close(handle_);
        handle_ = NoFile;
    }
}

std::optional<std::uint64_t> File::size() const {
    struct stat status {};
    if (fstat(handle_, &status) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_size);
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

}  // namespace corvan
