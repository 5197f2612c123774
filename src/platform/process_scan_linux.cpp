#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/files.hpp"

// Whether another process holds a file, on Linux. First by a write lease, which the kernel grants
// only while no other process of any user has the file open or mapped: a few microseconds,
// whatever the number of processes. Where no lease can be had (a file of another owner, a file
// system without leases) from /proc: a running program maps its executable, and Wine keeps the
// game's executable mapped and open. There only what this user may read is looked at;
// processes of other users, and those that end meanwhile, are passed over without a word.
namespace corvan {

namespace {

using DirectoryStream = std::unique_ptr<DIR, int (*)(DIR*)>;

bool isSameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

enum class LeaseAnswer {
    Granted,  // no open of the file but this one, anywhere
    Refused,  // some other open of the file exists, maybe in this process
    Unknown,  // no lease for this file here: not this user's own, or no leases on its file system
};

// The lease is given back at once: it is only asked for to learn that. While it is held, an
// open of the file elsewhere waits for it and the kernel signals this process, with SIGIO unless
// told otherwise, which would end it; SIGURG is ignored unless a handler is set.
LeaseAnswer askForWriteLease(int fd) {
    if (fcntl(fd, F_SETSIG, SIGURG) != 0) {
        return LeaseAnswer::Unknown;
    }
    if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        fcntl(fd, F_SETLEASE, F_UNLCK);
        return LeaseAnswer::Granted;
    }
    return errno == EAGAIN ? LeaseAnswer::Refused : LeaseAnswer::Unknown;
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

// The entries of /proc/PID/fd are links that stat() follows to the open file itself; the
// descriptor `except`, when given, is passed over.
bool hasFileOpen(int processFd, const struct stat& file, const char* except = nullptr) {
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
        if (entry->d_name[0] != '.' &&
            (except == nullptr || std::strcmp(entry->d_name, except) != 0) &&
            fstatat(fd, entry->d_name, &status, 0) == 0 && isSameFile(status, file)) {
            return true;
        }
    }
    return false;
}

// Whether this process holds the file otherwise than through `fd`: open again or mapped.
bool holdsAgain(int fd, const struct stat& file) {
    const int self = open("/proc/self", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (self < 0) {
        return true;
    }
    const std::string descriptor = std::to_string(fd);
    const bool held = mapsFile(self, file) || hasFileOpen(self, file, descriptor.c_str());
    ::close(self);
    return held;
}

bool anotherProcessHolds(const struct stat& file) {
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

}  // namespace

bool File::isOpenElsewhere() const {
    struct stat file {};
    if (fstat(handle_, &file) != 0) {
        return false;
    }
    switch (askForWriteLease(handle_)) {
        case LeaseAnswer::Granted:
            return false;
        case LeaseAnswer::Refused:
            // The refusal counts this process's own other opens too; only when there are none
            // does it speak of another process alone.
            if (!holdsAgain(handle_, file)) {
                return true;
            }
            break;
        case LeaseAnswer::Unknown:
            break;
    }
    return anotherProcessHolds(file);
}

}  // namespace corvan
