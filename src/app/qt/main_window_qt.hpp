#pragma once

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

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
    void show() { window_.show(); }

    std::string suffixBoxText() const;
    void setSuffixBoxText(const std::string& text);

    bool showPrompt(PromptKind kind, const std::string& text) override;
    // Handles the window's events every MessageIntervalMs, so that it keeps answering, and
    // shows the progress in the title once the work takes long.
    void showProgress(std::size_t done, std::size_t total) override;

  private:
    void runSuffixChange();
    void endChange();

    ChangeAwareFrame window_;
    QPushButton changeButton_{&window_};
    QLabel label_{&window_};
    QComboBox suffixBox_{&window_};

    // Whether the change's long work (listing and renaming) has begun, since when, and when the
    // events were last handled.
    bool working_ = false;
    QElapsedTimer workTime_;
    qint64 lastEvents_ = 0;

    SuffixPatcher patcher_;
};

}  // namespace corvan
