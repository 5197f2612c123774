#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "patcher/prompts.hpp"

// The Windows program's message boxes.
namespace corvan {

// Shows a prompt as a Windows message box titled PromptTitle. Owned by `owner` and modal to it;
// without an owner, task-modal: no window of this thread takes input while it is up. True only
// when a question is answered Yes.
bool showMessageBox(PromptKind kind, const std::string& text, HWND owner);

// A warning of the start, before there is a window to own it.
void showStartWarning(std::string_view text);

}  // namespace corvan
