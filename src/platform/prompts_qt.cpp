/*
 * Shows each prompt as a Qt message box. The style picks the icon and the buttons, the box is made
 * application-modal and run with exec(), and the button it returns is mapped back to the answers
 * that the Windows boxes give. So callers see AnswerYes and AnswerNo the same on both platforms.
 */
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
            // Information breaks out to the shared return below, which also catches any value
            // outside the three styles, giving it an information icon with OK.
            break;
    }
    return {QMessageBox::Information, QMessageBox::Ok};
}

// The answer the pressed button stands for; a box closed another way answers as OK does.
int answerOf(int qtButton) {
    switch (qtButton) {
        case QMessageBox::Yes:
            return AnswerYes;
        case QMessageBox::No:
            return AnswerNo;
    }
    return AnswerOk;
}

}  // namespace

int MessageBoxPrompts::showPrompt(const std::string& text, PromptStyle style) {
    const QtStyle qtStyle = qtStyleOf(style);
    QMessageBox box{qtStyle.icon, QString::fromStdString(std::string{PromptTitle}),
                    QString::fromStdString(text), qtStyle.buttons};
    box.setWindowModality(Qt::ApplicationModal);
    return answerOf(box.exec());
}

}  // namespace corvan
