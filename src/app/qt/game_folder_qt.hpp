#pragma once

#include <functional>
#include <optional>
#include <string>

#include "patcher/patcher.hpp"

// Where the Linux program looks for the game. Installed in /usr/bin, the folder of its own
// executable is seldom the game's, so the program also takes a folder on its command line, looks
// at the current folder and in the end lets the player pick one.
namespace corvan {

struct GameFolderPlaces {
    // The folder named on the command line, if any.
    std::optional<std::string> argument;
    std::string ownDirectory;
    std::string currentDirectory;
};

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

// The game folder of this process, asking the player with Qt's folder chooser when no place holds
// the game; no value when the player cancels it. Needs the QApplication.
std::optional<GameFolder> findGameFolder(const std::optional<std::string>& argument);

// The notice of a missing Corvan.exe, as the start-up check shows it, for a cancelled chooser.
void showMissingGameNotice();

}  // namespace corvan
