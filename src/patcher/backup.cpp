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
    const std::unique_ptr<HeldFolder> folder = holdGameFolder();
    // Nothing can be changed in a folder this user cannot write, so no backup can be made there
    // either: instead of a question whose Yes could only fail, the player learns at once why and
    // what to do, before choosing anything in the window. The way to the rights (start the tool
    // as administrator) means starting it again, so it is best told now.
    if (folder->isOpen() && !folder->isWritable()) {
        prompts_.showPrompt(PromptKind::Warning, folderNotWritableText(folder->writeRightsRemedy(),
                                                                       folder->shownPath()));
        return {BackupResult::FolderNotWritable};
    }
    if (!folder->exists(std::string{BackupName})) {
        return askAndBackUp(*folder, std::string{BackupQuestionText}, std::nullopt);
    }
    if (!backupIsOfAnotherBuild(*folder)) {
        return {BackupResult::AlreadyThere};
    }
    // With no name free, a Yes could only fail: the player is told what to move instead.
    const std::optional<int> number = firstFreeOldBackupNumber(*folder);
    if (!number) {
        prompts_.showPrompt(
            PromptKind::Warning,
            noFreeOldBackupNameText(oldBackupName(1), oldBackupName(OldBackupNameCount)));
        return {BackupResult::OldBackupKept, FileError::Exists};
    }
    return askAndBackUp(*folder, otherBuildBackupQuestionText(oldBackupName(*number)), *number);
}

// Sampled, for it runs at every start: a difference it finds is real, and the restore compares
// every byte before it acts. A backup that is no regular file or cannot be read is not judged
// here; the restore refuses it and says why.
bool SuffixPatcher::backupIsOfAnotherBuild(const HeldFolder& folder) const {
    const std::string backupName{BackupName};
    if (folder.kindOf(backupName) != EntryKind::RegularFile) {
        return false;
    }
    const Opened backup = folder.openForReading(backupName);
    const Opened target = folder.openForReading(targetName_);
    return backup.file && target.file &&
           compareBuilds(*backup.file, *target.file, BuildComparison::Sampled) == BuildMatch::Other;
}

std::optional<int> SuffixPatcher::firstFreeOldBackupNumber(const HeldFolder& folder) {
    for (int number = 1; number <= OldBackupNameCount; ++number) {
        if (!folder.exists(oldBackupName(number))) {
            return number;
        }
    }
    return std::nullopt;
}

BackupOutcome SuffixPatcher::askAndBackUp(HeldFolder& folder, const std::string& question,
                                          std::optional<int> oldBackupNumber) {
    if (!prompts_.showPrompt(PromptKind::Question, question)) {
        return {BackupResult::Declined};
    }
    // The player answered for the folder at its path: one moved away while the question was up
    // gets no backup, and neither does another that took its place.
    if (!folder.isStillAtItsPath()) {
        return tellBackupOutcome({BackupResult::Failed, FileError::Missing});
    }
    std::string oldBackupName;
    if (oldBackupNumber) {
        if (const FileError error = setOldBackupAside(folder, *oldBackupNumber, oldBackupName);
            error != FileError::None) {
            return tellBackupOutcome({BackupResult::OldBackupKept, error});
        }
    }
    BackupOutcome outcome = makeBackup(folder);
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
FileError SuffixPatcher::setOldBackupAside(HeldFolder& folder, int number, std::string& newName) {
    FileError error = FileError::Exists;
    for (; number <= OldBackupNameCount && error == FileError::Exists; ++number) {
        newName = oldBackupName(number);
        error = folder.rename(std::string{BackupName}, newName);
    }
    return error;
}

BackupOutcome SuffixPatcher::makeBackup(HeldFolder& folder) const {
    const Opened target = folder.openForReading(targetName_);
    if (!target.file) {
        return {BackupResult::TargetUnreadable, target.error};
    }
    // A running game does not stop the copy: reading its executable is harmless, and the copy
    // is checked against it byte for byte.
    const FileError error = folder.copyWhole(*target.file, std::string{BackupName});
    return {error == FileError::None ? BackupResult::Made : BackupResult::Failed, error};
}

}  // namespace corvan
