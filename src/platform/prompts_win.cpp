#include "platform/message_box_prompts.hpp"

#include <windows.h>

#include "platform/unicode.hpp"

namespace corvan {

static_assert(static_cast<UINT>(PromptStyle::Exclamation) == (MB_ICONEXCLAMATION | MB_OK));
static_assert(static_cast<UINT>(PromptStyle::Question) == (MB_ICONQUESTION | MB_YESNO));
static_assert(static_cast<UINT>(PromptStyle::Information) == (MB_ICONINFORMATION | MB_OK));

int MessageBoxPrompts::showPrompt(const std::string& text, PromptStyle style) {
    // Task-modal: every top-level window of this thread, the main window included, takes no
    // input while the box is up, although the box has no owner. No style asks for system-modal.
    const UINT type = static_cast<UINT>(style) | MB_TASKMODAL;
    return answerFromButton(
        MessageBoxW(nullptr, toWide(text).c_str(), toWide(PromptTitle).c_str(), type));
}

}  // namespace corvan
