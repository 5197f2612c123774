#pragma once

#include <windows.h>

#include <string>

#include "app/session.hpp"
#include "app/win/controls_win.hpp"

// The Windows program's one window, MainWindow.
namespace corvan {

// The tool's one window: a label, the suffix box and the change button, at a fixed size. It hands
// its events, created, clicked and its two commands, to the session, and shows the session's
// prompts and busy state.
class MainWindow final : public SessionWindow {
  public:
    MainWindow(HINSTANCE instance, FoundTarget game);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the window hidden, centred on the primary screen, with its controls.
    bool create();
    // Runs the session's start-up (the backup offer, the offer to finish a cut-off change) before
    // the window shows.
    void startSession();
    void show() const;
    void destroy();
    HWND handle() const { return window_; }

    void showSuffix(const std::string& text) override;
    bool showMessageBox(PromptKind kind, const std::string& text) override;
    void enterBusyState() override;
    // The arrow cursor, the title and input are back.
    void leaveBusyState() override;
    void showCaption(const std::string& caption) override;
    void handlePendingEvents() override;
    void close() override;

  private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls(UINT dpi);
    // The keys of a dialog: typing starts in the suffix box, whose edit field takes only
    // characters a suffix can hold, with the input method off; Enter presses the change button.
    void prepareKeyboard();
    // Keeps the control that has the focus when the window turns inactive, and gives the focus
    // back to it when the window is active again, as a dialog does.
    void onActivate(bool active);
    // Places the controls and sets their font anew when the window moves to a screen of
    // another scale.
    void layOut(UINT dpi);
    // DEFAULT_GUI_FONT for a screen of `dpi` dots per inch; the stock font itself on a screen of
    // the system's scale.
    static HFONT fontFor(UINT dpi);
    // Gives the window and its controls the font, and frees the one made for an earlier scale.
    void setFont(HFONT font);
    // Adds the restore and about commands to the system menu.
    void extendSystemMenu();
    // Greys out the added commands that the session does not take now.
    void enableSystemCommands(HMENU menu) const;
    // Runs one of the commands added to the system menu; false for the system's own commands.
    bool runSystemCommand(int command);

    HINSTANCE instance_;
    HWND window_ = nullptr;
    ComboBox suffixBox_;
    // The control that gets the focus when the window is activated.
    HWND focus_ = nullptr;
    // A font made for a screen of another scale than the system's; null while the stock font
    // serves.
    HFONT scaledFont_ = nullptr;
    // True from the first step of long work until its end: the wait cursor shows.
    bool busy_ = false;

    Session session_;
};

}  // namespace corvan
