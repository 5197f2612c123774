#pragma once

#include <string>

#include "patcher/prompts.hpp"

namespace corvan {

// Shows a prompt as a Qt message box titled PromptTitle, modal to the whole program. True only
// when a question is answered Yes.
bool showMessageBox(PromptKind kind, const std::string& text);

}  // namespace corvan
