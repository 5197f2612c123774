#pragma once

#include <string>
#include <vector>

#include "platform/prompts.hpp"

// The suffix switcher's behaviour behind the window: the start-up check with the backup offer,
// the refresh of the suffix box and the archive list, and the suffix change.
namespace corvan {

// The editable suffix box of the main window.
class SuffixBox {
  public:
    virtual ~SuffixBox() = default;
    virtual std::string suffixBoxText() const = 0;
    // Shows the text unchanged, whatever it holds; the typing limit applies only to the user.
    virtual void setSuffixBoxText(const std::string& text) = 0;
};

// The names of the archives a change renames, in the order they were found. Never shown.
class ArchiveList {
  public:
    void clearArchiveList() { names_.clear(); }
    int addArchiveListItem(std::string name);
    int archiveListCount() const { return static_cast<int>(names_.size()); }
    // The name at a zero-based index; the empty text for any index outside the list.
    std::string archiveListItemText(int index) const;

  private:
    std::vector<std::string> names_;
};

// The state the shell owns and the patcher keeps up to date.
struct ProgramState {
    // The suffix as the last refresh read it; the old suffix of a change.
    std::string currentSuffix;
    ArchiveList archiveList;
};

// Where the tool runs: the directory of its executable and that executable's own file name.
struct GameFolder {
    std::string runDirectory;
    std::string programName;
};

class SuffixPatcher {
  public:
    SuffixPatcher(GameFolder folder, SuffixBox& suffixBox, Prompts& prompts, ProgramState& state);

    // Start-up: ends the program (returns false) after one notice when the game's executable is
    // missing; otherwise offers a backup while none exists, refreshes and returns true.
    [[nodiscard]] bool checkTargetAndOfferBackup();
    // Shows the stored suffix and lists the archives that carry it.
    void refreshFromTarget();
    // Writes the suffix box's text into the executable, asks whether the archives should follow
    // and renames them on Yes; refreshes on every path.
    void applySuffixChange();

  private:
    std::string pathOf(const std::string& name) const;
    bool isOwnFile(const std::string& name) const;
    bool findTarget();
    void offerBackup();
    void listArchives();
    void renameArchives(const std::string& newSuffix);
    std::string stripCurrentSuffix(const std::string& name) const;
    std::string confirmationText(const std::string& newSuffix) const;

    GameFolder folder_;
    SuffixBox& suffixBox_;
    Prompts& prompts_;
    ProgramState& state_;
    // The name under which the executable was found; every later access uses it.
    std::string targetName_;
};

}  // namespace corvan
