/*
 * Each conversion first calls the system with a null buffer to learn the output length, then sizes
 * the string to it and converts again into it. Empty input returns at once, before any call.
 */
#include <windows.h>

#include "platform/unicode.hpp"

// UTF-8 to UTF-16 and back, for the W functions, and paths in the form that lifts MAX_PATH.
namespace corvan {

std::wstring toWide(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string toUtf8(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::wstring toWidePath(std::string_view utf8Path) {
    std::wstring path = toWide(utf8Path);
    if (path.size() < MAX_PATH || path.starts_with(L"\\\\?\\")) {
        return path;
    }
    if (path.starts_with(L"\\\\")) {
        // A long UNC path such as "\\server\share\x" loses its two leading backslashes and becomes
        // "\\?\UNC\server\share\x".
        return L"\\\\?\\UNC\\" + path.substr(2);
    }
    if (path.size() > 2 && path[1] == L':' && path[2] == L'\\') {
        return L"\\\\?\\" + path;
    }
    // Only a drive path such as "C:\..." gets the plain "\\?\" prefix; a long path of any other
    // form is returned unchanged.
    return path;
}

}  // namespace corvan
