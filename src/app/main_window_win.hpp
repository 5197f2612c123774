#pragma once

#include <windows.h>

#include <string>

#include "app/controls_win.hpp"
#include "patcher/patcher.hpp"
#include "platform/message_box_prompts.hpp"

namespace corvan {

// The tool's one window: a label, the suffix box and the change button, at a fixed size. It owns
// the program state and hands its two events, created and clicked, to the patcher.
class MainWindow final : public SuffixBox {
  public:
    explicit MainWindow(HINSTANCE instance);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the window hidden, centred on the primary screen, with its controls.
    bool create();
    // The created event: false when the program is to end without showing the window.
    bool runCreatedEvent() { return patcher_.checkTargetAndOfferBackup(); }
    void show() const;
    void destroy();
    HWND handle() const { return window_; }

    std::string suffixBoxText() const override { return suffixBox_.text(); }
    void setSuffixBoxText(const std::string& text) override { suffixBox_.setText(text); }

  private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls(UINT dpi);
    // Places the controls and sets their font anew when the window moves to a screen of
    // another scale.
    void layOut(UINT dpi);
    // DEFAULT_GUI_FONT for a screen of `dpi` dots per inch; the stock font itself on a screen of
    // the system's scale.
    static HFONT fontFor(UINT dpi);
    // Gives the window and its controls the font, and frees the one made for an earlier scale.
    void setFont(HFONT font);

    HINSTANCE instance_;
    HWND window_ = nullptr;
    ComboBox suffixBox_;
    // A font made for a screen of another scale than the system's; null while the stock font
    // serves.
    HFONT scaledFont_ = nullptr;

    ProgramState state_;
    MessageBoxPrompts prompts_;
    SuffixPatcher patcher_;
};

}  // namespace corvan
