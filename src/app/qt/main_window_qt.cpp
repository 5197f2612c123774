#include "app/qt/main_window_qt.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <utility>

#include "app/main_window_plan.hpp"
#include "app/qt/message_box_qt.hpp"

namespace corvan {

namespace {

QRect rectOf(const ControlPlace& place) {
    return {place.left, place.top, place.width, place.height};
}

QString qStringOf(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

void ChangeAwareFrame::closeEvent(QCloseEvent* event) {
    if (changing) {
        closeAsked = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

MainWindow::MainWindow(GameFolder folder) : patcher_(std::move(folder), *this) {
    window_.setWindowTitle(qStringOf(WindowTitle));
    // The Windows window's client area; the frame is the window manager's.
    window_.setFixedSize(197, 38);
    changeButton_.setText(qStringOf(ChangeButtonText));
    changeButton_.setGeometry(rectOf(ChangeButtonPlace));
    label_.setText(qStringOf(SuffixLabelText));
    label_.setGeometry(rectOf(SuffixLabelPlace));
    suffixBox_.setGeometry(rectOf(SuffixBoxPlace));
    suffixBox_.setEditable(true);
    suffixBox_.setInsertPolicy(QComboBox::NoInsert);
    for (std::string_view item : SuffixItems) {
        suffixBox_.addItem(qStringOf(item));
    }
    suffixBox_.lineEdit()->setMaxLength(SuffixTypingLimit);
    suffixBox_.setEditText({});
    QObject::connect(&changeButton_, &QPushButton::clicked, [this] {
        if (!window_.changing) {
            runSuffixChange();
        }
    });
}

bool MainWindow::runCreatedEvent() {
    const StartResult result = patcher_.checkTargetAndOfferBackup();
    setSuffixBoxText(result.suffixText);
    if (result.targetFound) {
        window_.changing = true;
        patcher_.offerToFinishChange();
        endChange();
    }
    return result.targetFound;
}

std::string MainWindow::suffixBoxText() const {
    return suffixBox_.currentText().toStdString();
}

void MainWindow::setSuffixBoxText(const std::string& text) {
    suffixBox_.setEditText(QString::fromStdString(text));
}

bool MainWindow::showPrompt(PromptKind kind, const std::string& text) {
    return showMessageBox(kind, text);
}

void MainWindow::runSuffixChange() {
    window_.changing = true;
    const ChangeResult result = patcher_.applySuffixChange(suffixBoxText());
    setSuffixBoxText(result.suffixText);
    endChange();
}

void MainWindow::endChange() {
    window_.changing = false;
    window_.setWindowTitle(qStringOf(WindowTitle));
    window_.setEnabled(true);
    if (pace_.working()) {
        QApplication::restoreOverrideCursor();
        pace_.finish();
    }
    if (window_.closeAsked) {
        window_.close();
    }
}

void MainWindow::showProgress(std::size_t done, std::size_t total) {
    const WorkPace::Turn turn = pace_.step(done, total);
    // From the first step of the work on, no input reaches the window; it still handles events.
    if (turn.first) {
        window_.setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    if (turn.caption) {
        window_.setWindowTitle(qStringOf(*turn.caption));
    }
    if (turn.handleMessages) {
        QCoreApplication::processEvents();
    }
}

}  // namespace corvan
