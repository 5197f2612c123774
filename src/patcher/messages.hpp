#pragma once

#include <string>
#include <string_view>

#include "patcher/results.hpp"
#include "platform/files.hpp"
#include "platform/held_folder.hpp"

// What the prompts say, in the player's language, and the title of their boxes.
namespace corvan {

inline constexpr std::string_view PromptTitle = "Tarrowby提示！";

inline constexpr std::string_view MissingTargetText = "请将此补丁与Corvan.exe文件放至同一目录！";
inline constexpr std::string_view BackupQuestionText = "本文件将修改Corvan.exe文件，是否备份？";
inline constexpr std::string_view BackupDoneText = "备份成功！";
inline constexpr std::string_view RestoreQuestionText =
    "是否用备份Corvan.exe.备份恢复Corvan.exe？\r\n"
    "现在的Corvan.exe会被备份的内容替换，备份本身保留。";
inline constexpr std::string_view RestoreDoneText = "恢复成功！Corvan.exe已和备份完全相同。";
// After the restore question, when the backup is of another build than Corvan.exe.
inline constexpr std::string_view OtherBuildRestoreText =
    "Corvan.exe.备份和现在的Corvan.exe不是同一个构建（例如是游戏更新以前的备份），"
    "游戏的其他文件可能和它不匹配，用它恢复后游戏可能无法运行。\r\n"
    "仍然要用它恢复Corvan.exe吗？";
// After the renames' Yes, when someone else has written Corvan.exe's field or the record since
// the tool wrote them: nothing is renamed.
inline constexpr std::string_view OvertakenText =
    "等待回答的时候，别的程序改动了Corvan.exe中的后缀或“Corvan.exe."
    "改名中”，为免出错没有给任何文件改名。"
    "\r\n后缀框里是Corvan.exe现在的后缀，请确认后再修改。";

// At start-up, when an entry under the change record's name cannot be read.
inline constexpr std::string_view UnreadableRecordAtStartText =
    "无法读取文件夹里的“Corvan.exe.改名中”（可能没有读取权限），不知道上次的后缀修改是否做完。"
    "\r\n请让它可以读取后重新启动本工具，或查看并移走它。";

// Before the write of a suffix that `count` other files of the game folder carry already: a later
// change away from it would rename them too.
std::string suffixInUseQuestionText(std::string_view suffix, std::size_t count);
// What a written field says first: the suffix it holds now.
std::string changeDoneText(std::string_view newSuffix);
// The question after a written field: whether the archives should follow.
std::string confirmationText(std::string_view newSuffix, std::string_view oldSuffix);
// After a change or a restore away from a program files' suffix: `done` says what was done, and
// why no file was renamed follows.
std::string programFilesNotRenamedText(std::string_view done, std::string_view oldSuffix);
// The start-up offer when the backup is of another build: it would be kept as `oldBackupName`.
std::string otherBuildBackupQuestionText(std::string_view oldBackupName);
// At start-up instead of that offer when every name from `firstName` to `lastName` is taken.
std::string noFreeOldBackupNameText(std::string_view firstName, std::string_view lastName);
// At start-up instead of the backup offer, when this user cannot write the game folder, named by
// `folderPath` as the player finds it: nothing can be changed there, and `remedy` says what to do.
std::string folderNotWritableText(WriteRightsRemedy remedy, std::string_view folderPath);
// Why the backup the player asked for was not made.
std::string backupFailedText(BackupResult result, FileError error);
// The notice for a click with the suffix the field holds already, when nothing is unfinished.
std::string alreadyHeldText(std::string_view suffix);
// Why the field was not written; for any status but Written and AlreadyHeld. A denied write
// names `remedy`.
std::string changeRefusedText(const ChangeResult& result, WriteRightsRemedy remedy);
// Why the executable was not restored; for any status but Restored, Declined and OtherBuildKept,
// which the player chose. A denied write names `remedy`.
std::string restoreRefusedText(const RestoreResult& result, WriteRightsRemedy remedy);
// The program's name, version and licence.
std::string aboutText(std::string_view version);
// The start-up question when the last change did not finish: `count` archives still carry `from`.
std::string unfinishedChangeText(std::string_view from, std::string_view to, std::size_t count);
// Why the archives were not renamed after the field was written.
std::string listingFailedText(ListingFailure failure);
// Which archives kept their names after Yes, and why.
std::string keptArchivesText(const ChangeResult& result, std::string_view newSuffix);

}  // namespace corvan
