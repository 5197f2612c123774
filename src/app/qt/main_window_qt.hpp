#pragma once

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "app/work_pace.hpp"
#include "patcher/patcher.hpp"

namespace corvan {

// The top-level widget. While a change runs it does not close; it remembers that the player
// asked, so that the window closes once the change has finished.
class ChangeAwareFrame : public QWidget {
  public:
    bool changing = false;
    bool closeAsked = false;

  protected:
    void closeEvent(QCloseEvent* event) override;
};

// The tool's one window on Linux: the label, the suffix box and the change button at the places
// the Windows window has them, at a fixed size. It shows the patcher's prompts and progress.
class MainWindow final : public Prompts {
  public:
    explicit MainWindow(GameFolder folder);

    // The created event: false when the program is to end without showing the window.
    bool runCreatedEvent();
    // Shows the window centred on the screen, with the focus in the suffix box and its text
    // selected.
    void show();

    std::string suffixBoxText() const;
    void setSuffixBoxText(const std::string& text);

    bool showPrompt(PromptKind kind, const std::string& text) override;
    // Keeps the window answering and shows the progress in its title, at the pace of WorkPace.
    void showProgress(std::size_t done, std::size_t total) override;

  private:
    void runSuffixChange();
    // The context menu with the restore and about commands; restore only while a backup exists.
    void showContextMenu(const QPoint& place);
    void runRestore();
    void endChange();
    // Ends the busy state of long work: the normal cursor, the title and input are back.
    void leaveBusyState();

    ChangeAwareFrame window_;
    QPushButton changeButton_{&window_};
    QLabel label_{&window_};
    QComboBox suffixBox_{&window_};
    QAction restoreAction_{&window_};
    QAction aboutAction_{&window_};

    // The pace of a change's long work (listing and renaming).
    WorkPace pace_;

    SuffixPatcher patcher_;
};

}  // namespace corvan
