#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "patcher/patcher.hpp"
#include "platform/prompts.hpp"

namespace corvan::test {

struct ShownPrompt {
    std::string text;
    PromptStyle style;
    bool operator==(const ShownPrompt&) const = default;
};

inline void PrintTo(const ShownPrompt& prompt, std::ostream* out) {
    *out << "{\"" << prompt.text << "\", style " << static_cast<unsigned>(prompt.style) << "}";
}

// Answers prompts from a script and records every prompt shown. A prompt beyond the script
// fails the test and answers No.
class ScriptedPrompts : public Prompts {
  public:
    explicit ScriptedPrompts(std::initializer_list<int> answers = {}) : answers_(answers) {}

    void script(std::initializer_list<int> answers) { answers_.assign(answers); }

    int showPrompt(const std::string& text, PromptStyle style) override {
        shown.push_back({text, style});
        if (answers_.empty()) {
            ADD_FAILURE() << "unexpected prompt: " << text;
            return AnswerNo;
        }
        const int answer = answers_.front();
        answers_.pop_front();
        return answer;
    }

    std::vector<ShownPrompt> shown;

  private:
    std::deque<int> answers_;
};

class FakeSuffixBox : public SuffixBox {
  public:
    std::string suffixBoxText() const override { return text; }
    void setSuffixBoxText(const std::string& newText) override { text = newText; }

    std::string text;
};

}  // namespace corvan::test
