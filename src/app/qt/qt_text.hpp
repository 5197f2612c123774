#pragma once

#include <QString>
#include <string_view>

// The project's UTF-8 texts as Qt takes them.
namespace corvan {

inline QString qStringOf(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace corvan
