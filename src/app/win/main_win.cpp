#include <windows.h>

#include <commctrl.h>

#include "app/win/instance_window_win.hpp"
#include "app/win/main_window_win.hpp"
#include "app/win/message_box_win.hpp"
#include "patcher/messages.hpp"
#include "platform/files.hpp"
#include "platform/instance_lock.hpp"

namespace {

// Ends the program from inside the created event: the window is taken down before it is ever
// shown; the MainWindow object itself goes when wWinMain returns the exit code.
int endProgram(corvan::MainWindow& window, int exitCode) {
    window.destroy();
    return exitCode;
}

int runMessageLoop(HWND dialogKeysTarget) {
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Tab moves between the suffix box and the button, as in a dialog.
        if (!IsDialogMessageW(dialogKeysTarget, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    // The game folder is the one the program's own file lies in; without it there is no game.
    const std::optional<std::string>& gameFolder = corvan::runDirectory();
    if (!gameFolder) {
        corvan::showMessageBox(corvan::PromptKind::Warning, std::string{corvan::MissingTargetText},
                               nullptr);
        return 0;
    }
    // One tool per game folder, taken before the start-up check: a second start hands over to
    // the first.
    const corvan::InstanceLock lock = corvan::InstanceLock::take(*gameFolder);
    if (lock.state() == corvan::InstanceLock::State::HeldElsewhere) {
        corvan::bringFolderWindowToFront(lock.name());
        return 0;
    }
    corvan::MainWindow window{instance,
                              {*gameFolder, corvan::fileNameOf(corvan::ownExecutablePath())}};
    if (!window.create()) {
        return 1;
    }
    corvan::markAsFolderWindow(window.handle(), lock.name());
    if (!window.runCreatedEvent()) {
        return endProgram(window, 0);
    }
    window.show();
    return runMessageLoop(window.handle());
}
