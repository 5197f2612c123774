#include "patcher/patcher.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "patcher/archive_names.hpp"
#include "patcher/messages.hpp"
#include "patcher/suffix_field.hpp"

namespace corvan {

namespace {

// The casings under which the executable is looked for, in order. Windows matches names without
// regard to case, so there the first one decides.
constexpr std::array<std::string_view, 4> TargetNames = {"Corvan.exe", "corvan.exe", "Corvan.EXE",
                                                         "corvan.EXE"};
constexpr std::string_view BackupName = "Corvan.exe.备份";
// While listing, the player's window is given a turn after this many entries.
constexpr std::size_t ListingProgressStep = 1024;

TargetProblem targetProblemOf(FileError error) {
    switch (error) {
        case FileError::Missing:
            return TargetProblem::Missing;
        case FileError::InUse:
            return TargetProblem::InUse;
        case FileError::ReadOnly:
            return TargetProblem::ReadOnly;
        case FileError::NotAFile:
            return TargetProblem::NotAFile;
        case FileError::DiskReadOnly:
            return TargetProblem::DiskReadOnly;
        case FileError::Denied:
            return TargetProblem::Denied;
        case FileError::None:
        case FileError::Exists:
        case FileError::NoSpace:
        case FileError::Other:
        case FileError::BadName:
        case FileError::LinkUnsupported:
            break;
    }
    return TargetProblem::Other;
}

// The status of a change or a restore refused for the target's problem, ChangeStatus or
// RestoreStatus: both name them alike.
template <typename Status>
Status statusOf(TargetProblem problem) {
    switch (problem) {
        case TargetProblem::Missing:
            return Status::TargetMissing;
        case TargetProblem::InUse:
            return Status::TargetInUse;
        case TargetProblem::ReadOnly:
            return Status::TargetReadOnly;
        case TargetProblem::DiskReadOnly:
            return Status::TargetDiskReadOnly;
        case TargetProblem::Denied:
            return Status::TargetDenied;
        case TargetProblem::NotAFile:
            return Status::TargetNotAFile;
        case TargetProblem::Other:
            break;
    }
    return Status::TargetUnopenable;
}

RenameProblem problemOf(FileError error) {
    switch (error) {
        case FileError::Exists:
            return RenameProblem::NameTaken;
        case FileError::InUse:
            return RenameProblem::InUse;
        case FileError::Missing:
        case FileError::NotAFile:
            return RenameProblem::NoLongerAnArchive;
        case FileError::NoSpace:
            return RenameProblem::NoSpace;
        case FileError::DiskReadOnly:
            return RenameProblem::DiskReadOnly;
        case FileError::Denied:
        case FileError::ReadOnly:
            return RenameProblem::Denied;
        case FileError::BadName:
            return RenameProblem::UnusableName;
        case FileError::LinkUnsupported:
            return RenameProblem::LinkNotRenamable;
        case FileError::None:
        case FileError::Other:
            break;
    }
    return RenameProblem::Other;
}

ChangeStatus statusOfRecordError(FileError error) {
    return error == FileError::Exists ? ChangeStatus::RecordInTheWay
                                      : ChangeStatus::RecordNotWritten;
}

// Why a change cannot be recorded while `record` lies under the record's name; nothing when a
// record of ours, or none, is there.
std::optional<ChangeStatus> recordProblem(const ChangeRecord& record) {
    if (!record.isForeign()) {
        return std::nullopt;
    }
    return record.unreadable ? ChangeStatus::RecordUnreadable : ChangeStatus::RecordInTheWay;
}

// True when the archive at `from` can be renamed to `to` now: it is a file or a link and the new
// name is free, or names the archive itself in another letter case.
bool canRenameNow(const std::string& from, const std::string& to) {
    const EntryKind kind = entryKind(from);
    return (kind == EntryKind::RegularFile || kind == EntryKind::Link) &&
           (equalsIgnoringAsciiCase(from, to) || !fileExists(to));
}

// The suffix the backup's field holds, or why the backup is none to restore from: a backup cut
// short or of another build would break the game, and one holding the suffix of program files
// would sweep them into the next change.
std::optional<Suffix> suffixOfBackup(const File& backup, RestoreStatus& refusal) {
    if (backup.size().value_or(0) < SuffixOffset + SuffixFieldWidth) {
        refusal = RestoreStatus::BackupTooShort;
        return std::nullopt;
    }
    const auto stored = storedSuffix(backup.readAt(SuffixOffset, SuffixFieldWidth));
    std::optional<Suffix> suffix = stored ? Suffix::of(*stored) : std::nullopt;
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

}  // namespace

SuffixPatcher::SuffixPatcher(FoundTarget target, Prompts& prompts)
    : folder_(std::move(target.folder)),
      targetName_(std::move(target.targetName)),
      prompts_(prompts) {}

std::string SuffixPatcher::pathOf(std::string_view name) const {
    return joinPath(folder_.path, name);
}

std::string SuffixPatcher::recordPath() const {
    return pathOf(ChangeRecordName);
}

bool SuffixPatcher::isOwnFile(std::string_view name) const {
    return equalsIgnoringAsciiCase(name, targetName_) ||
           equalsIgnoringAsciiCase(name, BackupName) ||
           equalsIgnoringAsciiCase(name, ChangeRecordName) ||
           equalsIgnoringAsciiCase(name, folder_.programName);
}

std::optional<FoundTarget> findTarget(GameFolder folder) {
    // A folder without a path would look for the executable at the root.
    if (folder.path.empty()) {
        return std::nullopt;
    }
    for (const std::string_view name : TargetNames) {
        if (fileExists(joinPath(folder.path, name))) {
            return FoundTarget{std::move(folder), std::string{name}};
        }
    }
    return std::nullopt;
}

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

std::string SuffixPatcher::refreshFromTarget() const {
    return readSuffixField(pathOf(targetName_));
}

std::vector<std::string> SuffixPatcher::listArchives(const std::string& suffix) const {
    // An empty or unreadable suffix lists nothing, so a change can never reach unrelated files.
    const auto valid = Suffix::of(suffix);
    return valid ? findArchives(*valid).value_or(std::vector<std::string>{})
                 : std::vector<std::string>{};
}

std::optional<std::vector<std::string>> SuffixPatcher::findArchives(const Suffix& suffix) const {
    std::size_t entries = 0;
    return listFiles(folder_.path, [&](std::string_view name) {
        // A folder of a hundred thousand entries takes a while to list on a slow disk.
        if (++entries % ListingProgressStep == 0) {
            prompts_.showProgress(0, 0);
        }
        return carriesSuffix(name, suffix.text()) && !isOwnFile(name);
    });
}

// The archives that carry the change's old suffix and not yet exactly its new one: after a
// change from pak to PAK, "a.PAK" is done and "b.pak" is not.
std::optional<std::vector<std::string>> SuffixPatcher::archivesToRename(
    const SuffixChange& change) const {
    auto archives = findArchives(change.from);
    if (archives) {
        std::erase_if(*archives, [&](const std::string& name) {
            return renamedArchive(name, change.from.text(), change.to.text()) == name;
        });
    }
    return archives;
}

std::optional<ChangeResult> SuffixPatcher::offerToFinishChange() {
    const ChangeRecord record = readChangeRecord(recordPath());
    // It may be ours: the player is told that it cannot be read, and nothing is done.
    if (record.unreadable) {
        prompts_.showPrompt(PromptKind::Warning, std::string{UnreadableRecordAtStartText});
        return std::nullopt;
    }
    // No record, or one that is not ours and is never trusted.
    if (!record.change) {
        return std::nullopt;
    }
    const SuffixChange& change = *record.change;
    const std::string field = refreshFromTarget();
    // A field that cannot be read now proves nothing: the record stays for the next start.
    if (field.empty()) {
        return std::nullopt;
    }
    // The player changed the suffix back, or to another one, since.
    if (field != change.to.text()) {
        removeChangeRecord(recordPath());
        return std::nullopt;
    }
    const auto archives = archivesToRename(change);
    // A folder that cannot be listed now keeps the record for the next start.
    if (!archives) {
        return std::nullopt;
    }
    if (archives->empty()) {
        removeChangeRecord(recordPath());
        return std::nullopt;
    }
    // Archives that cannot move now (their new names are taken, say) keep the record without a
    // question: a click on the same suffix finishes them once the player has cleared the way.
    if (std::none_of(archives->begin(), archives->end(), [&](const std::string& name) {
            return canRenameNow(pathOf(name),
                                pathOf(renamedArchive(name, change.from.text(), change.to.text())));
        })) {
        return std::nullopt;
    }
    ChangeResult result;
    result.status = ChangeStatus::Written;
    result.oldSuffix = change.from.text();
    result.suffixText = change.to.text();
    result.renamesAccepted = prompts_.showPrompt(
        PromptKind::Question,
        unfinishedChangeText(change.from.text(), change.to.text(), archives->size()));
    if (result.renamesAccepted) {
        renameArchives(change, result);
        tellOutcome(result, change.to.text());
    } else {
        // No is final, as after the change's own question.
        removeChangeRecord(recordPath());
    }
    return result;
}

ChangeResult SuffixPatcher::applySuffixChange(const std::string& typedSuffix) {
    ChangeResult result;
    const std::optional<Suffix> newSuffix = Suffix::of(typedSuffix);
    WriteOutcome written =
        newSuffix ? writeField(*newSuffix) : WriteOutcome{ChangeStatus::InvalidSuffix};
    result.status = written.status;
    if (written.change && namesProgramFiles(written.change->from)) {
        result.oldSuffix = written.change->from.text();
        prompts_.showPrompt(PromptKind::Notice,
                            programFilesNotRenamedText(changeDoneText(written.change->to.text()),
                                                       result.oldSuffix));
    } else if (written.change) {
        askAndRename(*written.change, result);
    }
    written.heldTarget.reset();
    tellOutcome(result, typedSuffix);
    result.suffixText = refreshFromTarget();
    return result;
}

void SuffixPatcher::askAndRename(const SuffixChange& change, ChangeResult& result) {
    result.oldSuffix = change.from.text();
    result.renamesAccepted = prompts_.showPrompt(
        PromptKind::Question, confirmationText(change.to.text(), change.from.text()));
    if (result.renamesAccepted) {
        renameArchives(change, result);
    } else {
        // Only the field was wanted: nothing is left to finish.
        removeChangeRecord(recordPath());
    }
}

void SuffixPatcher::tellOutcome(const ChangeResult& result, const std::string& newSuffix) {
    if (result.status != ChangeStatus::Written) {
        prompts_.showPrompt(PromptKind::Warning,
                            changeRefusedText(result.status, HostWriteRightsRemedy));
    } else if (result.listingFailure) {
        prompts_.showPrompt(PromptKind::Warning, listingFailedText(*result.listingFailure));
    } else if (!result.kept.empty()) {
        prompts_.showPrompt(PromptKind::Warning, keptArchivesText(result, newSuffix));
    }
}

// Works from the executable as it is at the click: the old suffix is what its field holds now.
// The change is recorded before the field is written, and the record goes again when the write
// does not happen. A written executable stays open, held, until the renames have ended.
SuffixPatcher::WriteOutcome SuffixPatcher::writeField(const Suffix& newSuffix) {
    if (namesProgramFiles(newSuffix)) {
        return {ChangeStatus::ProgramSuffix};
    }
    Opened target = openTarget(pathOf(targetName_));
    if (!target.file) {
        return {statusOf<ChangeStatus>(targetProblemOf(target.error))};
    }
    std::optional<Suffix> fieldSuffix = suffixInField(*target.file);
    if (!fieldSuffix) {
        return {ChangeStatus::UnknownBuild};
    }
    // An entry that is not a record of ours refuses every click, the field's own suffix too.
    const ChangeRecord record = readChangeRecord(recordPath());
    if (const auto problem = recordProblem(record)) {
        return {*problem};
    }
    SuffixChange change = changeFrom(std::move(*fieldSuffix), newSuffix, record);
    // A change from a suffix to itself, or away from program files' suffix, renames nothing and
    // has nothing to remember.
    const bool recorded = change.from != change.to && !touchesProgramFiles(change);
    if (recorded) {
        if (const auto problem = recordChange(change)) {
            return {*problem};
        }
    }
    if (writeSuffixField(*target.file, newSuffix)) {
        return {ChangeStatus::Written, std::move(change), std::move(target.file)};
    }
    if (recorded) {
        removeChangeRecord(recordPath());
    }
    return {ChangeStatus::WriteFailed};
}

// The field holds fieldSuffix. Writing the same suffix again finishes the change that the record
// says did not finish, so its old suffix is the one to rename from.
SuffixChange SuffixPatcher::changeFrom(Suffix fieldSuffix, const Suffix& newSuffix,
                                       const ChangeRecord& record) {
    if (fieldSuffix == newSuffix && record.change && record.change->to == newSuffix) {
        return *record.change;
    }
    return {std::move(fieldSuffix), newSuffix};
}

// Writes the record of the change; why it could not be written otherwise.
std::optional<ChangeStatus> SuffixPatcher::recordChange(const SuffixChange& change) const {
    if (const auto problem = recordProblem(readChangeRecord(recordPath()))) {
        return problem;
    }
    const FileError error = writeChangeRecord(recordPath(), change);
    return error == FileError::None ? std::nullopt : std::optional{statusOfRecordError(error)};
}

// Lists the archives afresh, so that what changed in the folder since the window was filled
// counts, and renames them one by one. The record goes once every archive carries the new suffix.
void SuffixPatcher::renameArchives(const SuffixChange& change, ChangeResult& result) {
    if (change.from == change.to) {
        return;
    }
    const auto archives = archivesToRename(change);
    if (!archives) {
        result.listingFailure = entryKind(folder_.path) == EntryKind::Directory
                                    ? ListingFailure::FolderUnreadable
                                    : ListingFailure::FolderMoved;
        return;
    }
    for (std::size_t done = 0; done < archives->size(); ++done) {
        prompts_.showProgress(done, archives->size());
        const std::string& name = (*archives)[done];
        if (const auto problem = renameArchive(name, change)) {
            result.kept.push_back({name, *problem});
        } else {
            result.renamed.push_back(name);
        }
    }
    prompts_.showProgress(archives->size(), archives->size());
    if (result.kept.empty()) {
        removeChangeRecord(recordPath());
    }
}

std::optional<RenameProblem> SuffixPatcher::renameArchive(const std::string& name,
                                                          const SuffixChange& change) const {
    const std::string newName = renamedArchive(name, change.from.text(), change.to.text());
    // The entry may have changed since it was listed: renameFile renames only a file or a link
    // (as a link, whatever it points to) and refuses anything else right before the rename.
    const FileError error = renameFile(pathOf(name), pathOf(newName));
    return error == FileError::None ? std::nullopt : std::optional{problemOf(error)};
}

bool SuffixPatcher::backupExists() const {
    return fileExists(pathOf(BackupName));
}

RestoreResult SuffixPatcher::restoreFromBackup() {
    RestoreResult result;
    if (prompts_.showPrompt(PromptKind::Question, std::string{RestoreQuestionText})) {
        if (const auto field = replaceTargetWithBackup(result)) {
            offerRenamesAfterRestore(*field, result.renames);
        } else {
            prompts_.showPrompt(PromptKind::Warning,
                                restoreRefusedText(result, HostWriteRightsRemedy));
        }
    }
    result.suffixText = refreshFromTarget();
    return result;
}

// The target is checked as a change checks it, right before the copy, and closed again: Windows
// replaces no open file. The backup is read only when it is a regular file of its own, and its
// field before anything changes. The change of suffix is recorded before the replace and the
// record goes again when the replace does not happen, so that a run cut off anywhere leaves a
// folder that the next start brings together.
std::optional<SuffixPatcher::RestoredField> SuffixPatcher::replaceTargetWithBackup(
    RestoreResult& result) {
    const std::string targetPath = pathOf(targetName_);
    std::optional<Suffix> before;
    if (Opened target = openTarget(targetPath); target.file) {
        before = suffixInField(*target.file);
    } else {
        result.status = statusOf<RestoreStatus>(targetProblemOf(target.error));
        return std::nullopt;
    }
    const std::string backupPath = pathOf(BackupName);
    if (entryKind(backupPath) != EntryKind::RegularFile) {
        result.error = fileExists(backupPath) ? FileError::NotAFile : FileError::Missing;
        result.status = RestoreStatus::BackupUnreadable;
        return std::nullopt;
    }
    const Opened backup = File::openForReading(backupPath);
    if (!backup.file) {
        result.error = backup.error;
        result.status = RestoreStatus::BackupUnreadable;
        return std::nullopt;
    }
    std::optional<Suffix> after = suffixOfBackup(*backup.file, result.status);
    if (!after) {
        return std::nullopt;
    }
    const auto change = renamesOfRestore(before, *after);
    if (const auto problem = change ? recordChange(*change) : std::nullopt) {
        result.renames.status = *problem;
        result.status = RestoreStatus::NotRecorded;
        return std::nullopt;
    }
    result.error = replaceFileWhole(*backup.file, targetPath);
    if (result.error == FileError::None) {
        result.status = RestoreStatus::Restored;
        return RestoredField{std::move(before), std::move(*after)};
    }
    if (change) {
        removeChangeRecord(recordPath());
    }
    // The game may have taken its executable between the check and the replace.
    result.status =
        result.error == FileError::InUse ? RestoreStatus::TargetInUse : RestoreStatus::CopyFailed;
    return std::nullopt;
}

// The archives may still carry the suffix the field held before the restore: the question of a
// change offers to bring them along, and its renames do it under the record written before the
// replace. Without such archives the record goes and a notice says that the restore is done; a
// program files' suffix before is never renamed from, and the notice says so.
void SuffixPatcher::offerRenamesAfterRestore(const RestoredField& field, ChangeResult& renames) {
    if (field.before && namesProgramFiles(*field.before)) {
        prompts_.showPrompt(PromptKind::Notice,
                            programFilesNotRenamedText(RestoreDoneText, field.before->text()));
        return;
    }
    const auto change = renamesOfRestore(field.before, field.after);
    const auto archives = change ? archivesToRename(*change) : std::nullopt;
    if (!archives || archives->empty()) {
        // A folder that cannot be listed now keeps the record for the next start.
        if (archives) {
            removeChangeRecord(recordPath());
        }
        prompts_.showPrompt(PromptKind::Notice, std::string{RestoreDoneText});
        return;
    }
    renames.status = ChangeStatus::Written;
    askAndRename(*change, renames);
    tellOutcome(renames, change->to.text());
}

}  // namespace corvan
