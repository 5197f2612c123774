#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "patcher/suffix_field.hpp"
#include "platform/files.hpp"
#include "platform/folder_renames.hpp"

// The record a suffix change keeps in the game folder from before the field is written until
// every archive carries the new suffix. A run cut off at any point leaves it behind, so the next
// start can finish the renames.
namespace corvan {

inline constexpr std::string_view ChangeRecordName = "Corvan.exe.改名中";

struct SuffixChange {
    Suffix from;
    Suffix to;
};

// True when either side is the suffix of program files: such a change renames nothing, so the
// tool never records one, and a record that names one is not the tool's.
bool touchesProgramFiles(const SuffixChange& change);

// What lies under the record's name. Anything but a small regular file in the record's own
// format is foreign: a link, a directory, an unreadable file, garbage, a change of program
// files' suffix. A foreign entry is never trusted, replaced or removed.
struct ChangeRecord {
    bool present = false;
    std::optional<SuffixChange> change;  // set only for a record of ours
    // A regular file that could not be opened or read: it may be ours, nobody can tell.
    bool unreadable = false;

    bool isForeign() const { return present && !change; }
};

ChangeRecord readChangeRecord(const std::string& path);
// The record in the folder that `folder` holds, wherever that folder is now.
ChangeRecord readChangeRecord(const FolderRenames& folder);
// Writes a new record, created exclusively and flushed, in place of `present`, what
// readChangeRecord has just found under the name: a record of ours goes first. Fails with Exists
// when a foreign entry holds the name.
FileError writeChangeRecord(const std::string& path, const SuffixChange& change,
                            const ChangeRecord& present);
// Removes the record when it is ours, and only then.
void removeChangeRecord(const std::string& path);
// Removes the record of the folder that `folder` holds when it is ours, and only then.
void removeChangeRecord(FolderRenames& folder);

}  // namespace corvan
