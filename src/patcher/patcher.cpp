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
        default:
            return ChangeStatus::TargetDenied;
    }
}

RenameProblem problemOf(FileError error) {
    switch (error) {
        case FileError::Exists:
            return RenameProblem::NameTaken;
        case FileError::InUse:
            return RenameProblem::InUse;
        case FileError::Missing:
            return RenameProblem::NoLongerAnArchive;
        default:
            return RenameProblem::Other;
    }
}

}  // namespace

SuffixPatcher::SuffixPatcher(GameFolder folder, Prompts& prompts)
    : folder_(std::move(folder)), prompts_(prompts), targetName_(TargetNames.front()) {}

std::string SuffixPatcher::pathOf(std::string_view name) const {
    return joinPath(folder_.runDirectory, name);
}

bool SuffixPatcher::isOwnFile(std::string_view name) const {
    return equalsIgnoringAsciiCase(name, targetName_) ||
           equalsIgnoringAsciiCase(name, BackupName) ||
           equalsIgnoringAsciiCase(name, folder_.programName);
}

std::optional<std::string_view> findTargetName(const std::string& folder) {
    for (const std::string_view name : TargetNames) {
        if (fileExists(joinPath(folder, name))) {
            return name;
        }
    }
    return std::nullopt;
}

StartResult SuffixPatcher::checkTargetAndOfferBackup() {
    StartResult result;
    const auto targetName = findTargetName(folder_.runDirectory);
    if (!targetName) {
        prompts_.showPrompt(PromptKind::Warning, std::string{MissingTargetText});
        return result;
    }
    targetName_ = *targetName;
    result.targetFound = true;
    if (!fileExists(pathOf(BackupName))) {
        offerBackup(result);
    }
    result.suffixText = refreshFromTarget();
    return result;
}

void SuffixPatcher::offerBackup(StartResult& result) {
    if (!prompts_.showPrompt(PromptKind::Question, std::string{BackupQuestionText})) {
        result.backup = BackupResult::Declined;
        return;
    }
    const Opened target = File::openForReading(pathOf(targetName_));
    if (!target.file) {
        result.backup = BackupResult::TargetUnreadable;
        result.backupError = target.error;
    } else {
        result.backupError = copyFileWhole(*target.file, pathOf(BackupName));
        result.backup =
            result.backupError == FileError::None ? BackupResult::Made : BackupResult::Failed;
    }
    if (result.backup == BackupResult::Made) {
        prompts_.showPrompt(PromptKind::Notice, std::string{BackupDoneText});
    } else {
        prompts_.showPrompt(PromptKind::Warning,
                            backupFailedText(result.backup, result.backupError));
    }
}

std::string SuffixPatcher::refreshFromTarget() const {
    return readSuffixField(pathOf(targetName_));
}

std::vector<std::string> SuffixPatcher::listArchives(const std::string& suffix) const {
    // An empty or unreadable suffix lists nothing, so a change can never reach unrelated files.
    if (!isValidSuffix(suffix)) {
        return {};
    }
    std::size_t entries = 0;
    return listFiles(folder_.runDirectory, [&](std::string_view name) {
        // A folder of a hundred thousand entries takes a while to list on a slow disk.
        if (++entries % ListingProgressStep == 0) {
            prompts_.showProgress(0, 0);
        }
        return carriesSuffix(name, suffix) && !isOwnFile(name);
    }).value_or(std::vector<std::string>{});
}

ChangeResult SuffixPatcher::applySuffixChange(const std::string& typedSuffix) {
    ChangeResult result;
    result.status = changeField(typedSuffix, result);
    if (result.status != ChangeStatus::Written) {
        prompts_.showPrompt(PromptKind::Warning, changeRefusedText(result.status));
    } else if (!result.kept.empty()) {
        prompts_.showPrompt(PromptKind::Warning, keptArchivesText(result, typedSuffix));
    }
    result.suffixText = refreshFromTarget();
    return result;
}

// Works from the executable as it is at the click: the old suffix is what its field holds now.
// The target stays open from the write until the renames are done.
ChangeStatus SuffixPatcher::changeField(const std::string& newSuffix, ChangeResult& result) {
    if (!isValidSuffix(newSuffix)) {
        return ChangeStatus::InvalidSuffix;
    }
    Opened target = openTarget(pathOf(targetName_));
    if (!target.file) {
        return statusOfOpenError(target.error);
    }
    const auto oldSuffix = storedSuffix(target.file->readAt(SuffixOffset, SuffixFieldWidth));
    if (!oldSuffix) {
        return ChangeStatus::UnknownBuild;
    }
    switch (writeSuffixField(*target.file, newSuffix)) {
        case FieldWrite::Written:
            break;
        case FieldWrite::InvalidSuffix:
            return ChangeStatus::InvalidSuffix;
        case FieldWrite::UnknownBuild:
            return ChangeStatus::UnknownBuild;
        case FieldWrite::Failed:
            return ChangeStatus::WriteFailed;
    }
    result.oldSuffix = *oldSuffix;
    result.renamesAccepted =
        prompts_.showPrompt(PromptKind::Question, confirmationText(newSuffix, *oldSuffix));
    if (result.renamesAccepted) {
        renameArchives(newSuffix, result);
    }
    return ChangeStatus::Written;
}

// Lists the archives afresh, so that what changed in the folder since the window was filled
// counts, and renames them one by one.
void SuffixPatcher::renameArchives(const std::string& newSuffix, ChangeResult& result) {
    const std::vector<std::string> archives = listArchives(result.oldSuffix);
    for (std::size_t done = 0; done < archives.size(); ++done) {
        prompts_.showProgress(done, archives.size());
        const std::string& name = archives[done];
        if (const auto problem = renameArchive(name, result.oldSuffix, newSuffix)) {
            result.kept.push_back({name, *problem});
        } else {
            result.renamed.push_back(name);
        }
    }
    prompts_.showProgress(archives.size(), archives.size());
}

std::optional<RenameProblem> SuffixPatcher::renameArchive(const std::string& name,
                                                          const std::string& oldSuffix,
                                                          const std::string& newSuffix) const {
    const std::string newName = renamedArchive(name, oldSuffix, newSuffix);
    // A name that differs only in letter case is left alone, as Windows does.
    if (equalsIgnoringAsciiCase(name, newName)) {
        return std::nullopt;
    }
    // Checked right before the rename: the entry may have changed since it was listed.
    if (entryKind(pathOf(name)) != EntryKind::RegularFile) {
        return RenameProblem::NoLongerAnArchive;
    }
    const FileError error = renameFile(pathOf(name), pathOf(newName));
    return error == FileError::None ? std::nullopt : std::optional{problemOf(error)};
}

}  // namespace corvan
