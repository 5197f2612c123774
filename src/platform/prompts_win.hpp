#pragma once

#include "platform/prompts.hpp"

namespace corvan {

// Prompts as Windows message boxes with no owner window.
class MessageBoxPrompts : public Prompts {
  public:
    int showPrompt(const std::string& text, PromptStyle style) override;
};

}  // namespace corvan
