#include "app/qt/game_folder_qt.hpp"

#include <QFile>
#include <QFileDialog>
#include <QString>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/qt/message_box_qt.hpp"
#include "patcher/messages.hpp"
#include "platform/files.hpp"

namespace corvan {

namespace {

constexpr std::string_view ChooserTitle = "请选择Corvan.exe所在的文件夹";

QString qStringOf(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string currentDirectory() {
    std::error_code error;
    return std::filesystem::current_path(error).string();
}

bool isSameFolder(const std::string& one, const std::string& other) {
    std::error_code error;
    return std::filesystem::equivalent(one, other, error);
}

}  // namespace

std::optional<std::string> decideGameFolder(
    const GameFolderPlaces& places, const std::function<bool(const std::string&)>& holdsGame) {
    if (places.argument) {
        return places.argument;
    }
    for (const std::string* folder : {&places.ownDirectory, &places.currentDirectory}) {
        if (!folder->empty() && holdsGame(*folder)) {
            return *folder;
        }
    }
    return std::nullopt;
}

std::string folderNamedBy(const std::string& argument) {
    const std::filesystem::path named{argument};
    std::error_code error;
    if (!std::filesystem::exists(named, error) || std::filesystem::is_directory(named, error)) {
        return argument;
    }
    return named.has_parent_path() ? named.parent_path().string() : std::string{"."};
}

bool holdsGame(const std::string& folder) {
    return findTargetName(folder).has_value();
}

std::optional<GameFolder> findGameFolder(const std::optional<std::string>& argument) {
    // Without its own path the program has no folder of its own to look in; the others remain.
    const std::string ownDirectory = runDirectory().value_or("");
    const std::optional<std::string> namedFolder =
        argument ? std::optional{folderNamedBy(*argument)} : std::nullopt;
    std::optional<std::string> folder =
        decideGameFolder({namedFolder, ownDirectory, currentDirectory()}, holdsGame);
    if (!folder) {
        const QString chosen = QFileDialog::getExistingDirectory(nullptr, qStringOf(ChooserTitle));
        if (chosen.isEmpty()) {
            return std::nullopt;
        }
        folder = QFile::encodeName(chosen).toStdString();
    }
    // The tool's own file is never an archive; it can only be among the files of its own folder.
    std::string programName =
        isSameFolder(*folder, ownDirectory) ? fileNameOf(ownExecutablePath()) : std::string{};
    return GameFolder{std::move(*folder), std::move(programName)};
}

void showMissingGameNotice() {
    showMessageBox(PromptKind::Warning, std::string{MissingTargetText}, nullptr);
}

}  // namespace corvan
