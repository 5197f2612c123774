#include "app/qt/game_folder_qt.hpp"

#include <QFile>
#include <QFileDialog>
#include <QString>

#include "app/app_texts.hpp"
#include "app/qt/message_box_qt.hpp"
#include "app/qt/qt_text.hpp"
#include "patcher/messages.hpp"

namespace corvan {

std::optional<GameLocation> findGame(const std::optional<std::string>& argument) {
    const GameFolderPlaces places = placesOfThisProcess(argument);
    if (std::optional<GameLocation> game = gameAtPlaces(places)) {
        return game;
    }
    const QString chosen =
        QFileDialog::getExistingDirectory(nullptr, qStringOf(FolderChooserTitle));
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return gameFolderAt(QFile::encodeName(chosen).toStdString(), places.ownDirectory);
}

void showMissingGameNotice() {
    showMessageBox(PromptKind::Warning, std::string{MissingTargetText}, nullptr);
}

}  // namespace corvan
