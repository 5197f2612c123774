#include <windows.h>

#include <commctrl.h>

#include <optional>
#include <string>
#include <utility>

#include "app/app_texts.hpp"
#include "app/game_folder.hpp"
#include "app/one_tool_per_folder.hpp"
#include "app/win/instance_window_win.hpp"
#include "app/win/main_window_win.hpp"
#include "app/win/message_box_win.hpp"
#include "app/win/window_layout_win.hpp"
#include "patcher/messages.hpp"

namespace {

// Ends the program when the start-up check has found no game: the window, made but never shown,
// is taken down; the MainWindow object itself goes when wWinMain returns the exit code.
int endProgram(corvan::MainWindow& window, int exitCode) {
    window.destroy();
    return exitCode;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    std::optional<corvan::GameFolder> folder = corvan::ownGameFolder();
    if (!folder) {
        corvan::showMessageBox(corvan::PromptKind::Warning, std::string{corvan::MissingTargetText},
                               nullptr);
        return 0;
    }
    const std::optional<corvan::InstanceLock> lock =
        corvan::holdFolderOrHandOver(folder->path, corvan::bringFolderWindowToFront, [] {
            corvan::showMessageBox(corvan::PromptKind::Warning,
                                   std::string{corvan::AlreadyOpenText}, nullptr);
        });
    if (!lock) {
        return 0;
    }
    corvan::MainWindow window{instance, std::move(*folder)};
    if (!window.create()) {
        return 1;
    }
    corvan::markAsFolderWindow(window.handle(), lock->name());
    if (!window.startSession()) {
        return endProgram(window, 0);
    }
    window.show();
    return corvan::runMessageLoop(window.handle());
}
