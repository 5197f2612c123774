#include "app/one_tool_per_folder.hpp"

namespace corvan {

std::optional<InstanceLock> holdFolderOrHandOver(
    const std::string& folder,
    const std::function<void(const std::string& instanceName)>& handOver) {
    InstanceLock lock = InstanceLock::take(folder);
    if (lock.state() == InstanceLock::State::HeldElsewhere) {
        handOver(lock.name());
        return std::nullopt;
    }
    return lock;
}

}  // namespace corvan
