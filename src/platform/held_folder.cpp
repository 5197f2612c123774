#include "platform/held_folder.hpp"

#include <string>

#include "platform/file_steps.hpp"
#include "platform/temporary_file.hpp"

// What every variant of the held folder does alike, through the variant's own calls: the new
// file written whole, the whole copy and replace through a checked temporary file, and the removal
// of what a copy cut off left behind.
namespace corvan {

namespace {

constexpr std::size_t ChunkSize = 1 << 16;

FileError copyContents(const File& source, File& destination) {
    for (std::uint64_t offset = 0;;) {
        const std::string chunk = source.readAt(offset, ChunkSize);
        if (chunk.empty()) {
            return FileError::None;
        }
        if (const FileError error = destination.writeAt(offset, chunk); error != FileError::None) {
            return error;
        }
        offset += chunk.size();
    }
}

// Reads both files again: the copy counts only when every byte arrived.
bool holdSameBytes(const File& a, const File& b) {
    if (!a.size() || a.size() != b.size()) {
        return false;
    }
    for (std::uint64_t offset = 0; offset < *a.size(); offset += ChunkSize) {
        if (a.readAt(offset, ChunkSize) != b.readAt(offset, ChunkSize)) {
            return false;
        }
    }
    return true;
}

FileError writeCopy(const File& source, File& copy, const std::string& destination) {
    if (const FileError error = copyContents(source, copy); error != FileError::None) {
        return error;
    }
    fileStepDone(FileStep::CopyFilled, destination);
    return holdSameBytes(source, copy) ? copy.flush() : FileError::Other;
}

}  // namespace

bool HeldFolder::isTakenUnseen(const std::string&) const {
    return false;
}

Opened HeldFolder::writeNewFile(const std::string& name, std::string_view bytes) {
    Opened created = createNew(name);
    if (!created.file) {
        return created;
    }
    FileError error = created.file->writeAt(0, bytes);
    if (error == FileError::None) {
        error = created.file->flush();
    }
    if (error != FileError::None) {
        // Created exclusively above, so it is ours to remove, once closed.
        created.file.reset();
        remove(name);
        return {std::nullopt, error};
    }
    fileStepDone(FileStep::NewFileWritten, pathOf(name));
    return created;
}

bool HeldFolder::pathReachesIt() const {
    return true;
}

// Writes a checked and flushed copy of source to a new temporary file in the held folder and puts
// it in place. A temporary file that is not put in place goes again.
FileError HeldFolder::copyThroughTemporary(const File& source, const std::string& name,
                                           Placement placement) {
    // Nothing is made in a folder that took the held one's path, nor in none.
    if (!isOpen() || !pathReachesIt()) {
        return FileError::Missing;
    }
    if (placement == Placement::Beside && exists(name)) {
        return FileError::Exists;
    }
    CreatedTemporary created = TemporaryFile::create({nativeHandle(), path()}, name);
    if (!created.temporary) {
        return created.error;
    }
    TemporaryFile& temporary = *created.temporary;
    const std::string destination = pathOf(name);
    if (const FileError error = writeCopy(source, temporary.file(), destination);
        error != FileError::None) {
        return error;
    }
    fileStepDone(FileStep::CopyWritten, destination);
    return temporary.putInPlace(placement, [&] {
        if (!pathReachesIt()) {
            return FileError::Missing;
        }
        return placement == Placement::Beside && isTakenUnseen(name) ? FileError::Exists
                                                                     : FileError::None;
    });
}

FileError HeldFolder::copyWhole(const File& source, const std::string& name) {
    return copyThroughTemporary(source, name, Placement::Beside);
}

FileError HeldFolder::replaceWhole(const File& source, const std::string& name) {
    return copyThroughTemporary(source, name, Placement::Replacing);
}

// Whether the open leftover is a spare copy of the file `source`: a file of this user with one
// name, not the source itself (neither name leads to the other), holding exactly its bytes.
bool HeldFolder::isSpareCopyOf(const File& leftover, const FileIdentity& identity,
                               const std::string& source) const {
    const Opened original = openForReading(source);
    if (!original.file || !leftover.isOwnWithNames(1)) {
        return false;
    }
    const auto sourceIdentity = original.file->identity();
    return sourceIdentity && *sourceIdentity != identity && holdSameBytes(leftover, *original.file);
}

// Whether the open leftover is a second name of the regular file `destination`, and it has no
// other: what a copy or a rename put in place by a link and an unlink leaves when it is cut off
// between the two (on file systems without a no-replace rename). Removing that name loses nothing.
bool HeldFolder::isSecondNameOf(const File& leftover, const FileIdentity& identity,
                                const std::string& destination) const {
    return leftover.isOwnWithNames(2) && kindOf(destination) == EntryKind::RegularFile &&
           identityOf(destination) == identity;
}

// Removes the entry `name` only when it is the file `identity`: it is first moved under a name of
// its own, which nothing else uses, and removed there when the move took that very file. Anything
// put at the name since it was looked at goes back.
bool HeldFolder::removeTheVeryFile(const std::string& name, const FileIdentity& identity) {
    const std::string aside = name + ".removing-" + std::to_string(identity.index);
    if (moveToPrivateName(name, aside) != FileError::None) {
        return false;
    }
    if (identityOf(aside) == identity) {
        return remove(aside);
    }
    rename(aside, name);
    return false;
}

// Removes the leftover `name`, one of destination's temporary names, when nothing is lost with
// it. It is held open until it is gone, so that no other file can take its identity meanwhile.
void HeldFolder::removeIfNeedless(const std::string& name, const std::string& destination,
                                  const std::string& source) {
    const Opened leftover = openLeftover(name);
    const auto identity = leftover.file ? leftover.file->identity() : std::nullopt;
    if (!identity || !(isSpareCopyOf(*leftover.file, *identity, source) ||
                       isSecondNameOf(*leftover.file, *identity, destination))) {
        return;
    }
    fileStepDone(FileStep::LeftoverFound, pathOf(name));
    removeTheVeryFile(name, *identity);
}

bool HeldFolder::removeSecondName(const std::string& name, const std::string& kept) {
    // Held open until it is gone, so that no other file can take its identity meanwhile.
    const Opened entry = openLeftover(name);
    const auto identity = entry.file ? entry.file->identity() : std::nullopt;
    return identity && isSecondNameOf(*entry.file, *identity, kept) &&
           removeTheVeryFile(name, *identity);
}

void HeldFolder::removeLeftoverCopies(const std::string& destination, const std::string& source) {
    // A copy takes the first of its names that is free, so past the first free name no copy of
    // this tool's ever took one.
    for (int attempt = 1; attempt <= TemporaryNameCount; ++attempt) {
        const std::string name = temporaryName(destination, attempt);
        const EntryKind kind = kindOf(name);
        if (kind == EntryKind::Missing) {
            return;
        }
        if (kind == EntryKind::RegularFile) {
            removeIfNeedless(name, destination, source);
        }
    }
}

}  // namespace corvan
