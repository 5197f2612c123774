#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/win/control_ids.hpp"
#include "driver.hpp"
#include "patcher/suffix_field.hpp"
#include "platform/unicode.hpp"

// The procedures that the players' part of README.md spells out, followed word for word with the
// real program: each prompt the README names is answered as it says, every other one with Enter,
// as a player who reads no further does. The folder must then hold what the README promises.
// A row per procedure; when a procedure in the README changes, its row changes with it.
namespace corvan::e2e {
namespace {

using test::executableBytes;
using Files = std::vector<std::pair<std::string, std::string>>;

// Corvan.exe as the game ships it, and after a change to zip.
const std::string ShippedBuild = executableBytes(StoredPak);
const std::string ShippedBuildWithZip = executableBytes(StoredZip);
// The build a game update brings: other bytes, the field back at pak.
const std::string UpdatedBuild = executableBytes(StoredPak, SuffixOffset + 8192);
const std::string UpdatedBuildWithZip = executableBytes(StoredZip, SuffixOffset + 8192);

// The game's archives under the suffix, and a file of the game that no change touches.
Files gameFiles(const std::string& suffix) {
    return {{"data." + suffix, "data archive"},
            {"音乐." + suffix, "music archive"},
            {"readme.txt", "the game's readme"}};
}

Files plus(Files files, const Files& more) {
    files.insert(files.end(), more.begin(), more.end());
    return files;
}

// The game folder as installed: the shipped build and its archives under pak.
Files asInstalled() {
    return plus({{"Corvan.exe", ShippedBuild}}, gameFiles("pak"));
}

// The game folder back as installed after the quick start, with the backup it made.
Files undoneWithTheBackup() {
    return plus({{"Corvan.exe", ShippedBuild}, {"Corvan.exe.备份", ShippedBuild}},
                gameFiles("pak"));
}

// The game folder once the quick start has changed it: the field and the archives at zip, and
// the backup of the shipped build.
Files changedToZip() {
    return plus({{"Corvan.exe", ShippedBuildWithZip}, {"Corvan.exe.备份", ShippedBuild}},
                gameFiles("zip"));
}

// ---- the player ----

// What one procedure works with: the game folder, a folder outside the game, the tool while it
// runs, and an archive that another program holds.
struct Player {
    Player(const test::TempFolder& gameFolder, const test::TempFolder& otherFolder,
           std::string tool)
        : game(gameFolder), elsewhere(otherFolder), toolPath(std::move(tool)) {}

    const test::TempFolder& game;
    const test::TempFolder& elsewhere;
    std::string toolPath;
    std::optional<RunningTool> tool;
    HWND window = nullptr;
    std::unique_ptr<HeldFile> heldArchive;
};

struct Step {
    std::string what;
    std::function<void(Player&)> run;
};
using Steps = std::vector<Step>;

Steps operator+(Steps first, const Steps& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// The tool's window once the start's prompts are answered and the last click has been handled
// to its end; a prompt that comes meanwhile fails the step, for the README promises none.
HWND idleWindow(Player& player) {
    if (player.window == nullptr) {
        player.window = waitForMainWindow(*player.tool);
    }
    if (player.window == nullptr || !waitForIdleWindow(*player.tool, player.window)) {
        return nullptr;
    }
    return player.window;
}

// Enter, as the keyboard gives it to the box in front: the box's default button.
void pressEnterOn(HWND box) {
    ASSERT_TRUE(waitUntil([&] { return GetForegroundWindow() == box; }))
        << "the prompt is not in front, so Enter would not reach it";
    pressKey(VK_RETURN);
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }))
        << "Enter left the prompt up";
}

Step run() {
    return {"双击运行", [](Player& player) {
                player.window = nullptr;
                player.tool.emplace(player.toolPath);
                ASSERT_TRUE(player.tool->started());
            }};
}

enum class Reply { Yes, No, Enter };

// The next prompt says what `text` gives for the player's folders, named `shown`; the player
// answers it so.
Step prompt(const std::string& shown, const std::function<std::string(const Player&)>& text,
            Reply reply) {
    const char* const how = reply == Reply::Yes  ? "点 “是”"
                            : reply == Reply::No ? "点 “否”"
                                                 : "Enter";
    return {shown + " → " + how, [=](Player& player) {
                HWND box = waitForMessageBox(*player.tool);
                ASSERT_NE(box, nullptr);
                ASSERT_EQ(textOf(GetDlgItem(box, 0xFFFF)), text(player));
                if (reply == Reply::Enter) {
                    pressEnterOn(box);
                } else {
                    answer(box, reply == Reply::Yes ? IDYES : IDNO);
                }
            }};
}

