#include "app/qt/message_box_qt.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QString>
#include <QTranslator>
#include <array>

#include "patcher/messages.hpp"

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

bool showMessageBox(PromptKind kind, const std::string& text, QWidget* owner) {
    const MessageBoxStyle& style = MessageBoxStyles[static_cast<std::size_t>(kind)];
    QMessageBox box{style.icon, QString::fromStdString(std::string{PromptTitle}),
                    QString::fromStdString(text), style.buttons, owner};
    box.setWindowModality(Qt::ApplicationModal);
    const bool yes = box.exec() == QMessageBox::Yes;
    if (owner != nullptr) {
        owner->activateWindow();
    }
    return yes;
}

bool loadChineseQtTexts() {
    // Owned by the application, which uses it to its end.
    auto* translator = new QTranslator{QCoreApplication::instance()};
    return translator->load("qtbase_zh_CN", QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
           QCoreApplication::installTranslator(translator);
}

}  // namespace corvan
