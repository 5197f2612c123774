#include "patcher/patcher.hpp"

#include "patcher/messages.hpp"
#include "patcher/same_build.hpp"
#include "patcher/target_problem.hpp"

// SuffixPatcher's restore of the executable from its backup, and the renames it offers.
namespace corvan {

namespace {

// The suffix the backup's field holds, or why the backup is none to restore from: a backup cut
// short or of another build would break the game, and one holding the suffix of program files
// would sweep them into the next change.
std::optional<Suffix> suffixOfBackup(const File& backup, RestoreStatus& refusal) {
    if (backup.size().value_or(0) < SuffixOffset + SuffixFieldWidth) {
        refusal = RestoreStatus::BackupTooShort;
        return std::nullopt;
    }
    std::optional<Suffix> suffix = readStoredSuffix(backup);
    if (!suffix) {
        refusal = RestoreStatus::BackupUnknownBuild;
    } else if (namesProgramFiles(*suffix)) {
        refusal = RestoreStatus::BackupProgramSuffix;
        suffix.reset();
    }
    return suffix;
}

// The renames a restore offers: none when the field held no suffix before, the restored one, or
// the suffix of program files, which are never renamed.
std::optional<SuffixChange> renamesOfRestore(const std::optional<Suffix>& before,
                                             const Suffix& after) {
    if (!before || *before == after || namesProgramFiles(*before)) {
        return std::nullopt;
    }
    return SuffixChange{*before, after};
}

// The player answered for the folder at its path: one moved away since, or another that took its
// place, is neither read nor written. True when it is so, told as a copy that found no folder.
bool isMovedAway(const HeldFolder& folder, RestoreResult& result) {
    if (folder.isStillAtItsPath()) {
        return false;
    }
    result.status = RestoreStatus::CopyFailed;
    result.error = FileError::Missing;
    return true;
}

}  // namespace

RestoreResult SuffixPatcher::restoreFromBackup() {
    RestoreResult result;
    const std::unique_ptr<HeldFolder> folder = holdGameFolder();
    if (prompts_.showPrompt(PromptKind::Question, std::string{RestoreQuestionText})) {
        if (auto field = replaceTargetWithBackup(*folder, result)) {
            offerRenamesAfterRestore(*folder, std::move(*field), result.renames);
        } else if (result.status != RestoreStatus::OtherBuildKept) {
            prompts_.showPrompt(PromptKind::Warning,
                                restoreRefusedText(result, folder->writeRightsRemedy()));
        }
    }
    result.suffixText = suffixBoxText(*folder);
    return result;
}

// The target is checked as a change checks it, right before the copy, and closed again: Windows
// replaces no open file. The backup is read only when it is a regular file of its own, and its
// field before anything changes. The change of suffix is recorded before the replace and the
// record goes again when the replace does not happen, so that a run cut off anywhere leaves a
// folder that the next start brings together.
std::optional<SuffixPatcher::RestoredField> SuffixPatcher::replaceTargetWithBackup(
    HeldFolder& folder, RestoreResult& result) {
    if (isMovedAway(folder, result)) {
        return std::nullopt;
    }
    std::optional<Suffix> before;
    if (Opened target = folder.openForUpdate(targetName_); target.file) {
        before = readStoredSuffix(*target.file);
    } else {
        result.status = RestoreStatus::TargetRefused;
        result.targetProblem = targetProblemOf(target.error);
        return std::nullopt;
    }
    const std::string backupName{BackupName};
    const EntryKind backupKind = folder.kindOf(backupName);
    if (backupKind != EntryKind::RegularFile) {
        result.error = backupKind == EntryKind::Missing ? FileError::Missing : FileError::NotAFile;
        result.status = RestoreStatus::BackupUnreadable;
        return std::nullopt;
    }
    const Opened backup = folder.openForReading(backupName);
    if (!backup.file) {
        result.error = backup.error;
        result.status = RestoreStatus::BackupUnreadable;
        return std::nullopt;
    }
    std::optional<Suffix> after = suffixOfBackup(*backup.file, result.status);
    // Asked again after the last question, right before the first write.
    if (!after || !mayRestoreFrom(folder, *backup.file, result) || isMovedAway(folder, result)) {
        return std::nullopt;
    }
    const auto change = renamesOfRestore(before, *after);
    RecordWrite write =
        change ? recordChange(folder, *change, readChangeRecord(folder)) : RecordWrite{};
    if (write.problem) {
        result.renames.status = *write.problem;
        result.status = RestoreStatus::NotRecorded;
        return std::nullopt;
    }
    result.error = folder.replaceWhole(*backup.file, targetName_);
    if (result.error == FileError::None) {
        result.status = RestoreStatus::Restored;
        return RestoredField{std::move(before), std::move(*after), std::move(write.record)};
    }
    removeChangeRecord(folder, std::move(write.record));
    // The game may have taken its executable between the check and the replace.
    if (result.error == FileError::InUse) {
        result.status = RestoreStatus::TargetRefused;
        result.targetProblem = TargetProblem::InUse;
    } else {
        result.status = RestoreStatus::CopyFailed;
    }
    return std::nullopt;
}

// A backup of this build is restored on the first Yes. One of another build, as after a game
// update, would leave the game's other files to an executable they may not fit: it is put in
// place only on a second, explicit Yes to a warning whose default is No. Every byte is compared,
// and the executable is closed again before the question, for Windows replaces no open file.
bool SuffixPatcher::mayRestoreFrom(const HeldFolder& folder, const File& backup,
                                   RestoreResult& result) {
    BuildMatch match{};
    {
        const Opened target = folder.openForReading(targetName_);
        if (!target.file) {
            result.status = RestoreStatus::TargetRefused;
            result.targetProblem = targetProblemOf(target.error);
            return false;
        }
        match = compareBuilds(backup, *target.file, BuildComparison::Whole);
    }
    switch (match) {
        case BuildMatch::Same:
            return true;
        case BuildMatch::Unreadable:
            result.error = FileError::Other;
            result.status = RestoreStatus::BackupUnreadable;
            return false;
        case BuildMatch::Other:
            break;
    }
    if (!prompts_.showPrompt(PromptKind::RiskyQuestion, std::string{OtherBuildRestoreText})) {
        result.status = RestoreStatus::OtherBuildKept;
        return false;
    }
    return true;
}

// The archives may still carry the suffix the field held before the restore: the question of a
// change offers to bring them along, and its renames do it under the record written before the
// replace. Without such archives the record goes and a notice says that the restore is done; a
// program files' suffix before is never renamed from, and the notice says so.
void SuffixPatcher::offerRenamesAfterRestore(HeldFolder& folder, RestoredField field,
                                             ChangeResult& renames) {
    if (field.before && namesProgramFiles(*field.before)) {
        prompts_.showPrompt(PromptKind::Notice,
                            programFilesNotRenamedText(RestoreDoneText, field.before->text()));
        return;
    }
    const auto change = renamesOfRestore(field.before, field.after);
    const auto archives = change ? archivesToRename(folder, *change) : std::nullopt;
    if (!archives || archives->empty()) {
        // A folder that cannot be listed now keeps the record for the next start.
        if (archives) {
            removeChangeRecord(folder, std::move(field.record));
        }
        prompts_.showPrompt(PromptKind::Notice, std::string{RestoreDoneText});
        return;
    }
    // Held through the question and the renames, as a change holds it. Should the game have
    // taken it since the replace, the renames go on unheld, as the record would have them done.
    const Opened heldTarget = folder.openForUpdate(targetName_);
    renames.status = ChangeStatus::Written;
    askAndRename(folder, *change, std::move(field.record), renames);
    tellOutcome(folder, renames, change->to.text());
}

}  // namespace corvan
