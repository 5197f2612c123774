#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "patcher/archive_names.hpp"

// What the front ends show the player besides the prompts (those are in patcher/messages.hpp):
// the window's texts, its commands, the caption during long work, the Linux program's folder
// chooser and its help.
namespace corvan {

inline constexpr std::string_view WindowTitle = "Corvanpak文件更改器";
inline constexpr std::string_view ChangeButtonText = "确定修改";
inline constexpr std::string_view SuffixLabelText = "改后后缀：";
// The suffix box offers the game's two archive suffixes.
inline constexpr std::array<std::string_view, 2> SuffixItems = ArchiveSuffixes;
// The window's two further commands: the system menu's on Windows, the context menu's on Linux.
inline constexpr std::string_view RestoreCommandText = "从备份恢复Corvan.exe…";
inline constexpr std::string_view AboutCommandText = "关于…";

// The caption during long work; a total of 0 means the archives are still being looked for.
inline std::string progressCaption(std::size_t done, std::size_t total) {
    return total == 0 ? std::string{"正在查找资源包"}
                      : "正在改名 " + std::to_string(done) + "/" + std::to_string(total);
}

// The Linux program's folder chooser, when no place holds the game; it is the title of the list
// of the games found in Steam's libraries too, when there are several.
inline constexpr std::string_view FolderChooserTitle = "请选择Corvan.exe所在的文件夹";
inline constexpr std::string_view SteamGamesListLabelText =
    "在 Steam 的游戏库里找到了这些有 Corvan.exe 的文件夹：";
// The list's last item, which opens the folder chooser.
inline constexpr std::string_view OtherFolderItemText = "其他文件夹…";
// The Linux program's window names the game folder it found in Steam's libraries by itself.
inline constexpr std::string_view GameFolderNoteText = "游戏文件夹：";

// The warning when a second start on a game folder cannot reach the tool that has it open: one of
// another user, or on another system (the Linux program and the Windows program under Wine, or
// the Windows program in two Wine prefixes).
inline constexpr std::string_view AlreadyOpenText =
    "本工具已经打开了这个游戏文件夹，但无法切换到那个窗口。\r\n"
    "请找到已经打开的本工具窗口，或关闭它后再启动。";

// The warning when the folder's lock file cannot be taken: the tool goes on, but copies of it on
// another system or in another Wine prefix cannot see it.
inline constexpr std::string_view LockFileUnusableText =
    "无法使用游戏文件夹里的“Corvan.exe.lock”：它不是普通文件、不能写入，或者无法创建。\r\n"
    "本工具照常运行，但看不到 Linux 版或别的 Wine 前缀里的本工具是否也打开了这个文件夹，"
    "请不要同时打开两个。\r\n"
    "关闭本工具后把“Corvan.exe.lock”移走，下次启动时会重新生成。";

// The Linux program's commands for scripts, each outcome on one line of standard error: --show
// on a Corvan.exe whose field holds no suffix, a change done, and a question that only a player
// should answer Yes to, refused for want of --force.
inline constexpr std::string_view StoredSuffixUnreadableText =
    "Corvan.exe记着的不是有效的后缀，或者无法读取Corvan.exe。";
// `done` says what was written; `renamed` counts the archives renamed, none when --no-rename
// kept them.
inline std::string scriptChangeDoneText(std::string_view done, std::optional<std::size_t> renamed) {
    return std::string{done} + "，" +
           (renamed ? std::to_string(*renamed) + "个资源包已改名。"
                    : std::string{"没有给资源包改名（--no-rename）。"});
}
inline constexpr std::string_view ForceMissingText = "命令行上没有 --force，没有做任何修改。";

// The Linux program's --help.
inline constexpr const char* HelpText =
    "用法：corvan-suffix [游戏文件夹]\n"
    "      corvan-suffix --show 游戏文件夹\n"
    "      corvan-suffix --set 后缀 [--no-rename] [--force] 游戏文件夹\n"
    "Usage: corvan-suffix [GAME-FOLDER]\n"
    "       corvan-suffix --show GAME-FOLDER\n"
    "       corvan-suffix --set SUFFIX [--no-rename] [--force] GAME-FOLDER\n"
    "\n"
    "显示并切换 Corvan.exe 记着的资源包后缀（pak 或 zip），并把游戏文件夹里的资源包改成新后缀。\n"
    "Shows and switches the archive suffix stored in Corvan.exe (pak or zip) and renames the\n"
    "game's archives to match.\n"
    "\n"
    "游戏文件夹：参数给出的文件夹（给出的是文件，例如 Corvan.exe 时，是它所在的文件夹）；\n"
    "否则是本工具所在的文件夹或当前文件夹（其中有 Corvan.exe 时）；再否则在 Steam 的游戏库里找\n"
    "有 Corvan.exe 的文件夹，找到几个时让你选一个；都没有时弹出文件夹选择框。\n"
    "The game folder is the folder given (or the folder of the file given, such as Corvan.exe);\n"
    "else the program's own folder, then the current folder, when Corvan.exe is there; else the\n"
    "game's folder in Steam's libraries, picked from a list when there are several; else the\n"
    "one the player picks in a folder chooser.\n"
    "\n"
    "文件夹名以 - 开头时，写成 ./-名字，或写在 -- 后面。\n"
    "A folder whose name starts with - is given as ./-NAME or after --.\n"
    "\n"
    "  -h, --help     显示本帮助 / show this help\n"
    "      --version  显示版本 / show the version\n"
    "  Qt 的通用选项（例如 -platform 和 -style）也可以用 / Qt's own options, such as -platform\n"
    "  and -style, are taken as well\n"
    "\n"
    "给脚本用，不打开窗口 / For scripts, without a window:\n"
    "      --show         在标准输出上显示 Corvan.exe 记着的后缀 / print the stored suffix\n"
    "      --set 后缀     像点 “确定修改” 一样改成这个后缀 / change to SUFFIX as the button does\n"
    "      --rename       资源包跟着改名（默认）/ rename the archives too (the default)\n"
    "      --no-rename    资源包不改名 / leave the archives as they are\n"
    "      --force        游戏文件夹里已有别的文件带着这个后缀时也修改 / change even when other\n"
    "                     files of the folder carry SUFFIX\n"
    "  每个结果在标准错误上写一行。退出状态：0 做完了；2 命令行有误；3 不用修改；\n"
    "  4 拒绝修改，什么都没改；5 后缀已改，但有资源包没有改名；6 另一个本工具打开着这个文件夹。\n"
    "  One line on stderr per outcome. Exit status: 0 done; 2 wrong command line; 3 nothing to\n"
    "  change; 4 refused, nothing changed; 5 suffix written, but archives kept theirs; 6 the\n"
    "  folder is open in another copy of the tool.\n";

}  // namespace corvan
