#include "app/win/main_window_win.hpp"

#include <commctrl.h>
#include <imm.h>

#include <array>
#include <utility>

#include "app/win/message_box_win.hpp"
#include "app/win/window_layout_win.hpp"
#include "patcher/suffix_field.hpp"
#include "platform/unicode.hpp"

// The Windows program's window over Win32: the controls scaled to the screen, the suffix box's
// keys, the system menu's commands, the busy state and the messages the window answers.
namespace corvan {

namespace {

constexpr UINT BaseDpi = USER_DEFAULT_SCREEN_DPI;
int scaled(int pixels, UINT dpi) {
    return MulDiv(pixels, static_cast<int>(dpi), BaseDpi);
}

// The place's bounds on a screen of `dpi`; each edge is scaled, so neighbours stay aligned.
RECT scaledBounds(const ControlPlace& place, UINT dpi) {
    return {scaled(place.left, dpi), scaled(place.top, dpi), scaled(place.left + place.width, dpi),
            scaled(place.top + place.height, dpi)};
}

// The edit field's subclass: a typed character that no suffix can hold is refused with the usual
// beep. The control characters of editing (Backspace, Ctrl+C, Ctrl+V, ...) pass; pasted text is
// checked at the click.
LRESULT CALLBACK keepSuffixCharacters(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR id, DWORD_PTR) {
    if (message == WM_CHAR && wParam >= 0x20 && !isSuffixCharacter(static_cast<char32_t>(wParam))) {
        MessageBeep(MB_OK);
        return 0;
    }
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(edit, keepSuffixCharacters, id);
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

}  // namespace

MainWindow::MainWindow(HINSTANCE instance, FoundTarget game)
    : instance_(instance), session_(std::move(game), *this) {}

MainWindow::~MainWindow() {
    destroy();
    if (scaledFont_ != nullptr) {
        DeleteObject(scaledFont_);
    }
}

bool MainWindow::create() {
    if (registerMainWindowClass(instance_, windowProc, MainWindowClass) == 0) {
        return false;
    }
    // The window starts on the primary screen, whose scale is the system's.
    const UINT dpi = GetDpiForSystem();
    const int width = scaled(WindowSize.width, dpi);
    const int height = scaled(WindowSize.height, dpi);
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    CreateWindowExW(0, MainWindowClass, toWide(WindowTitle).c_str(), WindowStyle, left, top, width,
                    height, nullptr, nullptr, instance_, this);
    if (window_ == nullptr) {
        return false;
    }
    extendSystemMenu();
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
    suffixBox_.limitText(static_cast<int>(LongestSuffix));
    prepareKeyboard();
}

void MainWindow::prepareKeyboard() {
    const HWND edit = suffixBox_.edit();
    SetWindowSubclass(edit, keepSuffixCharacters, 0, 0);
    // No input method: Pinyin typing would commit Chinese characters.
    ImmAssociateContextEx(edit, nullptr, 0);
    focus_ = edit;
    // Drawn as the button that Enter presses (see DM_GETDEFID).
    Control{GetDlgItem(window_, IdChangeButton)}.send(BM_SETSTYLE, BS_DEFPUSHBUTTON, FALSE);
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

void MainWindow::startSession() {
    session_.start();
}

void MainWindow::show() const {
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
    // The activation has put the focus into the box; the text is selected, so typing replaces it.
    suffixBox_.selectAllText();
}

void MainWindow::destroy() {
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
}

void MainWindow::showSuffix(const std::string& text) {
    suffixBox_.setText(text);
}

bool MainWindow::showMessageBox(PromptKind kind, const std::string& text) {
    return corvan::showMessageBox(kind, text, IsWindowVisible(window_) ? window_ : nullptr);
}

void MainWindow::close() {
    destroy();
}

void MainWindow::onActivate(bool active) {
    if (active) {
        SetFocus(focus_);
        return;
    }
    const HWND focus = GetFocus();
    if (focus != nullptr && IsChild(window_, focus)) {
        focus_ = focus;
    }
}

void MainWindow::extendSystemMenu() {
    const HMENU menu = GetSystemMenu(window_, FALSE);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, IdRestoreCommand, toWide(RestoreCommandText).c_str());
    AppendMenuW(menu, MF_STRING, IdAboutCommand, toWide(AboutCommandText).c_str());
}

void MainWindow::enableSystemCommands(HMENU menu) const {
    for (const auto& [id, command] : {std::pair{IdRestoreCommand, Command::Restore},
                                      std::pair{IdAboutCommand, Command::About}}) {
        EnableMenuItem(menu, static_cast<UINT>(id),
                       MF_BYCOMMAND | (session_.available(command) ? MF_ENABLED : MF_GRAYED));
    }
}

bool MainWindow::runSystemCommand(int command) {
    switch (command) {
        case IdRestoreCommand:
            session_.restore();
            return true;
        case IdAboutCommand:
            session_.showAbout();
            return true;
    }
    return false;
}

void MainWindow::enterBusyState() {
    busy_ = true;
    EnableWindow(window_, FALSE);
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

void MainWindow::leaveBusyState() {
    busy_ = false;
    Control{window_}.setText(std::string{WindowTitle});
    EnableWindow(window_, TRUE);
    // The wait cursor goes now, not only when the mouse next moves.
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

void MainWindow::showCaption(const std::string& caption) {
    Control{window_}.setText(caption);
}

void MainWindow::handlePendingEvents() {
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
                session_.change(suffixBox_.text());
                return 0;
            }
            // Esc, as the dialog keys send it, closes the window as its close box does.
            if (LOWORD(wParam) == IDCANCEL) {
                SendMessageW(window_, WM_CLOSE, 0, 0);
                return 0;
            }
            break;
        case DM_GETDEFID:
            // Enter anywhere in the window presses the change button.
            return MAKELRESULT(IdChangeButton, DC_HASDEFID);
        case WM_ACTIVATE:
            onActivate(LOWORD(wParam) != WA_INACTIVE);
            return 0;
        case WM_SYSCOMMAND:
            // The four low bits are the system's own.
            if (runSystemCommand(static_cast<int>(wParam & 0xFFF0))) {
                return 0;
            }
            break;
        case WM_INITMENUPOPUP:
            // The system menu opens: its commands are offered only while they are available.
            if (HIWORD(lParam) != FALSE) {
                enableSystemCommands(reinterpret_cast<HMENU>(wParam));
            }
            break;
        case WM_CLOSE:
            // A change is never cut short: the window closes once it has finished.
            if (!session_.mayClose()) {
                return 0;
            }
            break;
        case WM_SETCURSOR:
            if (busy_) {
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
