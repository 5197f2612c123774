#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "patcher/suffix_field.hpp"
#include "platform/files.hpp"
#include "platform/held_folder.hpp"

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
// files' suffix, a change from a suffix to itself. A foreign entry is never trusted, replaced or
// removed.
struct ChangeRecord {
    bool present = false;
    std::optional<SuffixChange> change;  // set only for a record of ours
    // A regular file that could not be opened or read: it may be ours, nobody can tell.
    bool unreadable = false;
    // A record of ours, still open: what removeChangeRecord may remove.
    std::optional<File> file = std::nullopt;

    bool isForeign() const { return present && !change; }
};

// What lies under the record's name in the held folder, read once per operation.
ChangeRecord readChangeRecord(const HeldFolder& folder);
// Writes a new record, created exclusively and flushed, in place of `present`, what
// readChangeRecord has just found under the name: a record of ours goes first. Fails with Exists
// when a foreign entry holds the name. The new record stays open, for its removal.
Opened writeChangeRecord(HeldFolder& folder, const SuffixChange& change, ChangeRecord present);
// Removes `record`, a record this run read or wrote, when the name still leads to that very file,
// and only then: a record that another tool has put under the name since stays. The record is
// opened once per operation; its removal looks at the name's identity, not at its bytes again.
void removeChangeRecord(HeldFolder& folder, std::optional<File> record);
// True when the record's name still leads to `record`, the open record of this operation.
bool isStillTheRecord(const HeldFolder& folder, const std::optional<File>& record);

}  // namespace corvan
