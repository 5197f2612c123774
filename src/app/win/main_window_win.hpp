#pragma once

#include <windows.h>

#include <string>

#include "app/win/controls_win.hpp"
#include "app/work_pace.hpp"
#include "patcher/patcher.hpp"

namespace corvan {

// The tool's one window: a label, the suffix box and the change button, at a fixed size. It hands
// its two events, created and clicked, to the patcher, and shows the patcher's prompts and
// progress.
class MainWindow final : public Prompts {
  public:
    MainWindow(HINSTANCE instance, GameFolder folder);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the window hidden, centred on the primary screen, with its controls.
    bool create();
    // The created event: false when the program is to end without showing the window.
    bool runCreatedEvent();
    void show() const;
    void destroy();
    HWND handle() const { return window_; }

    bool showPrompt(PromptKind kind, const std::string& text) override;
    // Keeps the window answering and shows the progress in its caption, at the pace of WorkPace.
    void showProgress(std::size_t done, std::size_t total) override;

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
    // The click: runs the change to its end; a close asked for meanwhile happens afterwards.
    void runSuffixChange();
    void endChange();
    void handlePendingMessages();

    HINSTANCE instance_;
    HWND window_ = nullptr;
    ComboBox suffixBox_;
    // A font made for a screen of another scale than the system's; null while the stock font
    // serves.
    HFONT scaledFont_ = nullptr;

    // While a change runs: the pace of its long work (listing and renaming), and whether the
    // player asked to close meanwhile.
    bool changing_ = false;
    WorkPace pace_;
    bool closeAsked_ = false;

    SuffixPatcher patcher_;
};

}  // namespace corvan
