#pragma once

#include <string>

#include "patcher/prompts.hpp"

namespace corvan::bench {

// Answers Yes to the rename question; any other prompt means the change went wrong.
class YesPrompts : public Prompts {
  public:
    bool showPrompt(PromptKind kind, const std::string&) override {
        if (!asksYesOrNo(kind)) {
            ++unexpected;
        }
        return true;
    }
    void showProgress(std::size_t, std::size_t) override {}
    int unexpected = 0;
};

}  // namespace corvan::bench
