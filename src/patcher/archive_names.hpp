#pragma once

#include <array>
#include <string>
#include <string_view>

// The rules that tie an archive's file name to a suffix.
namespace corvan {

// The two suffixes the game's archives carry, the ones the suffix box offers.
inline constexpr std::array<std::string_view, 2> ArchiveSuffixes = {"pak", "zip"};

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// True for "pak" and "zip", ASCII case ignored.
bool isArchiveSuffix(std::string_view suffix);

// True when the name ends in "." and the suffix, ASCII case ignored, with something before the
// dot or not. The suffix is taken literally, never as a pattern.
bool carriesSuffix(std::string_view name, std::string_view suffix);

// True for the Windows program's download, "CorvanSuffix-<version>-win64.zip" and the copies a
// browser names after it ("... (1).zip"), ASCII case ignored. A player may leave it beside the
// game; renamed to the game's suffix it would pass for one of the game's archives.
bool isToolDownload(std::string_view name);

// The name of an archive that carries `oldSuffix` once it carries `newSuffix` instead: the old
// suffix's bytes are cut and the new one appended, the dot staying in place.
std::string renamedArchive(std::string_view name, std::string_view oldSuffix,
                           std::string_view newSuffix);

}  // namespace corvan
