#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "patcher/patcher.hpp"
#include "platform/message_box_prompts.hpp"

namespace corvan {

// The tool's one window on Linux: the label, the suffix box and the change button at the places
// the Windows window has them, at a fixed size.
class MainWindow final : public SuffixBox {
  public:
    explicit MainWindow(GameFolder folder);

    // The created event: false when the program is to end without showing the window.
    bool runCreatedEvent() { return patcher_.checkTargetAndOfferBackup(); }
    void show() { window_.show(); }

    std::string suffixBoxText() const override;
    void setSuffixBoxText(const std::string& text) override;

  private:
    QWidget window_;
    QPushButton changeButton_{&window_};
    QLabel label_{&window_};
    QComboBox suffixBox_{&window_};

    ProgramState state_;
    MessageBoxPrompts prompts_;
    SuffixPatcher patcher_;
};

}  // namespace corvan
