#include "app/qt/game_folder_qt.hpp"

#include <QFile>
#include <QFileDialog>
#include <QString>
#include <string_view>

#include "app/app_texts.hpp"
#include "app/game_folder.hpp"
#include "app/qt/message_box_qt.hpp"
#include "patcher/messages.hpp"

namespace corvan {

namespace {

QString qStringOf(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

std::optional<GameFolder> findGameFolder(const std::optional<std::string>& argument) {
    const GameFolderPlaces places = placesOfThisProcess(argument);
    std::optional<std::string> folder = decideGameFolder(places, holdsGame);
    if (!folder) {
        const QString chosen =
            QFileDialog::getExistingDirectory(nullptr, qStringOf(FolderChooserTitle));
        if (chosen.isEmpty()) {
            return std::nullopt;
        }
        folder = QFile::encodeName(chosen).toStdString();
    }
    return gameFolderAt(std::move(*folder), places.ownDirectory);
}

void showMissingGameNotice() {
    showMessageBox(PromptKind::Warning, std::string{MissingTargetText}, nullptr);
}

}  // namespace corvan
