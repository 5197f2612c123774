// The field's raw bytes as the program reads them: the text the suffix box shows
// (parseFieldTextForDisplay), the suffix they hold (parseStoredSuffix) and the suffix rule itself
// (isValidSuffix).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "patcher/suffix_field.hpp"
#include "properties.hpp"

namespace {

using corvan::fuzz::quoted;

// The suffix a field of these bytes holds: the letters or digits before a zero byte at index 1,
// 2 or 3 of the first four bytes.
std::optional<std::string> expectedSuffix(std::string_view bytes) {
    if (bytes.size() < 4) {
        return std::nullopt;
    }
    for (std::size_t zero = 1; zero <= 3; ++zero) {
        if (bytes[zero] == '\0') {
            const std::string_view text = bytes.substr(0, zero);
            return corvan::fuzz::isSuffixText(text) ? std::optional<std::string>{text}
                                                    : std::nullopt;
        }
    }
    return std::nullopt;
}

void checkFieldText(std::string_view raw) {
    const std::string text = corvan::parseFieldTextForDisplay(raw);
    const std::string details = "input " + quoted(raw) + "\nfieldText gave " + quoted(text);

    // Shown in a window as it is: well-formed UTF-8, one character at most per byte read, so
    // the three bytes read from the field never show as more than three characters.
    const long characters = corvan::fuzz::utf8CodePoints(text);
    CORVAN_REQUIRE(characters >= 0, "parseFieldTextForDisplay is well-formed UTF-8", details);
    CORVAN_REQUIRE(static_cast<std::size_t>(characters) <= raw.size(),
                   "parseFieldTextForDisplay has no more characters than bytes read", details);

    // A zero byte always ends the text. A 1A byte ends it too, except as the second byte of a
    // pair that a byte of 80 or more leads: it can come out only behind such a byte.
    CORVAN_REQUIRE(text.find('\0') == std::string::npos,
                   "parseFieldTextForDisplay holds no zero byte", details);
    if (text.find('\x1A') != std::string::npos) {
        bool pairedSub = false;
        for (std::size_t i = 1; i < raw.size(); ++i) {
            pairedSub =
                pairedSub || (raw[i] == '\x1A' && static_cast<unsigned char>(raw[i - 1]) >= 0x80);
        }
        CORVAN_REQUIRE(pairedSub, "a 1A byte is shown only as the second byte of a pair", details);
    }

    // Text that is already well-formed and holds no end byte is shown unchanged.
    if (raw.find('\0') == std::string_view::npos && raw.find('\x1A') == std::string_view::npos &&
        corvan::fuzz::utf8CodePoints(raw) >= 0) {
        CORVAN_REQUIRE(text == raw, "well-formed text without end bytes is shown unchanged",
                       details);
    }
    // Plain ASCII is cut at the first end byte and otherwise kept.
    bool ascii = true;
    for (const char c : raw) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    if (ascii) {
        CORVAN_REQUIRE(text == raw.substr(0, raw.find_first_of(std::string_view{"\0\x1A", 2})),
                       "ASCII is shown up to its first 00 or 1A byte", details);
    }
}

void checkStoredSuffix(std::string_view raw) {
    const std::optional<std::string> stored = corvan::parseStoredSuffix(raw);
    const std::optional<std::string> expected = expectedSuffix(raw);
    const std::string details = "input " + quoted(raw) + "\nstoredSuffix gave " +
                                (stored ? quoted(*stored) : "nothing") + ", expected " +
                                (expected ? quoted(*expected) : "nothing");
    CORVAN_REQUIRE(stored == expected,
                   "a suffix is stored iff 1 to 3 letters or digits and a zero byte lead the field",
                   details);
    if (stored) {
        CORVAN_REQUIRE(corvan::isValidSuffix(*stored), "a stored suffix is a valid suffix",
                       details);
        // The box shows exactly the suffix the field holds, read whole or as three bytes.
        CORVAN_REQUIRE(corvan::parseFieldTextForDisplay(raw) == *stored,
                       "the box shows the stored suffix", details);
        CORVAN_REQUIRE(
            corvan::parseFieldTextForDisplay(raw.substr(0, corvan::LongestSuffix)) == *stored,
            "the box shows the stored suffix from the three bytes read", details);
    }
}

void checkSuffixRule(std::string_view text) {
    const bool valid = corvan::isValidSuffix(text);
    CORVAN_REQUIRE(valid == corvan::fuzz::isSuffixText(text),
                   "a valid suffix is 1 to 3 ASCII letters or digits",
                   "input " + quoted(text) + "\nisValidSuffix gave " + (valid ? "true" : "false"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view raw{reinterpret_cast<const char*>(data), size};
    checkFieldText(raw);
    // What readFieldTextForDisplay hands over: the three bytes at the field.
    checkFieldText(raw.substr(0, corvan::LongestSuffix));
    checkStoredSuffix(raw);
    checkSuffixRule(raw);
    return 0;
}
