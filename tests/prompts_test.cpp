#include <gtest/gtest.h>

#include "platform/prompts.hpp"

namespace corvan {
namespace {

struct ButtonCase {
    int buttonResult;
    int answer;
};

class AnswerFromButton : public testing::TestWithParam<ButtonCase> {};

TEST_P(AnswerFromButton, IsTheButtonResultLessOneOrZero) {
    EXPECT_EQ(answerFromButton(GetParam().buttonResult), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Buttons, AnswerFromButton,
                         testing::Values(ButtonCase{1, AnswerOk},  // IDOK
                                         ButtonCase{2, 1},         // IDCANCEL
                                         ButtonCase{6, AnswerYes}, ButtonCase{7, AnswerNo},
                                         ButtonCase{0, 0},  // the box failed to come up
                                         ButtonCase{8, 0},  // a button the system never uses
                                         ButtonCase{-1, 0}));

}  // namespace
}  // namespace corvan
