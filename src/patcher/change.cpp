#include "patcher/patcher.hpp"

#include "patcher/archive_names.hpp"
#include "patcher/messages.hpp"
#include "patcher/target_problem.hpp"

// SuffixPatcher's change of suffix: the field's write under a record, then the renames
// (renames.cpp).
namespace corvan {

namespace {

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
    const std::unique_ptr<HeldFolder> folder = holdGameFolder();
    WriteOutcome written =
        newSuffix ? writeField(*folder, *newSuffix) : WriteOutcome{ChangeStatus::InvalidSuffix};
    result.status = written.status;
    result.targetProblem = written.targetProblem;
    if (written.change && namesProgramFiles(written.change->from)) {
        result.oldSuffix = written.change->from.text();
        prompts_.showPrompt(PromptKind::Notice,
                            programFilesNotRenamedText(changeDoneText(written.change->to.text()),
                                                       result.oldSuffix));
    } else if (written.change) {
        askAndRename(*folder, *written.change, std::move(written.record), result);
    }
    written.heldTarget.reset();
    tellOutcome(*folder, result, typedSuffix);
    result.suffixText = suffixBoxText(*folder);
    return result;
}

// Works from the executable as it is at the click: the old suffix is what its field holds now.
// The change is recorded before the field is written, and the record goes again when the write
// does not happen. A written executable stays open, held, until the renames have ended.
SuffixPatcher::WriteOutcome SuffixPatcher::writeField(HeldFolder& folder, const Suffix& newSuffix) {
    if (namesProgramFiles(newSuffix)) {
        return {ChangeStatus::ProgramSuffix};
    }
    Opened target = folder.openForUpdate(targetName_);
    if (!target.file) {
        return {.status = ChangeStatus::TargetRefused,
                .targetProblem = targetProblemOf(target.error)};
    }
    std::optional<Suffix> fieldSuffix = readStoredSuffix(*target.file);
    if (!fieldSuffix) {
        return {ChangeStatus::UnknownBuild};
    }
    // Read once for the whole click. An entry that is not a record of ours refuses every click,
    // the field's own suffix too.
    ChangeRecord present = readChangeRecord(folder);
    SuffixChange change = changeFrom(std::move(*fieldSuffix), newSuffix, present);
    if (!acceptsSuffixInUse(folder, change, present)) {
        return {ChangeStatus::SuffixInUseKept};
    }
    // A change from a suffix to itself, or away from program files' suffix, renames nothing and
    // has nothing to remember.
    const bool recorded = change.from != change.to && !touchesProgramFiles(change);
    std::optional<File> record;
    if (recorded) {
        RecordWrite write = recordChange(folder, change, std::move(present));
        if (write.problem) {
            return {*write.problem};
        }
        record = std::move(write.record);
    } else if (const auto problem = recordProblem(present)) {
        return {*problem};
    }
    // The suffix the field holds, with no change to it left unfinished: nothing to write.
    if (change.from == change.to) {
        return {ChangeStatus::AlreadyHeld};
    }
    if (writeSuffixField(*target.file, newSuffix)) {
        return {.status = ChangeStatus::Written,
                .change = std::move(change),
                .record = std::move(record),
                .heldTarget = std::move(target.file)};
    }
    removeChangeRecord(folder, std::move(record));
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

// A suffix that other files of the folder carry already, the game's own among them (ini, txt),
// would have them renamed by any later change away from it: the player decides before anything
// is written, with No the default. Files that carry pak or zip are the game's archives, left so
// by a game update or an earlier change, and the change is the player's way to match them: it is
// never asked about. A change of letter case only, or one that finishes the record's change,
// finds its own archives there and asks nothing either.
bool SuffixPatcher::acceptsSuffixInUse(const HeldFolder& folder, const SuffixChange& change,
                                       const ChangeRecord& record) {
    const bool finishesRecord =
        record.change && record.change->from == change.from && record.change->to == change.to;
    if (change.from == change.to || finishesRecord || isArchiveSuffix(change.to.text()) ||
        equalsIgnoringAsciiCase(change.from.text(), change.to.text())) {
        return true;
    }
    const std::size_t carriers =
        findArchives(folder, change.to).value_or(std::vector<std::string>{}).size();
    return carriers == 0 ||
           prompts_.showPrompt(PromptKind::RiskyQuestion,
                               suffixInUseQuestionText(change.to.text(), carriers));
}

// Writes the record of the change in place of `present`, what lies under the record's name now;
// why it could not be written otherwise.
SuffixPatcher::RecordWrite SuffixPatcher::recordChange(HeldFolder& folder,
                                                       const SuffixChange& change,
                                                       ChangeRecord present) {
    if (const auto problem = recordProblem(present)) {
        return {std::nullopt, problem};
    }
    Opened written = writeChangeRecord(folder, change, std::move(present));
    if (!written.file) {
        return {std::nullopt, statusOfRecordError(written.error)};
    }
    return {std::move(written.file), std::nullopt};
}

}  // namespace corvan
