#include "patcher/same_build.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "patcher/suffix_field.hpp"

// The comparison of a backup with the executable, byte range by byte range.
namespace corvan {

namespace {

constexpr std::uint64_t PageSize = 4096;
constexpr std::uint64_t ChunkSize = 1 << 16;

// A stretch of both files to compare.
struct Range {
    std::uint64_t offset;
    std::uint64_t length;
};

// Zeroes whatever part of the suffix field the bytes read at `offset` hold.
void blankField(std::string& bytes, std::uint64_t offset) {
    const std::uint64_t begin = std::max(offset, SuffixOffset);
    const std::uint64_t end = std::min(offset + bytes.size(), SuffixOffset + SuffixFieldWidth);
    for (std::uint64_t at = begin; at < end; ++at) {
        bytes[at - offset] = '\0';
    }
}

BuildMatch compareRange(const File& backup, const File& target, Range range) {
    std::string a = backup.readAt(range.offset, range.length);
    std::string b = target.readAt(range.offset, range.length);
    if (a.size() != range.length || b.size() != range.length) {
        return BuildMatch::Unreadable;
    }
    blankField(a, range.offset);
    blankField(b, range.offset);
    return a == b ? BuildMatch::Same : BuildMatch::Other;
}

// The `length` bytes from `offset`, cut at the end of a file of `size` bytes.
Range pageAt(std::uint64_t offset, std::uint64_t size, std::uint64_t length = PageSize) {
    const std::uint64_t start = std::min(offset, size);
    return {start, std::min(length, size - start)};
}

BuildMatch compareRanges(const File& backup, const File& target, std::uint64_t size,
                         BuildComparison comparison) {
    BuildMatch match = BuildMatch::Same;
    const auto sameIn = [&](Range range) {
        match = compareRange(backup, target, range);
        return match == BuildMatch::Same;
    };
    if (comparison == BuildComparison::Sampled) {
        const std::uint64_t lastPage = size < PageSize ? 0 : size - PageSize;
        (void)(sameIn(pageAt(0, size)) &&
               sameIn(pageAt(SuffixOffset / PageSize * PageSize, size)) &&
               sameIn(pageAt(lastPage, size)));
        return match;
    }
    for (std::uint64_t offset = 0; offset < size; offset += ChunkSize) {
        if (!sameIn(pageAt(offset, size, ChunkSize))) {
            break;
        }
    }
    return match;
}

}  // namespace

BuildMatch compareBuilds(const File& backup, const File& target, BuildComparison comparison) {
    const auto size = backup.size();
    const auto targetSize = target.size();
    if (!size || !targetSize) {
        return BuildMatch::Unreadable;
    }
    // A backup cut short or of another length is another build, whatever its bytes.
    if (*size != *targetSize) {
        return BuildMatch::Other;
    }
    return compareRanges(backup, target, *size, comparison);
}

}  // namespace corvan
