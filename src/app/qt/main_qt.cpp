#include <QApplication>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/app_texts.hpp"
#include "app/one_tool_per_folder.hpp"
#include "app/qt/command_line_qt.hpp"
#include "app/qt/game_folder_qt.hpp"
#include "app/qt/instance_channel_qt.hpp"
#include "app/qt/main_window_qt.hpp"
#include "app/qt/message_box_qt.hpp"
#include "app/version.hpp"

// The Linux program's start: the command line, the game, the folder's lock or the hand-over to
// the tool that holds it, the start-up questions, then the window.
namespace {

int usageError(std::string_view problem) {
    std::fprintf(stderr, "corvan-suffix: %.*s\n%s", static_cast<int>(problem.size()),
                 problem.data(), corvan::HelpText);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The command line is read before Qt starts: help, the version, a wrong option and the
    // commands for scripts need no display.
    corvan::CommandLine line = corvan::readCommandLine(argc, argv);
    switch (line.action) {
        case corvan::CommandLine::Action::ShowVersion:
            std::printf("corvan-suffix %s\n", CORVAN_VERSION_STRING);
            return 0;
        case corvan::CommandLine::Action::ShowHelp:
            std::fputs(corvan::HelpText, stdout);
            return 0;
        case corvan::CommandLine::Action::Refuse:
            return usageError(line.problem);
        case corvan::CommandLine::Action::ShowSuffix:
            return static_cast<int>(corvan::showStoredSuffix(*line.folder));
        case corvan::CommandLine::Action::SetSuffix:
            return static_cast<int>(corvan::setSuffix(*line.folder, line.request));
        case corvan::CommandLine::Action::Run:
            break;
    }

    // Qt gets its own options only, never the folder, and keeps them for its whole life.
    int qtArgumentCount = static_cast<int>(line.qtArguments.size());
    line.qtArguments.push_back(nullptr);
    QApplication application{qtArgumentCount, line.qtArguments.data()};
    // The prompts' texts are Chinese, so are their buttons; without the translation they stay
    // English.
    corvan::loadChineseQtTexts();

    // The game is found before the folder is locked: where there is none, nothing is made. A
    // second start hands over to the first tool, or says that the folder is open in a tool it
    // cannot reach.
    corvan::GameToOpen found = corvan::findGame(line.folder);
    const std::optional<corvan::InstanceLock> lock = corvan::holdGameFolderOrHandOver(
        found.game, corvan::callFirstInstance, corvan::showStartWarning);
    if (!lock) {
        return 0;
    }
    const corvan::InstanceChannel channel{lock->name()};
    corvan::MainWindow window{std::move(*found.game), found.folderToName};
    // The start-up questions come before the window shows.
    window.startSession();
    window.show();
    return QApplication::exec();
}
