/*
 * Builds every prompt text the player sees from an operation's result, as a std::string whose
 * lines are joined by "\r\n". Helpers in the unnamed namespace do the shared work.
 * backupFailureReason serves both the backup and a failed restore copy. targetRefusedText and
 * recordRefusedText serve both the change and the restore, which differ only in the OperationWords
 * passed in. The public builders mostly append a suffix, a count or a name into fixed sentences,
 * and keptArchivesText lists at most NamedKeptArchives of the kept archives.
 */
#include "patcher/messages.hpp"

#include <algorithm>

#include "patcher/archive_names.hpp"

// The prompts' texts: each one put together from an operation's result, its reasons and what the
// player does next.
namespace corvan {

namespace {

// What the start finds when the backup is of another build than Corvan.exe.
constexpr std::string_view OtherBuildBackupText =
    "Corvan.exe.备份和现在的Corvan.exe不是同一个构建（游戏更新以后会这样），"
    "不能用它恢复现在的Corvan.exe。";

// A prompt names at most this many of the archives that kept their names.
constexpr std::size_t NamedKeptArchives = 5;

// The BackupResult is checked before the FileError: OldBackupKept has one reason whatever the
// error, and TargetUnreadable only tells InUse apart from any other read failure.
std::string_view backupFailureReason(BackupResult result, FileError error) {
    if (result == BackupResult::OldBackupKept) {
        return "无法给旧的备份改名。";
    }
    if (result == BackupResult::TargetUnreadable) {
        return error == FileError::InUse ? "Corvan.exe正被其他程序占用，无法读取。"
                                         : "无法读取Corvan.exe。";
    }
    // Only the errors with a reason of their own return here; the rest break out to the generic
    // copy-error sentence after the switch.
    switch (error) {
        case FileError::NoSpace:
            return "磁盘空间不足。";
        case FileError::Denied:
        case FileError::ReadOnly:
        case FileError::DiskReadOnly:
            return "这个文件夹不能写入。";
        case FileError::Exists:
            return "复制时出现了同名的文件，为免覆盖已停止。";
        // A copy finds its folder missing when it was moved away, or another took its path.
        case FileError::Missing:
            return "游戏文件夹已被移走或改名。";
        case FileError::None:
        case FileError::InUse:
        case FileError::NotAFile:
        case FileError::Other:
        case FileError::BadName:
        case FileError::LinkUnsupported:
            break;
    }
    return "复制时出错。";
}

// Each phrase has no end punctuation, because keptArchivesText puts it after "name：" and may
// follow it with the taken new name in brackets. A value outside the enumeration gives an empty
// view.
std::string_view problemText(RenameProblem problem) {
    switch (problem) {
        case RenameProblem::NameTaken:
            return "已有同名文件";
        case RenameProblem::InUse:
            return "正被其他程序占用";
        case RenameProblem::NoLongerAnArchive:
            return "已被移走或替换";
        case RenameProblem::NoSpace:
            return "磁盘已满";
        case RenameProblem::DiskReadOnly:
            return "磁盘或文件夹不能写入";
        case RenameProblem::Denied:
            return "没有改名的权限";
        case RenameProblem::UnusableName:
            return "系统无法处理这个文件名";
        case RenameProblem::LinkNotRenamable:
            return "是链接，无法只改链接本身的名字";
        case RenameProblem::Other:
            return "系统拒绝改名";
    }
    return {};
}

// What the player does before trying again when writing Corvan.exe was denied.
std::string_view deniedWriteRemedy(WriteRightsRemedy remedy) {
    // The remedy ends in a comma so that targetRefusedText can append the operation's try-again
    // words into the same sentence.
    switch (remedy) {
        case WriteRightsRemedy::RunAsAdministrator:
            return "请关闭本工具，右键点击它，选择“以管理员身份运行”，";
        case WriteRightsRemedy::CheckPermissions:
            return "请检查它的权限，";
    }
    return {};
}

// How a refused change or restore ends its first sentence, and how the player tries again.
struct OperationWords {
    // Ends the first sentence of a refusal; a full stop is added where it is used.
    std::string_view nothingDone;
    // Says how to try again; closes the refusal's last sentence.
    std::string_view tryAgain;
};
// Passing ChangeWords or RestoreWords is what lets one refusal text serve both a change and a
// restore.
constexpr OperationWords ChangeWords{"没有做任何修改", "再点“确定修改”"};
constexpr OperationWords RestoreWords{"没有恢复", "再从备份恢复"};

// One sentence for the target's problem, ended in the operation's words.
std::string targetRefusedText(TargetProblem problem, const OperationWords& words,
                              WriteRightsRemedy remedy) {
    // Both words get their full stop once here, so every case below can end on them directly.
    const std::string nothingDone = std::string{words.nothingDone} + "。";
    const std::string tryAgain = std::string{words.tryAgain} + "。";
    // TargetProblem::Other, and any value not listed, falls to the generic open-error sentence
    // after the switch.
    switch (problem) {
        case TargetProblem::Missing:
            return "找不到Corvan.exe，" + nothingDone + "\r\n请确认它仍在游戏文件夹里。";
        case TargetProblem::InUse:
            return "Corvan.exe正被占用，可能游戏正在运行。\r\n请先关闭游戏，" + tryAgain;
        case TargetProblem::ReadOnly:
            return "Corvan.exe是只读文件，" + nothingDone + "\r\n请在它的属性里取消“只读”，" +
                   tryAgain;
        case TargetProblem::DiskReadOnly:
            return "Corvan.exe所在的磁盘或文件夹不能写入，" + nothingDone;
        case TargetProblem::Denied:
            return "没有修改Corvan.exe的权限，" + nothingDone + "\r\n" +
                   std::string{deniedWriteRemedy(remedy)} + tryAgain;
        case TargetProblem::NotAFile:
            return "Corvan.exe不是普通文件（例如是文件夹），" + nothingDone;
        case TargetProblem::Other:
            break;
    }
    return "打开Corvan.exe时系统报告了错误，" + nothingDone + "\r\n请稍后" + tryAgain;
}

}  // namespace

// Also the first line of confirmationText, so the notice and the question open with the same
// words.
std::string changeDoneText(std::string_view newSuffix) {
    std::string text = "修改成功！文件后缀已修改为：";
    text.append(newSuffix);
    return text;
}

// For newSuffix "zip" and oldSuffix "pak", this gives the success line, then a question whether
// the pak files should become zip files.
std::string confirmationText(std::string_view newSuffix, std::string_view oldSuffix) {
    std::string text = changeDoneText(newSuffix);
    text.append("\r\n是否把").append(oldSuffix).append("文件修改为");
    text.append(newSuffix).append("格式？");
    return text;
}

// `done` comes from the caller, so a change and a restore can each state what they did before this
// shared reason.
std::string programFilesNotRenamedText(std::string_view done, std::string_view oldSuffix) {
    std::string text{done};
    text.append("\r\n原来的后缀").append(oldSuffix);
    text += "是Windows程序文件的后缀，为免把游戏的程序文件改名，没有给任何文件改名。";
    return text;
}

// Starts with the same build-mismatch sentence as noFreeOldBackupNameText, so both start-up texts
// explain the mismatch first.
std::string otherBuildBackupQuestionText(std::string_view oldBackupName) {
    std::string text{OtherBuildBackupText};
    text.append("\r\n是否把旧的备份改名为").append(oldBackupName);
    text += "保留下来，并重新备份现在的Corvan.exe？";
    return text;
}

// firstName and lastName are the ends of the range of old-backup names that were all found taken.
std::string noFreeOldBackupNameText(std::string_view firstName, std::string_view lastName) {
    std::string text{OtherBuildBackupText};
    text.append("\r\n旧的备份要改名保留，但").append(firstName).append("到").append(lastName);
    text +=
        "这些名字都已被占用，所以没有重新备份。\r\n"
        "请把其中不需要的文件（或旧的Corvan.exe.备份本身）移出游戏文件夹，再重新启动本工具。";
    return text;
}

std::string folderNotWritableText(WriteRightsRemedy remedy, std::string_view folderPath) {
    // The likely cause, if the system has one, and the way to the rights.
    std::string_view cause;
    std::string_view step;
    // For CheckPermissions `cause` stays empty, so appending it adds nothing to the first
    // sentence.
    switch (remedy) {
        case WriteRightsRemedy::RunAsAdministrator:
            cause = "（游戏装在Program Files里时常会这样）";
            step =
                "请关闭本工具，右键点击它，选择“以管理员身份运行”；或者把游戏移出Program Files，";
            break;
        case WriteRightsRemedy::CheckPermissions:
            step =
                "请关闭本工具，让这个文件夹属于你或给你写入权限（只读挂载的磁盘要重新挂载为可写）"
                "，";
            break;
    }
    // The path is set in quotes as given, and the step sentence ends in a comma that the closing
    // "run again" words complete.
    std::string text = "游戏文件夹“";
    text.append(folderPath).append("”不能写入").append(cause);
    text.append("，本工具只能显示Corvan.exe记着的后缀，不能修改，也不能备份。\r\n").append(step);
    return text.append("再运行本工具。");
}

// Always ends by telling the player that the backup question comes again at the next start.
std::string backupFailedText(BackupResult result, FileError error) {
    std::string text = "备份失败：";
    text.append(backupFailureReason(result, error));
    text += "\r\n没有生成备份，下次启动时会再次询问。";
    return text;
}

// For suffix "zip" and count 3, the text says three files already carry zip, warns that a later
// change away from zip renames them too, and asks whether to go on.
std::string suffixInUseQuestionText(std::string_view suffix, std::size_t count) {
    std::string text = "游戏文件夹里已经有";
    text.append(std::to_string(count)).append("个后缀是").append(suffix);
    text += "的文件，它们不是这次要改名的资源包。\r\n改成";
    text.append(suffix).append(
        "以后，再改成别的后缀时，这些文件也会被一起改名，游戏可能因此出错。"
        "\r\n仍然要改成");
    text.append(suffix).append("吗？");
    return text;
}

std::string alreadyHeldText(std::string_view suffix) {
    std::string text = "Corvan.exe记着的后缀已经是";
    text.append(suffix);
    text += "，不用修改。";
    return text;
}

namespace {

// Why the change record stopped a change or a restore, ended in the operation's words.
std::string recordRefusedText(ChangeStatus status, const OperationWords& words) {
    const std::string nothingDone = std::string{words.nothingDone} + "。";
    const std::string tryAgain = std::string{words.tryAgain} + "。";
    // Only the three Record statuses have a text here; any other status gives an empty string, and
    // both callers pass only those three.
    switch (status) {
        case ChangeStatus::RecordInTheWay:
            return "文件夹里的“Corvan.exe.改名中”不是本工具的记录，为免出错" + nothingDone +
                   "\r\n请查看并移走它，" + tryAgain;
        case ChangeStatus::RecordNotWritten:
            return "无法在游戏文件夹里记下这次修改，" + nothingDone +
                   "\r\n请确认这个文件夹可以写入，磁盘没有满。";
        case ChangeStatus::RecordUnreadable:
            return "无法读取文件夹里的“Corvan.exe.改名中”（可能没有读取权限），为免出错" +
                   nothingDone + "\r\n请让它可以读取，或查看并移走它，" + tryAgain;
        case ChangeStatus::Written:
        case ChangeStatus::SuffixInUseKept:
        case ChangeStatus::InvalidSuffix:
        case ChangeStatus::TargetRefused:
        case ChangeStatus::UnknownBuild:
        case ChangeStatus::WriteFailed:
        case ChangeStatus::ProgramSuffix:
        case ChangeStatus::AlreadyHeld:
            break;
    }
    return {};
}

}  // namespace

// Written, AlreadyHeld and SuffixInUseKept return an empty string, since none of them is a refusal
// to report.
std::string changeRefusedText(const ChangeResult& result, WriteRightsRemedy remedy) {
    switch (result.status) {
        case ChangeStatus::InvalidSuffix:
            return "后缀必须是1到3个英文字母或数字，例如pak或zip。\r\n没有做任何修改。";
        case ChangeStatus::TargetRefused:
            return targetRefusedText(result.targetProblem, ChangeWords, remedy);
        case ChangeStatus::UnknownBuild:
            return "这个Corvan.exe不是本工具认识的构建，没有做任何修改。\r\n本工具不会修改这个文件"
                   "。";
        case ChangeStatus::WriteFailed:
            return "写入Corvan.exe时出错，后缀可能没有改成。\r\n后缀框里显示的是Corvan.exe现在记着"
                   "的后缀。";
        case ChangeStatus::ProgramSuffix:
            return "不能改成这个后缀：exe、dll等是Windows程序文件的后缀，改名时会把游戏的程序文件"
                   "一起改掉。\r\n没有做任何修改。";
        case ChangeStatus::RecordInTheWay:
        case ChangeStatus::RecordNotWritten:
        case ChangeStatus::RecordUnreadable:
            return recordRefusedText(result.status, ChangeWords);
        case ChangeStatus::Written:
        case ChangeStatus::AlreadyHeld:
        case ChangeStatus::SuffixInUseKept:
            break;
    }
    return {};
}

// Shared ending for backups that cannot be used: it tells the player to move the backup away,
// after which the next start offers a new one.
std::string restoreRefusedText(const RestoreResult& result, WriteRightsRemedy remedy) {
    // A backup that would break the game or sweep its program files into a change.
    constexpr std::string_view UnusableBackupEnd =
        "没有恢复。\r\n请移走这个备份；下次启动本工具时会询问是否重新备份。";
    const FileError error = result.error;
    switch (result.status) {
        case RestoreStatus::BackupUnreadable:
            // Only Missing and InUse get their own sentence; every other error reads as a plain
            // failure to read the backup.
            switch (error) {
                case FileError::Missing:
                    return "找不到Corvan.exe.备份，没有恢复。";
                case FileError::InUse:
                    return "Corvan.exe.备份正被其他程序占用，无法读取，没有恢复。";
                case FileError::None:
                case FileError::ReadOnly:
                case FileError::Denied:
                case FileError::Exists:
                case FileError::NotAFile:
                case FileError::NoSpace:
                case FileError::DiskReadOnly:
                case FileError::Other:
                case FileError::BadName:
                case FileError::LinkUnsupported:
                    break;
            }
            return "无法读取Corvan.exe.备份，没有恢复。";
        case RestoreStatus::TargetRefused:
            return targetRefusedText(result.targetProblem, RestoreWords, remedy);
        // Passing BackupResult::Failed skips the result-specific branches of backupFailureReason,
        // so the reason comes from the FileError alone.
        case RestoreStatus::CopyFailed:
            return "恢复失败：" + std::string{backupFailureReason(BackupResult::Failed, error)} +
                   "\r\nCorvan.exe和备份都没有改变。";
        case RestoreStatus::BackupTooShort:
            return "Corvan.exe.备份太短，不是完整的Corvan.exe，" + std::string{UnusableBackupEnd};
        case RestoreStatus::BackupUnknownBuild:
            return "Corvan.exe.备份不是本工具认识的构建（记后缀的位置没有有效的后缀），" +
                   std::string{UnusableBackupEnd};
        case RestoreStatus::BackupProgramSuffix:
            return "Corvan.exe.备份记着的后缀是exe、dll等Windows程序文件的后缀，用它恢复后，游戏的"
                   "程序文件会被当作资源包改名。" +
                   std::string{UnusableBackupEnd};
        // The record's refusal is carried in the restore's renames status, so the change's record
        // texts are reused with the restore's words.
        case RestoreStatus::NotRecorded:
            return recordRefusedText(result.renames.status, RestoreWords);
        case RestoreStatus::Restored:
        case RestoreStatus::Declined:
        case RestoreStatus::OtherBuildKept:
            break;
    }
    return {};
}

std::string aboutText(std::string_view version) {
    std::string text = "CorvanSuffix（Corvanpak文件更改器）\r\n版本：";
    text.append(version).append("\r\n许可证：MIT");
    return text;
}

// For from "pak", to "zip" and count 12, this says the field holds zip, that 12 archives still
// carry pak, and asks whether to rename them now.
std::string unfinishedChangeText(std::string_view from, std::string_view to, std::size_t count) {
    std::string text = "上次的后缀修改没有做完：Corvan.exe记着的后缀是";
    text.append(to).append("，还有").append(std::to_string(count)).append("个资源包的后缀是");
    text.append(from).append("。\r\n是否现在把它们修改为").append(to).append("格式？");
    return text;
}

std::string listingFailedText(ListingFailure failure) {
    std::string text = "后缀已修改，但资源包没有改名：";
    // Every ListingFailure adds its own reason; the closing sentence is the same for both.
    switch (failure) {
        case ListingFailure::FolderMoved:
            text += "游戏文件夹已被移走或改名。";
            break;
        case ListingFailure::FolderUnreadable:
            text += "无法读取游戏文件夹（可能没有读取权限）。";
            break;
    }
    text += "\r\n下次用本工具打开这个游戏文件夹时，会询问是否继续改名。";
    return text;
}

std::string keptArchivesText(const ChangeResult& result, std::string_view newSuffix) {
    // The total counts renamed and kept archives together. With 3 renamed and 7 kept it reads 7 of
    // 10, names the first 5 kept and then adds an ellipsis.
    const std::size_t total = result.renamed.size() + result.kept.size();
    std::string text = "有" + std::to_string(result.kept.size()) + "个资源包（共" +
                       std::to_string(total) + "个）没有改成" + std::string{newSuffix} + "：";
    const std::size_t named = std::min(result.kept.size(), NamedKeptArchives);
    for (std::size_t i = 0; i < named; ++i) {
        const KeptArchive& archive = result.kept[i];
        text += "\r\n" + archive.name + "：";
        text.append(problemText(archive.problem));
        // For a taken name the clashing new name is shown. It is rebuilt from result.oldSuffix and
        // newSuffix the same way the rename built it.
        if (archive.problem == RenameProblem::NameTaken) {
            text += "（" + renamedArchive(archive.name, result.oldSuffix, newSuffix) + "）";
        }
    }
    // The ellipsis appears only when some kept archives went unnamed, that is, when there are more
    // than NamedKeptArchives of them.
    if (named < result.kept.size()) {
        text += "\r\n……";
    }
    text += "\r\n这些文件保留原名，没有文件丢失。";
    return text;
}

}  // namespace corvan