// The next prompt says `text`; the player answers it so.
Step prompt(const std::string& text, Reply reply) {
    const auto sameForEveryPlayer = [=](const Player&) { return text; };
    return prompt(text, sameForEveryPlayer, reply);
}

// Picks the suffix from the suffix box's list.
Step choose(const std::string& suffix) {
    return {"选 " + suffix, [=](Player& player) {
                HWND window = idleWindow(player);
                ASSERT_NE(window, nullptr);
                const std::vector<std::string> items = suffixListItems(window);
                const auto item = std::find(items.begin(), items.end(), suffix);
                ASSERT_NE(item, items.end()) << "the list does not offer " << suffix;
                SendMessageW(suffixBoxOf(window), CB_SETCURSEL,
                             static_cast<WPARAM>(item - items.begin()), 0);
                ASSERT_EQ(textOf(suffixBoxOf(window)), suffix);
            }};
}

Step expectShown(const std::string& suffix) {
    return {"后缀框里显示 " + suffix, [=](Player& player) {
                HWND window = idleWindow(player);
                ASSERT_NE(window, nullptr);
                ASSERT_EQ(textOf(suffixBoxOf(window)), suffix);
            }};
}

Step clickChange() {
    return {"点 “确定修改”", [](Player& player) {
                HWND window = idleWindow(player);
                ASSERT_NE(window, nullptr);
                clickChangeButton(window);
            }};
}

// The window menu's item sends this command to the window.
Step restoreFromWindowMenu() {
    return {"窗口菜单 → 从备份恢复Corvan.exe…", [](Player& player) {
                HWND window = idleWindow(player);
                ASSERT_NE(window, nullptr);
                PostMessageW(window, WM_SYSCOMMAND, IdRestoreCommand, 0);
            }};
}

Step closeTool() {
    return {"关闭本工具", [](Player& player) {
                HWND window = idleWindow(player);
                ASSERT_NE(window, nullptr);
                PostMessageW(window, WM_CLOSE, 0, 0);
                ASSERT_EQ(waitForQuietExit(*player.tool), 0u);
                player.tool.reset();
            }};
}

// Another program, an archive viewer, holds the archive without sharing it for a rename.
Step holdArchive(const std::string& name) {
    return {"another program holds " + name, [=](Player& player) {
                player.heldArchive = std::make_unique<HeldFile>(player.game.pathOf(name),
                                                                GENERIC_READ, FILE_SHARE_READ);
                ASSERT_TRUE(player.heldArchive->held());
            }};
}

Step closeTheProgramHoldingTheArchive() {
    return {"关闭占用文件的程序", [](Player& player) { player.heldArchive.reset(); }};
}

// A read-only mount stands in for a folder the player cannot write, as Program Files is on
// Windows; mounting takes root.
Step makeGameFolderNotWritable() {
    return {"游戏文件夹不能写入", [](Player& player) {
                if (!player.game.mountReadOnly()) {
                    GTEST_SKIP() << "a read-only mount of the game folder takes root";
                }
            }};
}

Step moveOutOfTheGameFolder(const std::string& name) {
    return {"把 " + name + " 移出游戏文件夹", [=](Player& player) {
                ASSERT_TRUE(MoveFileExW(toWidePath(player.game.pathOf(name)).c_str(),
                                        toWidePath(player.elsewhere.pathOf(name)).c_str(), 0))
                    << "error " << GetLastError();
            }};
}

// ---- the README's texts and the steps they come in ----

const std::string BackupQuestion = "本文件将修改Corvan.exe文件，是否备份？";
const std::string BackupDone = "备份成功！";

std::string changeQuestion(const std::string& to, const std::string& from) {
    return "修改成功！文件后缀已修改为：" + to + "\r\n是否把" + from + "文件修改为" + to + "格式？";
}

// The notice of a folder the player cannot write, naming the game folder as Wine names it in
// Linux.
std::string folderNotWritableNotice(const Player& player) {
    return "游戏文件夹“" + test::unixPathOf(player.game.path()) +
           "”不能写入，本工具只能显示Corvan.exe记着的后缀，不能修改，也不能备份。\r\n"
           "请关闭本工具，让这个文件夹属于你或给你写入权限（只读挂载的磁盘要重新挂载为可写），"
           "再运行本工具。";
}

