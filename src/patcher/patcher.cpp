#include "patcher/patcher.hpp"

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

ChangeStatus statusOfOpenError(FileError error) {
    switch (error) {
        case FileError::Missing:
            return ChangeStatus::TargetMissing;
        case FileError::InUse:
            return ChangeStatus::TargetInUse;
        case FileError::ReadOnly:
            return ChangeStatus::TargetReadOnly;
        case FileError::NotAFile:
            return ChangeStatus::TargetNotAFile;
        case FileError::DiskReadOnly:
            return ChangeStatus::TargetDiskReadOnly;
        case FileError::Denied:
            return ChangeStatus::TargetDenied;
        case FileError::None:
        case FileError::Exists:
        case FileError::NoSpace:
        case FileError::Other:
        case FileError::BadName:
        case FileError::LinkUnsupported:
            break;
    }
    return ChangeStatus::TargetUnopenable;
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

RestoreStatus restoreStatusOfOpenError(FileError error) {
    switch (error) {
        case FileError::Missing:
            return RestoreStatus::TargetMissing;
        case FileError::InUse:
            return RestoreStatus::TargetInUse;
        case FileError::ReadOnly:
            return RestoreStatus::TargetReadOnly;
        case FileError::NotAFile:
            return RestoreStatus::TargetNotAFile;
        case FileError::Denied:
        case FileError::DiskReadOnly:
            return RestoreStatus::TargetDenied;
        case FileError::None:
        case FileError::Exists:
        case FileError::NoSpace:
        case FileError::Other:
        case FileError::BadName:
        case FileError::LinkUnsupported:
            break;
    }
    return RestoreStatus::TargetUnopenable;
}

// The suffix the file's field holds, read with read access only; nothing when it holds none.
std::optional<std::string> suffixStoredIn(const std::string& path) {
    const Opened file = File::openForReading(path);
    return file.file ? storedSuffix(file.file->readAt(SuffixOffset, SuffixFieldWidth))
                     : std::nullopt;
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

// The prompts call the game folder the tool's own only when the tool lies in it.
FolderNaming SuffixPatcher::folderNaming() const {
    return folder_.programName.empty() ? FolderNaming::GameFolder : FolderNaming::ToolsFolder;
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
    // The running game holds it: the backup waits until the game has ended, as the change does.
    if (target.file->isOpenElsewhere()) {
        return {BackupResult::TargetUnreadable, FileError::InUse};
    }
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
    }
    return result;
}

ChangeResult SuffixPatcher::applySuffixChange(const std::string& typedSuffix) {
    ChangeResult result;
    const std::optional<Suffix> newSuffix = Suffix::of(typedSuffix);
    const WriteOutcome written =
        newSuffix ? writeField(*newSuffix) : WriteOutcome{ChangeStatus::InvalidSuffix};
    result.status = written.status;
    if (written.change) {
        askAndRename(*written.change, result);
    }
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
        prompts_.showPrompt(PromptKind::Warning, changeRefusedText(result.status, folderNaming()));
    } else if (result.listingFailure) {
        prompts_.showPrompt(PromptKind::Warning,
                            listingFailedText(*result.listingFailure, folderNaming()));
    } else if (!result.kept.empty()) {
        prompts_.showPrompt(PromptKind::Warning, keptArchivesText(result, newSuffix));
    }
}

// Works from the executable as it is at the click: the old suffix is what its field holds now.
// The change is recorded before the field is written, and the record goes again when the write
// does not happen.
SuffixPatcher::WriteOutcome SuffixPatcher::writeField(const Suffix& newSuffix) {
    if (namesProgramFiles(newSuffix)) {
        return {ChangeStatus::ProgramSuffix};
    }
    Opened target = openTarget(pathOf(targetName_));
    if (!target.file) {
        return {statusOfOpenError(target.error)};
    }
    std::optional<Suffix> fieldSuffix = suffixInField(*target.file);
    if (!fieldSuffix) {
        return {ChangeStatus::UnknownBuild};
    }
    SuffixChange change = changeFrom(std::move(*fieldSuffix), newSuffix);
    // A change from a suffix to itself renames nothing and has nothing to remember.
    const bool recorded = change.from != change.to;
    if (recorded) {
        if (const FileError error = writeChangeRecord(recordPath(), change);
            error != FileError::None) {
            return {statusOfRecordError(error)};
        }
    }
    if (writeSuffixField(*target.file, newSuffix)) {
        return {ChangeStatus::Written, std::move(change)};
    }
    if (recorded) {
        removeChangeRecord(recordPath());
    }
    return {ChangeStatus::WriteFailed};
}

