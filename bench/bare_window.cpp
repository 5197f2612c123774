// The least a Win32 program does to put up a window: the yardstick for the tool's start-up time.
#include <windows.h>

#include "app/window_layout.hpp"

namespace {

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        // Posting the quit message makes GetMessageW in wWinMain return 0, which ends its loop;
        // without it, closing the window would leave the process running.
        PostQuitMessage(0);
        return 0;
    }
    // Every other message gets the default handling, which covers moving, sizing and painting.
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"BareWindow";
    RegisterClassExW(&windowClass);
    // The class name must match the one registered above.
    HWND window = CreateWindowExW(0, L"BareWindow", L"Bare", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, corvan::WindowSize.width,
                                  corvan::WindowSize.height, nullptr, nullptr, instance, nullptr);
    ShowWindow(window, showCommand);
    MSG message{};
    // GetMessageW returns 0 on WM_QUIT and -1 on error, so `> 0` stops on either.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
