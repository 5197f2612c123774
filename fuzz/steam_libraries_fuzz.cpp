// Steam's list of library folders, read from any bytes: what it names is few, plain and absolute,
// and the same list written back from it names the same folders again.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/steam_libraries.hpp"
#include "properties.hpp"

namespace {

using corvan::fuzz::quoted;

// Written apart from the reader: an absolute path of non-empty parts that are neither "." nor
// "..", single slashes, no trailing one but the root's, and no byte below 0x20 or 0x7F.
bool isPlainPath(std::string_view path) {
    if (path == "/") {
        return true;
    }
    if (path.empty() || path.front() != '/' || path.back() == '/') {
        return false;
    }
    for (const char c : path) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return false;
        }
    }
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

std::string escapedForList(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

std::string listOf(const std::vector<std::string>& libraries) {
    std::string list = "\"libraryfolders\" {";
    for (std::size_t index = 0; index < libraries.size(); ++index) {
        list += " \"" + std::to_string(index) + "\" { \"path\" \"" +
                escapedForList(libraries[index]) + "\" }";
    }
    return list + " }";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text{reinterpret_cast<const char*>(data), size};
    const std::vector<std::string> libraries = corvan::steamLibrariesIn(text);

    std::string details = "list " + quoted(text.substr(0, 512)) + "\nnamed";
    for (const std::string& library : libraries) {
        details += " " + quoted(library);
    }
    CORVAN_REQUIRE(libraries.size() <= corvan::MaxSteamLibraries, "no more libraries than the cap",
                   details);
    CORVAN_REQUIRE(text.size() <= corvan::SteamLibraryListMaxBytes || libraries.empty(),
                   "a list over the size cap names nothing", details);
    for (std::size_t index = 0; index < libraries.size(); ++index) {
        CORVAN_REQUIRE(isPlainPath(libraries[index]), "every library is a plain absolute path",
                       details);
        CORVAN_REQUIRE(std::find(libraries.begin(), libraries.begin() + index, libraries[index]) ==
                           libraries.begin() + index,
                       "every library is named once", details);
    }
    CORVAN_REQUIRE(corvan::steamLibrariesIn(listOf(libraries)) == libraries,
                   "the list written back names the same libraries", details);
    return 0;
}