// 其他问题, 游戏在 Program Files 里, as Wine shows it: one notice instead of the backup
// question, the suffix shown, and a click refused with the Unix side's remedy.
Steps gameFolderNotWritable() {
    return {makeGameFolderNotWritable(),
            run(),
            prompt("游戏文件夹“〈文件夹〉”不能写入…", folderNotWritableNotice, Reply::Enter),
            expectShown("pak"),
            choose("zip"),
            clickChange(),
            prompt("没有修改Corvan.exe的权限，没有做任何修改。\r\n请检查它的权限，再点“确定修改”。",
                   Reply::Enter)};
}

// Quick start, step 4: the first start offers a backup, and the player takes it.
Steps firstStart() {
    return {run(), prompt(BackupQuestion, Reply::Yes), prompt(BackupDone, Reply::Enter)};
}

// Quick start, step 5, and every "照快速开始第 5 步改" after it.
Steps change(const std::string& to, const std::string& from, Reply reply) {
    return {choose(to), clickChange(), prompt(changeQuestion(to, from), reply)};
}

Steps quickStart() {
    return firstStart() + change("zip", "pak", Reply::Yes);
}

// 其他问题, 有资源包没改成: the quick start with an archive held by another program, which keeps
// its name and is told.
Steps quickStartWithAnArchiveHeld() {
    return Steps{holdArchive("音乐.pak")} + quickStart() +
           Steps{prompt("有1个资源包（共2个）没有改成zip：\r\n音乐.pak：正被其他程序占用\r\n"
                        "这些文件保留原名，没有文件丢失。",
                        Reply::Enter)};
}

// ---- the table ----

struct Procedure {
    const char* name;
    Files before;
    Steps steps;
    // The suffix box at the end, and every file of the game folder besides the tool and its lock
    // file, with its bytes.
    std::string shownSuffix;
    Files after;
    // What the player moved out of the game folder.
    Files movedOut = {};
    // Whether the tool made its lock file there: not in a folder the player cannot write.
    bool lockFileMade = true;
};

