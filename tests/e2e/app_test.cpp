#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/version.hpp"
#include "app/win/control_ids.hpp"
#include "driver.hpp"
#include "patcher/suffix_field.hpp"
#include "platform/unicode.hpp"

namespace corvan::e2e {
namespace {

using namespace std::string_literals;
using test::executableBytes;

const std::string BackupQuestion = "本文件将修改Corvan.exe文件，是否备份？";
const std::string AboutText =
    "CorvanSuffix（Corvanpak文件更改器）\r\n版本："s + CORVAN_VERSION_STRING + "\r\n许可证：MIT";

// Every test starts the real program and works its windows.
class AppTest : public DesktopTest {
  protected:
    std::vector<std::string> sorted(std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempFolder folder_;
};

// ---- start-up ----

using AppStartUp = AppTest;

// A start where there is no game leaves the folder exactly as it was: no lock file, no record.
TEST_F(AppStartUp, MissingTargetShowsOneNoticeAndEndsWithoutTheWindow) {
    RunningTool tool{makeGameFolder(folder_, {.target = false, .backup = true})};
    const std::vector<std::string> before = folder_.entries();
    HWND box = waitForMessageBox(tool);
    ASSERT_NE(box, nullptr);
    expectPrompt(box, "请将此补丁与Corvan.exe文件放至同一目录！", IconKind::Exclamation, false);
    HWND mainWindow = mainWindowOf(tool.pid());
    EXPECT_TRUE(mainWindow == nullptr || !IsWindowVisible(mainWindow));
    EXPECT_EQ(folder_.entries(), before);

    answer(box, IDOK);
    EXPECT_EQ(waitForQuietExit(tool), 0u);
    EXPECT_EQ(folder_.entries(), before);
}

// A lock file that cannot be taken is told once, by its name, and the tool goes on to its window.
TEST_F(AppStartUp, AnUnusableLockFileIsToldOnceAndTheWindowComes) {
    const std::string toolPath = makeGameFolder(folder_, {.backup = true});
    folder_.runUnixShell("rm " + test::shellQuoted(FolderLockName) + " && mkdir " +
                         test::shellQuoted(FolderLockName));
    RunningTool tool{toolPath};
    HWND box = waitForMessageBox(tool);
    ASSERT_NE(box, nullptr);
    const std::string lockFile{FolderLockName};
    expectPrompt(box,
                 "无法使用游戏文件夹里的“" + lockFile +
                     "”：它不是普通文件、不能写入，或者无法创建。\r\n"
                     "本工具照常运行，但看不到 Linux 版或别的 Wine 前缀里的本工具"
                     "是否也打开了这个文件夹，请不要同时打开两个。\r\n"
                     "关闭本工具后把“" +
                     lockFile + "”移走，下次启动时会重新生成。",
                 IconKind::Exclamation, false);
    answer(box, IDOK);

    EXPECT_NE(waitForMainWindow(tool), nullptr);
    EXPECT_EQ(folder_.runUnixShell("stat -c %F " + test::shellQuoted(FolderLockName)),
              "directory\n");
}

TEST_F(AppStartUp, AcceptedBackupIsAByteCopyOfTheTargetAndIsConfirmed) {
    RunningTool tool{makeGameFolder(folder_, {})};
    ASSERT_TRUE(answerNextPrompt(tool, BackupQuestion, IconKind::Question, IDYES));

    HWND notice = waitForMessageBox(tool);
    ASSERT_NE(notice, nullptr);
    expectPrompt(notice, "备份成功！", IconKind::Information, false);
    EXPECT_EQ(firstDifference(folder_.readFile(BackupName), executableBytes(StoredPak)),
              std::nullopt);
    answer(notice, IDOK);
    EXPECT_NE(waitForSuffixBoxText(tool, "pak"), nullptr);
}

TEST_F(AppStartUp, DeclinedBackupLeavesNoFileAndIsOfferedAgainAtTheNextStart) {
    const std::string toolPath = makeGameFolder(folder_, {});
    const std::vector<std::string> before = folder_.entries();
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        RunningTool tool{toolPath};
        ASSERT_TRUE(answerNextPrompt(tool, BackupQuestion, IconKind::Question, IDNO));
        HWND mainWindow = waitForSuffixBoxText(tool, "pak");
        ASSERT_NE(mainWindow, nullptr);
        EXPECT_EQ(folder_.entries(), before);
        PostMessageW(mainWindow, WM_CLOSE, 0, 0);
        EXPECT_EQ(waitForQuietExit(tool), 0u);
    }
}

const std::string OldBackupName = "Corvan.exe.旧备份";
const std::string OtherBuildQuestion =
    "Corvan.exe.备份和现在的Corvan.exe不是同一个构建（游戏更新以后会这样），不能用它恢复现在的"
    "Corvan.exe。\r\n是否把旧的备份改名为Corvan.exe.旧备份保留下来，并重新备份现在的"
    "Corvan.exe？";
// A backup of the build before a game update: the same field, another length.
const std::string OtherBuildBytes = executableBytes(StoredPak, SuffixOffset + 1000);

// Yes keeps the old backup's bytes under a name of their own and backs up today's Corvan.exe.
TEST_F(AppStartUp, BackupOfAnotherBuildIsKeptAsAnOldBackupAndTodaysIsBackedUp) {
    const std::string toolPath = makeGameFolder(folder_, {});
    folder_.writeFile(BackupName, OtherBuildBytes);
    RunningTool tool{toolPath};
    ASSERT_TRUE(answerNextPrompt(tool, OtherBuildQuestion, IconKind::Question, IDYES));

    ASSERT_TRUE(answerNextPrompt(tool, "备份成功！", IconKind::Information, IDOK));
    EXPECT_NE(waitForSuffixBoxText(tool, "pak"), nullptr);
    EXPECT_EQ(firstDifference(folder_.readFile(BackupName), executableBytes(StoredPak)),
              std::nullopt);
    EXPECT_EQ(firstDifference(folder_.readFile(OldBackupName), OtherBuildBytes), std::nullopt);
    EXPECT_EQ(folder_.entries(),
              sorted({std::string{TargetName}, std::string{BackupName}, OldBackupName,
                      std::string{ToolName}, std::string{FolderLockName}}));
}

TEST_F(AppStartUp, ExistingBackupBringsTheWindowUpWithoutAQuestion) {
    RunningTool tool{makeGameFolder(folder_, {.backup = true})};
    // Any message box on the way fails the wait with its text.
    EXPECT_NE(waitForSuffixBoxText(tool, "pak"), nullptr);
}

// A record naming program files' suffix is not the tool's: the start asks nothing, and neither
// the program file nor the archives are renamed.
TEST_F(AppStartUp, ARecordFromDllAsksNothingAndRenamesNothing) {
    const std::string toolPath = makeGameFolder(
        folder_,
        {.backup = true,
         .files = {{"fmod.dll", "fmod"},
                   {"data.zip", "d"},
                   {std::string{RecordName}, "Corvan suffix change\nfrom dll\nto pak\n"}}});
    const std::vector<std::string> before = folder_.entries();
    RunningTool tool{toolPath};
    // Any message box on the way fails the wait with its text.
    HWND mainWindow = waitForSuffixBoxText(tool, "pak");
    ASSERT_NE(mainWindow, nullptr);
    PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    EXPECT_EQ(waitForQuietExit(tool), 0u);

    EXPECT_EQ(folder_.entries(), before);
    EXPECT_EQ(folder_.readFile("fmod.dll"), "fmod");
    EXPECT_EQ(folder_.readFile(RecordName), "Corvan suffix change\nfrom dll\nto pak\n");
}

// ---- the main window ----

class AppWindow : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        tool_.emplace(makeGameFolder(folder_, {.backup = true}));
        window_ = waitForMainWindow(*tool_);
        ASSERT_NE(window_, nullptr);
    }

