#include "patcher/patcher.hpp"

#include <utility>

#include "patcher/archive_names.hpp"
#include "patcher/messages.hpp"

// SuffixPatcher's renames of the archives after a written field: the question, the listing, the
// renames one by one, the record's removal once all are done, and what the player is told. A
// change, a restore and finishing a change at start-up rename through them.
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

std::optional<RenameProblem> renameArchive(HeldFolder& folder, const std::string& name,
                                           const SuffixChange& change) {
    const std::string newName = renamedArchive(name, change.from.text(), change.to.text());
    // The entry may have changed since it was listed: the rename takes only a file or a link (as
    // a link, whatever it points to) and refuses anything else right before the rename.
    const FileError error = folder.rename(name, newName);
    return error == FileError::None ? std::nullopt : std::optional{problemOf(error)};
}

// The archives are renamed in the folder's own order; the kept ones are told in the order of
// their names, whatever that order was. Few are kept as a rule, so each goes into its place.
void keepInNameOrder(std::vector<KeptArchive>& kept, KeptArchive archive) {
    kept.push_back(std::move(archive));
    for (std::size_t at = kept.size() - 1; at > 0 && kept[at].name < kept[at - 1].name; --at) {
        std::swap(kept[at], kept[at - 1]);
    }
}

}  // namespace

void SuffixPatcher::askAndRename(HeldFolder& folder, const SuffixChange& change,
                                 std::optional<File> record, ChangeResult& result) {
    result.oldSuffix = change.from.text();
    result.renamesAccepted = prompts_.showPrompt(
        PromptKind::Question, confirmationText(change.to.text(), change.from.text()));
    if (result.renamesAccepted) {
        renameArchives(folder, change, std::move(record), result);
    } else {
        // Only the field was wanted: nothing is left to finish.
        removeChangeRecord(folder, std::move(record));
    }
}

// True when the field no longer holds the change's new suffix, or the record is no longer this
// run's own file with this change: a copy of the tool that no lock reached, an editor or a game
// update wrote them while the question was up. Renaming then would leave the archives against a
// suffix the field does not hold. The record is not read again: a record written since is another
// file than this operation's, and its own is open here, shared with readers only on Windows.
bool SuffixPatcher::wasOvertaken(const HeldFolder& folder, const SuffixChange& change,
                                 const std::optional<File>& record) const {
    return storedSuffix(folder) != change.to || (record && !isStillTheRecord(folder, record));
}

void SuffixPatcher::tellOutcome(const HeldFolder& folder, const ChangeResult& result,
                                const std::string& newSuffix) {
    // The player has just said No to the question: nothing more to tell.
    if (result.status == ChangeStatus::SuffixInUseKept) {
        return;
    }
    if (result.status == ChangeStatus::AlreadyHeld) {
        prompts_.showPrompt(PromptKind::Notice, alreadyHeldText(newSuffix));
    } else if (result.status != ChangeStatus::Written) {
        prompts_.showPrompt(PromptKind::Warning,
                            changeRefusedText(result, folder.writeRightsRemedy()));
    } else if (result.overtaken) {
        prompts_.showPrompt(PromptKind::Warning, std::string{OvertakenText});
    } else if (result.listingFailure) {
        prompts_.showPrompt(PromptKind::Warning, listingFailedText(*result.listingFailure));
    } else if (!result.kept.empty()) {
        prompts_.showPrompt(PromptKind::Warning, keptArchivesText(result, newSuffix));
    }
}

// Lists the archives afresh, so that what changed in the folder since the window was filled
// counts, and renames them one by one, all in the held folder. The record goes from that folder
// once every archive carries the new suffix.
void SuffixPatcher::renameArchives(HeldFolder& folder, const SuffixChange& change,
                                   std::optional<File> record, ChangeResult& result) {
    if (change.from == change.to) {
        return;
    }
    // The player's game folder is the one at its path: a folder moved away meanwhile is renamed
    // in no more, and the record waits there for a start in it.
    if (!folder.isStillAtItsPath()) {
        result.listingFailure = ListingFailure::FolderMoved;
        return;
    }
    auto archives = archivesToRename(folder, change);
    if (!archives) {
        result.listingFailure = ListingFailure::FolderUnreadable;
        return;
    }
    if (wasOvertaken(folder, change, record)) {
        result.overtaken = true;
        return;
    }
    for (std::size_t done = 0; done < archives->size(); ++done) {
        prompts_.showProgress(done, archives->size());
        std::string& name = (*archives)[done];
        if (const auto problem = renameArchive(folder, name, change)) {
            keepInNameOrder(result.kept, {std::move(name), *problem});
        } else {
            result.renamed.push_back(std::move(name));
        }
    }
    prompts_.showProgress(archives->size(), archives->size());
    if (result.kept.empty()) {
        removeChangeRecord(folder, std::move(record));
    }
}

}  // namespace corvan