std::vector<Procedure> procedures() {
    return {
        // 快速开始（Windows）: a game folder as installed, steps 3 to 5.
        {"QuickStart", asInstalled(), quickStart(), "zip", changedToZip()},
        // 怎样撤销, 换回原来的后缀: after the quick start.
        {"UndoByChangingBack", asInstalled(),
         quickStart() + Steps{closeTool(), run()} + change("pak", "zip", Reply::Yes), "pak",
         undoneWithTheBackup()},
        // 怎样撤销, 把 Corvan.exe 换回备份: after the quick start, in the same window.
        {"UndoByRestoringTheBackup", asInstalled(),
         quickStart() + Steps{restoreFromWindowMenu(),
                              prompt("是否用备份Corvan.exe.备份恢复Corvan.exe？\r\n"
                                     "现在的Corvan.exe会被备份的内容替换，备份本身保留。",
                                     Reply::Yes),
                              prompt(changeQuestion("pak", "zip"), Reply::Yes)},
         "pak", undoneWithTheBackup()},
        // 其他问题, 点了 “否” 以后: the quick start answered No, then the repair.
        {"AfterNo", asInstalled(),
         firstStart() + change("zip", "pak", Reply::No) + change("pak", "zip", Reply::No) +
             change("zip", "pak", Reply::Yes),
         "zip", changedToZip()},
        // 其他问题, 有资源包没改成: the quick start with an archive held, then the same click
        // again once it is free.
        {"ArchiveNotRenamedThenTheSameClick", asInstalled(),
         quickStartWithAnArchiveHeld() + Steps{closeTheProgramHoldingTheArchive(),
                                               expectShown("zip"), clickChange(),
                                               prompt(changeQuestion("zip", "pak"), Reply::Yes)},
         "zip", changedToZip()},
        // 其他问题, 有资源包没改成: the same, with the tool closed before the archive is free; the
        // next start asks.
        {"ArchiveNotRenamedThenTheNextStart", asInstalled(),
         quickStartWithAnArchiveHeld() +
             Steps{closeTool(), closeTheProgramHoldingTheArchive(), run(),
                   prompt("上次的后缀修改没有做完：Corvan.exe记着的后缀是zip，还有1个资源包的后缀"
                          "是pak。\r\n是否现在把它们修改为zip格式？",
                          Reply::Yes)},
         "zip", changedToZip()},
        // 其他问题, 游戏更新以后: the update put its own Corvan.exe, with pak, beside the backup
        // of the build before and the archives the player renamed to zip.
        {"AfterAGameUpdate",
         plus({{"Corvan.exe", UpdatedBuild}, {"Corvan.exe.备份", ShippedBuild}}, gameFiles("zip")),
         Steps{run(),
               prompt("Corvan.exe.备份和现在的Corvan.exe不是同一个构建（游戏更新以后会这样），不"
                      "能用它恢复现在的Corvan.exe。\r\n是否把旧的备份改名为Corvan."
                      "exe.旧备份保留下来，并重新备份现在的Corvan.exe？",
                      Reply::Yes),
               prompt(BackupDone, Reply::Enter), expectShown("pak")} +
             change("zip", "pak", Reply::Yes),
         "zip",
         plus({{"Corvan.exe", UpdatedBuildWithZip},
               {"Corvan.exe.备份", UpdatedBuild},
               {"Corvan.exe.旧备份", ShippedBuild}},
              gameFiles("zip"))},
        // 其他问题, Steam “验证游戏文件的完整性” 以后: Steam put back Corvan.exe with pak and each
        // archive under .pak, verified, beside the player's renamed copy. The build is the
        // backup's, so the start asks nothing. The copies hold other bytes here, so that the end
        // shows which one stayed.
        {"AfterASteamVerification",
         {{"Corvan.exe", ShippedBuild},
          {"Corvan.exe.备份", ShippedBuild},
          {"data.pak", "verified data"},
          {"data.zip", "renamed data"},
          {"音乐.pak", "verified music"},
          {"音乐.zip", "renamed music"}},
         Steps{run()} + change("zip", "pak", Reply::Yes) +
             Steps{prompt("有2个资源包（共2个）没有改成zip：\r\ndata.pak：已有同名文件（data.zip）"
                          "\r\n音乐.pak：已有同名文件（音乐.zip）\r\n这些文件保留原名，没有文件丢"
                          "失。",
                          Reply::Enter),
                   moveOutOfTheGameFolder("data.zip"), moveOutOfTheGameFolder("音乐.zip")} +
             change("zip", "pak", Reply::Yes),
         "zip",
         {{"Corvan.exe", ShippedBuildWithZip},
          {"Corvan.exe.备份", ShippedBuild},
          {"data.zip", "verified data"},
          {"音乐.zip", "verified music"}},
         {{"data.zip", "renamed data"}, {"音乐.zip", "renamed music"}}},
        // 其他问题, 游戏在 Program Files 里, in a read-only mount under Wine.
        {"GameFolderNotWritable",
         asInstalled(),
         gameFolderNotWritable(),
         "pak",
         asInstalled(),
         {},
         false},
    };
}

// Every entry of the folder is one of `files` or `alsoThere`, each of `files` with its bytes.
void expectFolderHolds(const test::TempFolder& folder, const Files& files,
                       const std::vector<std::string>& alsoThere) {
    std::vector<std::string> names = alsoThere;
    for (const auto& [name, bytes] : files) {
        names.push_back(name);
        EXPECT_EQ(firstDifference(folder.readFile(name), bytes), std::nullopt)
            << name << " holds other bytes";
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(folder.entries(), names);
}

class ReadmeProcedures : public DesktopTest, public testing::WithParamInterface<Procedure> {
  protected:
    test::TempFolder game_;
    test::TempFolder elsewhere_{"别处"};
};

TEST_P(ReadmeProcedures, EndAsTheReadmeSays) {
    const Procedure& procedure = GetParam();
    Player player{game_, elsewhere_, makeGameFolder(game_, {.target = false})};
    for (const auto& [name, bytes] : procedure.before) {
        game_.writeFile(name, bytes);
    }
    for (const Step& step : procedure.steps) {
        SCOPED_TRACE(step.what);
        step.run(player);
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
    }
    // 之后不再有提示、后缀框里显示新后缀，就是全部改好了.
    HWND window = idleWindow(player);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(textOf(suffixBoxOf(window)), procedure.shownSuffix);
    std::vector<std::string> toolsOwn = {std::string{ToolName}};
    if (procedure.lockFileMade) {
        toolsOwn.emplace_back(FolderLockName);
    }
    expectFolderHolds(game_, procedure.after, toolsOwn);
    expectFolderHolds(elsewhere_, procedure.movedOut, {});
}

INSTANTIATE_TEST_SUITE_P(Players, ReadmeProcedures, testing::ValuesIn(procedures()),
                         [](const auto& info) { return std::string{info.param.name}; });

}  // namespace
}  // namespace corvan::e2e
