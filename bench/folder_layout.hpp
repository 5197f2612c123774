#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "patcher/suffix_field.hpp"

// The game folders the benchmarks work on, the same for the native and the Windows programs:
// which names they hold and how large their Corvan.exe is.
namespace corvan::bench {

inline constexpr std::string_view TargetName = "Corvan.exe";
// The executable is made sparse: the field, then a tail of this many bytes.
inline constexpr std::uint64_t TargetSize = SuffixOffset + 4096;

// The number of an entry's name, six digits wide: "000042".
inline std::string numbered(std::size_t i) {
    char number[24];
    std::snprintf(number, sizeof number, "%06zu", i);
    return number;
}

// The i-th archive's name with the given suffix; "archive_000042.pak".
inline std::string archiveName(std::size_t i, std::string_view suffix) {
    return "archive_" + numbered(i) + "." + std::string{suffix};
}

// The i-th entry that is no archive. The endings include near misses of ".pak" ("pa", "pakx",
// "zip"), so the name test has to look at every byte of the ending.
inline std::string otherName(std::size_t i) {
    static constexpr std::string_view Endings[] = {"dat", "zip", "txt", "pa", "pakx"};
    return "other_" + numbered(i) + "." + std::string{Endings[i % 5]};
}

// A listing folder of `entries` entries in all: Corvan.exe, `archives` archives carrying ".pak"
// and the rest other files.
struct ListingLayout {
    std::size_t entries;
    std::size_t archives;
    std::size_t others() const { return entries - 1 - archives; }
};

inline ListingLayout listingLayout(std::size_t entries, unsigned matchingPercent) {
    return {entries, entries * matchingPercent / 100};
}

// The case-insensitive test of the floors: the name ends in ".pak", ASCII case ignored.
template <typename Char>
bool endsInPak(const Char* name, std::size_t length) {
    if (length < 4 || name[length - 4] != '.') {
        return false;
    }
    const Char* tail = name + length - 3;
    return (tail[0] | 0x20) == 'p' && (tail[1] | 0x20) == 'a' && (tail[2] | 0x20) == 'k';
}

}  // namespace corvan::bench
