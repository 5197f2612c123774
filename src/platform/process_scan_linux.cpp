#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/maps_line.hpp"
#include "platform/process_scan_linux.hpp"

// Which processes hold a file, on Linux, read from /proc: a running program maps its executable,
// and Wine keeps the game's executable mapped and open. Only what this user may read is looked
// at; processes of other users, and those that end meanwhile, are passed over without a word.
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

// See readWholeInto.
std::optional<std::string_view> readWhole(int directoryFd, const char* name, std::string& room) {
    const int fd = openat(directoryFd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    const auto whole =
        readWholeInto(room, [&](char* at, std::size_t size) { return read(fd, at, size); });
    ::close(fd);
    return whole;
}

bool isSameDevice(const MapsDevice& device, dev_t statDevice) {
    return makedev(device.major, device.minor) == statDevice;
}

// The file looked for in the processes' maps, open as `fd`.
class MappedFile {
  public:
    MappedFile(int fd, const struct stat& status) : fd_(fd), status_(status) {}

    const struct stat& status() const { return status_; }

    // Whether `line`, of the process whose /proc entry is open as `processFd`, maps the file.
    // Where stat() and maps name its device alike, the line's device and inode tell. Where they
    // differ (a btrfs subvolume), a line of the device that maps gives the file may be a file of
    // another subvolume with the same inode number, and counts unless shown to be one.
    bool isMappedBy(const MapsLine& line, int processFd) {
        if (isSameDevice(line.device, status_.st_dev)) {
            return true;
        }
        return line.device == mapsDevice() && !isShownAnother(line, processFd);
    }

  private:
    // The device that maps gives the file, from a mapping of this process's own; asked once, and
    // only when a line of the file's inode number has another device than stat() gives.
    std::optional<MapsDevice> mapsDevice() {
        if (!mapsDevice_) {
            mapsDevice_ = deviceOfOwnMapping();
        }
        return *mapsDevice_;
    }

    std::optional<MapsDevice> deviceOfOwnMapping() const {
        void* const view = mmap(nullptr, 1, PROT_READ, MAP_SHARED, fd_, 0);
        if (view == MAP_FAILED) {
            return std::nullopt;
        }
        MapsSightings own{status_.st_ino, reinterpret_cast<std::uintptr_t>(view)};
        std::string room;
        if (const auto maps = readWhole(AT_FDCWD, "/proc/self/maps", room)) {
            // Only the view's line is wanted here.
            own.lookThrough(*maps, [](const MapsLine&) { return true; });
        }
        munmap(view, 1);
        return own.mapsDevice();
    }

    // Whether the mapped file is shown to be another file of the same inode number, through the
    // mapping's own entry in /proc/PID/map_files (which only root may follow) or through its path
    // below the process's own root, which holds in another mount namespace too. A path that leads
    // to a file of another number no longer leads to the mapped file and shows nothing.
    bool isShownAnother(const MapsLine& line, int processFd) const {
        const auto shownAnother = [&](const std::string& path) {
            struct stat found {};
            return fstatat(processFd, path.c_str(), &found, 0) == 0 &&
                   found.st_ino == status_.st_ino && found.st_dev != status_.st_dev;
        };
        const std::optional<std::string_view> path = pathBelowRoot(line);
        return shownAnother("map_files/" + std::string{line.range}) ||
               (path && shownAnother("root" + std::string{*path}));
    }

    int fd_;
    struct stat status_;
    std::optional<std::optional<MapsDevice>> mapsDevice_;
};

// Whether the process whose /proc entry is open as `processFd` maps the file; `room` holds its
// maps, and is kept from process to process.
bool mapsFile(int processFd, MappedFile& file, std::string& room) {
    const std::optional<std::string_view> maps = readWhole(processFd, "maps", room);
    if (!maps) {
        return false;
    }
    MapsSightings seen{file.status().st_ino, 0};
    seen.lookThrough(*maps,
                     [&](const MapsLine& line) { return !file.isMappedBy(line, processFd); });
    return seen.showMappingElsewhere();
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

}  // namespace

bool holdsAgain(int fd, const struct stat& status) {
    MappedFile file{fd, status};
    const int self = open("/proc/self", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (self < 0) {
        return true;
    }
    const std::string descriptor = std::to_string(fd);
    std::string room;
    const bool held =
        mapsFile(self, file, room) || hasFileOpen(self, file.status(), descriptor.c_str());
    ::close(self);
    return held;
}

bool anotherProcessHolds(int fd, const struct stat& status) {
    MappedFile file{fd, status};
    const DirectoryStream processes{opendir("/proc"), closedir};
    if (!processes) {
        return false;
    }
    const pid_t self = getpid();
    std::string room;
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
        const bool held = mapsFile(processFd, file, room) || hasFileOpen(processFd, file.status());
        ::close(processFd);
        if (held) {
            return true;
        }
    }
    return false;
}

}  // namespace corvan
