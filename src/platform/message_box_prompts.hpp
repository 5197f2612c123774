#pragma once

#include "platform/prompts.hpp"

namespace corvan {

// Prompts as the platform's message boxes, with no owner window and modal to the whole program:
// no window of it takes input while one is up. Windows: prompts_win.cpp; Qt: prompts_qt.cpp.
class MessageBoxPrompts : public Prompts {
  public:
    int showPrompt(const std::string& text, PromptStyle style) override;
};

}  // namespace corvan
