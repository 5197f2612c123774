#include "app/qt/main_window_qt.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMenu>
#include <utility>

#include "app/main_window_plan.hpp"
#include "app/qt/message_box_qt.hpp"
#include "app/version.hpp"
#include "patcher/messages.hpp"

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
    restoreAction_.setText(qStringOf(RestoreCommandText));
    aboutAction_.setText(qStringOf(AboutCommandText));
    QObject::connect(&restoreAction_, &QAction::triggered, [this] {
        // The menu offers it only while a backup exists.
        if (!window_.changing && patcher_.backupExists()) {
            runRestore();
        }
    });
    QObject::connect(&aboutAction_, &QAction::triggered,
                     [this] { showPrompt(PromptKind::Notice, aboutText(CORVAN_VERSION_STRING)); });
    window_.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&window_, &QWidget::customContextMenuRequested,
                     [this](const QPoint& place) { showContextMenu(place); });
}

bool MainWindow::runCreatedEvent() {
    const StartResult result = patcher_.checkTargetAndOfferBackup();
    setSuffixBoxText(result.suffixText);
    return result.targetFound;
}

std::string MainWindow::suffixBoxText() const {
    return suffixBox_.currentText().toStdString();
}

void MainWindow::setSuffixBoxText(const std::string& text) {
    suffixBox_.setEditText(QString::fromStdString(text));
}

bool MainWindow::showPrompt(PromptKind kind, const std::string& text) {
    // The player answers with the normal cursor and the title in the caption.
    leaveBusyState();
    return showMessageBox(kind, text);
}

void MainWindow::runSuffixChange() {
    window_.changing = true;
    const ChangeResult result = patcher_.applySuffixChange(suffixBoxText());
    setSuffixBoxText(result.suffixText);
    endChange();
}

void MainWindow::showContextMenu(const QPoint& place) {
    restoreAction_.setEnabled(patcher_.backupExists());
    QMenu menu;
    menu.addAction(&restoreAction_);
    menu.addAction(&aboutAction_);
    menu.exec(window_.mapToGlobal(place));
}

void MainWindow::runRestore() {
    window_.changing = true;
    const RestoreResult result = patcher_.restoreFromBackup();
    setSuffixBoxText(result.suffixText);
    endChange();
}

void MainWindow::endChange() {
    window_.changing = false;
    leaveBusyState();
    if (window_.closeAsked) {
        window_.close();
    }
}

void MainWindow::leaveBusyState() {
    if (!pace_.working()) {
        return;
    }
    QApplication::restoreOverrideCursor();
    pace_.finish();
    window_.setWindowTitle(qStringOf(WindowTitle));
    window_.setEnabled(true);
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
