#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/unicode.hpp"

// Thin wrappers over the Win32 controls the main window uses. They do not own the window.
namespace corvan {

class Control {
  public:
    Control() = default;
    explicit Control(HWND handle) : handle_(handle) {}

    HWND handle() const { return handle_; }
    LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return SendMessageW(handle_, message, wParam, lParam);
    }

    std::string text() const {
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(handle_)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            GetWindowTextW(handle_, text.data(), static_cast<int>(text.size()))));
        return toUtf8(text);
    }
    void setText(const std::string& text) const { SetWindowTextW(handle_, toWide(text).c_str()); }
    void setFont(HFONT font) const { send(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE); }
    void place(const RECT& bounds) const {
        SetWindowPos(handle_, nullptr, bounds.left, bounds.top, bounds.right - bounds.left,
                     bounds.bottom - bounds.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }

  private:
    HWND handle_ = nullptr;
};

class ComboBox : public Control {
  public:
    using Control::Control;

    // Returns the item's position, or CB_ERR / CB_ERRSPACE (negative) when the list refuses it.
    int addItem(std::string_view text) const {
        return static_cast<int>(
            send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(toWide(text).c_str())));
    }
    // Limits what the user can type into the edit field; text set by the program is not cut.
    void limitText(int characters) const { send(CB_LIMITTEXT, static_cast<WPARAM>(characters)); }
    // The edit field of a CBS_DROPDOWN box; null when the box has none.
    HWND edit() const {
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        return GetComboBoxInfo(handle(), &info) ? info.hwndItem : nullptr;
    }
    // Selects the whole text of the edit field (an end of -1 means its end).
    void selectAllText() const { send(CB_SETEDITSEL, 0, MAKELPARAM(0, -1)); }
};

}  // namespace corvan
