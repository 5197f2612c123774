#include "app/qt/game_folder_qt.hpp"

#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdlib>

#include "app/app_texts.hpp"
#include "app/qt/qt_text.hpp"
#include "app/steam_libraries.hpp"

// The Linux program's look for the game, with Steam's libraries and then Qt's folder chooser as
// its last places.
namespace corvan {

namespace {

std::optional<std::string> chosenFolder(const std::optional<std::string>& startFolder) {
    const QString chosen = QFileDialog::getExistingDirectory(
        nullptr, qStringOf(FolderChooserTitle),
        startFolder ? QFile::decodeName(startFolder->c_str()) : QString{});
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return QFile::encodeName(chosen).toStdString();
}

// One of the games found, picked from their paths, or the chooser's folder when the player asks
// for another. Nothing when the player cancels.
std::optional<std::string> pickedFolder(const SteamLook& look) {
    QStringList items;
    for (const std::string& folder : look.gameFolders) {
        items.append(QFile::decodeName(folder.c_str()));
    }
    items.append(qStringOf(OtherFolderItemText));
    bool picked = false;
    const QString item =
        QInputDialog::getItem(nullptr, qStringOf(FolderChooserTitle),
                              qStringOf(SteamGamesListLabelText), items, 0, false, &picked);
    const qsizetype index = items.indexOf(item);
    if (!picked || index < 0) {
        return std::nullopt;
    }
    if (index == items.size() - 1) {
        return chosenFolder(look.firstGamesFolder);
    }
    return look.gameFolders[static_cast<std::size_t>(index)];
}

// The folder the look through Steam's libraries leads to, and whether it was found there.
GameToOpen gameFromSteam(const GameFolderPlaces& places) {
    const char* home = std::getenv("HOME");
    const SteamLook look = lookThroughSteamLibraries(home != nullptr ? home : "");
    std::optional<std::string> folder;
    bool foundInSteam = false;
    if (look.gameFolders.size() == 1) {
        folder = look.gameFolders.front();
        foundInSteam = true;
    } else if (look.gameFolders.size() > 1) {
        folder = pickedFolder(look);
        foundInSteam = folder && std::find(look.gameFolders.begin(), look.gameFolders.end(),
                                           *folder) != look.gameFolders.end();
    } else {
        folder = chosenFolder(look.firstGamesFolder);
    }
    if (!folder) {
        return {};
    }
    std::optional<FoundTarget> game = findGameIn(*folder, places.ownDirectory);
    return {std::move(game), foundInSteam ? folder : std::nullopt};
}

}  // namespace

GameToOpen findGame(const std::optional<std::string>& argument) {
    const GameFolderPlaces places = placesOfThisProcess(argument);
    std::optional<GameFolder> folder = gameFolderAtPlaces(places);
    if (!folder) {
        return gameFromSteam(places);
    }
    return {findTarget(std::move(*folder)), std::nullopt};
}

}  // namespace corvan
