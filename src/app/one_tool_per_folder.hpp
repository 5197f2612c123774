#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "patcher/patcher.hpp"
#include "platform/instance_lock.hpp"

// One tool per game folder, the same for every front end: the lock is taken once the game has been
// found and before the start-up's first question, and a second start on a folder that another
// tool holds hands over to that tool.
namespace corvan {

// This program's lock on the folder, to be kept for the program's life; it holds nothing when the
// folder's identity could not be had. No value when another tool holds the folder, and this
// program is to end: `handOver`, the toolkit's way to bring a tool of this system to the front,
// has been called with the lock's name, and `warn` with AlreadyOpenText when it returned false or
// the tool is one this system cannot reach. A lock file that cannot be taken is told once with
// LockFileUnusableText, and the program goes on with this system's lock; not in a folder this
// user cannot write, where the start-up tells why nothing can be changed.
std::optional<InstanceLock> holdFolderOrHandOver(
    const std::string& folder, const std::function<bool(const std::string& instanceName)>& handOver,
    const std::function<void(std::string_view warning)>& warn);

// The start's take of the game it looked for. No game: `warn` is called with MissingTargetText
// and there is no value, so that the program ends having made nothing in the folder. A game: as
// holdFolderOrHandOver on its folder.
std::optional<InstanceLock> holdGameFolderOrHandOver(
    const std::optional<FoundTarget>& game,
    const std::function<bool(const std::string& instanceName)>& handOver,
    const std::function<void(std::string_view warning)>& warn);

}  // namespace corvan
