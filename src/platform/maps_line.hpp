#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Inside the platform layer: the lines of a Linux process's /proc/PID/maps, which the Linux
// program reads directly and the Windows program under Wine through the Unix root. A mapping is
// known by the line's device and inode fields, never by its path: the path is written relative
// to the reader's root, with a newline in it as "\012" and " (deleted)" after a name since
// removed, and one made in another mount namespace names a place that may not exist here.
namespace corvan {

// A device as maps writes it, "major:minor" in hexadecimal: the device of the file system's
// superblock. On Linux 6.18 stat() gives the same for ext4, tmpfs, overlayfs and FUSE, but every
// subvolume of a btrfs file system has a device of its own in stat(), and in maps the file
// system's one for them all, so that files of two subvolumes can share a device and an inode.
struct MapsDevice {
    unsigned major = 0;
    unsigned minor = 0;
    bool operator==(const MapsDevice&) const = default;
};

// One line: "start-end perms offset major:minor inode path".
struct MapsLine {
    std::uint64_t start = 0;
    std::uint64_t offset = 0;
    MapsDevice device;
    std::uint64_t inode = 0;  // 0 for memory that maps no file
    // "start-end" as written: the mapping's entry in /proc/PID/map_files.
    std::string_view range;
    // As the kernel writes it; empty for anonymous memory.
    std::string_view path;
};

namespace maps_detail {

// Reads into `number` the number in `base` (10 or 16) that is all of `digits`, without a sign
// and of 64 bits at most; false when they are no such number.
inline bool readNumber(std::string_view digits, unsigned base, std::uint64_t& number) {
    constexpr std::uint64_t Largest = std::numeric_limits<std::uint64_t>::max();
    number = 0;
    for (const char c : digits) {
        const unsigned digit = c >= '0' && c <= '9'   ? static_cast<unsigned>(c - '0')
                               : c >= 'a' && c <= 'f' ? static_cast<unsigned>(c - 'a' + 10)
                                                      : base;
        if (digit >= base || number > (Largest - digit) / base) {
            return false;
        }
        number = number * base + digit;
    }
    return !digits.empty();
}

}  // namespace maps_detail

// The line's fields, or nothing when it is no maps line (a part of one cut off, say).
inline std::optional<MapsLine> parseMapsLine(std::string_view line) {
    // The fields up to the path, each with the character that ends it and its base; the
    // permissions are no number. The kernel puts one space between them.
    struct Field {
        char end;
        unsigned base;
    };
    constexpr Field Fields[] = {{'-', 16}, {' ', 16}, {' ', 0}, {' ', 16},
                                {':', 16}, {' ', 16}, {' ', 10}};
    std::uint64_t numbers[std::size(Fields)] = {};
    std::size_t at = 0;
    for (std::size_t field = 0; field < std::size(Fields); ++field) {
        // The inode may end the line.
        const std::size_t end = std::min(line.find(Fields[field].end, at), line.size());
        if ((end == line.size() && field + 1 < std::size(Fields)) ||
            (Fields[field].base != 0 &&
             !maps_detail::readNumber(line.substr(at, end - at), Fields[field].base,
                                      numbers[field]))) {
            return std::nullopt;
        }
        at = end + 1;
    }
    MapsLine parsed;
    parsed.start = numbers[0];
    parsed.offset = numbers[3];
    parsed.device = {static_cast<unsigned>(numbers[4]), static_cast<unsigned>(numbers[5])};
    parsed.inode = numbers[6];
    parsed.range = line.substr(0, line.find(' '));
    parsed.path = line.substr(std::min(line.find_first_not_of(' ', at), line.size()));
    return parsed;
}

// Calls `visit` with each line of a whole maps text that maps inode `inode`, until it returns
// true; true when one did. The inode number is looked at first, since nearly every line fails it.
template <typename Visit>
bool anyMapsLineOfInode(std::string_view maps, std::uint64_t inode, Visit visit) {
    while (!maps.empty()) {
        const std::size_t end = maps.find('\n');
        const std::string_view line = maps.substr(0, end);
        maps = end == std::string_view::npos ? std::string_view{} : maps.substr(end + 1);
        // The inode is the fifth field; the kernel puts one space between the first five.
        std::size_t at = line.find(' ');
        for (int field = 1; field < 4 && at != std::string_view::npos; ++field) {
            at = line.find(' ', at + 1);
        }
        std::uint64_t number = 0;
        if (at == std::string_view::npos ||
            !maps_detail::readNumber(line.substr(at + 1, line.find(' ', at + 1) - at - 1), 10,
                                     number) ||
            number != inode) {
            continue;
        }
        const std::optional<MapsLine> parsed = parseMapsLine(line);
        if (parsed && visit(*parsed)) {
            return true;
        }
    }
    return false;
}

// What the lines of one file's inode number show in the maps of the processes looked through:
// the walk that both scans share. A line is taken for a mapping of the file once its identity is
// confirmed, by a check that each scan makes as its system allows. This process may map a view of
// the file's first byte at `ownView` (0 for none): its line gives the device that maps gives the
// file, which on btrfs differs from the device that the file's own identity tells.
class MapsSightings {
  public:
    MapsSightings(std::uint64_t inode, std::uintptr_t ownView) : inode_(inode), ownView_(ownView) {}

