#include "platform/message_box_prompts.hpp"

#include <QMessageBox>
#include <QString>

namespace corvan {

namespace {

struct QtStyle {
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
};

QtStyle qtStyleOf(PromptStyle style) {
    switch (style) {
        case PromptStyle::Exclamation:
            return {QMessageBox::Warning, QMessageBox::Ok};
        case PromptStyle::Question:
            return {QMessageBox::Question, QMessageBox::Yes | QMessageBox::No};
        case PromptStyle::Information:
            break;
    }
    return {QMessageBox::Information, QMessageBox::Ok};
}

// The Windows button result the pressed button stands for.
int windowsButtonResult(int qtButton) {
    switch (qtButton) {
        case QMessageBox::Ok:
            return 1;  // IDOK
        case QMessageBox::Yes:
            return 6;  // IDYES
        case QMessageBox::No:
            return 7;  // IDNO
    }
    return 0;
}

}  // namespace

int MessageBoxPrompts::showPrompt(const std::string& text, PromptStyle style) {
    const QtStyle qtStyle = qtStyleOf(style);
    QMessageBox box{qtStyle.icon, QString::fromStdString(std::string{PromptTitle}),
                    QString::fromStdString(text), qtStyle.buttons};
    box.setWindowModality(Qt::ApplicationModal);
    return answerFromButton(windowsButtonResult(box.exec()));
}

}  // namespace corvan
