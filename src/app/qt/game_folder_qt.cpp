#include "app/qt/game_folder_qt.hpp"

#include <QFile>
#include <QFileDialog>
#include <QString>

#include "app/app_texts.hpp"
#include "app/qt/qt_text.hpp"

// The Linux program's look for the game, with Qt's folder chooser as its last place.
namespace corvan {

namespace {

std::optional<GameFolder> chosenGameFolder(const GameFolderPlaces& places) {
    const QString chosen =
        QFileDialog::getExistingDirectory(nullptr, qStringOf(FolderChooserTitle));
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return gameFolderAt(QFile::encodeName(chosen).toStdString(), places.ownDirectory);
}

}  // namespace

std::optional<FoundTarget> findGame(const std::optional<std::string>& argument) {
    const GameFolderPlaces places = placesOfThisProcess(argument);
    std::optional<GameFolder> folder = gameFolderAtPlaces(places);
    if (!folder) {
        folder = chosenGameFolder(places);
    }
    return folder ? findTarget(std::move(*folder)) : std::nullopt;
}

}  // namespace corvan
