#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/files.hpp"

// What the patcher's operations report: how the backup offer, a change of suffix with its renames
// and a restore went. The front ends and the prompts' texts read them.
namespace corvan {

enum class BackupResult {
    AlreadyThere,
    Declined,
    Made,
    TargetUnreadable,
    Failed,
    OldBackupKept,      // the backup of another build could not be set aside: nothing was copied
    FolderNotWritable,  // this user cannot write the folder: nothing offered, the player told
};

struct BackupOutcome {
    BackupResult backup = BackupResult::AlreadyThere;
    // Why the executable could not be read, the copy failed or the old backup kept its name.
    FileError backupError = FileError::None;
    // The name a backup of another build now has; empty when none was set aside.
    std::string oldBackupName = {};
};

// Why Corvan.exe cannot be opened for writing: told alike for a change and a restore.
enum class TargetProblem { Missing, InUse, ReadOnly, DiskReadOnly, Denied, NotAFile, Other };

enum class ChangeStatus {
    Written,
    InvalidSuffix,     // the typed text is no valid suffix
    TargetRefused,     // Corvan.exe cannot be opened for writing; targetProblem says why
    UnknownBuild,      // too short, or its field holds no suffix
    WriteFailed,       // the write or the flush failed
    ProgramSuffix,     // the suffix of program files such as exe or dll
    RecordInTheWay,    // an entry that is not our record holds the change record's name
    RecordNotWritten,  // the change record could not be written
    RecordUnreadable,  // an entry that cannot be read holds the change record's name
    AlreadyHeld,       // the field holds the suffix already and no change to it is unfinished
    SuffixInUseKept,   // other files of the folder carry the new suffix and the player said No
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
    // Why the executable could not be opened; read only when status is TargetRefused.
    TargetProblem targetProblem = TargetProblem::Other;
    // The suffix the field held at the click; empty unless the field was written.
    std::string oldSuffix;
    // True when the player answered Yes to the renames.
    bool renamesAccepted = false;
    // The archives' names before the change: the renamed ones in the order they were renamed,
    // the folder's own; the kept ones in the order of their names.
    std::vector<std::string> renamed;
    std::vector<KeptArchive> kept;
    // Set when the archives could not be listed; nothing was renamed and the record stays.
    std::optional<ListingFailure> listingFailure;
    // Set when someone else wrote the field or the record's name after this change wrote them:
    // nothing was renamed, and the record, if still ours, stays for the next start to judge.
    bool overtaken = false;
    // What the suffix box shows afterwards.
    std::string suffixText;
};

enum class RestoreStatus {
    Restored,
    Declined,             // the player answered No
    BackupUnreadable,     // the backup is gone, is no regular file or cannot be read
    TargetRefused,        // Corvan.exe cannot be opened for writing; targetProblem says why
    CopyFailed,           // the copy could not be made or put in place
    BackupTooShort,       // it ends before the end of the suffix field
    BackupUnknownBuild,   // its field holds no suffix
    BackupProgramSuffix,  // its field holds the suffix of program files such as exe or dll
    NotRecorded,          // the renames could not be recorded; renames.status says why
    OtherBuildKept,       // the backup is of another build, and the player kept it out
};

struct RestoreResult {
    RestoreStatus status = RestoreStatus::Declined;
    // Why the executable could not be opened; read only when status is TargetRefused.
    TargetProblem targetProblem = TargetProblem::Other;
    // Why the backup could not be read or the copy failed.
    FileError error = FileError::None;
    // The renames offered after a restore, as after a change: oldSuffix is the suffix the field
    // held before; empty when none were offered. Its status tells why a restore was NotRecorded.
    ChangeResult renames;
    // What the suffix box shows afterwards.
    std::string suffixText;
};

}  // namespace corvan
