#pragma once

#include <optional>
#include <string>

#include "app/game_folder.hpp"

// The Linux program's game folder: the places decide (see app/game_folder.hpp); when none holds
// the game, the player picks one in Qt's folder chooser.
namespace corvan {

// The game of this process: Corvan.exe in the folder the places decide on, or in the one the
// player picks. No value when that folder holds no Corvan.exe or the player cancels the chooser.
// Needs the QApplication.
std::optional<FoundTarget> findGame(const std::optional<std::string>& argument);

}  // namespace corvan
