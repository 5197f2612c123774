#include "app/qt/main_window_qt.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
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
#include "app/qt/qt_text.hpp"
#include "patcher/suffix_field.hpp"

// The Linux program's window in Qt Widgets: the frame, the controls at their places, the suffix
// box that takes only suffix characters, the dialog keys, the context menu and the busy state.
namespace corvan {

namespace {

// The widget, at the control's place.
template <typename Widget>
Widget* placed(Widget* widget, const ControlPlace& place) {
    widget->setGeometry(place.left, place.top, place.width, place.height);
    return widget;
}

// The line that names the game folder, below the controls at the label's left edge, and the
// margin below it.
constexpr ControlPlace FolderLinePlace = {13, 36, ClientSize.width - 2 * 13, 16};
constexpr int FolderLineMargin = 6;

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

MainWindow::MainWindow(FoundTarget game, const std::optional<std::string>& folderToName)
    : session_(std::move(game), *this) {
    setUpFrame();
    createControls();
    if (folderToName) {
        addFolderLine(*folderToName);
    }
    connectKeys();
    addCommands();
}

void MainWindow::setUpFrame() {
    window_.mayClose = [this] { return session_.mayClose(); };
    window_.setWindowTitle(qStringOf(WindowTitle));
    window_.setWindowIcon(QIcon{":/corvan.ico"});
    // A caption with the close button only, as the Windows window has.
    window_.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The Windows window's client area; the frame is the window manager's.
    window_.setFixedSize(ClientSize.width, ClientSize.height);
}

void MainWindow::createControls() {
    for (const WindowControl& control : WindowControls) {
        createControl(control);
    }
    // The label names the box, for screen readers too.
    label_->setBuddy(suffixBox_);
}

void MainWindow::createControl(const WindowControl& control) {
    const QString text = qStringOf(control.text);
    switch (control.kind) {
        case ControlKind::ChangeButton:
            changeButton_ = placed(new QPushButton{text, &window_}, control.place);
            return;
        case ControlKind::SuffixLabel:
            label_ = placed(new QLabel{text, &window_}, control.place);
            return;
        case ControlKind::SuffixBox:
            suffixBox_ = placed(new QComboBox{&window_}, control.place);
            prepareSuffixBox(control.text);
            return;
    }
}

void MainWindow::addFolderLine(const std::string& folder) {
    const QString text = qStringOf(GameFolderNoteText) + QFile::decodeName(folder.c_str());
    const ControlPlace place = FolderLinePlace;
    auto* line = placed(new QLabel{&window_}, place);
    line->setText(line->fontMetrics().elidedText(text, Qt::ElideMiddle, place.width));
    line->setToolTip(text);
    window_.setFixedSize(ClientSize.width, place.top + place.height + FolderLineMargin);
}

void MainWindow::prepareSuffixBox(std::string_view text) {
    suffixBox_->setLineEdit(new SuffixEdit{suffixBox_});
    suffixBox_->setInsertPolicy(QComboBox::NoInsert);
    for (std::string_view item : SuffixItems) {
        suffixBox_->addItem(qStringOf(item));
    }
    suffixBox_->lineEdit()->setMaxLength(static_cast<int>(LongestSuffix));
    // Adding the items has put the first into the field.
    suffixBox_->setEditText(qStringOf(text));
    suffixBox_->setFocus();
}

void MainWindow::connectKeys() {
    addDialogKeys(window_, *changeButton_);
    QObject::connect(changeButton_, &QPushButton::clicked, [this] { runSuffixChange(); });
}

void MainWindow::addCommands() {
    restoreAction_.setText(qStringOf(RestoreCommandText));
    aboutAction_.setText(qStringOf(AboutCommandText));
    QObject::connect(&restoreAction_, &QAction::triggered, [this] { session_.restore(); });
    QObject::connect(&aboutAction_, &QAction::triggered, [this] { session_.showAbout(); });
    window_.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&window_, &QWidget::customContextMenuRequested,
                     [this](const QPoint& place) { showContextMenu(place); });
    // The keyboard's way to the menu, below the suffix box. The Menu key would otherwise open the
    // box's own editing menu while the focus is in it, which is where it starts.
    for (const QKeySequence& keys :
         {QKeySequence{Qt::Key_Menu}, QKeySequence{Qt::SHIFT | Qt::Key_F10}}) {
        QObject::connect(new QShortcut{keys, &window_}, &QShortcut::activated,
                         [this] { showContextMenu(suffixBox_->geometry().bottomLeft()); });
    }
}

void MainWindow::startSession() {
    session_.start();
}

void MainWindow::show() {
    // The primary screen's middle, as the Windows window has it.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    window_.setGeometry({screen.center() - window_.rect().center(), window_.size()});
    suffixBox_->lineEdit()->selectAll();
    window_.show();
    window_.activateWindow();
}

void MainWindow::showSuffix(const std::string& text) {
    suffixBox_->setEditText(qStringOf(text));
}

bool MainWindow::showMessageBox(PromptKind kind, const std::string& text) {
    return corvan::showMessageBox(kind, text, window_.isVisible() ? &window_ : nullptr);
}

void MainWindow::close() {
    window_.close();
}

void MainWindow::runSuffixChange() {
    session_.change(suffixBox_->currentText().toStdString());
}

void MainWindow::showContextMenu(const QPoint& place) {
    restoreAction_.setEnabled(session_.available(Command::Restore));
    aboutAction_.setEnabled(session_.available(Command::About));
    QMenu menu;
    menu.addAction(&restoreAction_);
    menu.addAction(&aboutAction_);
    menu.exec(window_.mapToGlobal(place));
}

void MainWindow::enterBusyState() {
    focusBeforeBusy_ = window_.focusWidget();
    window_.setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

// Every prompt in the midst of work comes after this, so the window it gives back to has the
// focus where the player left it, and so has the window once the work is done.
void MainWindow::leaveBusyState() {
    QApplication::restoreOverrideCursor();
    window_.setWindowTitle(qStringOf(WindowTitle));
    window_.setEnabled(true);
    if (focusBeforeBusy_ != nullptr) {
        focusBeforeBusy_->setFocus();
    }
}

void MainWindow::showCaption(const std::string& caption) {
    window_.setWindowTitle(qStringOf(caption));
}

void MainWindow::handlePendingEvents() {
    QCoreApplication::processEvents();
}

}  // namespace corvan
