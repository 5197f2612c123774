#pragma once

#include <QWidget>
#include <string>
#include <string_view>

#include "patcher/prompts.hpp"

// The Linux program's message boxes, and Qt's own texts in Chinese.
namespace corvan {

// Shows a prompt as a Qt message box titled PromptTitle, modal to the whole program and, when
// given, owned by `owner`, which is the active window again when the box closes. True only when
// a question is answered Yes.
bool showMessageBox(PromptKind kind, const std::string& text, QWidget* owner);

// A warning of the start, before there is a window to own it.
void showStartWarning(std::string_view text);

// Gives Qt's own texts, the message boxes' buttons among them, in Chinese, from Qt's translation
// qtbase_zh_CN (Debian: qt6-translations-l10n). False when it is not installed.
bool loadChineseQtTexts();

}  // namespace corvan
