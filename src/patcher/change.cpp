#include "patcher/patcher.hpp"

#include "patcher/archive_names.hpp"
#include "patcher/messages.hpp"
#include "patcher/target_problem.hpp"

// SuffixPatcher's change of suffix: the field's write under a record, the question and the
// renames of the archives, which finishing a change and a restore use as well.
namespace corvan {

namespace {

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

}  // namespace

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
    result.suffixText = suffixBoxText();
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
    if (result.status == ChangeStatus::AlreadyHeld) {
        prompts_.showPrompt(PromptKind::Notice, alreadyHeldText(newSuffix));
    } else if (result.status != ChangeStatus::Written) {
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
    std::optional<Suffix> fieldSuffix = readStoredSuffix(*target.file);
    if (!fieldSuffix) {
        return {ChangeStatus::UnknownBuild};
    }
    // An entry that is not a record of ours refuses every click, the field's own suffix too.
    const ChangeRecord record = readChangeRecord(recordPath());
    if (const auto problem = recordProblem(record)) {
        return {*problem};
    }
    SuffixChange change = changeFrom(std::move(*fieldSuffix), newSuffix, record);
    // The suffix the field holds, with no change to it left unfinished: nothing to write and no
    // archive to rename.
    if (change.from == change.to) {
        return {ChangeStatus::AlreadyHeld};
    }
    // A change away from program files' suffix renames nothing and has nothing to remember.
    const bool recorded = !touchesProgramFiles(change);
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

}  // namespace corvan
