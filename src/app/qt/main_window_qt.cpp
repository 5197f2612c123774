#include "app/qt/main_window_qt.hpp"

#include <QLineEdit>
#include <utility>

#include "app/main_window_plan.hpp"

namespace corvan {

namespace {

QRect rectOf(const ControlPlace& place) {
    return {place.left, place.top, place.width, place.height};
}

QString qStringOf(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

MainWindow::MainWindow(GameFolder folder) : patcher_(std::move(folder), *this, prompts_, state_) {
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
