#pragma once

#include <string>
#include <string_view>

#include "patcher/patcher.hpp"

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

// The question after a written field: whether the archives should follow.
std::string confirmationText(std::string_view newSuffix, std::string_view oldSuffix);
// Why the backup the player asked for was not made.
std::string backupFailedText(BackupResult result, FileError error);
// Why the field was not written; for any status but Written.
std::string changeRefusedText(ChangeStatus status, FolderNaming naming);
// Why the executable was not restored; for any status but Restored and Declined.
std::string restoreRefusedText(RestoreStatus status, FileError error, FolderNaming naming);
// The program's name, version and licence.
std::string aboutText(std::string_view version);
// The start-up question when the last change did not finish: `count` archives still carry `from`.
std::string unfinishedChangeText(std::string_view from, std::string_view to, std::size_t count);
// Why the archives were not renamed after the field was written.
std::string listingFailedText(ListingFailure failure, FolderNaming naming);
// Which archives kept their names after Yes, and why.
std::string keptArchivesText(const ChangeResult& result, std::string_view newSuffix);

}  // namespace corvan
