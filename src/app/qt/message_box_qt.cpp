#include "app/qt/message_box_qt.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QString>
#include <QTranslator>
#include <array>

#include "patcher/messages.hpp"

// The prompts as Qt message boxes, each kind with its icon, buttons and default button, and Qt's
// own texts loaded in Chinese.
namespace corvan {

namespace {

struct MessageBoxStyle {
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
};

// Icon, buttons and default button of each kind of prompt, in the order of PromptKind.
const std::array<MessageBoxStyle, 4> MessageBoxStyles = {{
    {QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok},                   // Notice
    {QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok},                       // Warning
    {QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes},  // Question
    {QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No, QMessageBox::No},    // RiskyQuestion
}};

}  // namespace

bool showMessageBox(PromptKind kind, const std::string& text, QWidget* owner) {
    const MessageBoxStyle& style = MessageBoxStyles[static_cast<std::size_t>(kind)];
    QMessageBox box{style.icon, QString::fromStdString(std::string{PromptTitle}),
                    QString::fromStdString(text), style.buttons, owner};
    box.setDefaultButton(style.defaultButton);
    box.setWindowModality(Qt::ApplicationModal);
    const bool yes = box.exec() == QMessageBox::Yes;
    if (owner != nullptr) {
        owner->activateWindow();
    }
    return yes;
}

void showStartWarning(std::string_view text) {
    showMessageBox(PromptKind::Warning, std::string{text}, nullptr);
}

bool loadChineseQtTexts() {
    // Owned by the application, which uses it to its end.
    auto* translator = new QTranslator{QCoreApplication::instance()};
    return translator->load("qtbase_zh_CN", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
           QCoreApplication::installTranslator(translator);
}

}  // namespace corvan
