#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where Steam keeps its games on Linux: its roots under the home folder, each with the list of its
// library folders (steamapps/libraryfolders.vdf), and in every library the games' folders under
// steamapps/common. The Linux program looks there for the game when no folder is given and none
// lies beside it. The list is outside input: it is read strictly, and only what it names plainly
// is looked at.
namespace corvan {

// A list larger than this is not read. Steam's own holds a few lines per library and per game,
// a few KiB even for big collections; more is no list of Steam's.
inline constexpr std::size_t SteamLibraryListMaxBytes = 1024 * 1024;
// Blocks nested deeper than this make the list unreadable. Steam's nests three deep
// ("libraryfolders" > a library > its "apps"); the cap keeps the reader's recursion small whatever
// the file holds.
inline constexpr std::size_t SteamLibraryListMaxDepth = 8;
// Libraries beyond this are not looked at. Each costs a folder listing before the window shows;
// a player has one per disk or card, rarely more than a handful.
inline constexpr std::size_t MaxSteamLibraries = 32;

// The library folders a libraryfolders.vdf names, in its order, duplicates dropped, at most
// MaxSteamLibraries: the "path" of each library block, or the value of a numbered key in the
// older list that named the folders directly. Only absolute paths are taken, without "." or
// ".." parts or control characters (a newline among them), their repeated and trailing slashes
// dropped. A text that is not one well-formed list (quoted strings with the escapes \\ \" \n \t,
// braces, blanks between them, one root block named "libraryfolders", within the caps above)
// names nothing.
std::vector<std::string> steamLibrariesIn(std::string_view listText);

// Steam's roots under the home folder, in the order they are looked at: the native Steam's two
// places, then the Flatpak Steam's.
std::vector<std::string> steamRootsUnder(const std::string& home);

// What the look through Steam's libraries found.
struct SteamLook {
    // The folders under a library's steamapps/common that hold Corvan.exe, each once, library by
    // library, by name within one.
    std::vector<std::string> gameFolders;
    // The first library's steamapps/common that could be opened: where the chooser starts when no
    // game was found.
    std::optional<std::string> firstGamesFolder;
};

// Looks through the libraries of each Steam root under `home` (a root is a library of its own,
// listed or not) for game folders with Corvan.exe (steam_libraries_posix.cpp). A library whose
// steamapps/common is missing, a link or no folder is passed over; so is a game's folder that is
// a link, and a Corvan.exe that is no regular file. A library reached twice (a root reached
// through a link, a path listed twice) counts once.
SteamLook lookThroughSteamLibraries(const std::string& home);

}  // namespace corvan
