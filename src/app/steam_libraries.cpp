#include "app/steam_libraries.hpp"

#include <algorithm>
#include <utility>

#include "patcher/archive_names.hpp"

// The reading of Steam's list of library folders, a text of quoted keys and values and of braced
// blocks, and the places of Steam's roots.
namespace corvan {

namespace {

// The longest path a library may have; Linux takes no longer one (PATH_MAX).
constexpr std::size_t LongestLibraryPath = 4096;

// One key of the list and its value: a text, or a block of further pairs.
struct Pair {
    std::string key;
    std::optional<std::string> text;
    std::vector<Pair> block;
};

// Reads the list's one root pair, strictly: anything but blanks, quoted strings and braces, an
// unknown escape, a string or block left open, or more after the root makes the whole text
// unreadable, so that a list cut off or damaged names nothing rather than half of itself.
class ListReader {
  public:
    explicit ListReader(std::string_view text) : rest_(text) {}

    std::optional<Pair> root() {
        std::optional<Pair> pair = readPair(0);
        skipBlanks();
        return rest_.empty() ? pair : std::nullopt;
    }

  private:
    // `depth` blocks enclose the pair.
    std::optional<Pair> readPair(std::size_t depth) {
        std::optional<std::string> key = readString();
        if (!key) {
            return std::nullopt;
        }
        skipBlanks();
        if (!take('{')) {
            std::optional<std::string> text = readString();
            return text ? std::optional<Pair>{{std::move(*key), std::move(text), {}}}
                        : std::nullopt;
        }
        if (depth + 1 > SteamLibraryListMaxDepth) {
            return std::nullopt;
        }
        Pair pair{std::move(*key), std::nullopt, {}};
        for (skipBlanks(); !take('}'); skipBlanks()) {
            std::optional<Pair> inner = readPair(depth + 1);
            if (!inner) {
                return std::nullopt;
            }
            pair.block.push_back(std::move(*inner));
        }
        return pair;
    }

    std::optional<std::string> readString() {
        skipBlanks();
        if (!take('"')) {
            return std::nullopt;
        }
        std::string text;
        while (!rest_.empty()) {
            const char next = rest_.front();
            rest_.remove_prefix(1);
            if (next == '"') {
                return text;
            }
            if (next != '\\') {
                text += next;
                continue;
            }
            const std::optional<char> escaped = rest_.empty() ? std::nullopt : unescaped(rest_[0]);
            if (!escaped) {
                return std::nullopt;
            }
            text += *escaped;
            rest_.remove_prefix(1);
        }
        return std::nullopt;
    }

    static std::optional<char> unescaped(char escape) {
        switch (escape) {
            case '\\':
            case '"':
                return escape;
            case 'n':
                return '\n';
            case 't':
                return '\t';
            default:
                return std::nullopt;
        }
    }

    void skipBlanks() {
        const std::size_t blanks = rest_.find_first_not_of(" \t\r\n");
        rest_.remove_prefix(std::min(blanks, rest_.size()));
    }

    bool take(char wanted) {
        if (rest_.empty() || rest_.front() != wanted) {
            return false;
        }
        rest_.remove_prefix(1);
        return true;
    }

    std::string_view rest_;
};

bool isNumber(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char digit) { return digit >= '0' && digit <= '9'; });
}

// The folder a library entry names: its block's "path", or, in the older list, the text of a
// numbered key. The other keys of the root (statistics of the older list) name none.
const std::string* namedFolder(const Pair& entry) {
    if (entry.text) {
        return isNumber(entry.key) ? &*entry.text : nullptr;
    }
    const auto path = std::find_if(entry.block.begin(), entry.block.end(), [](const Pair& inner) {
        return inner.text && equalsIgnoringAsciiCase(inner.key, "path");
    });
    return path == entry.block.end() ? nullptr : &*path->text;
}

bool isControlCharacter(char byte) {
    return static_cast<unsigned char>(byte) < 0x20 || byte == 0x7f;
}

// The path written plainly: from the root, its parts joined by single slashes. Nothing for a
// path that is not absolute, holds a "." or ".." part that could lead outside what it seems to
// name, or a control character that no folder of Steam's has and that a list shown to the
// player must not carry.
std::optional<std::string> plainPath(std::string_view path) {
    if (path.empty() || path.front() != '/' || path.size() > LongestLibraryPath ||
        std::any_of(path.begin(), path.end(), isControlCharacter)) {
        return std::nullopt;
    }
    std::string plain;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
        if (part == "." || part == "..") {
            return std::nullopt;
        }
        if (!part.empty()) {
            plain += '/';
            plain += part;
        }
    }
    return plain.empty() ? std::string{"/"} : plain;
}

}  // namespace

std::vector<std::string> steamLibrariesIn(std::string_view listText) {
    if (listText.size() > SteamLibraryListMaxBytes) {
        return {};
    }
    const std::optional<Pair> root = ListReader{listText}.root();
    if (!root || root->text || !equalsIgnoringAsciiCase(root->key, "libraryfolders")) {
        return {};
    }
    std::vector<std::string> libraries;
    for (const Pair& entry : root->block) {
        const std::string* folder = namedFolder(entry);
        std::optional<std::string> plain = folder ? plainPath(*folder) : std::nullopt;
        if (!plain || std::find(libraries.begin(), libraries.end(), *plain) != libraries.end()) {
            continue;
        }
        libraries.push_back(std::move(*plain));
        if (libraries.size() == MaxSteamLibraries) {
            break;
        }
    }
    return libraries;
}

std::vector<std::string> steamRootsUnder(const std::string& home) {
    const std::optional<std::string> plainHome = plainPath(home);
    if (!plainHome) {
        return {};
    }
    const std::string base = *plainHome == "/" ? std::string{} : *plainHome;
    return {base + "/.local/share/Steam", base + "/.steam/steam",
            base + "/.var/app/com.valvesoftware.Steam/.local/share/Steam"};
}

}  // namespace corvan