// The field holds fieldSuffix. Writing the same suffix again finishes the change that the record
// says did not finish, so its old suffix is the one to rename from.
SuffixChange SuffixPatcher::changeFrom(Suffix fieldSuffix, const Suffix& newSuffix) const {
    if (fieldSuffix == newSuffix) {
        const ChangeRecord record = readChangeRecord(recordPath());
        if (record.change && record.change->to == newSuffix) {
            return *record.change;
        }
    }
    return {std::move(fieldSuffix), newSuffix};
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
    // Checked right before the rename: the entry may have changed since it was listed. A link
    // is renamed as a link, whatever it points to.
    const EntryKind kind = entryKind(pathOf(name));
    if (kind != EntryKind::RegularFile && kind != EntryKind::Link) {
        return RenameProblem::NoLongerAnArchive;
    }
    const FileError error = renameFile(pathOf(name), pathOf(newName));
    return error == FileError::None ? std::nullopt : std::optional{problemOf(error)};
}

bool SuffixPatcher::backupExists() const {
    return fileExists(pathOf(BackupName));
}

RestoreResult SuffixPatcher::restoreFromBackup() {
    RestoreResult result;
    if (prompts_.showPrompt(PromptKind::Question, std::string{RestoreQuestionText})) {
        // What the field holds before the restore: the suffix the archives may carry.
        const std::optional<std::string> before = suffixStoredIn(pathOf(targetName_));
        result.status = replaceTargetWithBackup(result.error);
        if (result.status == RestoreStatus::Restored) {
            offerRenamesAfterRestore(before, result.renames);
        } else {
            prompts_.showPrompt(PromptKind::Warning,
                                restoreRefusedText(result.status, result.error, folderNaming()));
        }
    }
    result.suffixText = refreshFromTarget();
    return result;
}

// The target is checked as a change checks it, right before the copy, and closed again: Windows
// replaces no open file. The backup is read only when it is a regular file of its own.
RestoreStatus SuffixPatcher::replaceTargetWithBackup(FileError& error) {
    const std::string targetPath = pathOf(targetName_);
    if (const Opened target = openTarget(targetPath); !target.file) {
        return restoreStatusOfOpenError(target.error);
    }
    const std::string backupPath = pathOf(BackupName);
    if (entryKind(backupPath) != EntryKind::RegularFile) {
        error = fileExists(backupPath) ? FileError::NotAFile : FileError::Missing;
        return RestoreStatus::BackupUnreadable;
    }
    const Opened backup = File::openForReading(backupPath);
    if (!backup.file) {
        error = backup.error;
        return RestoreStatus::BackupUnreadable;
    }
    error = replaceFileWhole(*backup.file, targetPath);
    switch (error) {
        case FileError::None:
            return RestoreStatus::Restored;
        case FileError::InUse:
            // The game took its executable between the check and the replace.
            return RestoreStatus::TargetInUse;
        case FileError::Missing:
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
    return RestoreStatus::CopyFailed;
}

// The archives may still carry the suffix the field held before the restore: the question of a
// change offers to bring them along, and its renames do it, recorded as a change is, so that a
// run cut off meanwhile is finished at the next start. Without such archives a notice says that
// the restore is done.
void SuffixPatcher::offerRenamesAfterRestore(const std::optional<std::string>& before,
                                             ChangeResult& renames) {
    const std::optional<std::string> restored = suffixStoredIn(pathOf(targetName_));
    if (!before || !restored || *before == *restored || listArchives(*before).empty()) {
        prompts_.showPrompt(PromptKind::Notice, std::string{RestoreDoneText});
        return;
    }
    const SuffixChange change{*Suffix::of(*before), *Suffix::of(*restored)};
    renames.status = ChangeStatus::Written;
    // Without its record the renames are still offered; only a cut-off run would not be finished.
    writeChangeRecord(recordPath(), change);
    askAndRename(change, renames);
    tellOutcome(renames, *restored);
}

}  // namespace corvan
