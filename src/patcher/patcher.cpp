#include "patcher/patcher.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "patcher/archive_names.hpp"
#include "platform/instance_lock.hpp"

// Finding the executable, and the folder work that every operation of SuffixPatcher shares:
// the held folder, the field's reading, the files that are never archives and the listing of the
// archives.
namespace corvan {

namespace {

// The casings under which the executable is looked for, in order. Windows matches names without
// regard to case, so there the first one decides.
constexpr std::array<std::string_view, 4> TargetNames = {"Corvan.exe", "corvan.exe", "Corvan.EXE",
                                                         "corvan.EXE"};
// While listing, the player's window is given a turn after this many entries.
constexpr std::size_t ListingProgressStep = 1024;

}  // namespace

SuffixPatcher::SuffixPatcher(FoundTarget target, Prompts& prompts)
    : folder_(std::move(target.folder)),
      targetName_(std::move(target.targetName)),
      prompts_(prompts) {}

std::unique_ptr<HeldFolder> SuffixPatcher::holdGameFolder() const {
    return holdFolder(folder_.path);
}

bool SuffixPatcher::isOwnFile(std::string_view name) const {
    return equalsIgnoringAsciiCase(name, targetName_) ||
           equalsIgnoringAsciiCase(name, BackupName) ||
           equalsIgnoringAsciiCase(name, ChangeRecordName) ||
           equalsIgnoringAsciiCase(name, FolderLockName) || name == EarlierLockName ||
           equalsIgnoringAsciiCase(name, folder_.programName) || isToolDownload(name);
}

std::optional<FoundTarget> findTarget(GameFolder folder) {
    // A folder without a path would look for the executable at the root.
    if (folder.path.empty()) {
        return std::nullopt;
    }
    const std::unique_ptr<HeldFolder> held = holdFolder(folder.path);
    for (const std::string_view name : TargetNames) {
        if (held->exists(std::string{name})) {
            return FoundTarget{std::move(folder), std::string{name}};
        }
    }
    return std::nullopt;
}

std::optional<Suffix> SuffixPatcher::storedSuffix(const HeldFolder& folder) const {
    const Opened target = folder.openForReading(targetName_);
    return target.file ? readStoredSuffix(*target.file) : std::nullopt;
}

std::string SuffixPatcher::suffixBoxText() const {
    return suffixBoxText(*holdGameFolder());
}

std::string SuffixPatcher::suffixBoxText(const HeldFolder& folder) const {
    const Opened target = folder.openForReading(targetName_);
    return target.file ? readFieldTextForDisplay(*target.file) : std::string{};
}

std::vector<std::string> SuffixPatcher::listArchives(const std::string& suffix) const {
    // An empty or unreadable suffix lists nothing, so a change can never reach unrelated files.
    const auto valid = Suffix::of(suffix);
    std::vector<std::string> archives =
        valid ? findArchives(*holdGameFolder(), *valid).value_or(std::vector<std::string>{})
              : std::vector<std::string>{};
    std::sort(archives.begin(), archives.end());
    return archives;
}

std::optional<std::vector<std::string>> SuffixPatcher::findArchives(const HeldFolder& folder,
                                                                    const Suffix& suffix) const {
    std::size_t entries = 0;
    return folder.list([&](std::string_view name) {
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
    const HeldFolder& folder, const SuffixChange& change) const {
    auto archives = findArchives(folder, change.from);
    if (archives) {
        // renamedArchive would give the name itself: it carries exactly the new suffix.
        const std::string& from = change.from.text();
        const std::string& to = change.to.text();
        std::erase_if(*archives, [&](const std::string& name) {
            return from.size() == to.size() && name.ends_with(to);
        });
    }
    return archives;
}

bool SuffixPatcher::backupExists() const {
    return holdGameFolder()->exists(std::string{BackupName});
}

}  // namespace corvan