    std::optional<RunningTool> tool_;
    HWND window_ = nullptr;
};

TEST_F(AppWindow, HasItsTitleFixedFrameAndCentredPlace) {
    ASSERT_EQ(GetDpiForSystem(), static_cast<UINT>(USER_DEFAULT_SCREEN_DPI))
        << "the sizes below are those at 96 DPI";
    EXPECT_EQ(textOf(window_), "Corvanpak文件更改器");
    RECT frame{};
    GetWindowRect(window_, &frame);
    EXPECT_EQ(frame.right - frame.left, 205);
    EXPECT_EQ(frame.bottom - frame.top, 68);
    EXPECT_EQ(frame.left, (GetSystemMetrics(SM_CXSCREEN) - 205) / 2);
    EXPECT_EQ(frame.top, (GetSystemMetrics(SM_CYSCREEN) - 68) / 2);

    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE));
    EXPECT_EQ(style & (WS_CAPTION | WS_SYSMENU), static_cast<DWORD>(WS_CAPTION | WS_SYSMENU));
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0u);
}

TEST_F(AppWindow, HasTheButtonTheLabelAndTheSuffixBoxWithItsList) {
    EXPECT_EQ(textOf(GetDlgItem(window_, IdChangeButton)), "确定修改");
    EXPECT_EQ(textOf(GetDlgItem(window_, IdLabel)), "改后后缀：");
    HWND box = suffixBoxOf(window_);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(GetWindowLongPtrW(box, GWL_STYLE) & CBS_DROPDOWNLIST, CBS_DROPDOWN);
    EXPECT_EQ(suffixListItems(window_), (std::vector<std::string>{"pak", "zip"}));
    EXPECT_EQ(textOf(box), "pak");
}

