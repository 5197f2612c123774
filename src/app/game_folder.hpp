#pragma once

#include <functional>
#include <optional>
#include <string>

#include "patcher/patcher.hpp"

// Where the Linux program looks for the game. Installed in /usr/bin, the folder of its own
// executable is seldom the game's, so the program also takes a folder on its command line, looks
// at the current folder and in the end lets the player pick one. (The Windows program's game
// folder is the one its own file lies in.)
namespace corvan {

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

// The folder an argument names: the argument itself, or the folder of the file it names, so
// that "Open with" on Corvan.exe opens its game folder.
std::string folderNamedBy(const std::string& argument);

// True when the folder holds Corvan.exe under one of the names the start-up check accepts.
bool holdsGame(const std::string& folder);

// The game folder at `folder`; the tool's own file is named in it when it is the program's own
// folder, since it can only be among the files there.
GameFolder gameFolderAt(std::string folder, const std::string& ownDirectory);

}  // namespace corvan
