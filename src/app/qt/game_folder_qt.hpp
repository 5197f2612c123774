#pragma once

#include <optional>
#include <string>

#include "app/game_folder.hpp"

// The Linux program's game folder: the places decide (see app/game_folder.hpp); when none holds
// the game, Steam's libraries are looked through (app/steam_libraries.hpp), and the player picks
// among the games found there, or a folder in Qt's folder chooser.
namespace corvan {

struct GameToOpen {
    // No value when the folder holds no Corvan.exe or the player cancels.
    std::optional<FoundTarget> game;
    // The folder the window names, for the player did not give it: one found in Steam's
    // libraries.
    std::optional<std::string> folderToName;
};

// The game of this process: Corvan.exe in the folder the places decide on, else in the one found
// in Steam's libraries under the home folder, else in the one the player picks. Needs the
// QApplication.
GameToOpen findGame(const std::optional<std::string>& argument);

}  // namespace corvan
