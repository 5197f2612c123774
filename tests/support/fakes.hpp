#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "patcher/prompts.hpp"

namespace corvan::test {

struct ShownPrompt {
    PromptKind kind;
    std::string text;
    bool operator==(const ShownPrompt&) const = default;
};

inline void PrintTo(const ShownPrompt& prompt, std::ostream* out) {
    *out << "{kind " << static_cast<int>(prompt.kind) << ", \"" << prompt.text << "\"}";
}

inline constexpr bool Yes = true;
inline constexpr bool No = false;

// Answers prompts from a script and records every prompt shown and every progress step. A
// prompt beyond the script fails the test and answers No; a notice or warning takes no answer.
class ScriptedPrompts : public Prompts {
  public:
    explicit ScriptedPrompts(std::initializer_list<bool> answers = {}) : answers_(answers) {}

    void script(std::initializer_list<bool> answers) { answers_.assign(answers); }
    void script(const std::vector<bool>& answers) {
        answers_.assign(answers.begin(), answers.end());
    }

    bool showPrompt(PromptKind kind, const std::string& text) override {
        shown.push_back({kind, text});
        if (onPrompt) {
            onPrompt(text);
        }
        if (!asksYesOrNo(kind)) {
            return false;
        }
        if (answers_.empty()) {
            ADD_FAILURE() << "unexpected question: " << text;
            return false;
        }
        const bool answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    void showProgress(std::size_t done, std::size_t total) override {
        progress.emplace_back(done, total);
        if (onProgress) {
            onProgress(done);
        }
    }

    std::vector<ShownPrompt> shown;
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    // Runs at every progress step: lets a test change the folder in the middle of a change.
    std::function<void(std::size_t done)> onProgress;
    // Runs when a prompt comes up, before it is answered.
    std::function<void(const std::string& text)> onPrompt;

  private:
    std::deque<bool> answers_;
};

}  // namespace corvan::test
