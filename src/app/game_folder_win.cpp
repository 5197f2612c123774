#include "app/game_folder.hpp"

#include "platform/files.hpp"

// The Windows program's game: Corvan.exe in the folder its own file lies in. No std::filesystem
// here, which would make the Windows program several times larger.
namespace corvan {

std::optional<FoundTarget> ownGame() {
    const std::optional<std::string>& folder = runDirectory();
    if (!folder) {
        return std::nullopt;
    }
    return findTarget(GameFolder{*folder, fileNameOf(ownExecutablePath())});
}

}  // namespace corvan
