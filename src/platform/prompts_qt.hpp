#pragma once

#include "platform/prompts.hpp"

namespace corvan {

// Prompts as application-modal Qt message boxes: no window of the program takes input while one
// is up.
class MessageBoxPrompts : public Prompts {
  public:
    int showPrompt(const std::string& text, PromptStyle style) override;
};

}  // namespace corvan
