#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/files.hpp"

// Which other processes hold a file, from /proc: a running program maps its executable, and
// Wine keeps the game's executable mapped and open. Only what this user may read is looked at;
// processes of other users, and those that end meanwhile, are passed over without a word.
namespace corvan {

namespace {

using DirectoryStream = std::unique_ptr<DIR, int (*)(DIR*)>;

bool isSameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The process's id when the /proc entry is a process, else 0.
pid_t processIdOf(const char* name) {
    char* end = nullptr;
    const long id = std::strtol(name, &end, 10);
    return *name != '\0' && *end == '\0' && id > 0 ? static_cast<pid_t>(id) : 0;
}

// A line of /proc/PID/maps: "start-end perms offset major:minor inode path", the device in
// hexadecimal, the inode in decimal.
bool mapsFile(int processFd, const struct stat& file) {
    const int fd = openat(processFd, "maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const std::unique_ptr<FILE, int (*)(FILE*)> maps{fdopen(fd, "r"), std::fclose};
    if (!maps) {
        close(fd);
        return false;
    }
    char line[4096];
    // A path longer than the buffer continues on the next read, which is no line of its own.
    bool atLineStart = true;
    while (std::fgets(line, sizeof line, maps.get()) != nullptr) {
        unsigned major = 0;
        unsigned minor = 0;
        unsigned long long inode = 0;
        if (atLineStart &&
            std::sscanf(line, "%*s %*s %*s %x:%x %llu", &major, &minor, &inode) == 3 &&
            inode == file.st_ino && makedev(major, minor) == file.st_dev) {
            return true;
        }
        atLineStart = std::strchr(line, '\n') != nullptr;
    }
    return false;
}

// The entries of /proc/PID/fd are links that stat() follows to the open file itself.
bool hasFileOpen(int processFd, const struct stat& file) {
    const int fd = openat(processFd, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const DirectoryStream descriptors{fdopendir(fd), closedir};
    if (!descriptors) {
        close(fd);
        return false;
    }
    while (const dirent* entry = readdir(descriptors.get())) {
        struct stat status {};
        if (entry->d_name[0] != '.' && fstatat(fd, entry->d_name, &status, 0) == 0 &&
            isSameFile(status, file)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool File::isOpenElsewhere() const {
    struct stat file {};
    if (fstat(handle_, &file) != 0) {
        return false;
    }
    const DirectoryStream processes{opendir("/proc"), closedir};
    if (!processes) {
        return false;
    }
    const pid_t self = getpid();
    while (const dirent* entry = readdir(processes.get())) {
        const pid_t id = processIdOf(entry->d_name);
        if (id == 0 || id == self) {
            continue;
        }
        const int processFd =
            openat(dirfd(processes.get()), entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (processFd < 0) {
            continue;
        }
        const bool held = mapsFile(processFd, file) || hasFileOpen(processFd, file);
        ::close(processFd);
        if (held) {
            return true;
        }
    }
    return false;
}

}  // namespace corvan
