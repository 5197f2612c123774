/*
 * Picks the folder to look for the game in from three places: a command-line argument, the
 * program's own folder and the current folder. placesOfThisProcess gathers them, and
 * decideGameFolder picks one of them. gameFolderAtPlaces joins the two and tests each place with
 * findGameIn. gameFolderAt adds the program's own file name only when the chosen folder is the
 * program's own folder.
 */
#include "app/game_folder.hpp"

#include <filesystem>
#include <system_error>

#include "platform/files.hpp"

// The Linux program's look for the game: the argument, its own folder, the current one.
namespace corvan {

namespace {

// On error current_path yields an empty path, so this gives "", which decideGameFolder skips.
std::string currentDirectory() {
    std::error_code error;
    return std::filesystem::current_path(error).string();
}

bool isSameFolder(const std::string& one, const std::string& other) {
    std::error_code error;
    // An error, such as a missing path, counts as not the same folder.
    return std::filesystem::equivalent(one, other, error);
}

}  // namespace

GameFolderPlaces placesOfThisProcess(const std::optional<std::string>& argument) {
    // Without its own path the program has no folder of its own to look in; the others remain.
    return {argument ? std::optional{folderNamedBy(*argument)} : std::nullopt,
            runDirectory().value_or(""), currentDirectory()};
}

std::optional<std::string> decideGameFolder(
    const GameFolderPlaces& places, const std::function<bool(const std::string&)>& holdsGame) {
    if (places.argument) {
        // A given folder wins even when it holds no game.
        return places.argument;
    }
    for (const std::string* folder : {&places.ownDirectory, &places.currentDirectory}) {
        if (!folder->empty() && holdsGame(*folder)) {
            return *folder;
        }
    }
    return std::nullopt;
}

std::optional<GameFolder> gameFolderAtPlaces(const GameFolderPlaces& places) {
    const auto holdsGame = [&](const std::string& folder) {
        return findGameIn(folder, places.ownDirectory).has_value();
    };
    std::optional<std::string> folder = decideGameFolder(places, holdsGame);
    if (!folder) {
        return std::nullopt;
    }
    return gameFolderAt(std::move(*folder), places.ownDirectory);
}

std::string folderNamedBy(const std::string& argument) {
    const std::filesystem::path named{argument};
    std::error_code error;
    // A missing path or a folder is kept as given. A file names its folder: "/g/Corvan.exe" gives
    // "/g", and "Corvan.exe" gives ".".
    if (!std::filesystem::exists(named, error) || std::filesystem::is_directory(named, error)) {
        return argument;
    }
    return named.has_parent_path() ? named.parent_path().string() : std::string{"."};
}

std::optional<FoundTarget> findGameIn(const std::string& folder, const std::string& ownDirectory) {
    return findTarget(gameFolderAt(folder, ownDirectory));
}

GameFolder gameFolderAt(std::string folder, const std::string& ownDirectory) {
    // Empty unless the folder is the program's own.
    std::string programName =
        isSameFolder(folder, ownDirectory) ? fileNameOf(ownExecutablePath()) : std::string{};
    return {std::move(folder), std::move(programName)};
}

}  // namespace corvan
