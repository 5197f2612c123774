#include "app/win/main_window_win.hpp"

#include <array>
#include <utility>

#include "app/main_window_plan.hpp"
#include "app/win/control_ids.hpp"
#include "app/win/message_box_win.hpp"
#include "platform/unicode.hpp"

namespace corvan {

namespace {

constexpr UINT BaseDpi = USER_DEFAULT_SCREEN_DPI;
constexpr SIZE WindowSize = {205, 68};  // outer size, frame and caption included
constexpr DWORD WindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;  // fixed frame, no min/max
// A Win32 combo box's height includes its dropped list.
constexpr int SuffixBoxDroppedHeight = 160;

struct ControlPlan {
    int id;
    const wchar_t* className;
    std::string_view text;
    DWORD style;
    ControlPlace place;
};

// In creation order, which is also the stacking and tab order.
constexpr std::array<ControlPlan, 3> Controls = {{
    {IdChangeButton, L"BUTTON", ChangeButtonText,
     WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER, ChangeButtonPlace},
    {IdLabel, L"STATIC", SuffixLabelText, SS_LEFTNOWORDWRAP, SuffixLabelPlace},
    {IdSuffixBox,
     L"COMBOBOX",
     "",
     WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
     {SuffixBoxPlace.left, SuffixBoxPlace.top, SuffixBoxPlace.width, SuffixBoxDroppedHeight}},
}};

int scaled(int pixels, UINT dpi) {
    return MulDiv(pixels, static_cast<int>(dpi), BaseDpi);
}

// The place's bounds on a screen of `dpi`; each edge is scaled, so neighbours stay aligned.
RECT scaledBounds(const ControlPlace& place, UINT dpi) {
    return {scaled(place.left, dpi), scaled(place.top, dpi), scaled(place.left + place.width, dpi),
            scaled(place.top + place.height, dpi)};
}

ATOM registerWindowClass(HINSTANCE instance, WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, L"DEFAULT_ICON");
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = MainWindowClass;
    return RegisterClassExW(&windowClass);
}

}  // namespace

MainWindow::MainWindow(HINSTANCE instance, GameFolder folder)
    : instance_(instance), patcher_(std::move(folder), *this) {}

MainWindow::~MainWindow() {
    destroy();
    if (scaledFont_ != nullptr) {
        DeleteObject(scaledFont_);
    }
}

bool MainWindow::create() {
    if (registerWindowClass(instance_, windowProc) == 0) {
        return false;
    }
    // The window starts on the primary screen, whose scale is the system's.
    const UINT dpi = GetDpiForSystem();
    const int width = scaled(WindowSize.cx, dpi);
    const int height = scaled(WindowSize.cy, dpi);
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    CreateWindowExW(0, MainWindowClass, toWide(WindowTitle).c_str(), WindowStyle, left, top, width,
                    height, nullptr, nullptr, instance_, this);
    if (window_ == nullptr) {
        return false;
    }
    createControls(dpi);
    return true;
}

// Each control is made at its place and with its font at once: moving the controls afterwards
// would cost a noticeable part of the start-up under Wine.
void MainWindow::createControls(UINT dpi) {
    for (const ControlPlan& plan : Controls) {
        const RECT bounds = scaledBounds(plan.place, dpi);
        CreateWindowExW(0, plan.className, toWide(plan.text).c_str(),
                        WS_CHILD | WS_VISIBLE | plan.style, bounds.left, bounds.top,
                        bounds.right - bounds.left, bounds.bottom - bounds.top, window_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(plan.id)), instance_, nullptr);
    }
    setFont(fontFor(dpi));
    suffixBox_ = ComboBox{GetDlgItem(window_, IdSuffixBox)};
    for (std::string_view item : SuffixItems) {
        suffixBox_.addItem(item);
    }
    suffixBox_.limitText(SuffixTypingLimit);
}

void MainWindow::layOut(UINT dpi) {
    for (const ControlPlan& plan : Controls) {
        Control{GetDlgItem(window_, plan.id)}.place(scaledBounds(plan.place, dpi));
    }
    setFont(fontFor(dpi));
}

HFONT MainWindow::fontFor(UINT dpi) {
    // The stock font is made for the system's scale already.
    const auto stockFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    const UINT systemDpi = GetDpiForSystem();
    if (dpi == systemDpi) {
        return stockFont;
    }
    LOGFONTW description{};
    GetObjectW(stockFont, sizeof description, &description);
    description.lfHeight =
        MulDiv(description.lfHeight, static_cast<int>(dpi), static_cast<int>(systemDpi));
    return CreateFontIndirectW(&description);
}

void MainWindow::setFont(HFONT font) {
    Control{window_}.setFont(font);
    for (const ControlPlan& plan : Controls) {
        Control{GetDlgItem(window_, plan.id)}.setFont(font);
    }
    // The font made for the previous scale goes only once no control uses it.
    if (scaledFont_ != nullptr && scaledFont_ != font) {
        DeleteObject(scaledFont_);
    }
    scaledFont_ = font == GetStockObject(DEFAULT_GUI_FONT) ? nullptr : font;
}

bool MainWindow::runCreatedEvent() {
    const StartResult result = patcher_.checkTargetAndOfferBackup();
    suffixBox_.setText(result.suffixText);
    if (result.targetFound) {
        changing_ = true;
        patcher_.offerToFinishChange();
        endChange();
    }
    return result.targetFound;
}

void MainWindow::show() const {
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
}

void MainWindow::destroy() {
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
}

bool MainWindow::showPrompt(PromptKind kind, const std::string& text) {
    return showMessageBox(kind, text);
}

void MainWindow::runSuffixChange() {
    changing_ = true;
    const ChangeResult result = patcher_.applySuffixChange(suffixBox_.text());
    suffixBox_.setText(result.suffixText);
    endChange();
}

void MainWindow::endChange() {
    changing_ = false;
    pace_.finish();
    Control{window_}.setText(std::string{WindowTitle});
    EnableWindow(window_, TRUE);
    if (closeAsked_) {
        destroy();
    }
}

void MainWindow::showProgress(std::size_t done, std::size_t total) {
    const WorkPace::Turn turn = pace_.step(done, total);
    // From the first step of the work on, no input reaches the window; it still answers messages.
    if (turn.first) {
        EnableWindow(window_, FALSE);
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    }
    if (turn.caption) {
        Control{window_}.setText(*turn.caption);
    }
    if (turn.handleMessages) {
        handlePendingMessages();
    }
}

void MainWindow::handlePendingMessages() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Leave the quit for the message loop that waits for it.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

LRESULT CALLBACK MainWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self != nullptr ? self->handle(message, wParam, lParam)
                           : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (LOWORD(wParam) == IdChangeButton && HIWORD(wParam) == BN_CLICKED) {
                if (!changing_) {
                    runSuffixChange();
                }
                return 0;
            }
            break;
        case WM_CLOSE:
            // A change is never cut short: the window closes once it has finished.
            if (changing_) {
                closeAsked_ = true;
                return 0;
            }
            break;
        case WM_SETCURSOR:
            if (pace_.working()) {
                SetCursor(LoadCursorW(nullptr, IDC_WAIT));
                return TRUE;
            }
            break;
        case WM_DPICHANGED: {
            const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
            Control{window_}.place(suggested);
            layOut(HIWORD(wParam));
            return 0;
        }
        case WM_NCDESTROY: {
            const HWND window = std::exchange(window_, nullptr);
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            PostQuitMessage(0);
            return DefWindowProcW(window, message, wParam, lParam);
        }
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace corvan
