#pragma once

#include <string>
#include <string_view>

// The rules that tie an archive's file name to a suffix.
namespace corvan {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// True when the name ends in "." and the suffix, ASCII case ignored, with something before the
// dot or not. The suffix is taken literally, never as a pattern.
bool carriesSuffix(std::string_view name, std::string_view suffix);

// The name of an archive that carries `oldSuffix` once it carries `newSuffix` instead: the old
// suffix's bytes are cut and the new one appended, the dot staying in place.
std::string renamedArchive(std::string_view name, std::string_view oldSuffix,
                           std::string_view newSuffix);

}  // namespace corvan
