#include "patcher/patcher.hpp"

#include <array>
#include <string_view>

#include "patcher/suffix_field.hpp"
#include "platform/files.hpp"

namespace corvan {

namespace {

// The casings under which the executable is looked for, in order. Windows matches names without
// regard to case, so there the first one decides.
constexpr std::array<std::string_view, 4> TargetNames = {"Corvan.exe", "corvan.exe", "Corvan.EXE",
                                                         "corvan.EXE"};
constexpr std::string_view BackupName = "Corvan.exe.备份";

constexpr std::string_view MissingTargetText = "请将此补丁与Corvan.exe文件放至同一目录！";
constexpr std::string_view BackupQuestionText = "本文件将修改Corvan.exe文件，是否备份？";
constexpr std::string_view BackupDoneText = "备份成功！";

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// True when the name ends in "." and the suffix, ASCII case ignored. The suffix is taken
// literally, never as a pattern.
bool carriesSuffix(std::string_view name, std::string_view suffix) {
    if (name.size() <= suffix.size()) {
        return false;
    }
    const std::size_t dot = name.size() - suffix.size() - 1;
    return name[dot] == '.' && equalsIgnoringAsciiCase(name.substr(dot + 1), suffix);
}

}  // namespace

int ArchiveList::addArchiveListItem(std::string name) {
    names_.push_back(std::move(name));
    return archiveListCount() - 1;
}

std::string ArchiveList::archiveListItemText(int index) const {
    return index >= 0 && index < archiveListCount() ? names_[static_cast<std::size_t>(index)]
                                                    : std::string{};
}

SuffixPatcher::SuffixPatcher(GameFolder folder, SuffixBox& suffixBox, Prompts& prompts,
                             ProgramState& state)
    : folder_(std::move(folder)),
      suffixBox_(suffixBox),
      prompts_(prompts),
      state_(state),
      targetName_(TargetNames.front()) {}

std::string SuffixPatcher::pathOf(const std::string& name) const {
    return joinPath(folder_.runDirectory, name);
}

bool SuffixPatcher::isOwnFile(const std::string& name) const {
    return equalsIgnoringAsciiCase(name, targetName_) ||
           equalsIgnoringAsciiCase(name, BackupName) ||
           equalsIgnoringAsciiCase(name, folder_.programName);
}

bool SuffixPatcher::findTarget() {
    for (const std::string_view name : TargetNames) {
        if (fileExists(pathOf(std::string{name}))) {
            targetName_ = name;
            return true;
        }
    }
    return false;
}

bool SuffixPatcher::checkTargetAndOfferBackup() {
    if (!findTarget()) {
        prompts_.showPrompt(std::string{MissingTargetText}, PromptStyle::Exclamation);
        return false;
    }
    if (!fileExists(pathOf(std::string{BackupName}))) {
        offerBackup();
    }
    refreshFromTarget();
    return true;
}

void SuffixPatcher::offerBackup() {
    if (prompts_.showPrompt(std::string{BackupQuestionText}, PromptStyle::Question) != AnswerYes) {
        return;
    }
    if (copyFileWhole(pathOf(targetName_), pathOf(std::string{BackupName}))) {
        prompts_.showPrompt(std::string{BackupDoneText}, PromptStyle::Information);
    }
}

void SuffixPatcher::refreshFromTarget() {
    suffixBox_.setSuffixBoxText(readSuffixField(pathOf(targetName_)));
    state_.currentSuffix = suffixBox_.suffixBoxText();
    listArchives();
}

void SuffixPatcher::listArchives() {
    ArchiveList& archives = state_.archiveList;
    archives.clearArchiveList();
    // An empty or unreadable suffix lists nothing, so a change can never reach unrelated files.
    if (!isValidSuffix(state_.currentSuffix)) {
        return;
    }
    for (std::string& name : listFiles(folder_.runDirectory)) {
        if (carriesSuffix(name, state_.currentSuffix) && !isOwnFile(name)) {
            archives.addArchiveListItem(std::move(name));
        }
    }
}

void SuffixPatcher::applySuffixChange() {
    const std::string newSuffix = suffixBox_.suffixBoxText();
    // The target stays open from the write until the renames are done.
    if (auto target = openTarget(pathOf(targetName_));
        target && writeSuffixField(*target, newSuffix)) {
        if (prompts_.showPrompt(confirmationText(newSuffix), PromptStyle::Question) == AnswerYes) {
            renameArchives(newSuffix);
        }
    }
    refreshFromTarget();
}

void SuffixPatcher::renameArchives(const std::string& newSuffix) {
    const ArchiveList& archives = state_.archiveList;
    const int count = archives.archiveListCount();
    for (int index = 0; index < count; ++index) {
        const std::string name = archives.archiveListItemText(index);
        const std::string newName = stripCurrentSuffix(name) + newSuffix;
        // A name that differs only in letter case is left alone, as Windows does. A failed rename
        // (the new name exists, the file is in use) leaves that archive as it is.
        if (!equalsIgnoringAsciiCase(name, newName)) {
            renameFile(pathOf(name), pathOf(newName));
        }
    }
}

std::string SuffixPatcher::stripCurrentSuffix(const std::string& name) const {
    const std::size_t suffixLength = state_.currentSuffix.size();
    return name.size() > suffixLength ? name.substr(0, name.size() - suffixLength) : std::string{};
}

std::string SuffixPatcher::confirmationText(const std::string& newSuffix) const {
    return "修改成功！文件后缀已修改为：" + newSuffix + "\r\n是否把" + state_.currentSuffix +
           "文件修改为" + newSuffix + "格式？";
}

}  // namespace corvan
