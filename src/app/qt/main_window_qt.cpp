#include "app/qt/main_window_qt.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QValidator>
#include <algorithm>
#include <utility>

#include "app/app_texts.hpp"
#include "app/qt/message_box_qt.hpp"
#include "app/window_layout.hpp"
#include "patcher/suffix_field.hpp"

namespace corvan {

namespace {

QRect rectOf(const ControlPlace& place) {
    return {place.left, place.top, place.width, place.height};
}

QString qStringOf(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

bool holdsOnlySuffixCharacters(const QString& text) {
    return std::all_of(text.cbegin(), text.cend(),
                       [](QChar character) { return isSuffixCharacter(character.unicode()); });
}

// Refuses text with a character no suffix can hold, pasted or dropped. Text the program sets is
// not checked, so the box shows whatever the field holds.
class SuffixCharacters final : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        return holdsOnlySuffixCharacters(input) ? Acceptable : Invalid;
    }
};

// The suffix box's edit field. A typed character that no suffix can hold is refused with a beep
// before it reaches the field, so that a selection stays as it was; the keys of editing (Delete,
// Backspace, Ctrl+V, ...) pass. The input method is off: Pinyin typing would commit Chinese
// characters.
class SuffixEdit final : public QLineEdit {
  public:
    explicit SuffixEdit(QWidget* parent) : QLineEdit(parent) {
        setValidator(new SuffixCharacters{this});
        setInputMethodHints(Qt::ImhLatinOnly);
    }

    using QLineEdit::inputMethodQuery;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
        return query == Qt::ImEnabled ? QVariant{false} : QLineEdit::inputMethodQuery(query);
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QString typed = event->text();
        const bool refused = std::any_of(typed.cbegin(), typed.cend(), [](QChar character) {
            return character.isPrint() && !isSuffixCharacter(character.unicode());
        });
        if (refused) {
            QApplication::beep();
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

// The window's keys, as a Windows dialog has them: Enter presses the button, Esc closes.
void addDialogKeys(QWidget& window, QPushButton& button) {
    for (const QKeySequence& keys : {QKeySequence{Qt::Key_Return}, QKeySequence{Qt::Key_Enter}}) {
        QObject::connect(new QShortcut{keys, &window}, &QShortcut::activated, &button,
                         &QPushButton::click);
    }
    QObject::connect(new QShortcut{QKeySequence{Qt::Key_Escape}, &window}, &QShortcut::activated,
                     &window, &QWidget::close);
}

}  // namespace

void ChangeAwareFrame::closeEvent(QCloseEvent* event) {
    if (mayClose && !mayClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

MainWindow::MainWindow(GameFolder folder) : session_(std::move(folder), *this) {
    window_.mayClose = [this] { return session_.mayClose(); };
    window_.setWindowTitle(qStringOf(WindowTitle));
    window_.setWindowIcon(QIcon{":/corvan.ico"});
    // A caption with the close button only, as the Windows window has.
    window_.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The Windows window's client area; the frame is the window manager's.
    window_.setFixedSize(ClientSize.width, ClientSize.height);
    changeButton_.setText(qStringOf(ChangeButtonText));
    changeButton_.setGeometry(rectOf(ChangeButtonPlace));
    label_.setText(qStringOf(SuffixLabelText));
    label_.setGeometry(rectOf(SuffixLabelPlace));
    // The label names the box, for screen readers too.
    label_.setBuddy(&suffixBox_);
    suffixBox_.setGeometry(rectOf(SuffixBoxPlace));
    suffixBox_.setLineEdit(new SuffixEdit{&suffixBox_});
    suffixBox_.setInsertPolicy(QComboBox::NoInsert);
    for (std::string_view item : SuffixItems) {
        suffixBox_.addItem(qStringOf(item));
    }
    suffixBox_.lineEdit()->setMaxLength(static_cast<int>(SuffixReadLength));
    suffixBox_.setEditText({});
    suffixBox_.setFocus();
    addDialogKeys(window_, changeButton_);
    QObject::connect(&changeButton_, &QPushButton::clicked, [this] {
        if (!session_.working()) {
            runSuffixChange();
        }
    });
    restoreAction_.setText(qStringOf(RestoreCommandText));
    aboutAction_.setText(qStringOf(AboutCommandText));
    QObject::connect(&restoreAction_, &QAction::triggered, [this] {
        // The menu offers it only while a backup exists.
        if (!session_.working() && session_.backupExists()) {
            session_.restore();
        }
    });
    QObject::connect(&aboutAction_, &QAction::triggered, [this] { session_.showAbout(); });
    window_.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&window_, &QWidget::customContextMenuRequested,
                     [this](const QPoint& place) { showContextMenu(place); });
}

bool MainWindow::runCreatedEvent() {
    return session_.start();
}

void MainWindow::show() {
    // The primary screen's middle, as the Windows window has it.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    window_.setGeometry({screen.center() - window_.rect().center(), window_.size()});
    suffixBox_.lineEdit()->selectAll();
    window_.show();
    window_.activateWindow();
}

std::string MainWindow::suffixBoxText() const {
    return suffixBox_.currentText().toStdString();
}

void MainWindow::setSuffixBoxText(const std::string& text) {
    suffixBox_.setEditText(QString::fromStdString(text));
}

bool MainWindow::showPrompt(PromptKind kind, const std::string& text) {
    return session_.showPrompt(kind, text);
}

void MainWindow::showProgress(std::size_t done, std::size_t total) {
    session_.showProgress(done, total);
}

void MainWindow::showSuffix(const std::string& text) {
    setSuffixBoxText(text);
}

bool MainWindow::showMessageBox(PromptKind kind, const std::string& text) {
    return corvan::showMessageBox(kind, text, window_.isVisible() ? &window_ : nullptr);
}

void MainWindow::close() {
    window_.close();
}

void MainWindow::runSuffixChange() {
    // Disabling the window for long work moves the focus away; afterwards it comes back.
    QWidget* const focus = window_.focusWidget();
    session_.change(suffixBoxText());
    if (focus != nullptr) {
        focus->setFocus();
    }
}

void MainWindow::showContextMenu(const QPoint& place) {
    restoreAction_.setEnabled(session_.backupExists());
    QMenu menu;
    menu.addAction(&restoreAction_);
    menu.addAction(&aboutAction_);
    menu.exec(window_.mapToGlobal(place));
}

void MainWindow::enterBusyState() {
    window_.setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void MainWindow::leaveBusyState() {
    QApplication::restoreOverrideCursor();
    window_.setWindowTitle(qStringOf(WindowTitle));
    window_.setEnabled(true);
}

void MainWindow::showCaption(const std::string& caption) {
    window_.setWindowTitle(qStringOf(caption));
}

void MainWindow::handlePendingEvents() {
    QCoreApplication::processEvents();
}

}  // namespace corvan
