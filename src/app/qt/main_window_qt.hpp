#pragma once

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/session.hpp"
#include "app/window_layout.hpp"

// The Linux program's one window, MainWindow, and its frame, which waits for a running change
// before it closes.
namespace corvan {

// The top-level widget. It closes only when `mayClose` allows it: while a change runs, the
// session remembers that the player asked, and closes the window once the change has finished.
class ChangeAwareFrame : public QWidget {
  public:
    std::function<bool()> mayClose;

  protected:
    void closeEvent(QCloseEvent* event) override;
};

// The tool's one window on Linux: the controls of WindowControls at the places the Windows window
// has them, at a fixed size. It hands its events to the session and shows the session's prompts
// and busy state.
class MainWindow final : public SessionWindow {
  public:
    // `folderToName`: the game folder, named on a line below the controls, for a folder the
    // player did not give.
    explicit MainWindow(FoundTarget game, const std::optional<std::string>& folderToName = {});

    // Runs the session's start-up (the backup offer, the offer to finish a cut-off change) before
    // the window shows.
    void startSession();
    // Shows the window centred on the screen, with the focus in the suffix box and its text
    // selected.
    void show();

    void showSuffix(const std::string& text) override;
    bool showMessageBox(PromptKind kind, const std::string& text) override;
    void enterBusyState() override;
    // The normal cursor, the title and input are back, and the focus where it was before.
    void leaveBusyState() override;
    void showCaption(const std::string& caption) override;
    void handlePendingEvents() override;
    void close() override;

  private:
    // The tests' stand-in for the patcher, which hands the session its prompts and progress steps
    // in the midst of work; the tests define it. Everything else they do through the widgets.
    friend class MainWindowTestAccess;

    // The frame: its title, icon and caption buttons, the fixed size, and a close that waits
    // for the work to end.
    void setUpFrame();
    // The controls of WindowControls, in their order, at their places.
    void createControls();
    void createControl(const WindowControl& control);
    // The line below the controls that names the folder, cut in the middle to the window's
    // width; its tip holds the whole path. The window grows by the line.
    void addFolderLine(const std::string& folder);
    // The suffix box's edit field, list and length limit; typing starts in it.
    void prepareSuffixBox(std::string_view text);
    // Enter and Esc as in a dialog, and the change button's click.
    void connectKeys();
    // The restore and about commands, in the window's context menu, opened by a right click
    // outside the suffix box, the Menu key or Shift+F10.
    void addCommands();

    void runSuffixChange();
    // The context menu with the restore and about commands, each enabled while available.
    void showContextMenu(const QPoint& place);

    ChangeAwareFrame window_;
    // Made by createControls(); the frame owns them.
    QPushButton* changeButton_ = nullptr;
    QLabel* label_ = nullptr;
    QComboBox* suffixBox_ = nullptr;
    QAction restoreAction_{&window_};
    QAction aboutAction_{&window_};
    // Where the focus was when the busy state began: disabling the window takes it away.
    QPointer<QWidget> focusBeforeBusy_;

    Session session_;
};

}  // namespace corvan
