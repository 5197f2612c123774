#include "patcher/change_record.hpp"

#include <cstdint>

// The change record's file: its format and strict parser, its exclusive write and its removal
// only while its name still leads to this operation's own record.
namespace corvan {

namespace {

constexpr std::string_view Header = "Corvan suffix change\n";
// Larger than any record of ours; a longer file is not read at all.
constexpr std::size_t MaxRecordSize = 64;

std::string recordBytes(const SuffixChange& change) {
    std::string bytes{Header};
    bytes.append("from ").append(change.from.text()).append("\n");
    bytes.append("to ").append(change.to.text()).append("\n");
    return bytes;
}

// The suffix on a line "<key> <suffix>\n" at the start of text; the text is advanced past it.
std::optional<Suffix> takeLine(std::string_view& text, std::string_view key) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos || !text.starts_with(key) || text[key.size()] != ' ') {
        return std::nullopt;
    }
    const std::string_view value = text.substr(key.size() + 1, end - key.size() - 1);
    text.remove_prefix(end + 1);
    return Suffix::of(value);
}

std::optional<SuffixChange> parseRecord(std::string_view text) {
    if (!text.starts_with(Header)) {
        return std::nullopt;
    }
    text.remove_prefix(Header.size());
    auto from = takeLine(text, "from");
    auto to = takeLine(text, "to");
    if (!from || !to || !text.empty()) {
        return std::nullopt;
    }
    SuffixChange change{std::move(*from), std::move(*to)};
    // The tool records no change that renames nothing: none to a suffix from itself, none of
    // program files' suffix. A record of one is someone else's.
    if (change.from == change.to || touchesProgramFiles(change)) {
        return std::nullopt;
    }
    return change;
}

}  // namespace

bool touchesProgramFiles(const SuffixChange& change) {
    return namesProgramFiles(change.from) || namesProgramFiles(change.to);
}

namespace {

// What lies under the record's name when it is no regular file.
ChangeRecord recordOfKind(EntryKind kind) {
    switch (kind) {
        case EntryKind::Missing:
            return {};
        case EntryKind::RegularFile:
        case EntryKind::Link:
        case EntryKind::Directory:
        case EntryKind::Other:
            break;
    }
    return {true, std::nullopt};
}

// The record in the regular file under the record's name, as it was opened; kept open when it
// is ours.
ChangeRecord recordIn(Opened record) {
    const std::optional<std::uint64_t> size = record.file ? record.file->size() : std::nullopt;
    if (!size) {
        return {true, std::nullopt, true};
    }
    if (*size > MaxRecordSize) {
        return {true, std::nullopt};
    }
    ChangeRecord read{true, parseRecord(record.file->readAt(0, MaxRecordSize))};
    if (read.change) {
        read.file = std::move(record.file);
    }
    return read;
}

}  // namespace

ChangeRecord readChangeRecord(const HeldFolder& folder) {
    const std::string name{ChangeRecordName};
    const EntryKind kind = folder.kindOf(name);
    return kind == EntryKind::RegularFile ? recordIn(folder.openForReading(name))
                                          : recordOfKind(kind);
}

Opened writeChangeRecord(HeldFolder& folder, const SuffixChange& change, ChangeRecord present) {
    if (present.isForeign()) {
        return {std::nullopt, FileError::Exists};
    }
    // A record of ours, read right before, goes; the new one is created exclusively, so nothing
    // else is ever replaced.
    removeChangeRecord(folder, std::move(present.file));
    return folder.writeNewFile(std::string{ChangeRecordName}, recordBytes(change));
}

void removeChangeRecord(HeldFolder& folder, std::optional<File> record) {
    if (isStillTheRecord(folder, record)) {
        // Closed first: Windows removes no file that is open without sharing its removal.
        record.reset();
        folder.remove(std::string{ChangeRecordName});
    }
}

bool isStillTheRecord(const HeldFolder& folder, const std::optional<File>& record) {
    const std::optional<FileIdentity> name = folder.identityOf(std::string{ChangeRecordName});
    return record && name && name == record->identity();
}

}  // namespace corvan
