#include "app/win/message_box_win.hpp"

#include <windows.h>

#include <array>

#include "patcher/messages.hpp"
#include "platform/unicode.hpp"

// The prompts as Win32 message boxes, each kind with its icon and buttons, modal to the window or,
// without one, to the task.
namespace corvan {

namespace {

// Icon and buttons of each kind of prompt, in the order of PromptKind. Without default-button
// bits the first button (OK, or Yes) is the default one.
constexpr std::array<UINT, 4> MessageBoxStyles = {
    MB_ICONINFORMATION | MB_OK,                     // Notice
    MB_ICONEXCLAMATION | MB_OK,                     // Warning
    MB_ICONQUESTION | MB_YESNO,                     // Question
    MB_ICONEXCLAMATION | MB_YESNO | MB_DEFBUTTON2,  // RiskyQuestion
};

}  // namespace

bool showMessageBox(PromptKind kind, const std::string& text, HWND owner) {
    // MB_APPLMODAL (0) disables the owner while the box is up; when it closes, the owner is the
    // active window again.
    const UINT modality = owner != nullptr ? MB_APPLMODAL : MB_TASKMODAL;
    const UINT style = MessageBoxStyles[static_cast<std::size_t>(kind)] | modality;
    return MessageBoxW(owner, toWide(text).c_str(), toWide(PromptTitle).c_str(), style) == IDYES;
}

void showStartWarning(std::string_view text) {
    showMessageBox(PromptKind::Warning, std::string{text}, nullptr);
}

}  // namespace corvan
