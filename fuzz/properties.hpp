#pragma once

// What the fuzz targets share: a property check that names the failed property and the input
// before aborting, and small reference rules written apart from the core's code.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace corvan::fuzz {

// Bytes as a C-style literal, so a failure can be pasted into a test.
inline std::string quoted(std::string_view bytes) {
    std::string text = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            text += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text + "\"";
}

// Called before aborting, e.g. to remove a temporary file.
inline void (*beforeAbort)() = nullptr;

[[noreturn]] inline void fail(const char* property, const char* check, const std::string& details) {
    std::fprintf(stderr, "\n*** property failed: %s\n    (%s)\n%s\n", property, check,
                 details.c_str());
    std::fflush(stderr);
    if (beforeAbort) {
        beforeAbort();
    }
    std::abort();
}

// Aborts naming the property and the check when the condition is false; details are built only
// then.
#define CORVAN_REQUIRE(condition, property, details)                 \
    do {                                                             \
        if (!(condition)) {                                          \
            ::corvan::fuzz::fail((property), #condition, (details)); \
        }                                                            \
    } while (false)

inline bool isDigitOrLetter(char c) {
    static constexpr std::string_view allowed =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    return c != '\0' && allowed.find(c) != std::string_view::npos;
}

// A suffix that may be written or matched: one to three ASCII letters or digits.
inline bool isSuffixText(std::string_view text) {
    if (text.empty() || text.size() > 3) {
        return false;
    }
    for (const char c : text) {
        if (!isDigitOrLetter(c)) {
            return false;
        }
    }
    return true;
}

// The number of code points when the bytes are well-formed UTF-8 (shortest form, no surrogates,
// nothing above U+10FFFF), or -1 when they are not.
inline long utf8CodePoints(std::string_view bytes) {
    long count = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        std::uint32_t value = 0;
        if (lead < 0x80) {
            length = 1;
            value = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            value = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            value = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            value = lead & 0x07u;
        } else {
            return -1;
        }
        if (i + length > bytes.size()) {
            return -1;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) {
                return -1;
            }
            value = (value << 6) | (next & 0x3Fu);
        }
        static constexpr std::uint32_t smallestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
        if (value < smallestOfLength[length] || value > 0x10FFFF ||
            (value >= 0xD800 && value <= 0xDFFF)) {
            return -1;
        }
        i += length;
        ++count;
    }
    return count;
}

}  // namespace corvan::fuzz
