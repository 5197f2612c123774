#include "app/qt/message_box_qt.hpp"

#include <QMessageBox>
#include <QString>
#include <array>

namespace corvan {

namespace {

struct MessageBoxStyle {
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
};

// Icon and buttons of each kind of prompt, in the order of PromptKind.
const std::array<MessageBoxStyle, 3> MessageBoxStyles = {{
    {QMessageBox::Information, QMessageBox::Ok},                  // Notice
    {QMessageBox::Warning, QMessageBox::Ok},                      // Warning
    {QMessageBox::Question, QMessageBox::Yes | QMessageBox::No},  // Question
}};

}  // namespace

bool showMessageBox(PromptKind kind, const std::string& text) {
    const MessageBoxStyle& style = MessageBoxStyles[static_cast<std::size_t>(kind)];
    QMessageBox box{style.icon, QString::fromStdString(std::string{PromptTitle}),
                    QString::fromStdString(text), style.buttons};
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace corvan
