#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.hpp"

// The archive suffix stored inside the game's executable: up to three bytes and a zero byte.
namespace corvan {

inline constexpr std::uint64_t SuffixOffset = 1867981;
inline constexpr std::size_t SuffixReadLength = 3;
// Three text bytes and the zero byte behind them.
inline constexpr std::size_t SuffixFieldWidth = 4;

// 1 to 3 ASCII letters or digits: the only texts written into the field or matched against names.
bool isValidSuffix(std::string_view text);

// The text held by the raw bytes read from the field: it ends before the first 00 or 1A byte;
// a byte of 80 or more pairs with the next one, and a pair ending in 00 ends the text. Bytes
// that are not UTF-8 come out as U+FFFD, so the result is always displayable text.
std::string fieldText(std::string_view rawBytes);

// The target opened for reading and writing; nothing when it cannot be.
std::optional<File> openTarget(const std::string& targetPath);

// The suffix stored in the target; empty when the target cannot be opened for reading and
// writing or holds no text there.
std::string readSuffixField(const std::string& targetPath);

// Writes the suffix and one zero byte at SuffixOffset of the open target and flushes it. Refuses,
// writing nothing, unless the suffix is valid, the whole field lies inside the file and the field
// already holds a valid suffix, so an executable of another build is never changed.
bool writeSuffixField(File& target, std::string_view suffix);

}  // namespace corvan