TEST_F(AppWindow, SuffixBoxRefusesAFourthTypedCharacter) {
    HWND edit = suffixEditOf(window_);
    ASSERT_NE(edit, nullptr);
    setSuffixBoxText(window_, "");
    for (wchar_t typed : std::wstring{L"abcd"}) {
        SendMessageW(edit, WM_CHAR, typed, 1);
    }
    EXPECT_EQ(textOf(suffixBoxOf(window_)), "abc");
}

// Sets the screen scale that programs started from now on see, and puts the old one back.
class ScreenScale {
  public:
    explicit ScreenScale(DWORD dpi) {
        RegCreateKeyExW(HKEY_CURRENT_CONFIG, L"Software\\Fonts", 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key_, nullptr);
        DWORD size = sizeof old_;
        hadOld_ = RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(&old_), &size) == ERROR_SUCCESS;
        set(dpi);
    }
    ~ScreenScale() {
        if (hadOld_) {
            set(old_);
        } else {
            RegDeleteValueW(key_, L"LogPixels");
        }
        RegCloseKey(key_);
    }
    ScreenScale(const ScreenScale&) = delete;
    ScreenScale& operator=(const ScreenScale&) = delete;

  private:
    void set(DWORD dpi) {
        RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                       sizeof dpi);
    }

    HKEY key_ = nullptr;
    DWORD old_ = 0;
    bool hadOld_ = false;
};

