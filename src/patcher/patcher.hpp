#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patcher/change_record.hpp"
#include "patcher/prompts.hpp"
#include "patcher/results.hpp"
#include "patcher/suffix_field.hpp"
#include "platform/files.hpp"
#include "platform/held_folder.hpp"

// The suffix switcher's behaviour behind the window, for a game folder where the game's executable
// has been found: the backup offer and the offer to finish a change that was cut off, the refresh
// of the suffix box, the suffix change with the renaming of the archives and the restore. The
// operations take and return values; the player is told through Prompts.
namespace corvan {

// The game's folder, and the tool's own file name when the tool lies in it (empty otherwise).
struct GameFolder {
    std::string path;
    std::string programName;
};

// A game folder that holds the game's executable, and the name it was found under.
struct FoundTarget {
    GameFolder folder;
    std::string targetName;
};

// The game's executable in the folder: "Corvan.exe" or, on file systems that tell case, one of
// three other casings tried in turn. Nothing when the folder holds none.
std::optional<FoundTarget> findTarget(GameFolder folder);

class SuffixPatcher {
  public:
    SuffixPatcher(FoundTarget target, Prompts& prompts);

    // Start-up: offers a backup while none exists, and a new one while the backup is of another
    // build of the executable (its old bytes kept under a name of their own); tells the player
    // how it went. In a folder this user cannot write, tells the player so instead, with the
    // remedy of the folder's system, and offers nothing.
    BackupOutcome offerBackup();
    // Start-up, right after the backup offer: a copy that a restore or a backup cut off right
    // before its last rename left under its temporary name goes, when it holds the bytes it was
    // made from. When the change record says that the last change did not finish (the field
    // holds its new suffix and archives still carry the old one), one question offers to rename
    // them now. A stale record is removed without a word; an entry of the record's name that
    // cannot be read is told. Nothing when no question was asked.
    std::optional<ChangeResult> offerToFinishChange();
    // The text the suffix box shows, read afresh from the executable's field for display: the
    // suffix stored there, or whatever text the field holds instead.
    [[nodiscard]] std::string suffixBoxText() const;
    // Writes the typed suffix into the executable, asks whether the archives should follow and
    // renames them on Yes, working from the folder as it is at the click; tells the player of
    // every failure and refreshes. The change is recorded before the write and the record
    // removed once it is complete. The suffix the field holds already, while the record says
    // that a change to it did not finish, offers that change's renames again.
    [[nodiscard]] ChangeResult applySuffixChange(const std::string& typedSuffix);

    // True while the folder holds a backup to restore from.
    [[nodiscard]] bool backupExists() const;
    // Asks, then makes the executable a copy of its backup in one step, so that a whole
    // executable is there at every moment; the backup stays. A backup whose field holds no
    // suffix, or the suffix of program files, is refused before anything changes; one of another
    // build is put in place only on a second, explicit Yes to a warning. The change
    // of suffix is recorded before the replace, as a change records it; when the archives carry
    // the suffix the field held before, offers to rename them to the restored one. Tells the
    // player of every failure and refreshes.
    [[nodiscard]] RestoreResult restoreFromBackup();

    // The names of the archives that carry `suffix`, sorted; never the executable, its backup, the
    // change record or the tool. An invalid suffix lists nothing.
    [[nodiscard]] std::vector<std::string> listArchives(const std::string& suffix) const;

  private:
    // The change the field's write made, or why the field was not written.
    struct WriteOutcome {
        ChangeStatus status;
        // Why the executable could not be opened, when status is TargetRefused.
        TargetProblem targetProblem = TargetProblem::Other;
        std::optional<SuffixChange> change = std::nullopt;
        // The change's record, open until the renames remove it.
        std::optional<File> record = std::nullopt;
        // The written executable, still open: as long as the tool holds it (on Windows), the
        // game cannot start and find its archives half renamed.
        std::optional<File> heldTarget = std::nullopt;
    };
    // The suffixes the field held before a restore (none when it held none) and holds after it.
    struct RestoredField {
        std::optional<Suffix> before;
        Suffix after;
        // The record of the renames back, open, when there are renames to offer.
        std::optional<File> record;
    };
    // The record written for a change, open, or why it could not be written.
    struct RecordWrite {
        std::optional<File> record;
        std::optional<ChangeStatus> problem;
    };

