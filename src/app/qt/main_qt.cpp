#include <QApplication>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/app_texts.hpp"
#include "app/one_tool_per_folder.hpp"
#include "app/qt/game_folder_qt.hpp"
#include "app/qt/instance_channel_qt.hpp"
#include "app/qt/main_window_qt.hpp"
#include "app/qt/message_box_qt.hpp"
#include "app/version.hpp"

namespace {

int usageError(std::string_view problem) {
    std::fprintf(stderr, "corvan-suffix: %.*s\n%s", static_cast<int>(problem.size()),
                 problem.data(), corvan::HelpText);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Version and help need no display, so they are answered before Qt starts.
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--version") {
            std::printf("corvan-suffix %s\n", CORVAN_VERSION_STRING);
            return 0;
        }
        if (argument == "--help" || argument == "-h") {
            std::fputs(corvan::HelpText, stdout);
            return 0;
        }
    }

    QApplication application{argc, argv};
    // The prompts' texts are Chinese, so are their buttons; without the translation they stay
    // English.
    corvan::loadChineseQtTexts();
    // Qt has taken its own options (-platform, -style, ...) out of argv; the rest is ours: at most
    // one game folder, taken as bytes so that any file name works.
    std::optional<std::string> argument;
    for (int index = 1; index < argc; ++index) {
        const std::string_view text = argv[index];
        if (text.size() > 1 && text.front() == '-') {
            return usageError("unknown option " + std::string{text});
        }
        if (argument) {
            return usageError("more than one folder given");
        }
        argument = std::string{text};
    }

    std::optional<corvan::GameLocation> game = corvan::findGame(argument);
    if (!game) {
        corvan::showMissingGameNotice();
        return 0;
    }
    // A second start hands over to the first tool, or says that the folder is open in a tool it
    // cannot reach.
    const std::optional<corvan::InstanceLock> lock = corvan::holdFolderOrHandOver(
        corvan::folderOf(*game).path, [](const std::string& instanceName) {
            if (!corvan::callFirstInstance(instanceName)) {
                corvan::showMessageBox(corvan::PromptKind::Warning,
                                       std::string{corvan::AlreadyOpenText}, nullptr);
            }
        });
    if (!lock) {
        return 0;
    }
    const corvan::InstanceChannel channel{lock->name()};
    corvan::MainWindow window{std::move(*game)};
    // The start-up check runs before anything is shown; a missing game ends the program here.
    if (!window.startSession()) {
        return 0;
    }
    window.show();
    return QApplication::exec();
}