SIZE sizeOf(HWND window) {
    RECT bounds{};
    GetWindowRect(window, &bounds);
    return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

using AppScaling = AppTest;

// At 150 % the window and its controls grow from their 96-DPI sizes.
TEST_F(AppScaling, WindowAndControlsGrowWithTheScreen) {
    const ScreenScale scale{144};
    RunningTool tool{makeGameFolder(folder_, {.backup = true})};
    HWND window = waitForMainWindow(tool);
    ASSERT_NE(window, nullptr);

    const SIZE frame = sizeOf(window);
    EXPECT_EQ(frame.cx, 308);
    EXPECT_EQ(frame.cy, 102);
    const SIZE button = sizeOf(GetDlgItem(window, IdChangeButton));
    EXPECT_EQ(button.cx, 84);
    EXPECT_EQ(button.cy, 36);
}

// ---- the change ----

struct ChangeCase {
    const char* name;
    int answer;
    bool renamed;
};

class AppChange : public AppTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(AppChange, WritesTheFieldAsksOnceAndRenamesOnYes) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"data.pak", "data"},     {"音乐.PAK", "music"},    {"Maps.Pak", "maps"},
        {"readme.txt", "readme"}, {"save.pak.bak", "save"}, {"old.zip", "old"}};
    RunningTool tool{makeGameFolder(folder_, {.backup = true, .files = files})};
    HWND mainWindow = waitForMainWindow(tool);
    ASSERT_NE(mainWindow, nullptr);

    // old.zip carries the new suffix already, as an archive of the game's may: zip is never asked
    // about, the field is written and the rename question comes first.
    HWND question = askForChange(tool, mainWindow, "zip", "pak");
    ASSERT_NE(question, nullptr);
    EXPECT_FALSE(IsWindowEnabled(mainWindow));
    // Written before the question is asked.
    expectTargetHolds(folder_, StoredZip);

    answer(question, GetParam().answer);
    // The box shows "zip" from the typing already; only the window's coming back tells the end.
    ASSERT_TRUE(waitForIdleWindow(tool, mainWindow));
    EXPECT_EQ(textOf(suffixBoxOf(mainWindow)), "zip");

    std::vector<std::pair<std::string, std::string>> expected = files;
    if (GetParam().renamed) {
        expected[0].first = "data.zip";
        expected[1].first = "音乐.zip";
        expected[2].first = "Maps.zip";
    }
    std::vector<std::string> names = {std::string{TargetName}, std::string{BackupName},
                                      std::string{ToolName}, std::string{FolderLockName}};
    for (const auto& [name, content] : expected) {
        names.push_back(name);
        EXPECT_EQ(folder_.readFile(name), content) << name;
    }
    EXPECT_EQ(folder_.entries(), sorted(names));
    EXPECT_EQ(firstDifference(folder_.readFile(BackupName), executableBytes(StoredPak)),
              std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Answers, AppChange,
                         testing::Values(ChangeCase{"Yes", IDYES, true},
                                         ChangeCase{"No", IDNO, false}),
                         [](const auto& info) { return std::string{info.param.name}; });

// A suffix that other files of the game carry, and that is no archive suffix, is asked about
// before anything is written: the exclamation icon, No the default, and No writes nothing.
TEST_F(AppTest, ASuffixTheGamesOwnFilesCarryIsAskedAboutAndNoWritesNothing) {
    RunningTool tool{makeGameFolder(
        folder_, {.backup = true, .files = {{"data.pak", "data"}, {"config.ini", "config"}}})};
    HWND mainWindow = waitForMainWindow(tool);
    ASSERT_NE(mainWindow, nullptr);
    const std::vector<std::string> before = folder_.entries();

    setSuffixBoxText(mainWindow, "ini");
    clickChangeButton(mainWindow);
    ASSERT_TRUE(answerNextRiskyQuestion(
        tool,
        "游戏文件夹里已经有1个后缀是ini的文件，它们不是这次要改名的资源包。\r\n改成ini以"
        "后，再改成别的后缀时，这些文件也会被一起改名，游戏可能因此出错。\r\n仍然要改成"
        "ini吗？",
        IDNO));

    ASSERT_TRUE(waitForIdleWindow(tool, mainWindow));
    expectTargetHolds(folder_, StoredPak);
    EXPECT_EQ(folder_.entries(), before);
    EXPECT_EQ(folder_.readFile("config.ini"), "config");
}

struct RefusedCase {
    const char* name;
    const char* text;
    const char* warning;
};

constexpr const char* NoSuffixWarning =
    "后缀必须是1到3个英文字母或数字，例如pak或zip。\r\n没有做任何修改。";
constexpr const char* ProgramFilesWarning =
    "不能改成这个后缀：exe、dll等是Windows程序文件的后缀，改名时会把游戏的程序文件一起改掉。\r\n"
    "没有做任何修改。";

class AppRefusedChange : public AppTest, public testing::WithParamInterface<RefusedCase> {};

// The typing limit holds only for the keyboard; text put in by other means is checked on the
// click, and the player is told. A suffix of program files would sweep the game's own DLLs into
// the next change, so it is refused however it was put in.
TEST_P(AppRefusedChange, WritesNothingWarnsAndShowsTheStoredSuffixAgain) {
    RunningTool tool{makeGameFolder(folder_, {.backup = true, .files = {{"data.pak", "d"}}})};
    HWND mainWindow = waitForMainWindow(tool);
    ASSERT_NE(mainWindow, nullptr);
    const std::vector<std::string> before = folder_.entries();

    setSuffixBoxText(mainWindow, GetParam().text);
    ASSERT_EQ(textOf(suffixBoxOf(mainWindow)), GetParam().text);
    clickChangeButton(mainWindow);
    ASSERT_TRUE(acknowledgeWarning(tool, mainWindow, GetParam().warning));
    ASSERT_NE(waitForSuffixBoxText(tool, "pak"), nullptr);

    expectTargetHolds(folder_, StoredPak);
    EXPECT_EQ(folder_.entries(), before);
}

