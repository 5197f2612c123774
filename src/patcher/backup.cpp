#include "patcher/patcher.hpp"

#include "patcher/messages.hpp"

// SuffixPatcher's backup offer at start-up.
namespace corvan {

BackupOutcome SuffixPatcher::offerBackup() {
    if (backupExists()) {
        return {BackupResult::AlreadyThere};
    }
    if (!prompts_.showPrompt(PromptKind::Question, std::string{BackupQuestionText})) {
        return {BackupResult::Declined};
    }
    const BackupOutcome outcome = makeBackup();
    if (outcome.backup == BackupResult::Made) {
        prompts_.showPrompt(PromptKind::Notice, std::string{BackupDoneText});
    } else {
        prompts_.showPrompt(PromptKind::Warning,
                            backupFailedText(outcome.backup, outcome.backupError));
    }
    return outcome;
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
