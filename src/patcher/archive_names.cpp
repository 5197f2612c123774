#include "patcher/archive_names.hpp"

#include <algorithm>

// The archive name rules: names and suffixes compared without regard to ASCII case, the tool's
// own download told apart from an archive, and an archive's name under a new suffix.
namespace corvan {

namespace {

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

bool isArchiveSuffix(std::string_view suffix) {
    return std::ranges::any_of(ArchiveSuffixes, [&](std::string_view archiveSuffix) {
        return equalsIgnoringAsciiCase(suffix, archiveSuffix);
    });
}

bool carriesSuffix(std::string_view name, std::string_view suffix) {
    if (name.size() <= suffix.size()) {
        return false;
    }
    const std::size_t dot = name.size() - suffix.size() - 1;
    return name[dot] == '.' && equalsIgnoringAsciiCase(name.substr(dot + 1), suffix);
}

bool isToolDownload(std::string_view name) {
    constexpr std::string_view Start = "CorvanSuffix-";
    return name.size() > Start.size() &&
           equalsIgnoringAsciiCase(name.substr(0, Start.size()), Start) &&
           carriesSuffix(name, "zip");
}

std::string renamedArchive(std::string_view name, std::string_view oldSuffix,
                           std::string_view newSuffix) {
    std::string renamed{name.substr(0, name.size() - std::min(name.size(), oldSuffix.size()))};
    renamed += newSuffix;
    return renamed;
}

}  // namespace corvan
