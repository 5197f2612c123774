#pragma once

#include <string>
#include <string_view>

// Conversions at the Win32 boundary: the program keeps UTF-8 and calls the W functions.
namespace corvan {

std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);
// A UTF-16 path for the W file functions; absolute paths of MAX_PATH or more get the
// extended-length prefix so that deep folders work on every Windows.
std::wstring toWidePath(std::string_view utf8Path);

}  // namespace corvan
