#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patcher/change_record.hpp"
#include "patcher/prompts.hpp"
#include "patcher/suffix_field.hpp"
#include "platform/files.hpp"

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

// How a prompt names the game folder: as the tool's own folder when the tool lies in it, as the
// Windows program always does; else as the game folder, as it is for the Linux program on a
// folder given on its command line or picked in its chooser.
enum class FolderNaming { ToolsFolder, GameFolder };

// A game folder that holds the game's executable, and the name it was found under.
struct FoundTarget {
    GameFolder folder;
    std::string targetName;
};

enum class BackupResult { AlreadyThere, Declined, Made, TargetUnreadable, Failed };

struct BackupOutcome {
    BackupResult backup = BackupResult::AlreadyThere;
    // Why the executable could not be read or the copy failed.
    FileError backupError = FileError::None;
};

enum class ChangeStatus {
    Written,
    InvalidSuffix,       // the typed text is no valid suffix
    TargetMissing,       // Corvan.exe is gone
    TargetInUse,         // held by the running game
    TargetReadOnly,      // marked read-only
    TargetDenied,        // no permission to write it
    TargetNotAFile,      // a directory or a device
    UnknownBuild,        // too short, or its field holds no suffix
    WriteFailed,         // the write or the flush failed
    ProgramSuffix,       // the suffix of program files such as exe or dll
    TargetDiskReadOnly,  // the disk or folder cannot be written at all
    RecordInTheWay,      // an entry that is not our record holds the change record's name
    RecordNotWritten,    // the change record could not be written
    TargetUnopenable,    // the system failed to open it for another reason
};

enum class RenameProblem {
    NameTaken,          // an entry of the new name exists
    InUse,              // another program holds the archive
    NoLongerAnArchive,  // it changed since it was listed: gone or a directory now
    NoSpace,            // the disk is full
    DiskReadOnly,       // the disk or folder cannot be written at all
    Denied,             // no permission, or marked read-only
    UnusableName,       // the system cannot address the name reliably
    LinkNotRenamable,   // a link this system cannot rename without moving its target
    Other,
};

// Why the archives could not be listed after the field was written.
enum class ListingFailure {
    FolderMoved,       // the game folder is no longer where the tool started
    FolderUnreadable,  // no permission to read it, or another error
};

struct KeptArchive {
    std::string name;
    RenameProblem problem;
    bool operator==(const KeptArchive&) const = default;
};

struct ChangeResult {
    ChangeStatus status = ChangeStatus::InvalidSuffix;
    // The suffix the field held at the click; empty unless the field was written.
    std::string oldSuffix;
    // True when the player answered Yes to the renames.
    bool renamesAccepted = false;
    // The archives' names before the change, in the order they were renamed or kept.
    std::vector<std::string> renamed;
    std::vector<KeptArchive> kept;
    // Set when the archives could not be listed; nothing was renamed and the record stays.
    std::optional<ListingFailure> listingFailure;
    // What the suffix box shows afterwards.
    std::string suffixText;
};

enum class RestoreStatus {
    Restored,
    Declined,          // the player answered No
    BackupUnreadable,  // the backup is gone, is no regular file or cannot be read
    TargetMissing,
    TargetInUse,
    TargetReadOnly,
    TargetDenied,
    TargetNotAFile,
    TargetUnopenable,  // the system failed to open it for another reason
    CopyFailed,        // the copy could not be made or put in place
};

struct RestoreResult {
    RestoreStatus status = RestoreStatus::Declined;
    // Why the backup could not be read or the copy failed.
    FileError error = FileError::None;
    // The renames offered after a restore, as after a change: oldSuffix is the suffix the field
    // held before; empty when none were offered.
    ChangeResult renames;
    // What the suffix box shows afterwards.
    std::string suffixText;
};

// The game's executable in the folder: "Corvan.exe" or, on file systems that tell case, one of
// three other casings tried in turn. Nothing when the folder holds none.
std::optional<FoundTarget> findTarget(GameFolder folder);

class SuffixPatcher {
  public:
    SuffixPatcher(FoundTarget target, Prompts& prompts);

    // Start-up: offers a backup while none exists, and tells the player how it went.
    BackupOutcome offerBackup();
    // Start-up, right after the backup offer: when the change record says that the last change
    // did not finish (the field holds its new suffix and archives still carry the old one), one
    // question offers to rename them now. A stale record is removed without a word. Nothing when
    // no question was asked.
    std::optional<ChangeResult> offerToFinishChange();
    // The text the suffix box shows: the suffix stored in the executable.
    [[nodiscard]] std::string refreshFromTarget() const;
    // Writes the typed suffix into the executable, asks whether the archives should follow and
    // renames them on Yes, working from the folder as it is at the click; tells the player of
    // every failure and refreshes. The change is recorded before the write and the record
    // removed once it is complete. The suffix the field holds already, while the record says
    // that a change to it did not finish, offers that change's renames again.
    [[nodiscard]] ChangeResult applySuffixChange(const std::string& typedSuffix);

    // True while the folder holds a backup to restore from.
    [[nodiscard]] bool backupExists() const;
    // Asks, then makes the executable a copy of its backup in one step, so that a whole
    // executable is there at every moment; the backup stays. When the archives carry the suffix
    // the field held before, offers to rename them to the restored one. Tells the player of
    // every failure and refreshes.
    [[nodiscard]] RestoreResult restoreFromBackup();

    // The names of the archives that carry `suffix`, sorted; never the executable, its backup or
    // the tool. An invalid suffix lists nothing.
    [[nodiscard]] std::vector<std::string> listArchives(const std::string& suffix) const;

  private:
    // The change the field's write made, or why the field was not written.
    struct WriteOutcome {
        ChangeStatus status;
        std::optional<SuffixChange> change = std::nullopt;
    };

    std::string pathOf(std::string_view name) const;
    std::string recordPath() const;
    bool isOwnFile(std::string_view name) const;
    FolderNaming folderNaming() const;
    BackupOutcome makeBackup() const;
    WriteOutcome writeField(const Suffix& newSuffix);
    void askAndRename(const SuffixChange& change, ChangeResult& result);
    SuffixChange changeFrom(Suffix fieldSuffix, const Suffix& newSuffix) const;
    std::optional<std::vector<std::string>> findArchives(const Suffix& suffix) const;
    std::optional<std::vector<std::string>> archivesToRename(const SuffixChange& change) const;
    void renameArchives(const SuffixChange& change, ChangeResult& result);
    RestoreStatus replaceTargetWithBackup(FileError& error);
    void offerRenamesAfterRestore(const std::optional<std::string>& before, ChangeResult& renames);
    std::optional<RenameProblem> renameArchive(const std::string& name,
                                               const SuffixChange& change) const;
    void tellOutcome(const ChangeResult& result, const std::string& newSuffix);

    GameFolder folder_;
    // The name under which the executable was found; every access uses it.
    std::string targetName_;
    Prompts& prompts_;
};

}  // namespace corvan