    static constexpr std::string_view BackupName = "Corvan.exe.备份";

    // What every operation shares (patcher.cpp). Each public operation holds the game folder once,
    // with holdFolder, and does all of its work there through that one HeldFolder.
    std::unique_ptr<HeldFolder> holdGameFolder() const;
    // The suffix the executable's field holds, by the strict reader; nothing when it cannot be
    // read or holds none.
    std::optional<Suffix> storedSuffix(const HeldFolder& folder) const;
    std::string suffixBoxText(const HeldFolder& folder) const;
    // The files that are never archives: the executable, its backup, the change record, the
    // folder's lock file and that of earlier versions, the tool and the tool's download.
    bool isOwnFile(std::string_view name) const;
    // The archives in the folder's own order, the order they are renamed in.
    std::optional<std::vector<std::string>> findArchives(const HeldFolder& folder,
                                                         const Suffix& suffix) const;
    std::optional<std::vector<std::string>> archivesToRename(const HeldFolder& folder,
                                                             const SuffixChange& change) const;

    // The backup offer (backup.cpp).
    bool backupIsOfAnotherBuild(const HeldFolder& folder) const;
    static std::optional<int> firstFreeOldBackupNumber(const HeldFolder& folder);
    BackupOutcome askAndBackUp(HeldFolder& folder, const std::string& question,
                               std::optional<int> oldBackupNumber);
    BackupOutcome tellBackupOutcome(BackupOutcome outcome);
    static FileError setOldBackupAside(HeldFolder& folder, int number, std::string& newName);
    BackupOutcome makeBackup(HeldFolder& folder) const;

    // The change (change.cpp).
    WriteOutcome writeField(HeldFolder& folder, const Suffix& newSuffix);
    static SuffixChange changeFrom(Suffix fieldSuffix, const Suffix& newSuffix,
                                   const ChangeRecord& record);
    static RecordWrite recordChange(HeldFolder& folder, const SuffixChange& change,
                                    ChangeRecord present);
    bool acceptsSuffixInUse(const HeldFolder& folder, const SuffixChange& change,
                            const ChangeRecord& record);

    // The renames after a written field (renames.cpp); finishing a change and a restore rename
    // through them as well.
    // `record` is the change's record, open; it goes once every archive is renamed, or on No.
    void askAndRename(HeldFolder& folder, const SuffixChange& change, std::optional<File> record,
                      ChangeResult& result);
    void renameArchives(HeldFolder& folder, const SuffixChange& change, std::optional<File> record,
                        ChangeResult& result);
    bool wasOvertaken(const HeldFolder& folder, const SuffixChange& change,
                      const std::optional<File>& record) const;
    // A denied write names the remedy of the held `folder`'s system.
    void tellOutcome(const HeldFolder& folder, const ChangeResult& result,
                     const std::string& newSuffix);

    // Finishing a change at start (finish_change.cpp).
    void settleCutOffRenames(HeldFolder& folder, const SuffixChange& change,
                             std::vector<std::string>& archives) const;

    // The restore (restore.cpp).
    std::optional<RestoredField> replaceTargetWithBackup(HeldFolder& folder, RestoreResult& result);
    bool mayRestoreFrom(const HeldFolder& folder, const File& backup, RestoreResult& result);
    void offerRenamesAfterRestore(HeldFolder& folder, RestoredField field, ChangeResult& renames);

    GameFolder folder_;
    // The name under which the executable was found; every access uses it.
    std::string targetName_;
    Prompts& prompts_;
};

}  // namespace corvan
