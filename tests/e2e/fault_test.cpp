#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver.hpp"
#include "patcher/suffix_field.hpp"
#include "platform/unicode.hpp"
#include "win_process.hpp"

// The program against what goes wrong around it: a game that holds its executable, an archive
// held by another program, the program killed or closed in the middle of renaming thousands of
// archives, and a window that has to keep answering meanwhile.
namespace corvan::e2e {
namespace {

using test::executableBytes;

constexpr std::string_view WindowTitle = "Corvanpak文件更改器";
constexpr std::string_view ProgressPrefix = "正在改名 ";
// Changes of thousands of archives take seconds under Wine, and with two CPU hogs beside the
// tests on a two-core machine 5,000 renames took some 95 s; waits for their end allow this long.
constexpr DWORD LongChangeLimitMs = 150000;

class Stopwatch {
  public:
    Stopwatch() { QueryPerformanceCounter(&start_); }
    double ms() const {
        LARGE_INTEGER now{};
        LARGE_INTEGER frequency{};
        QueryPerformanceCounter(&now);
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(now.QuadPart - start_.QuadPart) * 1000.0 /
               static_cast<double>(frequency.QuadPart);
    }

  private:
    LARGE_INTEGER start_{};
};

// How many archives carry each suffix.
struct Census {
    std::size_t pak = 0;
    std::size_t zip = 0;
};

// Polls every millisecond until `condition` holds; false after `timeoutMs`.
bool pollEveryMillisecond(const std::function<bool()>& condition, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!condition()) {
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(1);
    }
    return true;
}

bool waitForFile(const std::string& path, DWORD timeoutMs) {
    return pollEveryMillisecond(
        [&] { return GetFileAttributesW(toWidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES; },
        timeoutMs);
}

bool waitForBytesIn(const std::string& path, DWORD timeoutMs) {
    return pollEveryMillisecond(
        [&] {
            WIN32_FILE_ATTRIBUTE_DATA data{};
            return GetFileAttributesExW(toWidePath(path).c_str(), GetFileExInfoStandard, &data) &&
                   (data.nFileSizeLow != 0 || data.nFileSizeHigh != 0);
        },
        timeoutMs);
}

class FaultTest : public DesktopTest {
  protected:
    // A game folder with a backup, so that no question comes at the start, and `count` archives
    // ending in ".pak".
    void makeFolderWithArchives(std::size_t count) {
        const Stopwatch watch;
        archives_ = writeArchives(folder_, count, "pak");
        toolPath_ = makeGameFolder(folder_, {.backup = true});
        report("folder_ms", watch.ms());
    }

    // Prints a measurement and keeps it in the test's XML record.
    void report(const std::string& key, double value) {
        RecordProperty(key, std::to_string(static_cast<long long>(value)));
        std::printf("%s: %.0f\n", key.c_str(), value);
        std::fflush(stdout);
    }

    // Every archive exactly once, under its ".pak" or its ".zip" name, with its own bytes, and
    // nothing else in the folder besides the game's executable, its backup, the tool and its
    // lock file.
    Census census() const {
        const std::vector<std::string> entries = folder_.entries();
        std::set<std::string> left(entries.begin(), entries.end());
        std::vector<std::string> problems;
        for (const std::string_view own : {TargetName, BackupName, ToolName, FolderLockName}) {
            if (left.erase(std::string{own}) == 0) {
                problems.push_back(std::string{own} + " is gone");
            }
        }
        // The change record is the tool's own; the tests that care look for it themselves.
        left.erase(std::string{RecordName});
        Census counts;
        for (const Archive& archive : archives_) {
            const std::string pak = archive.nameWith("pak");
            const std::string zip = archive.nameWith("zip");
            const bool hasPak = left.erase(pak) == 1;
            const bool hasZip = left.erase(zip) == 1;
            if (hasPak == hasZip) {
                problems.push_back(archive.stem + (hasPak ? " is there twice" : " is lost"));
                continue;
            }
            const std::string& name = hasPak ? pak : zip;
            if (folder_.readFile(name) != archive.content) {
                problems.push_back(name + " holds other bytes");
            }
            ++(hasPak ? counts.pak : counts.zip);
        }
        for (const std::string& extra : left) {
            problems.push_back("unexpected entry " + extra);
        }
        if (!problems.empty()) {
            std::ostringstream list;
            for (std::size_t i = 0; i < std::min<std::size_t>(problems.size(), 10); ++i) {
                list << "\n  " << problems[i];
            }
            ADD_FAILURE() << problems.size() << " problems in the folder, the first:" << list.str();
        }
        return counts;
    }

    // Waits until the change has renamed the archive of the index, far enough into a long change
    // for a step in its middle.
    bool waitUntilRenamed(std::size_t index) const {
        const bool renamed =
            waitForFile(folder_.pathOf(archives_[index].nameWith("zip")), LongChangeLimitMs);
        EXPECT_TRUE(renamed) << "the renames did not get that far";
        return renamed;
    }

    test::TempFolder folder_;
    std::vector<Archive> archives_;
    std::string toolPath_;
};

// The window and the rename question of a change to zip; null for what did not come.
struct AskedChange {
    HWND mainWindow = nullptr;
    HWND question = nullptr;
};

// The start of a change on a folder whose target holds pak: the window comes up without a
// question, and the player changes to zip.
AskedChange startAndAskForZip(const RunningTool& tool) {
    AskedChange asked;
    asked.mainWindow = waitForSuffixBoxText(tool, "pak");
    if (asked.mainWindow != nullptr) {
        asked.question = askForChange(tool, asked.mainWindow, "zip", "pak");
    }
    return asked;
}

// The same, with Yes to the renames. The window, or null when any step did not come.
HWND startAndChangeToZip(const RunningTool& tool) {
    const AskedChange asked = startAndAskForZip(tool);
    if (asked.question == nullptr) {
        return nullptr;
    }
    answer(asked.question, IDYES);
    return asked.mainWindow;
}

// ---- a blocked target ----

constexpr DWORD GameExitCode = 42;

// Corvan.exe as a program that runs: the stand-in game, padded to the executable's size, with
// the suffix field at its offset.
std::string runnableGameBytes(std::string_view field) {
    std::ifstream input{test::fsPath(test::windowsPathOf(CORVAN_TINY_GAME_PATH)), std::ios::binary};
    std::string bytes{std::istreambuf_iterator<char>{input}, std::istreambuf_iterator<char>{}};
    EXPECT_FALSE(bytes.empty());
    EXPECT_LT(bytes.size(), SuffixOffset);
    bytes.resize(SuffixOffset + 4096, '\0');
    bytes.replace(SuffixOffset, field.size(), field);
    return bytes;
}

// The game in another Wine prefix, as a game under Proton runs beside a tool started apart: the
// build's second prefix, outside this one, with its own server, which keeps the game's sharing to
// itself. The game keeps running, with Corvan.exe mapped, until end().
class GameInAnotherPrefix {
  public:
    explicit GameInAnotherPrefix(const test::TempFolder& game)
        : game_(game),
          environment_("WINEPREFIX=" + test::shellQuoted(CORVAN_SECOND_WINE_PREFIX) +
                       " WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= ") {
        const std::string ready = std::string{CORVAN_SECOND_WINE_PREFIX} + "/ready";
        EXPECT_EQ(game.runUnixShell("test -e " + test::shellQuoted(ready) + " && echo ok"), "ok\n")
            << "the build has not made the second Wine prefix, " << CORVAN_SECOND_WINE_PREFIX;
        game.runUnixShell(environment_ + "wine " + std::string{TargetName} +
                          " keep-running </dev/null >/dev/null 2>&1 &");
        // Up once a process maps the folder's Corvan.exe, by the path the kernel gives it,
        // without the links of the prefix's drives.
        const std::string mapped =
            "grep -ls \"$(pwd -P)/" + std::string{TargetName} + "\" /proc/[0-9]*/maps | head -n 1";
        for (int wait = 0; wait < 600 && game.runUnixShell(mapped).empty(); ++wait) {
            Sleep(50);
        }
        EXPECT_FALSE(game.runUnixShell(mapped).empty()) << "the game never came up";
    }
    GameInAnotherPrefix(const GameInAnotherPrefix&) = delete;
    GameInAnotherPrefix& operator=(const GameInAnotherPrefix&) = delete;
    ~GameInAnotherPrefix() { end(); }

    // Ends the game with its prefix's server.
    void end() {
        game_.runUnixShell(environment_ + "wineserver -k; " + environment_ + "wineserver -w");
    }

  private:
    const test::TempFolder& game_;
    std::string environment_;
};

struct BlockCase {
    const char* name;
    // Blocks the folder's Corvan.exe and returns what frees it again.
    std::function<std::function<void()>(const test::TempFolder&)> block;
    const char* reason;
};

class AppBlockedTarget : public FaultTest, public testing::WithParamInterface<BlockCase> {};

// The box still shows the stored suffix, a click writes nothing, renames nothing and says why;
// once the target is free the same window changes it.
TEST_P(AppBlockedTarget, IsReadRefusedWithItsReasonAndChangedOnceFree) {
    makeFolderWithArchives(3);
    const std::function<void()> release = GetParam().block(folder_);
    const std::vector<std::string> before = folder_.entries();
    const std::string target = folder_.readFile(TargetName);
    RunningTool tool{toolPath_};
    HWND mainWindow = waitForSuffixBoxText(tool, "pak");
    ASSERT_NE(mainWindow, nullptr);

    setSuffixBoxText(mainWindow, "zip");
    clickChangeButton(mainWindow);
    // Any further box fails these waits.
    ASSERT_TRUE(acknowledgeWarning(tool, mainWindow, GetParam().reason));
    ASSERT_NE(waitForSuffixBoxText(tool, "pak"), nullptr);
    EXPECT_EQ(firstDifference(folder_.readFile(TargetName), target), std::nullopt);
    EXPECT_EQ(folder_.entries(), before);
    EXPECT_EQ(census().pak, 3u);

    release();
    ASSERT_TRUE(changeWithYes(tool, mainWindow, "zip", "pak"));
    ASSERT_TRUE(waitForIdleWindow(tool, mainWindow));
    EXPECT_EQ(textOf(suffixBoxOf(mainWindow)), "zip");
    EXPECT_EQ(folder_.readFile(TargetName).substr(SuffixOffset, StoredZip.size()), StoredZip);
    EXPECT_EQ(census().zip, 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, AppBlockedTarget,
    testing::Values(
        // The running game reads its executable and shares it for reading only.
        BlockCase{"HeldByTheGame",
                  [](const test::TempFolder& folder) -> std::function<void()> {
                      auto held = std::make_shared<HeldFile>(folder.pathOf(TargetName),
                                                             GENERIC_READ, FILE_SHARE_READ);
                      return [held] { held->release(); };
                  },
                  "Corvan.exe正被占用，可能游戏正在运行。\r\n请先关闭游戏，再点“确定修改”。"},
        // That prefix's server never tells this one; the game's mapping of Corvan.exe does.
        BlockCase{"RunByTheGameInAnotherWinePrefix",
                  [](const test::TempFolder& folder) -> std::function<void()> {
                      folder.writeFile(TargetName, runnableGameBytes(StoredPak));
                      folder.writeFile(BackupName, runnableGameBytes(StoredPak));
                      auto game = std::make_shared<GameInAnotherPrefix>(folder);
                      return [game] { game->end(); };
                  },
                  "Corvan.exe正被占用，可能游戏正在运行。\r\n请先关闭游戏，再点“确定修改”。"},
        BlockCase{"ReadOnly",
                  [](const test::TempFolder& folder) -> std::function<void()> {
                      folder.makeReadOnly(TargetName);
                      return [path = folder.pathOf(TargetName)] {
                          SetFileAttributesW(toWidePath(path).c_str(), FILE_ATTRIBUTE_NORMAL);
                      };
                  },
                  "Corvan.exe是只读文件，没有做任何修改。\r\n请在它的属性里取消“只读”，再点“确定"
                  "修改”。"}),
    [](const auto& info) { return std::string{info.param.name}; });

// ---- an archive held during the renames ----

struct HeldArchiveCase {
    const char* name;
    std::size_t index;  // in the order of renaming
    std::size_t count;
    // Long enough to show its progress in the caption.
    bool longChange;
};

class AppHeldArchive : public FaultTest, public testing::WithParamInterface<HeldArchiveCase> {};

// An archive viewer holds one archive without sharing it for deletion, so it cannot be renamed:
// it keeps its name and bytes, the others are renamed, and one warning names it. The warning
// comes up with the title back in the caption, after a change long enough to show its progress
// too.
TEST_P(AppHeldArchive, KeepsItsNameIsReportedAndTheOthersAreRenamed) {
    const std::size_t count = GetParam().count;
    makeFolderWithArchives(count);
    const Archive& held = archives_[GetParam().index];
    HeldFile handle{folder_.pathOf(held.nameWith("pak")), GENERIC_READ, FILE_SHARE_READ};
    ASSERT_TRUE(handle.held());
    RunningTool tool{toolPath_};
    HWND mainWindow = startAndChangeToZip(tool);
    ASSERT_NE(mainWindow, nullptr);
    bool progressShown = false;
    HWND warning = waitForWindow(
        tool,
        [&](HWND window) {
            progressShown = progressShown || textOf(mainWindow).starts_with(ProgressPrefix);
            return isMessageBox(window);
        },
        LongChangeLimitMs);
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(textOf(mainWindow), WindowTitle);
    expectPrompt(warning,
                 "有1个资源包（共" + std::to_string(count) + "个）没有改成zip：\r\n" +
                     held.nameWith("pak") +
                     "：正被其他程序占用\r\n这些文件保留原名，没有文件丢失。",
                 IconKind::Exclamation, false);
    answer(warning, IDOK);
    ASSERT_TRUE(waitForIdleWindow(tool, mainWindow));
    // The warning came while the window took no input; it is the active window again, with the
    // focus where it was.
    EXPECT_TRUE(waitUntil([&] { return GetForegroundWindow() == mainWindow; }));
    EXPECT_TRUE(
        waitUntil([&] { return keyboardStateOf(mainWindow).focus == suffixEditOf(mainWindow); }));
    handle.release();

    const Census counts = census();
    EXPECT_EQ(counts.zip, count - 1);
    EXPECT_EQ(counts.pak, 1u);
    EXPECT_TRUE(folder_.exists(held.nameWith("pak")));
    expectTargetHolds(folder_, StoredZip);
    if (GetParam().longChange) {
        EXPECT_TRUE(progressShown) << "the change showed no progress; the test proves nothing "
                                      "about the caption at the warning";
    }

    // Once it is free, a second click with the same suffix offers the unfinished rename.
    ASSERT_TRUE(changeWithYes(tool, mainWindow, "zip", "pak"));
    ASSERT_TRUE(waitForIdleWindow(tool, mainWindow));
    EXPECT_EQ(census().zip, count);
    EXPECT_FALSE(folder_.exists(RecordName));
}

INSTANTIATE_TEST_SUITE_P(Places, AppHeldArchive,
                         testing::Values(HeldArchiveCase{"First", 0, 200, false},
                                         HeldArchiveCase{"Middle", 100, 200, false},
                                         HeldArchiveCase{"Last", 199, 200, false},
                                         // Renaming 3,000 took under a second on a quick
                                         // machine, too short for the caption to be seen.
                                         HeldArchiveCase{"LastOfALongChange", 9999, 10000, true}),
                         [](const auto& info) { return std::string{info.param.name}; });

// ---- a folder that goes away during a change ----

using AppMovedFolder = FaultTest;

// The game folder is moved away while the question is up (under Wine, where a player can move it
// from the Linux side): 是 finds no archives to rename. The
// player is told, the change's record stays in the moved folder, and a start there offers to
// finish the renames.
TEST_F(AppMovedFolder, IsToldAndTheNextStartFinishesTheChange) {
    makeFolderWithArchives(3);
    const std::string moved = folder_.path() + "-moved";
    {
        RunningTool tool{toolPath_};
        const auto [mainWindow, question] = startAndAskForZip(tool);
        ASSERT_NE(question, nullptr);
        // Moved on the Unix side: Wine keeps the running tool's folder from a Windows rename.
        folder_.runUnixShell("mv \"$PWD\" \"$PWD-moved\"");
        ASSERT_EQ(GetFileAttributesW(toWidePath(folder_.path()).c_str()), INVALID_FILE_ATTRIBUTES);
        answer(question, IDYES);
        ASSERT_TRUE(
            acknowledgeWarning(tool, mainWindow,
                               "后缀已修改，但资源包没有改名：游戏文件夹已被移走或改名。\r\n"
                               "下次用本工具打开这个游戏文件夹时，会询问是否继续改名。"));
        PostMessageW(mainWindow, WM_CLOSE, 0, 0);
        EXPECT_EQ(tool.waitForExit(), 0u);
    }
    ASSERT_TRUE(MoveFileExW(toWidePath(moved).c_str(), toWidePath(folder_.path()).c_str(), 0));
    expectTargetHolds(folder_, StoredZip);
    EXPECT_TRUE(folder_.exists(std::string{RecordName}));
    EXPECT_EQ(census().pak, 3u);

    RunningTool again{toolPath_};
    HWND question = waitForMessageBox(again);
    ASSERT_NE(question, nullptr);
    expectPrompt(question,
                 "上次的后缀修改没有做完：Corvan.exe记着的后缀是zip，还有3个资源包的后缀是pak。\r\n"
                 "是否现在把它们修改为zip格式？",
                 IconKind::Question, true);
    answer(question, IDYES);
    ASSERT_NE(waitForSuffixBoxText(again, "zip"), nullptr);
    EXPECT_EQ(census().zip, 3u);
    EXPECT_FALSE(folder_.exists(std::string{RecordName}));
}

// ---- the game started during a change ----

// A start of the folder's Corvan.exe.
struct GameRun {
    bool started = false;
    DWORD result = 0;  // the exit code when it started, the start's error when not
};

GameRun runGame(const test::TempFolder& folder) {
    const test::StartedProcess game =
        test::startProcess(toWide(folder.pathOf(TargetName)), toWide(folder.path()));
    if (game.process == nullptr) {
        return {false, game.error};
    }
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(game.process, WaitLimitMs) == WAIT_OBJECT_0) {
        GetExitCodeProcess(game.process, &code);
    }
    CloseHandle(game.process);
    return {true, code};
}

// When the tool asks before renaming archives.
enum class RenameQuestion { OfAChange, OfARestore, OfTheStartFinishingAChange };

struct GameStartCase {
    const char* name;
    RenameQuestion question;
};

class AppGameStart : public FaultTest, public testing::WithParamInterface<GameStartCase> {
  protected:
    // Lays out the folder, brings the question up and gives it with the tool's window (which
    // comes up after the start's question), or nothing; the archives' suffix after Yes in `to`.
    HWND bringUpQuestion(const RunningTool& tool, HWND& mainWindow, std::string& to) {
        switch (GetParam().question) {
            case RenameQuestion::OfAChange: {
                to = "zip";
                const AskedChange asked = startAndAskForZip(tool);
                mainWindow = asked.mainWindow;
                return asked.question;
            }
            case RenameQuestion::OfARestore:
                to = "pak";
                mainWindow = waitForSuffixBoxText(tool, "zip");
                return mainWindow != nullptr && restoreWithYes(tool, mainWindow)
                           ? waitForMessageBox(tool)
                           : nullptr;
            case RenameQuestion::OfTheStartFinishingAChange:
                to = "zip";
                return waitForMessageBox(tool);
        }
        return nullptr;
    }

    void layOutFolder() {
        const bool restore = GetParam().question == RenameQuestion::OfARestore;
        const bool finish = GetParam().question == RenameQuestion::OfTheStartFinishingAChange;
        archives_ = writeArchives(folder_, 3, restore ? "zip" : "pak");
        toolPath_ = makeGameFolder(folder_, {.target = false});
        folder_.writeFile(TargetName, runnableGameBytes(restore || finish ? StoredZip : StoredPak));
        folder_.writeFile(BackupName, runnableGameBytes(StoredPak));
        if (finish) {
            folder_.writeFile(RecordName, "Corvan suffix change\nfrom pak\nto zip\n");
        }
    }
};

// From the question before the renames to the last rename the tool holds Corvan.exe open for
// writing, so the game cannot start and find its archives half renamed: in a change, in a
// restore's renames and in the start's finishing of a change cut off. Once they have ended the
// game starts.
TEST_P(AppGameStart, IsRefusedWhileTheRenameQuestionIsUp) {
    layOutFolder();
    RunningTool tool{toolPath_};
    HWND mainWindow = nullptr;
    std::string to;
    HWND question = bringUpQuestion(tool, mainWindow, to);
    ASSERT_NE(question, nullptr);

    const GameRun whileAsked = runGame(folder_);
    EXPECT_FALSE(whileAsked.started) << "the game ran and ended with " << whileAsked.result;
    EXPECT_EQ(whileAsked.result, static_cast<DWORD>(ERROR_SHARING_VIOLATION));

    answer(question, IDYES);
    if (mainWindow == nullptr) {
        mainWindow = waitForSuffixBoxText(tool, to);
        ASSERT_NE(mainWindow, nullptr);
    }
    ASSERT_TRUE(waitForIdleWindow(tool, mainWindow));
    const Census counts = census();
    EXPECT_EQ(to == "zip" ? counts.zip : counts.pak, 3u);
    EXPECT_FALSE(folder_.exists(RecordName));
    const GameRun afterwards = runGame(folder_);
    EXPECT_TRUE(afterwards.started) << "error " << afterwards.result;
    EXPECT_EQ(afterwards.result, GameExitCode);
}

INSTANTIATE_TEST_SUITE_P(Questions, AppGameStart,
                         testing::Values(GameStartCase{"OfAChange", RenameQuestion::OfAChange},
                                         GameStartCase{"OfARestore", RenameQuestion::OfARestore},
                                         GameStartCase{"OfTheStartFinishingAChange",
                                                       RenameQuestion::OfTheStartFinishingAChange}),
                         [](const auto& info) { return std::string{info.param.name}; });

// ---- a restore killed while it copies ----

using AppKilledRestore = FaultTest;

// Killed while it copies the backup, the restore leaves no temporary file: the system removes it
// with the process. Corvan.exe is as it was, and the next start finds nothing left over.
TEST_F(AppKilledRestore, LeavesNoTemporaryFile) {
    constexpr std::size_t Size = 64 << 20;
    const std::string target = executableBytes(StoredZip, Size);
    const std::string backup = executableBytes(StoredPak, Size);
    toolPath_ = makeGameFolder(folder_, {.target = false});
    folder_.writeFile(TargetName, target);
    folder_.writeFile(BackupName, backup);
    const std::string temporaryName = std::string{TargetName} + ".partial";
    {
        RunningTool tool{toolPath_};
        HWND mainWindow = waitForSuffixBoxText(tool, "zip");
        ASSERT_NE(mainWindow, nullptr);
        HWND question = askForRestore(tool, mainWindow);
        ASSERT_NE(question, nullptr);
        // Not answer(): it waits for the box to go, and the copy may be done by then.
        PostMessageW(question, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(question, IDYES)));
        // Killed once the copy has written bytes: the tool marks the file for removal right
        // after making it, before it writes, and a kill in that instant would leave an empty
        // file that proves nothing about the copy.
        ASSERT_TRUE(waitForBytesIn(folder_.pathOf(temporaryName), WaitLimitMs))
            << "the copy did not begin";
        ASSERT_TRUE(tool.kill());
    }
    EXPECT_TRUE(waitUntil([&] { return !folder_.exists(temporaryName); }))
        << "the temporary file outlived the process";
    const std::string now = folder_.readFile(TargetName);
    ASSERT_NE(now, backup) << "the restore ended before the kill; the test proves nothing";
    EXPECT_EQ(firstDifference(now, target), std::nullopt) << "Corvan.exe is not whole";

    RunningTool again{toolPath_};
    ASSERT_NE(waitForMainWindow(again), nullptr);
    std::vector<std::string> expected{std::string{TargetName}, std::string{BackupName},
                                      std::string{ToolName}, std::string{FolderLockName}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder_.entries(), expected);
}

// ---- long changes ----

using AppLongChange = FaultTest;

// Killed a third of the way through 3,000 renames, the program leaves every archive under one
// name or the other, intact. The next start asks once and Yes brings them all to zip; changing
// to pak and back to zip still works.
TEST_F(AppLongChange, KilledMidwayLosesNothingAndChangingBackAndForthRepairs) {
    makeFolderWithArchives(3000);
    {
        RunningTool tool{toolPath_};
        ASSERT_NE(startAndChangeToZip(tool), nullptr);
        ASSERT_TRUE(waitUntilRenamed(1000));
        ASSERT_TRUE(tool.kill());
    }
    const Census killed = census();
    report("renamed_before_kill", static_cast<double>(killed.zip));
    EXPECT_GT(killed.zip, 0u);
    EXPECT_GT(killed.pak, 0u) << "every archive was renamed before the kill; the test proves "
                                 "nothing about a change cut short";
    expectTargetHolds(folder_, StoredZip);
    EXPECT_TRUE(folder_.exists(RecordName));

    RunningTool tool{toolPath_};
    HWND startQuestion = waitForMessageBox(tool);
    ASSERT_NE(startQuestion, nullptr);
    expectPrompt(startQuestion,
                 "上次的后缀修改没有做完：Corvan.exe记着的后缀是zip，还有" +
                     std::to_string(killed.pak) +
                     "个资源包的后缀是pak。\r\n是否现在把它们修改为zip格式？",
                 IconKind::Question, true);
    answer(startQuestion, IDYES);
    // The window comes after the renames of the archives left, which take as long as a change.
    HWND mainWindow = waitForSuffixBoxText(tool, "zip", LongChangeLimitMs);
    ASSERT_NE(mainWindow, nullptr);
    EXPECT_EQ(census().zip, archives_.size());
    EXPECT_FALSE(folder_.exists(RecordName));
    const std::pair<std::string, std::string> changes[] = {{"pak", "zip"}, {"zip", "pak"}};
    for (const auto& [to, from] : changes) {
        SCOPED_TRACE("to " + to);
        const Stopwatch watch;
        ASSERT_TRUE(changeWithYes(tool, mainWindow, to, from));
        ASSERT_TRUE(waitForIdleWindow(tool, mainWindow, LongChangeLimitMs));
        report("change_to_" + to + "_ms", watch.ms());
        EXPECT_EQ(textOf(suffixBoxOf(mainWindow)), to);
        const Census counts = census();
        EXPECT_EQ(to == "zip" ? counts.zip : counts.pak, archives_.size());
    }
    expectTargetHolds(folder_, StoredZip);
}

// While 5,000 archives are renamed, the window answers every message, shows the progress in its
// caption and takes its title back at the end. How long an answer took is a figure for the
// benchmark notes, not judged here: the only bound is one that no loaded machine misses and that
// a window that stops answering always does, a probe unanswered for ProbeLimitMs.
TEST_F(AppLongChange, WindowKeepsAnsweringAndShowsTheProgress) {
    makeFolderWithArchives(5000);
    RunningTool tool{toolPath_};
    const auto [mainWindow, question] = startAndAskForZip(tool);
    ASSERT_NE(question, nullptr);

    // Sends WM_NULL every 20 ms and notes when each was sent, counted from the Yes, and how long
    // its answer took; one that waits longer than ProbeLimitMs, or finds the window hung, counts as
    // unanswered.
    constexpr UINT ProbeLimitMs = 5000;
    struct Probe {
        double sentMs;
        double waitMs;
    };
    std::vector<Probe> probes;
    int unanswered = 0;
    std::atomic<bool> stop{false};
    const Stopwatch change;
    std::thread prober([&] {
        while (!stop) {
            const double sentMs = change.ms();
            DWORD_PTR ignored = 0;
            if (!SendMessageTimeoutW(mainWindow, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, ProbeLimitMs,
                                     &ignored)) {
                ++unanswered;
            }
            probes.push_back({sentMs, change.ms() - sentMs});
            Sleep(20);
        }
    });

    answer(question, IDYES);
    const double boxGoneMs = change.ms();
    std::vector<std::string> captions;
    const bool finished = waitForIdleWindow(tool, mainWindow, LongChangeLimitMs, [&] {
        std::string caption = textOf(mainWindow);
        if (captions.empty() || captions.back() != caption) {
            captions.push_back(std::move(caption));
        }
    });
    const double changeMs = change.ms();
    stop = true;
    prober.join();
    ASSERT_TRUE(finished);

    // Under Wine on a display without a window manager, the thread that closes a message box is
    // held for some two seconds, whatever the program does next; a refused change, which
    // renames nothing, shows the same. So the first answer after the question went down, which
    // also covers the listing of the archives, is told apart from those during the renames.
    double closingWaitMs = 0;
    double longestWaitMs = 0;
    double longestWaitSentMs = 0;
    bool closed = false;
    for (const Probe& probe : probes) {
        if (!closed) {
            if (probe.sentMs + probe.waitMs >= boxGoneMs) {
                closed = true;
                closingWaitMs = probe.waitMs;
            }
        } else if (probe.waitMs > longestWaitMs) {
            longestWaitMs = probe.waitMs;
            longestWaitSentMs = probe.sentMs;
        }
    }
    report("change_ms", changeMs);
    report("closing_wait_ms", closingWaitMs);
    report("longest_wait_ms", longestWaitMs);
    report("longest_wait_sent_ms", longestWaitSentMs);
    std::printf(
        "change of %zu archives: %.0f ms from the Yes; longest wait for the window during "
        "the renames %.0f ms, %.0f ms after the Yes (goal 250 ms, not judged); first answer "
        "after the question closed %.0f ms; %zu probes, %d unanswered\n",
        archives_.size(), changeMs, longestWaitMs, longestWaitSentMs, closingWaitMs, probes.size(),
        unanswered);
    std::fflush(stdout);
    EXPECT_EQ(unanswered, 0);

    // The caption counts up to the total, never past it.
    std::size_t lastDone = 0;
    bool progressShown = false;
    for (const std::string& caption : captions) {
        if (caption.rfind(ProgressPrefix, 0) != 0) {
            continue;
        }
        progressShown = true;
        std::size_t done = 0;
        std::size_t total = 0;
        ASSERT_EQ(std::sscanf(caption.c_str() + ProgressPrefix.size(), "%zu/%zu", &done, &total), 2)
            << caption;
        EXPECT_EQ(total, archives_.size()) << caption;
        EXPECT_GE(done, lastDone) << caption;
        EXPECT_LE(done, total) << caption;
        lastDone = done;
    }
    if (changeMs > 1000) {
        EXPECT_TRUE(progressShown) << "a change of " << changeMs << " ms showed no progress";
    }
    EXPECT_EQ(textOf(mainWindow), WindowTitle);
    EXPECT_EQ(textOf(suffixBoxOf(mainWindow)), "zip");
    EXPECT_EQ(census().zip, archives_.size());
    expectTargetHolds(folder_, StoredZip);
}

// Renaming a few archives takes far less than half a second, so the caption keeps its title
// throughout, however long the player took to answer the question. The window answers messages
// during a change only right after it updated its caption, so reading the caption then sees any
// progress it showed.
TEST_F(AppLongChange, ShortChangeKeepsTheTitleInTheCaption) {
    makeFolderWithArchives(20);
    RunningTool tool{toolPath_};
    const auto [mainWindow, question] = startAndAskForZip(tool);
    ASSERT_NE(question, nullptr);
    // The player reads the question for a second.
    Sleep(1000);
    const Stopwatch change;
    answer(question, IDYES);
    std::vector<std::string> captions;
    ASSERT_TRUE(waitForIdleWindow(tool, mainWindow, WaitLimitMs,
                                  [&] { captions.push_back(textOf(mainWindow)); }));
    report("change_ms", change.ms());
    for (const std::string& caption : captions) {
        EXPECT_EQ(caption, WindowTitle);
    }
    EXPECT_EQ(census().zip, archives_.size());
}

// A close asked for in the middle of the renames waits for their end; then the program ends
// quietly.
TEST_F(AppLongChange, CloseDuringTheRenamesEndsTheProgramAfterThem) {
    makeFolderWithArchives(3000);
    RunningTool tool{toolPath_};
    HWND mainWindow = startAndChangeToZip(tool);
    ASSERT_NE(mainWindow, nullptr);
    ASSERT_TRUE(waitUntilRenamed(300));
    PostMessageW(mainWindow, WM_CLOSE, 0, 0);
    ASSERT_TRUE(folder_.exists(archives_.back().nameWith("pak")))
        << "the renames had ended before the close; the test proves nothing";

    EXPECT_EQ(waitForQuietExit(tool, LongChangeLimitMs), 0u);
    EXPECT_EQ(census().zip, archives_.size());
    expectTargetHolds(folder_, StoredZip);
}

}  // namespace
}  // namespace corvan::e2e