INSTANTIATE_TEST_SUITE_P(Texts, AppRefusedChange,
                         testing::Values(RefusedCase{"NotAlphanumeric", "z*p", NoSuffixWarning},
                                         RefusedCase{"FourLetters", "zipx", NoSuffixWarning},
                                         RefusedCase{"Empty", "", NoSuffixWarning},
                                         RefusedCase{"ProgramFiles", "dll", ProgramFilesWarning},
                                         RefusedCase{"ProgramFilesUpperCase", "EXE",
                                                     ProgramFilesWarning}),
                         [](const auto& info) { return std::string{info.param.name}; });

// ---- the system menu's commands ----

using AppSystemMenu = AppTest;

// After a change to zip with Yes, the restore brings back the backup's pak, and the change's
// question brings the archives along.
TEST_F(AppSystemMenu, RestoreAsksRestoresAndBringsTheArchivesAlong) {
    const std::string toolPath =
        makeGameFolder(folder_, {.backup = true, .files = {{"data.zip", "d"}, {"音乐.zip", "m"}}});
    folder_.writeFile(TargetName, executableBytes(StoredZip));
    RunningTool tool{toolPath};
    HWND mainWindow = waitForSuffixBoxText(tool, "zip");
    ASSERT_NE(mainWindow, nullptr);

    ASSERT_TRUE(restoreWithYes(tool, mainWindow));
    HWND renames = waitForMessageBox(tool);
    ASSERT_NE(renames, nullptr);
    expectPrompt(renames, "修改成功！文件后缀已修改为：pak\r\n是否把zip文件修改为pak格式？",
                 IconKind::Question, true);
    expectTargetHolds(folder_, StoredPak);
    answer(renames, IDYES);

    ASSERT_NE(waitForSuffixBoxText(tool, "pak"), nullptr);
    ASSERT_TRUE(waitForIdleWindow(tool, mainWindow));
    EXPECT_EQ(firstDifference(folder_.readFile(BackupName), executableBytes(StoredPak)),
              std::nullopt);
    EXPECT_EQ(folder_.readFile("data.pak"), "d");
    EXPECT_EQ(folder_.readFile("音乐.pak"), "m");
    EXPECT_EQ(folder_.entries(),
              sorted({std::string{TargetName}, std::string{BackupName}, std::string{ToolName},
                      std::string{FolderLockName}, "data.pak", "音乐.pak"}));
}

// A backup of another build kept at the start is restored only past a warning whose default is
// No; its No leaves everything as it was and shows no success.
TEST_F(AppSystemMenu, BackupOfAnotherBuildIsRestoredOnlyPastAWarning) {
    const std::string toolPath = makeGameFolder(folder_, {.files = {{"data.zip", "d"}}});
    folder_.writeFile(TargetName, executableBytes(StoredZip));
    folder_.writeFile(BackupName, OtherBuildBytes);
    const std::vector<std::string> before = folder_.entries();
    RunningTool tool{toolPath};
    ASSERT_TRUE(answerNextPrompt(tool, OtherBuildQuestion, IconKind::Question, IDNO));
    HWND mainWindow = waitForSuffixBoxText(tool, "zip");
    ASSERT_NE(mainWindow, nullptr);
    EXPECT_EQ(folder_.entries(), before);

    ASSERT_TRUE(restoreWithYes(tool, mainWindow));
    ASSERT_TRUE(answerNextRiskyQuestion(
        tool,
        "Corvan.exe.备份和现在的Corvan.exe不是同一个构建（例如是游戏更新以前的备份），游"
        "戏的其他文件可能和它不匹配，用它恢复后游戏可能无法运行。\r\n仍然要用它恢复Corvan"
        ".exe吗？",
        IDNO));

    ASSERT_TRUE(waitForIdleWindow(tool, mainWindow));
    expectTargetHolds(folder_, StoredZip);
    EXPECT_EQ(firstDifference(folder_.readFile(BackupName), OtherBuildBytes), std::nullopt);
    EXPECT_EQ(folder_.entries(), before);
}

