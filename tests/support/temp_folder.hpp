#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace corvan::test {

// A std::filesystem path for a UTF-8 path, right on every platform.
std::filesystem::path fsPath(std::string_view utf8);

// The bytes of a game executable: a recognisable pattern of `size` bytes with `field` written at
// the suffix offset (cut off where the file ends).
std::string executableBytes(std::string_view field, std::size_t size);
// An executable long enough for the whole field and a tail behind it.
std::string executableBytes(std::string_view field);

// True when the test runs as a Windows program under Wine.
bool runsUnderWine();
#ifdef _WIN32
// Under Wine: the path as Wine names it to the Unix side.
std::string unixPathOf(const std::string& path);
#endif
// The text quoted for a POSIX shell.
std::string shellQuoted(std::string_view text);

// Every entry's name in the folder at `path`, sorted.
std::vector<std::string> entriesOf(const std::string& path);
// Every entry of the folder at `path` with its bytes (a folder's are empty), to tell whether
// anything in it changed.
std::map<std::string, std::string> contentsOf(const std::string& path);

// A fresh folder with a Chinese name under the system's temporary directory, removed with
// everything in it when the fixture goes.
class TempFolder {
  public:
    TempFolder();
    explicit TempFolder(std::string_view nameHint);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string pathOf(std::string_view name) const;

    void writeFile(std::string_view name, std::string_view bytes) const;
    // The bytes of a regular file (through links); empty for anything else.
    std::string readFile(std::string_view name) const;
    void makeDirectory(std::string_view name) const;
    void makeReadOnly(std::string_view name) const;
    // Hidden and system on Windows; on POSIX a name starting with a dot is hidden already.
    void markHidden(std::string_view name) const;
    // A symbolic link `name` to `target`, a path taken as it is.
    void makeSymlink(std::string_view name, const std::string& target) const;
    // A second name for an existing file of the folder.
    void makeHardLink(std::string_view name, std::string_view existing) const;
    // A FIFO, made on the Unix side under Wine.
    void makeFifo(std::string_view name) const;
    // The permission bits of the entry as the Unix side sees them (under Wine too).
    unsigned unixModeOf(std::string_view name) const;
    bool exists(std::string_view name) const;
    // Every entry's name, sorted.
    std::vector<std::string> entries() const;
#ifdef _WIN32
    // Under Wine: runs a POSIX shell command inside the folder and gives its output, for
    // entries only the Unix side can make or see (symbolic links, names Windows cannot spell).
    std::string runUnixShell(std::string_view command) const;
#endif
    // Runs a POSIX shell command inside the folder, natively or from Wine's Unix side, its output
    // dropped; true when it succeeds.
    bool succeedsInShell(const std::string& command) const;
    // Mounts the folder read-only over itself (from Wine's Unix side under Wine), as a game folder
    // the player cannot write, until the object goes; false where no mount can be made (it takes
    // root).
    bool mountReadOnly() const;

  private:
    std::string path_;
    mutable bool mountedReadOnly_ = false;
#ifdef _WIN32
    mutable bool madeOnUnixSide_ = false;
#endif
};

}  // namespace corvan::test
