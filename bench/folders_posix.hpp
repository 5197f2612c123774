#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "folder_layout.hpp"

// Makes the benchmark folders on the real disk. Making 100,000 files takes seconds, so a folder
// is made once and marked done by a file beside it; later runs reuse it.
namespace corvan::bench {

inline void touch(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("cannot create " + path);
    }
    close(fd);
}

// A sparse Corvan.exe of `size` bytes whose field holds `suffix` and its zero byte.
inline void makeTarget(const std::string& folder, std::string_view suffix,
                       std::uint64_t size = TargetSize) {
    const std::string path = folder + "/" + std::string{TargetName};
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const std::string field = std::string{suffix} + '\0';
    const bool written = fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) == 0 &&
                         pwrite(fd, field.data(), field.size(), static_cast<off_t>(SuffixOffset)) ==
                             static_cast<ssize_t>(field.size());
    if (fd >= 0) {
        close(fd);
    }
    if (!written) {
        throw std::runtime_error("cannot write " + path);
    }
}

// Runs `fill` on a fresh `folder` unless a complete one is there already.
template <typename Fill>
void makeOnce(const std::string& folder, Fill fill) {
    const std::string doneMark = folder + ".done";
    if (std::filesystem::exists(doneMark)) {
        return;
    }
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    fill();
    touch(doneMark);
}

inline void makeListingFolder(const std::string& folder, const ListingLayout& layout) {
    makeOnce(folder, [&] {
        makeTarget(folder, "pak");
        for (std::size_t i = 0; i < layout.archives; ++i) {
            touch(folder + "/" + archiveName(i, "pak"));
        }
        for (std::size_t i = 0; i < layout.others(); ++i) {
            touch(folder + "/" + otherName(i));
        }
    });
}

// Corvan.exe and `archives` archives, all carrying ".pak" at first. The changes leave them
// carrying either suffix; the field and the archives always agree.
inline void makeChangeFolder(const std::string& folder, std::size_t archives) {
    makeOnce(folder, [&] {
        makeTarget(folder, "pak");
        for (std::size_t i = 0; i < archives; ++i) {
            touch(folder + "/" + archiveName(i, "pak"));
        }
    });
}

// The suffix the archives of a change folder carry now.
inline std::string currentSuffix(const std::string& folder) {
    struct stat status {};
    return lstat((folder + "/" + archiveName(0, "zip")).c_str(), &status) == 0 ? "zip" : "pak";
}

// The floor of the listing: one pass over the directory with the same name and kind test,
// keeping and sorting the matching names.
inline std::vector<std::string> listArchivesBare(const std::string& folder) {
    std::vector<std::string> names;
    DIR* directory = opendir(folder.c_str());
    while (const dirent* entry = readdir(directory)) {
        if (entry->d_type == DT_REG && endsInPak(entry->d_name, std::strlen(entry->d_name))) {
            names.emplace_back(entry->d_name);
        }
    }
    closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace corvan::bench
