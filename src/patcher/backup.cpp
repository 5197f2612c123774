#include "patcher/patcher.hpp"

#include "patcher/messages.hpp"
#include "patcher/same_build.hpp"

// SuffixPatcher's backup offer at start-up: a backup while none exists, and a new one when the
// backup there is of another build of Corvan.exe, as after a game update.
namespace corvan {

namespace {

// A backup of another build is kept under "Corvan.exe.旧备份", then "Corvan.exe.旧备份2" and on:
// names that carry no suffix, so no change ever takes them for archives. With this many names
// taken the old backup keeps its own.
constexpr std::string_view OldBackupStem = "Corvan.exe.旧备份";
constexpr int OldBackupNameCount = 100;

std::string oldBackupName(int number) {
    std::string name{OldBackupStem};
    if (number > 1) {
        name += std::to_string(number);
    }
    return name;
}

}  // namespace

BackupOutcome SuffixPatcher::offerBackup() {
    if (!backupExists()) {
        return askAndBackUp(std::string{BackupQuestionText}, std::nullopt);
    }
    if (!backupIsOfAnotherBuild()) {
        return {BackupResult::AlreadyThere};
    }
    // With no name free, a Yes could only fail: the player is told what to move instead.
    const std::optional<int> number = firstFreeOldBackupNumber();
    if (!number) {
        prompts_.showPrompt(
            PromptKind::Warning,
            noFreeOldBackupNameText(oldBackupName(1), oldBackupName(OldBackupNameCount)));
        return {BackupResult::OldBackupKept, FileError::Exists};
    }
    return askAndBackUp(otherBuildBackupQuestionText(oldBackupName(*number)), *number);
}

// Sampled, for it runs at every start: a difference it finds is real, and the restore compares
// every byte before it acts. A backup that is no regular file or cannot be read is not judged
// here; the restore refuses it and says why.
bool SuffixPatcher::backupIsOfAnotherBuild() const {
    const std::string backupPath = pathOf(BackupName);
    if (entryKind(backupPath) != EntryKind::RegularFile) {
        return false;
    }
    const Opened backup = File::openForReading(backupPath);
    const Opened target = File::openForReading(pathOf(targetName_));
    return backup.file && target.file &&
           compareBuilds(*backup.file, *target.file, BuildComparison::Sampled) == BuildMatch::Other;
}

std::optional<int> SuffixPatcher::firstFreeOldBackupNumber() const {
    for (int number = 1; number <= OldBackupNameCount; ++number) {
        if (!fileExists(pathOf(oldBackupName(number)))) {
            return number;
        }
    }
    return std::nullopt;
}

BackupOutcome SuffixPatcher::askAndBackUp(const std::string& question,
                                          std::optional<int> oldBackupNumber) {
    if (!prompts_.showPrompt(PromptKind::Question, question)) {
        return {BackupResult::Declined};
    }
    std::string oldBackupName;
    if (oldBackupNumber) {
        if (const FileError error = setOldBackupAside(*oldBackupNumber, oldBackupName);
            error != FileError::None) {
            return tellBackupOutcome({BackupResult::OldBackupKept, error});
        }
    }
    BackupOutcome outcome = makeBackup();
    outcome.oldBackupName = std::move(oldBackupName);
    return tellBackupOutcome(std::move(outcome));
}

BackupOutcome SuffixPatcher::tellBackupOutcome(BackupOutcome outcome) {
    if (outcome.backup == BackupResult::Made) {
        prompts_.showPrompt(PromptKind::Notice, std::string{BackupDoneText});
    } else {
        prompts_.showPrompt(PromptKind::Warning,
                            backupFailedText(outcome.backup, outcome.backupError));
    }
    return outcome;
}

// The old backup keeps its bytes under the first of its names that no entry holds at the
// rename; the rename never replaces, so a name someone took meanwhile is passed over.
FileError SuffixPatcher::setOldBackupAside(int number, std::string& newName) const {
    FileError error = FileError::Exists;
    for (; number <= OldBackupNameCount && error == FileError::Exists; ++number) {
        newName = oldBackupName(number);
        error = renameFile(pathOf(BackupName), pathOf(newName));
    }
    return error;
}

BackupOutcome SuffixPatcher::makeBackup() const {
    const Opened target = File::openForReading(pathOf(targetName_));
    if (!target.file) {
        return {BackupResult::TargetUnreadable, target.error};
    }
    // A running game does not stop the copy: reading its executable is harmless, and the copy
    // is checked against it byte for byte.
    const FileError error = copyFileWhole(*target.file, pathOf(BackupName));
    return {error == FileError::None ? BackupResult::Made : BackupResult::Failed, error};
}

}  // namespace corvan
