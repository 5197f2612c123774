#include "app/qt/main_window_qt.hpp"

#include <QLineEdit>

#include "platform/files.hpp"

namespace corvan {

namespace {

constexpr int SuffixTypingLimit = 3;

GameFolder ownGameFolder() {
    return {runDirectory(), fileNameOf(ownExecutablePath())};
}

}  // namespace

MainWindow::MainWindow() : patcher_(ownGameFolder(), *this, prompts_, state_) {
    window_.setWindowTitle("Corvanpak文件更改器");
    // The Windows window's client area; the frame is the window manager's.
    window_.setFixedSize(197, 38);
    changeButton_.setGeometry(133, 6, 56, 24);
    label_.setGeometry(13, 10, 56, 16);
    suffixBox_.setGeometry(71, 8, 56, 22);
    suffixBox_.setEditable(true);
    suffixBox_.setInsertPolicy(QComboBox::NoInsert);
    suffixBox_.addItems({"pak", "zip"});
    suffixBox_.lineEdit()->setMaxLength(SuffixTypingLimit);
    suffixBox_.setEditText({});
    QObject::connect(&changeButton_, &QPushButton::clicked,
                     [this] { patcher_.applySuffixChange(); });
}

std::string MainWindow::suffixBoxText() const {
    return suffixBox_.currentText().toStdString();
}

void MainWindow::setSuffixBoxText(const std::string& text) {
    suffixBox_.setEditText(QString::fromStdString(text));
}

}  // namespace corvan
