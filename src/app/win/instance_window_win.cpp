#include "app/win/instance_window_win.hpp"

#include <commctrl.h>

#include "app/win/control_ids.hpp"
#include "platform/unicode.hpp"

// The hand-over on Windows: the main window is marked with the folder's instance name, and a
// second start finds the marked window and brings the window that takes its input to the front.
namespace corvan {

namespace {

constexpr UINT_PTR MarkSubclassId = 1;
// A tool that has just taken the folder may not have its window yet.
constexpr DWORD WindowWaitMs = 5000;
constexpr DWORD PollMs = 50;

// The mark is a window property named by a global atom, so that other programs find it by the
// name; the property and the atom must be gone before the window is.
LRESULT CALLBACK removeMarkOnDestroy(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR atom) {
    if (message == WM_NCDESTROY) {
        RemovePropW(window, MAKEINTATOM(atom));
        GlobalDeleteAtom(static_cast<ATOM>(atom));
        RemoveWindowSubclass(window, removeMarkOnDestroy, id);
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

struct Search {
    std::wstring mark;
    HWND found = nullptr;
};

BOOL CALLBACK checkWindow(HWND window, LPARAM searchAddress) {
    auto& search = *reinterpret_cast<Search*>(searchAddress);
    wchar_t className[64] = {};
    GetClassNameW(window, className, ARRAYSIZE(className));
    if (std::wstring_view{className} == MainWindowClass &&
        GetPropW(window, search.mark.c_str()) != nullptr) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

HWND findMarkedWindow(const std::wstring& mark) {
    Search search{mark};
    EnumWindows(checkWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK checkPrompt(HWND window, LPARAM foundAddress) {
    if (IsWindowVisible(window) && IsWindowEnabled(window)) {
        *reinterpret_cast<HWND*>(foundAddress) = window;
        return FALSE;
    }
    return TRUE;
}

// The window that takes the player's input: the main window, or while it is disabled the prompt
// it shows, a window of the same thread: owned by the main window once that is visible, without
// an owner (task-modal) during the start-up. Null while the tool shows neither (starting, or in
// the midst of a change).
HWND inputWindowOf(HWND mainWindow) {
    if (IsWindowEnabled(mainWindow)) {
        return IsWindowVisible(mainWindow) ? mainWindow : nullptr;
    }
    HWND prompt = nullptr;
    EnumThreadWindows(GetWindowThreadProcessId(mainWindow, nullptr), checkPrompt,
                      reinterpret_cast<LPARAM>(&prompt));
    return prompt;
}

}  // namespace

void markAsFolderWindow(HWND mainWindow, const std::string& instanceName) {
    // No name: the folder could not be locked, and no other start will look for the window.
    const ATOM atom = instanceName.empty() ? 0 : GlobalAddAtomW(toWide(instanceName).c_str());
    if (atom == 0) {
        return;
    }
    SetPropW(mainWindow, MAKEINTATOM(atom), mainWindow);
    SetWindowSubclass(mainWindow, removeMarkOnDestroy, MarkSubclassId, atom);
}

bool bringFolderWindowToFront(const std::string& instanceName) {
    const std::wstring mark = toWide(instanceName);
    HWND mainWindow = nullptr;
    HWND input = nullptr;
    for (DWORD waited = 0; waited < WindowWaitMs && input == nullptr; waited += PollMs) {
        if (mainWindow == nullptr || !IsWindow(mainWindow)) {
            mainWindow = findMarkedWindow(mark);
        }
        input = mainWindow == nullptr ? nullptr : inputWindowOf(mainWindow);
        if (input == nullptr) {
            Sleep(PollMs);
        }
    }
    if (mainWindow == nullptr) {
        return false;
    }
    if (IsIconic(mainWindow)) {
        ShowWindow(mainWindow, SW_RESTORE);
    }
    // A program started by the player may take the foreground; the first tool could not hand it
    // over, since it cannot know this start in advance.
    return SetForegroundWindow(input != nullptr ? input : mainWindow) != FALSE;
}

}  // namespace corvan
