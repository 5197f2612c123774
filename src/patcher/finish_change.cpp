#include "patcher/patcher.hpp"

#include <algorithm>

#include "patcher/archive_names.hpp"
#include "patcher/messages.hpp"

// SuffixPatcher's offer at start-up to finish a recorded change that was cut off.
namespace corvan {

// On file systems without a no-replace rename (NTFS through FUSE) an archive is renamed by a link
// and an unlink; cut off between the two, it carries its old and its new name on one file, and
// only the unlink was left to do. Done here, for the recorded change alone, where the new name is
// there under the new suffix; the settled archives leave `archives`.
void SuffixPatcher::settleCutOffRenames(HeldFolder& folder, const SuffixChange& change,
                                        std::vector<std::string>& archives) const {
    // Names that differ in letter case only may be one entry on a disk that ignores case.
    if (equalsIgnoringAsciiCase(change.from.text(), change.to.text())) {
        return;
    }
    auto renamed = findArchives(folder, change.to);
    if (!renamed) {
        return;
    }
    std::sort(renamed->begin(), renamed->end());
    std::erase_if(archives, [&](const std::string& name) {
        const std::string newName = renamedArchive(name, change.from.text(), change.to.text());
        return std::binary_search(renamed->begin(), renamed->end(), newName) &&
               folder.removeSecondName(name, newName);
    });
}

std::optional<ChangeResult> SuffixPatcher::offerToFinishChange() {
    // From here on the folder that was looked at is the one asked about and renamed in.
    const std::unique_ptr<HeldFolder> held = holdGameFolder();
    HeldFolder& folder = *held;
    // A restore or a backup cut off right before its copy took its name leaves the copy under a
    // temporary name; only a copy that holds the bytes it was made from goes.
    const std::string backupName{BackupName};
    folder.removeLeftoverCopies(targetName_, backupName);
    folder.removeLeftoverCopies(backupName, targetName_);
    ChangeRecord record = readChangeRecord(folder);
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
    // Decided on the strict reader, as every change is. A field that cannot be read now, or holds
    // no suffix, proves nothing: the record stays for the next start.
    const std::optional<Suffix> field = storedSuffix(folder);
    if (!field) {
        return std::nullopt;
    }
    // The player changed the suffix back, or to another one, since.
    if (*field != change.to) {
        removeChangeRecord(folder, std::move(record.file));
        return std::nullopt;
    }
    auto archives = archivesToRename(folder, change);
    // A folder that cannot be listed now keeps the record for the next start.
    if (!archives) {
        return std::nullopt;
    }
    settleCutOffRenames(folder, change, *archives);
    if (archives->empty()) {
        removeChangeRecord(folder, std::move(record.file));
        return std::nullopt;
    }
    // Archives that cannot move now, by the rename's own checks (their new names are taken, a
    // link under Wine, a name Windows cannot address, a folder this user cannot write), keep the
    // record without a question: a click on the same suffix finishes them once the player has
    // cleared the way. So no question comes that only a failure could answer, and a No always
    // removes the record, as the same rights allow.
    if (!folder.isWritable() ||
        std::none_of(archives->begin(), archives->end(), [&](const std::string& name) {
            return folder.canRename(name, renamedArchive(name, change.from.text(),
                                                         change.to.text())) == FileError::None;
        })) {
        return std::nullopt;
    }
    // Held from the question to the last rename, as a change holds it, so that on Windows the
    // game cannot start and find its archives half renamed. While the game runs the record
    // waits for a later start.
    const Opened heldTarget = folder.openForUpdate(targetName_);
    if (heldTarget.error == FileError::InUse) {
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
        renameArchives(folder, change, std::move(record.file), result);
        tellOutcome(folder, result, change.to.text());
    } else {
        // No is final, as after the change's own question.
        removeChangeRecord(folder, std::move(record.file));
    }
    return result;
}

}  // namespace corvan
