/*
 * Two readers take the raw bytes at SuffixOffset: the display path trims them at a terminator with
 * textBytes and repairs bad UTF-8 with replaceInvalidUtf8, while the strict path wants a zero byte
 * inside the four-byte field and a valid suffix before it. The Suffix constructor is private and
 * Suffix::of builds one only from text that passed isValidSuffix, so writeSuffixField writes only
 * such text, followed by one zero byte.
 */
#include "patcher/suffix_field.hpp"

#include <algorithm>
#include <array>

#include "patcher/archive_names.hpp"

// The suffix field's rules and its read and write: which text is a suffix, the field's bytes
// shown as text, and the field written and flushed in the executable.
namespace corvan {

namespace {

bool isAsciiAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The bytes of the field up to where its text ends.
std::string_view textBytes(std::string_view raw) {
    // A byte of 0x80 or more carries the next byte with it, so a zero in second place ends the
    // text before the pair: for 41 82 00 the result is "A".
    std::size_t end = 0;
    while (end < raw.size() && raw[end] != '\0' && raw[end] != '\x1A') {
        const bool leadsPair = static_cast<unsigned char>(raw[end]) >= 0x80;
        // A lead byte as the last byte has no partner and is counted alone.
        if (leadsPair && end + 1 < raw.size()) {
            if (raw[end + 1] == '\0') {
                break;
            }
            ++end;
        }
        ++end;
    }
    return raw.substr(0, end);
}

// Length of the UTF-8 sequence at the start of bytes, or 0 when it is not a valid one.
std::size_t utf8SequenceLength(std::string_view bytes) {
    // bytes must not be empty: byte(0) is read without a check, and replaceInvalidUtf8 calls this
    // only while bytes is non-empty.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    // C0, C1, F5 and above, and a lone continuation byte (80 to BF) start nothing valid, so they
    // give 0.
    const std::size_t length = lead < 0x80                    ? 1
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                               : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                              : 0;
    // A sequence cut off by the end of bytes is invalid, and nothing past the end is read.
    if (length == 0 || length > bytes.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are no characters.
    const unsigned char second = length > 1 ? byte(1) : 0x80;
    const bool outOfRange = (lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
                            (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F);
    return outOfRange ? 0 : length;
}

std::string replaceInvalidUtf8(std::string_view bytes) {
    std::string text;
    while (!bytes.empty()) {
        const std::size_t length = utf8SequenceLength(bytes);
        text += length == 0 ? std::string_view{"\uFFFD"} : bytes.substr(0, length);
        // An invalid byte becomes one U+FFFD and only that byte is skipped, so decoding starts
        // again at the next one: E2 28 gives U+FFFD and then "(".
        bytes.remove_prefix(std::max<std::size_t>(length, 1));
    }
    return text;
}

}  // namespace

bool isValidSuffix(std::string_view text) {
    return !text.empty() && text.size() <= LongestSuffix &&
           std::all_of(text.begin(), text.end(), isAsciiAlphanumeric);
}

bool isSuffixCharacter(char32_t character) {
    // Code points of 0x80 and above are refused before the narrowing cast, which would turn U+0141
    // into 0x41, an "A".
    return character < 0x80 && isAsciiAlphanumeric(static_cast<char>(character));
}

std::optional<Suffix> Suffix::of(std::string_view text) {
    return isValidSuffix(text) ? std::optional{Suffix{text}} : std::nullopt;
}

bool namesProgramFiles(const Suffix& suffix) {
    static constexpr std::array<std::string_view, 11> ProgramSuffixes = {
        "exe", "dll", "sys", "com", "scr", "cpl", "ocx", "drv", "bat", "cmd", "msi"};
    // The list is matched ignoring ASCII case, so "EXE" and "Dll" are program suffixes too.
    return std::any_of(ProgramSuffixes.begin(), ProgramSuffixes.end(), [&](std::string_view kind) {
        return equalsIgnoringAsciiCase(suffix.text(), kind);
    });
}

std::string parseFieldTextForDisplay(std::string_view rawBytes) {
    return replaceInvalidUtf8(textBytes(rawBytes));
}

std::optional<std::string> parseStoredSuffix(std::string_view fieldBytes) {
    // Fewer than four bytes means the file ends inside the field.
    if (fieldBytes.size() < SuffixFieldWidth) {
        return std::nullopt;
    }
    const std::string_view field = fieldBytes.substr(0, SuffixFieldWidth);
    const std::size_t zero = field.find('\0');
    // find takes the first zero. A zero at index 0 leaves empty text, which fails isValidSuffix,
    // and npos means the four bytes hold no terminator.
    if (zero == std::string_view::npos || !isValidSuffix(field.substr(0, zero))) {
        return std::nullopt;
    }
    return std::string{field.substr(0, zero)};
}

std::string readFieldTextForDisplay(const File& target) {
    // Only the LongestSuffix text bytes are read, not the zero byte behind them.
    return parseFieldTextForDisplay(target.readAt(SuffixOffset, LongestSuffix));
}

std::optional<Suffix> readStoredSuffix(const File& file) {
    const auto stored = parseStoredSuffix(file.readAt(SuffixOffset, SuffixFieldWidth));
    return stored ? Suffix::of(*stored) : std::nullopt;
}

bool writeSuffixField(File& target, const Suffix& suffix) {
    // A suffix of one to three bytes plus the zero writes two to four bytes. Any field bytes after
    // the zero are left as they were.
    std::string field = suffix.text();
    field += '\0';
    // The flush runs only after the write succeeded.
    return target.writeAt(SuffixOffset, field) == FileError::None &&
           target.flush() == FileError::None;
}

}  // namespace corvan