    // Takes in one process's maps: the line of the own view, and every other line of the inode
    // that `isShownAnother(line)` does not show to be of another file. Once the own view's device
    // is known, the lines of other devices cannot count and are not checked.
    template <typename ShownAnother>
    void lookThrough(std::string_view maps, ShownAnother isShownAnother) {
        anyMapsLineOfInode(maps, inode_, [&](const MapsLine& line) {
            if (ownView_ != 0 && line.offset == 0 && line.start == ownView_) {
                ++ownLines_;
                ownDevice_ = line.device;
            } else if ((ownLines_ == 0 || line.device == ownDevice_) && !isShownAnother(line)) {
                others_.push_back(line.device);
            }
            return false;
        });
    }

    // The device that maps gives the file, from the own view's line; nothing while it is unseen.
    std::optional<MapsDevice> mapsDevice() const {
        return ownLines_ > 0 ? std::optional{ownDevice_} : std::nullopt;
    }

    // Whether a process other than this one maps the file. Without the own view's line (no view,
    // or not yet looked through) a line of any device counts; a second line at the view's
    // address is another process's mapping there, which nothing tells apart from the view's own.
    bool showMappingElsewhere() const {
        if (ownLines_ != 1) {
            return ownLines_ > 1 || !others_.empty();
        }
        return std::find(others_.begin(), others_.end(), ownDevice_) != others_.end();
    }

  private:
    std::uint64_t inode_;
    std::uintptr_t ownView_;
    std::size_t ownLines_ = 0;
    MapsDevice ownDevice_;
    std::vector<MapsDevice> others_;
};

// The whole of a file that tells no size, as /proc's files do, read into `room` by
// `read(at, size)`, which gives the number of bytes it read, 0 at the end and less than 0 when it
// fails. `room` grows as needed and is kept for the next file, so that it is not cleared for
// every one; nothing when the file cannot be read.
template <typename Read>
std::optional<std::string_view> readWholeInto(std::string& room, Read read) {
    constexpr std::size_t Chunk = 64 * 1024;
    std::size_t done = 0;
    for (;;) {
        if (room.size() - done < Chunk) {
            room.resize(done + Chunk);
        }
        const auto got = read(room.data() + done, room.size() - done);
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return std::string_view{room.data(), done};
        }
        done += static_cast<std::size_t>(got);
    }
}

// The path of the mapped file as it may be looked up below /proc/PID/root, the process's own
// root and mount namespace; nothing when the line names no such path: a removed name, or one with
// a backslash, which stands for itself or begins an escaped newline.
inline std::optional<std::string_view> pathBelowRoot(const MapsLine& line) {
    constexpr std::string_view Removed = " (deleted)";
    const std::string_view path = line.path;
    if (path.empty() || path.front() != '/' || path.find('\\') != std::string_view::npos ||
        (path.size() >= Removed.size() && path.substr(path.size() - Removed.size()) == Removed)) {
        return std::nullopt;
    }
    return path;
}

}  // namespace corvan
