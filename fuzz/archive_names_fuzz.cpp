// Archive names against suffixes: which names carry a suffix and what they are renamed to.
// Input layout: name/suffix/newSuffix, split at the first two '/' (a byte no file name holds);
// missing parts are empty.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "patcher/archive_names.hpp"
#include "properties.hpp"

namespace {

using corvan::fuzz::quoted;

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) {
            return false;
        }
    }
    return true;
}

// "." and the suffix at the end of the name; the dot may be the whole rest of the name.
bool endsInDotSuffix(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() + 1 && name[name.size() - suffix.size() - 1] == '.' &&
           sameIgnoringAsciiCase(name.substr(name.size() - suffix.size()), suffix);
}

std::string_view nextPart(std::string_view& rest) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest{reinterpret_cast<const char*>(data), size};
    const std::string_view name = nextPart(rest);
    const std::string_view suffix = nextPart(rest);
    const std::string_view newSuffix = rest;

    std::string details =
        "name " + quoted(name) + ", suffix " + quoted(suffix) + ", new suffix " + quoted(newSuffix);

    const bool equal = corvan::equalsIgnoringAsciiCase(name, suffix);
    CORVAN_REQUIRE(equal == sameIgnoringAsciiCase(name, suffix),
                   "equal ignoring ASCII case means same bytes once a-z are upper case", details);
    CORVAN_REQUIRE(equal == corvan::equalsIgnoringAsciiCase(suffix, name),
                   "equal ignoring ASCII case is symmetric", details);

    const bool carries = corvan::carriesSuffix(name, suffix);
    details += carries ? "\ncarriesSuffix: true" : "\ncarriesSuffix: false";
    CORVAN_REQUIRE(
        carries == endsInDotSuffix(name, suffix),
        "a name carries a suffix iff it ends in \".\" and the suffix, ASCII case ignored", details);

    const std::string renamed = corvan::renamedArchive(name, suffix, newSuffix);
    if (!carries) {
        // Only archives are ever renamed; the call above must merely be safe.
        return 0;
    }
    details += "\nrenamedArchive gave " + quoted(renamed);
    const std::size_t kept = name.size() - suffix.size();
    // The dot and everything before it stay; the suffix's bytes are replaced by the new ones.
    CORVAN_REQUIRE(renamed.size() == kept + newSuffix.size(),
                   "the new name is the old one less the suffix plus the new suffix", details);
    CORVAN_REQUIRE(renamed.compare(kept, std::string::npos, newSuffix) == 0,
                   "the new name ends in the new suffix", details);
    CORVAN_REQUIRE(renamed.substr(0, kept) + std::string{name.substr(kept)} == name,
                   "the new name keeps every byte of the old one up to its dot", details);
    CORVAN_REQUIRE(corvan::carriesSuffix(renamed, newSuffix), "the new name carries the new suffix",
                   details);
    // Renaming back with the name's own suffix bytes gives the name again.
    CORVAN_REQUIRE(corvan::renamedArchive(renamed, newSuffix, name.substr(kept)) == name,
                   "renaming back gives the old name", details);
    // A well-formed UTF-8 name stays well-formed: the cut falls right behind the ASCII dot.
    if (corvan::fuzz::utf8CodePoints(name) >= 0 && corvan::fuzz::utf8CodePoints(newSuffix) >= 0) {
        CORVAN_REQUIRE(corvan::fuzz::utf8CodePoints(renamed) >= 0,
                       "a UTF-8 name stays UTF-8 when renamed", details);
    }
    return 0;
}
