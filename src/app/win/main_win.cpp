#include <windows.h>

#include <commctrl.h>

#include <optional>
#include <utility>

#include "app/app_texts.hpp"
#include "app/game_folder.hpp"
#include "app/one_tool_per_folder.hpp"
#include "app/win/instance_window_win.hpp"
#include "app/win/main_window_win.hpp"
#include "app/win/message_box_win.hpp"
#include "app/win/window_layout_win.hpp"

// The Windows program's start: the game beside it, the folder's lock or the hand-over to the tool
// that holds it, the start-up questions, then the window and its message loop.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    // The game is found before the folder is locked: where there is none, nothing is made.
    std::optional<corvan::FoundTarget> game = corvan::ownGame();
    const std::optional<corvan::InstanceLock> lock = corvan::holdGameFolderOrHandOver(
        game, corvan::bringFolderWindowToFront, corvan::showStartWarning);
    if (!lock) {
        return 0;
    }
    corvan::MainWindow window{instance, std::move(*game)};
    if (!window.create()) {
        return 1;
    }
    corvan::markAsFolderWindow(window.handle(), lock->name());
    window.startSession();
    window.show();
    return corvan::runMessageLoop(window.handle());
}
