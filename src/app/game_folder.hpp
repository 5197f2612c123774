#pragma once

#include <functional>
#include <optional>
#include <string>

#include "patcher/patcher.hpp"
#include "platform/files.hpp"

// Where each program looks for the game. The Windows program's game folder is the one its own
// file lies in. The Linux program, installed in /usr/bin, seldom lies in the game's folder, so it
// also takes a folder on its command line, looks at the current folder and in the end lets the
// player pick one. Either program looks for the game before it takes anything of the folder, so
// a start where there is no game leaves that folder as it was.
namespace corvan {

// The Windows program's game: Corvan.exe in the folder of the program's own file, which is named
// in it. No value when that folder holds no Corvan.exe, or the program's own path cannot be had
// (game_folder_win.cpp).
std::optional<FoundTarget> ownGame();

// The Linux program's look for the game, from here on (game_folder_posix.cpp).

struct GameFolderPlaces {
    // The folder named on the command line, if any.
    std::optional<std::string> argument;
    // Empty when the program's own path cannot be had.
    std::string ownDirectory;
    std::string currentDirectory;
};

// The places of this process: the folder the argument names, its own folder and the current one.
GameFolderPlaces placesOfThisProcess(const std::optional<std::string>& argument);

// The game folder, in this order: the argument, whatever it holds (the start-up check tells the
// player when Corvan.exe is missing there); the program's own folder when it holds the game; the
// current folder when it holds the game. No folder: the player is to pick one.
std::optional<std::string> decideGameFolder(
    const GameFolderPlaces& places, const std::function<bool(const std::string&)>& holdsGame);

// The Linux program's game folder among the places, as decideGameFolder decides. No value: the
// player is to pick a folder.
std::optional<GameFolder> gameFolderAtPlaces(const GameFolderPlaces& places);

// The folder an argument names: the argument itself, or the folder of the file it names, so
// that "Open with" on Corvan.exe opens its game folder.
std::string folderNamedBy(const std::string& argument);

// Corvan.exe in the folder, under one of the names the start-up check accepts.
std::optional<FoundTarget> findGameIn(const std::string& folder, const std::string& ownDirectory);

// The game folder at `folder`; the tool's own file is named in it when it is the program's own
// folder, since it can only be among the files there.
GameFolder gameFolderAt(std::string folder, const std::string& ownDirectory);

}  // namespace corvan
