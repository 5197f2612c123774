#pragma once

#include <string>
#include <string_view>

// Modal prompts: a text, the program's one title, an icon and one or two buttons.
namespace corvan {

// The values are the Windows message-box style bits of each icon and button set.
enum class PromptStyle : unsigned {
    Exclamation = 0x30,  // MB_ICONEXCLAMATION | MB_OK
    Question = 0x24,     // MB_ICONQUESTION | MB_YESNO
    Information = 0x40,  // MB_ICONINFORMATION | MB_OK
};

inline constexpr std::string_view PromptTitle = "Tarrowby提示！";

// Answers are the Windows button result minus one: 0 OK, 1 Cancel, ..., 5 Yes, 6 No.
inline constexpr int AnswerOk = 0;
inline constexpr int AnswerYes = 5;
inline constexpr int AnswerNo = 6;

// Maps a button result (IDOK 1 to IDNO 7) to its answer; anything else, a box that failed to
// come up included, answers 0.
constexpr int answerFromButton(int buttonResult) {
    return buttonResult >= 1 && buttonResult <= 7 ? buttonResult - 1 : 0;
}

class Prompts {
  public:
    virtual ~Prompts() = default;
    // Shows a modal prompt titled PromptTitle and returns the answer once the user has pressed a
    // button. Callers act only on AnswerYes.
    virtual int showPrompt(const std::string& text, PromptStyle style) = 0;
};

}  // namespace corvan
