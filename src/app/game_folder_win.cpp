#include "app/game_folder.hpp"

#include "platform/files.hpp"

// The Windows program's game folder: the one its own file lies in. No std::filesystem here, which
// would make the Windows program several times larger.
namespace corvan {

std::optional<GameFolder> ownGameFolder() {
    const std::optional<std::string>& folder = runDirectory();
    if (!folder) {
        return std::nullopt;
    }
    return GameFolder{*folder, fileNameOf(ownExecutablePath())};
}

}  // namespace corvan
