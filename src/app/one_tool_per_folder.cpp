#include "app/one_tool_per_folder.hpp"

#include "app/app_texts.hpp"
#include "patcher/messages.hpp"
#include "platform/held_folder.hpp"

// A start's take of its game folder: the folder's locks held, or a hand-over to the tool that
// holds them, with a warning when that tool cannot be reached or the lock file cannot be used.
namespace corvan {

namespace {

bool isWritableFolder(const std::string& folder) {
    const std::unique_ptr<HeldFolder> held = holdFolder(folder);
    return !held->isOpen() || held->isWritable();
}

}  // namespace

std::optional<InstanceLock> holdFolderOrHandOver(
    const std::string& folder, const std::function<bool(const std::string& instanceName)>& handOver,
    const std::function<void(std::string_view warning)>& warn) {
    InstanceLock lock = InstanceLock::take(folder);
    switch (lock.state()) {
        case InstanceLock::State::HeldElsewhere:
            if (!handOver(lock.name())) {
                warn(AlreadyOpenText);
            }
            return std::nullopt;
        case InstanceLock::State::HeldUnreachable:
            warn(AlreadyOpenText);
            return std::nullopt;
        case InstanceLock::State::Held:
        case InstanceLock::State::Unavailable:
            break;
    }
    // In a folder this user cannot write, nothing can be changed, so two tools there cannot get
    // in each other's way: the start's notice says why the folder is out of reach instead.
    if (lock.lockFileUnusable() && isWritableFolder(folder)) {
        warn(LockFileUnusableText);
    }
    return lock;
}

std::optional<InstanceLock> holdGameFolderOrHandOver(
    const std::optional<FoundTarget>& game,
    const std::function<bool(const std::string& instanceName)>& handOver,
    const std::function<void(std::string_view warning)>& warn) {
    if (!game) {
        warn(MissingTargetText);
        return std::nullopt;
    }
    return holdFolderOrHandOver(game->folder.path, handOver, warn);
}

}  // namespace corvan
