#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "driver.hpp"
#include "patcher/suffix_field.hpp"

// The window's keys as a player meets them, with real key input: the keys go through the input
// queue to the foreground window, as the keyboard's do, never as messages to a control.
namespace corvan::e2e {
namespace {

class AppKeys : public DesktopTest {
  protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        tool_.emplace(makeGameFolder(folder_, {.backup = true}));
        window_ = waitForSuffixBoxText(*tool_, "pak");
        ASSERT_NE(window_, nullptr);
        // Key input goes to the foreground window, so nothing below means anything unless it is
        // the program's.
        ASSERT_TRUE(waitUntil([this] { return GetForegroundWindow() == window_; }))
            << "the main window did not come to the foreground";
    }

    bool focusComesTo(HWND control) const {
        return waitUntil([&] { return keyboardStateOf(window_).focus == control; });
    }
    // The box's text once it shows `expected`, or what it shows after the wait.
    std::string boxTextOnceItIs(const std::string& expected) const {
        waitUntil([&] { return textOf(suffixBoxOf(window_)) == expected; });
        return textOf(suffixBoxOf(window_));
    }

    test::TempFolder folder_;
    std::optional<RunningTool> tool_;
    HWND window_ = nullptr;
};

TEST_F(AppKeys, FocusStartsInTheSuffixBoxWithItsTextSelected) {
    EXPECT_TRUE(focusComesTo(suffixEditOf(window_)));
    EXPECT_EQ(suffixSelectionOf(window_), (std::pair<DWORD, DWORD>{0, 3}));
}

TEST_F(AppKeys, TabAndShiftTabMoveBetweenTheBoxAndTheButton) {
    ASSERT_TRUE(focusComesTo(suffixEditOf(window_)));
    pressKey(VK_TAB);
    EXPECT_TRUE(focusComesTo(changeButtonOf(window_)));
    pressKey(VK_TAB);
    EXPECT_TRUE(focusComesTo(suffixEditOf(window_)));
    pressKey(VK_TAB, true);
    EXPECT_TRUE(focusComesTo(changeButtonOf(window_)));
    pressKey(VK_TAB, true);
    EXPECT_TRUE(focusComesTo(suffixEditOf(window_)));
}

// Where the focus is when Enter is pressed: in the box, or on the button after one Tab.
struct EnterCase {
    const char* name;
    bool onButton;
};

class AppEnter : public AppKeys, public testing::WithParamInterface<EnterCase> {};

TEST_P(AppEnter, AsksAndGivesTheWindowBackWithTheFocusWhereItWas) {
    typeText(L"zip");  // replaces the selected "pak"
    ASSERT_EQ(boxTextOnceItIs("zip"), "zip");
    if (GetParam().onButton) {
        pressKey(VK_TAB);
    }
    const HWND focused = GetParam().onButton ? changeButtonOf(window_) : suffixEditOf(window_);
    ASSERT_TRUE(focusComesTo(focused));

    pressKey(VK_RETURN);
    HWND question = waitForMessageBox(*tool_);
    ASSERT_NE(question, nullptr);
    // Owned by the main window, which takes no input meanwhile.
    expectPrompt(question, "修改成功！文件后缀已修改为：zip\r\n是否把pak文件修改为zip格式？",
                 IconKind::Question, true);
    EXPECT_FALSE(IsWindowEnabled(window_));
    ASSERT_TRUE(waitUntil([&] { return GetForegroundWindow() == question; }));
    pressKey(VK_RETURN);  // Yes, the box's default button

    ASSERT_TRUE(waitUntil([&] { return !IsWindow(question) || !IsWindowVisible(question); }));
    ASSERT_TRUE(waitForIdleWindow(*tool_, window_));
    EXPECT_TRUE(waitUntil([this] { return GetForegroundWindow() == window_; }))
        << "the main window is not the foreground window after the question";
    EXPECT_TRUE(focusComesTo(focused));
    expectTargetHolds(folder_, StoredZip);
}

INSTANTIATE_TEST_SUITE_P(Focus, AppEnter,
                         testing::Values(EnterCase{"InTheBox", false},
                                         EnterCase{"OnTheButton", true}),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST_F(AppKeys, SwitchingBackGivesTheFocusBackWhereItWas) {
    pressKey(VK_TAB);
    ASSERT_TRUE(focusComesTo(changeButtonOf(window_)));
    // Another program's window comes to the front: this process's own.
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    ASSERT_TRUE(waitUntil([&] { return GetForegroundWindow() == other; }));

    SetForegroundWindow(window_);
    EXPECT_TRUE(waitUntil([this] { return GetForegroundWindow() == window_; }));
    EXPECT_TRUE(focusComesTo(changeButtonOf(window_)));
    DestroyWindow(other);
}

struct RefusedKeyCase {
    const char* name;
    const wchar_t* typed;
};

class AppRefusedKey : public AppKeys, public testing::WithParamInterface<RefusedKeyCase> {};

// A refused character leaves the selected text in place, so the letters typed after it replace
// it, in the case they were typed.
TEST_P(AppRefusedKey, LeavesTheBoxAsItWas) {
    ASSERT_TRUE(focusComesTo(suffixEditOf(window_)));
    typeText(GetParam().typed);
    typeText(L"Ab1");
    EXPECT_EQ(boxTextOnceItIs("Ab1"), "Ab1");
}

INSTANTIATE_TEST_SUITE_P(Characters, AppRefusedKey,
                         testing::Values(RefusedKeyCase{"Chinese", L"中"},
                                         RefusedKeyCase{"Dot", L"."},
                                         // What an input method in full-width mode gives for "a".
                                         RefusedKeyCase{"FullWidthLetter", L"\uFF41"}),
                         [](const auto& info) { return std::string{info.param.name}; });

TEST_F(AppKeys, EscEndsTheProgramWithZero) {
    pressKey(VK_ESCAPE);
    EXPECT_EQ(waitForQuietExit(*tool_), 0u);
}

}  // namespace
}  // namespace corvan::e2e
