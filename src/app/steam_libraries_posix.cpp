#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "app/steam_libraries.hpp"

// The look through Steam's libraries on Linux. It runs before the window shows, so it costs one
// open and one listing per library and one stat per game, and nothing in it can wait: no link at
// the list or a games' folder is followed (a link loop stops at the first open), a missing disk
// is a missing path, and the list is opened without waiting on a FIFO.
namespace corvan {

namespace {

// Steam installs the game's files under the names it ships them with.
constexpr const char* GameFileName = "Corvan.exe";

struct FolderIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const FolderIdentity&) const = default;
};

struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};
using Directory = std::unique_ptr<DIR, DirectoryCloser>;

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// The root's list of libraries, when it is a regular file of a list's size.
std::optional<std::string> readLibraryList(const std::string& root) {
    const Descriptor list{open((root + "/steamapps/libraryfolders.vdf").c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    struct stat status {};
    if (list.get() < 0 || fstat(list.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::size_t>(status.st_size) > SteamLibraryListMaxBytes) {
        return std::nullopt;
    }
    // One byte beyond the cap tells a file that has grown past it since the fstat.
    std::string text(SteamLibraryListMaxBytes + 1, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t got = read(list.get(), text.data() + filled, text.size() - filled);
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<std::size_t>(got);
    }
    text.resize(filled);
    return text;
}

// Every library of every root, each path once: the root first, then those its list names.
std::vector<std::string> librariesUnder(const std::string& home) {
    std::vector<std::string> libraries;
    const auto add = [&](std::string library) {
        if (std::find(libraries.begin(), libraries.end(), library) == libraries.end()) {
            libraries.push_back(std::move(library));
        }
    };
    for (std::string& root : steamRootsUnder(home)) {
        const std::optional<std::string> list = readLibraryList(root);
        add(std::move(root));
        for (std::string& library : list ? steamLibrariesIn(*list) : std::vector<std::string>{}) {
            add(std::move(library));
        }
    }
    if (libraries.size() > MaxSteamLibraries) {
        libraries.resize(MaxSteamLibraries);
    }
    return libraries;
}

bool isControlCharacter(char byte) {
    return static_cast<unsigned char>(byte) < 0x20 || byte == 0x7f;
}

// A folder of its own under the games' folder, not a link; the listing tells most file systems'
// kinds, the others are asked.
bool isGameFolderEntry(int gamesFd, const dirent& entry) {
    const std::string_view name = entry.d_name;
    if (name == "." || name == ".." || std::any_of(name.begin(), name.end(), isControlCharacter)) {
        return false;
    }
    if (entry.d_type != DT_UNKNOWN) {
        return entry.d_type == DT_DIR;
    }
    struct stat status {};
    return fstatat(gamesFd, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(status.st_mode);
}

bool holdsGame(int gamesFd, std::string_view folderName) {
    const std::string gameFile = std::string{folderName} + "/" + GameFileName;
    struct stat status {};
    return fstatat(gamesFd, gameFile.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode);
}

// A library's games' folder, open for listing; nothing when it is missing, a link or no folder.
Directory openGamesFolder(const std::string& gamesPath) {
    const int fd =
        open(gamesPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    Directory games{fdopendir(fd)};
    if (!games) {
        close(fd);
    }
    return games;
}

// The game folders of one library, by name, added to the look; a library already looked at
// through another path adds nothing.
void lookInLibrary(const std::string& library, std::vector<FolderIdentity>& seen, SteamLook& look) {
    const std::string gamesPath = library + "/steamapps/common";
    const Directory games = openGamesFolder(gamesPath);
    struct stat status {};
    if (!games || fstat(dirfd(games.get()), &status) != 0) {
        return;
    }
    const FolderIdentity identity{status.st_dev, status.st_ino};
    if (std::find(seen.begin(), seen.end(), identity) != seen.end()) {
        return;
    }
    seen.push_back(identity);
    if (!look.firstGamesFolder) {
        look.firstGamesFolder = gamesPath;
    }
    const int gamesFd = dirfd(games.get());
    std::vector<std::string> found;
    while (const dirent* entry = readdir(games.get())) {
        if (isGameFolderEntry(gamesFd, *entry) && holdsGame(gamesFd, entry->d_name)) {
            found.push_back(gamesPath + "/" + entry->d_name);
        }
    }
    std::sort(found.begin(), found.end());
    look.gameFolders.insert(look.gameFolders.end(), std::make_move_iterator(found.begin()),
                            std::make_move_iterator(found.end()));
}

}  // namespace

SteamLook lookThroughSteamLibraries(const std::string& home) {
    SteamLook look;
    std::vector<FolderIdentity> seen;
    for (const std::string& library : librariesUnder(home)) {
        lookInLibrary(library, seen, look);
    }
    return look;
}

}  // namespace corvan
