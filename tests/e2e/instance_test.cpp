// One tool per game folder: a second start on the folder hands over to the first and ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "driver.hpp"
#include "platform/files.hpp"
#include "platform/unicode.hpp"

namespace corvan::e2e {
namespace {

// Waits until `window` is the foreground window; false on the timeout.
bool waitForForeground(HWND window) {
    for (DWORD waited = 0; waited < WaitLimitMs; waited += 50) {
        if (GetForegroundWindow() == window) {
            return true;
        }
        Sleep(50);
    }
    return false;
}

// Under Wine, the same path through drive Z:, which maps the Unix root; empty elsewhere.
std::string throughDriveZ(const std::string& path) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
    char* name = unixName == nullptr ? nullptr : unixName(toWide(path).c_str());
    if (name == nullptr) {
        return {};
    }
    std::string spelled = "Z:" + std::string{name};
    HeapFree(GetProcessHeap(), 0, name);
    std::replace(spelled.begin(), spelled.end(), '/', '\\');
    return spelled;
}

class AppSecondStart : public DesktopTest {
  protected:
    // Starts a tool on another folder and puts its window in front, so that the first tool's
    // window has to be brought there.
    void putAnotherToolInFront() {
        other_.emplace(makeGameFolder(otherFolder_, {.backup = true}));
        HWND otherWindow = waitForSuffixBoxText(*other_, "pak");
        ASSERT_NE(otherWindow, nullptr);
        SetForegroundWindow(otherWindow);
        ASSERT_TRUE(waitForForeground(otherWindow));
    }

    // Starts the tool again through `path`: it must end with 0 and no window of its own.
    void startAgainThrough(const std::string& path) {
        const RunningTool second{path};
        EXPECT_EQ(waitForQuietExit(second), 0u);
    }

    test::TempFolder folder_;
    test::TempFolder otherFolder_;
    std::optional<RunningTool> other_;
};

// Another spelling of the path of the tool in the game folder.
struct SpellingCase {
    const char* name;
    std::string (*spell)(const test::TempFolder& folder, const std::string& toolPath);
};

class AppSecondStartSpelled : public AppSecondStart,
                              public testing::WithParamInterface<SpellingCase> {};

TEST_P(AppSecondStartSpelled, BringsTheFirstWindowToTheFrontAndEnds) {
    const std::string toolPath = makeGameFolder(folder_, {.backup = true});
    RunningTool first{toolPath};
    HWND firstWindow = waitForSuffixBoxText(first, "pak");
    ASSERT_NE(firstWindow, nullptr);
    putAnotherToolInFront();
    const std::string spelled = GetParam().spell(folder_, toolPath);
    if (spelled.empty()) {
        GTEST_SKIP() << "no such spelling here";
    }

    startAgainThrough(spelled);

    EXPECT_TRUE(waitForForeground(firstWindow));
    EXPECT_FALSE(first.hasEnded());
    EXPECT_FALSE(other_->hasEnded());
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, AppSecondStartSpelled,
    testing::Values(SpellingCase{"SamePath", [](const test::TempFolder&,
                                                const std::string& toolPath) { return toolPath; }},
                    SpellingCase{"ThroughASubfolderAndBack",
                                 [](const test::TempFolder& folder, const std::string& toolPath) {
                                     folder.makeDirectory("sub");
                                     return joinPath(joinPath(folder.pathOf("sub"), ".."),
                                                     fileNameOf(toolPath));
                                 }},
                    SpellingCase{"ThroughWineDriveZ",
                                 [](const test::TempFolder&, const std::string& toolPath) {
                                     return throughDriveZ(toolPath);
                                 }}),
    [](const auto& info) { return std::string{info.param.name}; });

// Two tools must never both offer the backup: the second start comes while the first asks, and
// it is the question that comes to the front.
TEST_F(AppSecondStart, DuringTheBackupQuestionBringsTheQuestionToTheFront) {
    const std::string toolPath = makeGameFolder(folder_, {});
    RunningTool first{toolPath};
    HWND question = waitForMessageBox(first);
    ASSERT_NE(question, nullptr);
    putAnotherToolInFront();

    startAgainThrough(toolPath);

    EXPECT_TRUE(waitForForeground(question));
    answer(question, IDNO);
    EXPECT_NE(waitForSuffixBoxText(first, "pak"), nullptr);
}

}  // namespace
}  // namespace corvan::e2e
