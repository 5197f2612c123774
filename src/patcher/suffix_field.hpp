#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.hpp"

// The archive suffix stored inside the game's executable: up to three bytes and a zero byte.
namespace corvan {

// The build defines CORVAN_SUFFIX_OFFSET from suffix_field.env, which the scripts read as well.
inline constexpr std::uint64_t SuffixOffset = CORVAN_SUFFIX_OFFSET;
// The longest suffix: the most a player can type, and the text bytes the field holds before its
// zero byte, which the box's display reads.
inline constexpr std::size_t LongestSuffix = 3;
// Three text bytes and the zero byte behind them.
inline constexpr std::size_t SuffixFieldWidth = 4;

// 1 to 3 ASCII letters or digits: the only texts written into the field or matched against names.
bool isValidSuffix(std::string_view text);
// An ASCII letter or digit: a character a suffix can hold. The windows refuse any other as typed.
bool isSuffixCharacter(char32_t character);

// A text that passed isValidSuffix; holding one is the proof, so no later step checks again.
class Suffix {
  public:
    static std::optional<Suffix> of(std::string_view text);

    const std::string& text() const { return text_; }
    bool operator==(const Suffix&) const = default;

  private:
    explicit Suffix(std::string_view text) : text_(text) {}

    std::string text_;
};

// True for the suffixes of files that Windows runs or loads as code (exe, dll, sys and the
// like), letter case ignored: renaming archives to one of them would sweep the game's own
// program files into the next change.
bool namesProgramFiles(const Suffix& suffix);

// Two readers of the field, one for each purpose. The strict one, readStoredSuffix, yields the
// suffix or nothing and decides every change and restore. The one for display,
// readFieldTextForDisplay, yields whatever text the field holds, for the suffix box. The parse
// functions do the same on bytes already read.

// For display: the text held by the raw bytes read from the field: it ends before the first 00 or
// 1A byte; a byte of 80 or more pairs with the next one, and a pair ending in 00 ends the text.
// Bytes that are not UTF-8 come out as U+FFFD, so the result is always displayable text.
std::string parseFieldTextForDisplay(std::string_view rawBytes);

// Strict: the suffix held by the field's four raw bytes: 1 to 3 ASCII letters or digits followed
// by a zero byte inside the four. Anything else, fewer bytes included, is an executable of another
// build: nothing.
std::optional<std::string> parseStoredSuffix(std::string_view fieldBytes);

// For display: the text the field of the open target holds, opened with read access only, so
// that a read-only target or one held by the running game still shows it; empty when it holds no
// text.
std::string readFieldTextForDisplay(const File& target);

// Strict: the suffix the open file's field holds, such as the change's old suffix. Nothing for an
// executable of another build (too short, or its field holds no suffix), which is never to be
// written.
std::optional<Suffix> readStoredSuffix(const File& file);

// Writes the suffix and one zero byte at SuffixOffset of the open target and flushes it; false
// when the write or the flush failed. The caller has found a suffix in the field with
// readStoredSuffix, so an executable of another build is never changed. Never changes the file's
// length.
bool writeSuffixField(File& target, const Suffix& suffix);

}  // namespace corvan
