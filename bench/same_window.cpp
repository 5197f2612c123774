// The tool's main window and nothing else: the same layout (app/win/window_layout_win.hpp), font,
// manifest and Common Controls set-up, but no file access and no patcher. The yardstick for the
// tool's start-up time; what the tool takes beyond it is its own work.
#include <windows.h>

#include <commctrl.h>

#include <string>
#include <string_view>

#include "app/win/window_layout_win.hpp"

namespace {

using namespace corvan;

constexpr UINT BaseDpi = USER_DEFAULT_SCREEN_DPI;
constexpr wchar_t WindowClass[] = L"CorvanSameWindow";

std::wstring wide(std::string_view utf8) {
    std::wstring text(utf8.size(), L'\0');
    text.resize(static_cast<std::size_t>(
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                            static_cast<int>(text.size()))));
    return text;
}

int scaled(int pixels, UINT dpi) {
    return MulDiv(pixels, static_cast<int>(dpi), BaseDpi);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND createWindow(HINSTANCE instance) {
    registerMainWindowClass(instance, windowProc, WindowClass);

    const UINT dpi = GetDpiForSystem();
    const int width = scaled(WindowSize.width, dpi);
    const int height = scaled(WindowSize.height, dpi);
    HWND window = CreateWindowExW(0, WindowClass, wide(WindowTitle).c_str(), WindowStyle,
                                  (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                                  (GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height,
                                  nullptr, nullptr, instance, nullptr);
    const auto font = reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT));
    SendMessageW(window, WM_SETFONT, font, TRUE);
    for (const ControlPlan& plan : Controls) {
        const ControlPlace& place = plan.place;
        const int left = scaled(place.left, dpi);
        const int top = scaled(place.top, dpi);
        HWND control = CreateWindowExW(
            0, plan.className, wide(plan.text).c_str(), WS_CHILD | WS_VISIBLE | plan.style, left,
            top, scaled(place.left + place.width, dpi) - left,
            scaled(place.top + place.height, dpi) - top, window,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(plan.id)), instance, nullptr);
        SendMessageW(control, WM_SETFONT, font, TRUE);
    }
    HWND suffixBox = GetDlgItem(window, IdSuffixBox);
    for (std::string_view item : SuffixItems) {
        SendMessageW(suffixBox, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(item).c_str()));
    }
    // The text the tool reads from the game; here a constant, so that both windows look alike.
    SetWindowTextW(suffixBox, L"pak");
    return window;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    HWND window = createWindow(instance);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    return corvan::runMessageLoop(window);
}
