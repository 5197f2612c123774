#pragma once

#include <cstddef>
#include <string>

// How the patcher speaks to the player: modal prompts of three kinds, and the progress of long
// work. Each front end shows them in its own message boxes.
namespace corvan {

enum class PromptKind {
    Notice,    // information icon, OK
    Warning,   // exclamation icon, OK
    Question,  // question icon, Yes and No
    // Exclamation icon, Yes and No, with No the default: for a step the player should take only
    // on purpose.
    RiskyQuestion,
};

// True for the kinds that ask Yes or No.
constexpr bool asksYesOrNo(PromptKind kind) {
    return kind == PromptKind::Question || kind == PromptKind::RiskyQuestion;
}

class Prompts {
  public:
    virtual ~Prompts() = default;
    // Shows a modal prompt titled PromptTitle (messages.hpp) and waits for the player. True only
    // when a question is answered Yes; a box that fails to come up counts as No.
    virtual bool showPrompt(PromptKind kind, const std::string& text) = 0;
    // Long work has done `done` of `total` steps; a total of 0 while the steps are still being
    // counted. Called often; the front end keeps its window answering and shows the progress once
    // the work takes long enough to be noticed.
    virtual void showProgress(std::size_t done, std::size_t total) = 0;
};

}  // namespace corvan