// An empty backup would leave an empty Corvan.exe: the restore is refused and changes nothing.
// The start, answered No, has offered to set it aside.
TEST_F(AppSystemMenu, RestoreFromAnEmptyBackupIsRefused) {
    const std::string toolPath =
        makeGameFolder(folder_, {.backup = true, .files = {{"data.zip", "d"}}});
    folder_.writeFile(TargetName, executableBytes(StoredZip));
    folder_.writeFile(BackupName, "");
    const std::vector<std::string> before = folder_.entries();
    RunningTool tool{toolPath};
    ASSERT_TRUE(answerNextPrompt(tool, OtherBuildQuestion, IconKind::Question, IDNO));
    HWND mainWindow = waitForSuffixBoxText(tool, "zip");
    ASSERT_NE(mainWindow, nullptr);

    ASSERT_TRUE(restoreWithYes(tool, mainWindow));
    ASSERT_TRUE(acknowledgeWarning(tool, mainWindow,
                                   "Corvan.exe.备份太短，不是完整的Corvan.exe，没有恢复。\r\n"
                                   "请移走这个备份；下次启动本工具时会询问是否重新备份。"));

    expectTargetHolds(folder_, StoredZip);
    EXPECT_EQ(folder_.readFile(BackupName), "");
    EXPECT_EQ(folder_.entries(), before);
}

// Without a backup there is nothing to restore from: the command does nothing.
TEST_F(AppSystemMenu, RestoreWithoutABackupDoesNothing) {
    RunningTool tool{makeGameFolder(folder_, {})};
    ASSERT_TRUE(answerNextPrompt(tool, BackupQuestion, IconKind::Question, IDNO));
    HWND mainWindow = waitForSuffixBoxText(tool, "pak");
    ASSERT_NE(mainWindow, nullptr);
    const std::vector<std::string> before = folder_.entries();

    // Posted messages are handled in order: the first box must be the one about the program.
    PostMessageW(mainWindow, WM_SYSCOMMAND, IdRestoreCommand, 0);
    PostMessageW(mainWindow, WM_SYSCOMMAND, IdAboutCommand, 0);
    ASSERT_TRUE(answerNextPrompt(tool, AboutText, IconKind::Information, IDOK));
    ASSERT_TRUE(waitForIdleWindow(tool, mainWindow));
    EXPECT_EQ(folder_.entries(), before);
}

TEST_F(AppSystemMenu, AboutNamesTheProgramItsVersionAndLicence) {
    RunningTool tool{makeGameFolder(folder_, {.backup = true})};
    HWND mainWindow = waitForMainWindow(tool);
    ASSERT_NE(mainWindow, nullptr);

    PostMessageW(mainWindow, WM_SYSCOMMAND, IdAboutCommand, 0);
    ASSERT_TRUE(answerNextPrompt(tool, AboutText, IconKind::Information, IDOK));
    EXPECT_TRUE(waitForIdleWindow(tool, mainWindow));
}

// ---- closing ----

struct CloseCase {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class AppClose : public AppTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(AppClose, EndsWithExitCodeZeroAndAsksNothing) {
    RunningTool tool{makeGameFolder(folder_, {.backup = true})};
    HWND mainWindow = waitForMainWindow(tool);
    ASSERT_NE(mainWindow, nullptr);
    PostMessageW(mainWindow, GetParam().message, GetParam().wParam, GetParam().lParam);
    EXPECT_EQ(waitForQuietExit(tool), 0u);
}

INSTANTIATE_TEST_SUITE_P(Ways, AppClose,
                         testing::Values(CloseCase{"CloseMessage", WM_CLOSE, 0, 0},
                                         CloseCase{"SystemMenuClose", WM_SYSCOMMAND, SC_CLOSE, 0},
                                         // F4 pressed with Alt held: context code bit 29 set.
                                         CloseCase{"AltF4", WM_SYSKEYDOWN, VK_F4, (1 << 29) | 1}),
                         [](const auto& info) { return std::string{info.param.name}; });

}  // namespace
}  // namespace corvan::e2e
