#include "app/one_tool_per_folder.hpp"

namespace corvan {

std::optional<InstanceLock> holdFolderOrHandOver(
    const std::string& folder, const std::function<bool(const std::string& instanceName)>& handOver,
    const std::function<void()>& tellAlreadyOpen) {
    InstanceLock lock = InstanceLock::take(folder);
    switch (lock.state()) {
        case InstanceLock::State::HeldElsewhere:
            if (!handOver(lock.name())) {
                tellAlreadyOpen();
            }
            return std::nullopt;
        case InstanceLock::State::HeldUnreachable:
            tellAlreadyOpen();
            return std::nullopt;
        case InstanceLock::State::Held:
        case InstanceLock::State::Unavailable:
            break;
    }
    return lock;
}

}  // namespace corvan
