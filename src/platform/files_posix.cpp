#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>

#include "platform/files.hpp"

namespace corvan {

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

bool renameFile(const std::string& from, const std::string& to) {
    // rename() replaces an existing new name; MoveFileW refuses, so ask the kernel not to replace.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // File systems without RENAME_NOREPLACE: link() refuses an existing name as well.
    return link(from.c_str(), to.c_str()) == 0 && unlink(from.c_str()) == 0;
}

bool removeFile(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

namespace {

bool isDirectory(int directoryFd, const dirent& entry) {
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) {
        return entry.d_type == DT_DIR;
    }
    // Only file systems that do not report the kind, and links, cost a stat call.
    struct stat status {};
    return fstatat(directoryFd, entry.d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

std::vector<std::string> listFiles(const std::string& directory) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> stream{opendir(directory.c_str()), closedir};
    if (!stream) {
        return names;
    }
    while (const dirent* entry = readdir(stream.get())) {
        if (!isDirectory(dirfd(stream.get()), *entry)) {
            names.emplace_back(entry->d_name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

constexpr int NoFile = -1;

bool hasAnyWritePermission(int fd) {
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
           (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

std::optional<File> File::openForUpdate(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd == NoFile) {
        return std::nullopt;
    }
    File file{fd};
    if (!hasAnyWritePermission(fd)) {
        return std::nullopt;
    }
    return file;
}

std::optional<File> File::openForReading(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    return fd == NoFile ? std::nullopt : std::optional<File>{File{fd}};
}

std::optional<File> File::create(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd == NoFile ? std::nullopt : std::optional<File>{File{fd}};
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

bool File::writeAt(std::uint64_t offset, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = pwrite(handle_, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool File::flush() {
    return fsync(handle_) == 0;
}

}  // namespace corvan
