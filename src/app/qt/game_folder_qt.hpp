#pragma once

#include <optional>
#include <string>

#include "app/game_folder.hpp"

// The Linux program's game folder: the places decide (see app/game_folder.hpp); when none holds
// the game, the player picks one in Qt's folder chooser.
namespace corvan {

// The game of this process; no value when the player cancels the chooser. Needs the
// QApplication.
std::optional<GameLocation> findGame(const std::optional<std::string>& argument);

// The notice of a missing Corvan.exe, as the start-up check shows it, for a cancelled chooser.
void showMissingGameNotice();

}  // namespace corvan
