#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <string_view>

#include "app/win/control_ids.hpp"
#include "app/window_layout.hpp"

// The main window's layout as Win32 makes it: the frame's style, its class and message loop, and
// each control of WindowControls with its id, class and style, shared by the tool's window and
// the yardstick window of the start-up measurements.
namespace corvan {

inline constexpr DWORD WindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;  // fixed, no min/max

struct ControlPlan {
    int id;
    const wchar_t* className;
    std::string_view text;
    DWORD style;
    ControlPlace place;  // a Win32 combo box's height includes its dropped list
};

constexpr ControlPlan planOf(const WindowControl& control) {
    switch (control.kind) {
        case ControlKind::ChangeButton:
            return {IdChangeButton, L"BUTTON", control.text,
                    WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER, control.place};
        case ControlKind::SuffixLabel:
            return {IdLabel, L"STATIC", control.text, SS_LEFTNOWORDWRAP, control.place};
        case ControlKind::SuffixBox: {
            ControlPlace dropped = control.place;
            dropped.height = SuffixBoxDroppedHeight;
            return {IdSuffixBox, L"COMBOBOX", control.text,
                    WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, dropped};
        }
    }
    return {};
}

// Registers the main window's class under `className`: the program's icon, the arrow cursor and
// the dialog background. 0 when it fails.
inline ATOM registerMainWindowClass(HINSTANCE instance, WNDPROC procedure,
                                    const wchar_t* className) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, L"DEFAULT_ICON");
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = className;
    return RegisterClassExW(&windowClass);
}

// Runs the thread's messages until WM_QUIT; Tab moves between the controls of
// `dialogKeysTarget`, as in a dialog.
inline int runMessageLoop(HWND dialogKeysTarget) {
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(dialogKeysTarget, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return 0;
}

// WindowControls as Win32 makes them, in the same order.
inline constexpr std::array<ControlPlan, WindowControls.size()> Controls = [] {
    std::array<ControlPlan, WindowControls.size()> plans{};
    for (std::size_t index = 0; index < plans.size(); ++index) {
        plans[index] = planOf(WindowControls[index]);
    }
    return plans;
}();

}  // namespace corvan
