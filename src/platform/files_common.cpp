#include "platform/files.hpp"

#include <string>
#include <utility>

#include "platform/file_steps.hpp"
#include "platform/temporary_file.hpp"

// The file services that both systems share: paths and names, the test hook of file steps, and
// the whole copy and replace through a checked temporary file.
namespace corvan {

std::string joinPath(std::string_view directory, std::string_view name) {
    std::string path{directory};
    path += PathSeparator;
    path += name;
    return path;
}

std::string fileNameOf(std::string_view path) {
    const auto separator = path.find_last_of(PathSeparator);
    return std::string{separator == std::string_view::npos ? path : path.substr(separator + 1)};
}

std::string directoryOf(std::string_view path) {
    const auto separator = path.find_last_of(PathSeparator);
    return std::string{separator == std::string_view::npos ? "." : path.substr(0, separator)};
}

const std::optional<std::string>& runDirectory() {
    static const std::optional<std::string> directory = []() -> std::optional<std::string> {
        const std::string program = ownExecutablePath();
        // A bare name, or none, is no path of the program's own.
        if (fileNameOf(program) == program) {
            return std::nullopt;
        }
        return directoryOf(program);
    }();
    return directory;
}

namespace {

FileStepHook& fileStepHook() {
    static FileStepHook hook;
    return hook;
}

}  // namespace

void setFileStepHook(FileStepHook hook) {
    fileStepHook() = std::move(hook);
}

void File::close() {
    if (handle_ != NoHandle) {
        closeHandle(std::exchange(handle_, NoHandle));
    }
}

bool fileStepsWatched() {
    return static_cast<bool>(fileStepHook());
}

void fileStepDone(FileStep step, const std::string& path) {
    if (fileStepHook()) {
        fileStepHook()(step, path);
    }
}

Opened writeNewFile(const std::string& path, std::string_view bytes) {
    Opened created = File::createNew(path);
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
        removeFile(path);
        return {std::nullopt, error};
    }
    fileStepDone(FileStep::NewFileWritten, path);
    return created;
}

namespace {

constexpr std::size_t ChunkSize = 1 << 16;
// Past this many temporary names taken by leftovers the copy gives up.
constexpr int TemporaryNameCount = 100;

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

// The `attempt`th temporary name of a copy to destination.
std::string temporaryName(const std::string& destination, int attempt) {
    std::string path = destination + ".partial";
    if (attempt > 1) {
        path += std::to_string(attempt);
    }
    return path;
}

// Whether the open leftover is a spare copy of the file at `source`: a file of this user with one
// name, not the source itself (neither name leads to the other), holding exactly its bytes.
bool isSpareCopyOf(const File& leftover, const FileIdentity& identity, const std::string& source) {
    const Opened original = File::openForReading(source);
    if (!original.file || !leftover.isOwnWithNames(1)) {
        return false;
    }
    const auto sourceIdentity = original.file->identity();
    return sourceIdentity && *sourceIdentity != identity && holdSameBytes(leftover, *original.file);
}

// Whether the open leftover is a second name of the regular file `destination`, and it has no
// other: what a copy put in place by a link and an unlink leaves when it is cut off between the
// two (on file systems without a no-replace rename). Removing that name loses nothing.
bool isSecondNameOf(const File& leftover, const FileIdentity& identity,
                    const std::string& destination) {
    return leftover.isOwnWithNames(2) && entryKind(destination) == EntryKind::RegularFile &&
           identityOf(destination) == identity;
}

// Removes the entry `path` only when it is the file `identity`: it is first moved under a name of
// its own, which nothing else uses, and removed there when the move took that very file. Anything
// put at `path` since it was looked at goes back.
void removeTheVeryFile(const std::string& path, const FileIdentity& identity) {
    const std::string aside = path + ".removing-" + std::to_string(identity.index);
    if (moveToPrivateName(path, aside) != FileError::None) {
        return;
    }
    if (identityOf(aside) == identity) {
        removeFile(aside);
    } else {
        renameFile(aside, path);
    }
}

// Removes the leftover at `path`, one of destination's temporary names, when nothing is lost with
// it. It is held open until it is gone, so that no other file can take its identity meanwhile.
void removeIfNeedless(const std::string& path, const std::string& destination,
                      const std::string& source) {
    const Opened leftover = openLeftover(path);
    const auto identity = leftover.file ? leftover.file->identity() : std::nullopt;
    if (!identity || !(isSpareCopyOf(*leftover.file, *identity, source) ||
                       isSecondNameOf(*leftover.file, *identity, destination))) {
        return;
    }
    fileStepDone(FileStep::LeftoverFound, path);
    removeTheVeryFile(path, *identity);
}

// Writes a checked and flushed copy of source to a new temporary file beside destination and
// puts it in place. A temporary file that is not put in place goes again.
FileError copyThroughTemporary(const File& source, const std::string& destination,
                               Placement placement) {
    CreatedTemporary created = TemporaryFile::createBeside(destination);
    if (!created.temporary) {
        return created.error;
    }
    TemporaryFile& temporary = *created.temporary;
    if (const FileError error = writeCopy(source, temporary.file(), destination);
        error != FileError::None) {
        return error;
    }
    fileStepDone(FileStep::CopyWritten, destination);
    return temporary.putInPlace(destination, placement);
}

}  // namespace

FileError makeUnderTemporaryName(const std::string& destination, std::string& path,
                                 const std::function<FileError(const std::string& name)>& make) {
    for (int attempt = 1; attempt <= TemporaryNameCount; ++attempt) {
        path = temporaryName(destination, attempt);
        if (const FileError error = make(path); error != FileError::Exists) {
            return error;
        }
    }
    return FileError::Exists;
}

void removeLeftoverCopies(const std::string& destination, const std::string& source) {
    // A copy takes the first of its names that is free, so past the first free name no copy of
    // this tool's ever took one.
    for (int attempt = 1; attempt <= TemporaryNameCount; ++attempt) {
        const std::string path = temporaryName(destination, attempt);
        const EntryKind kind = entryKind(path);
        if (kind == EntryKind::Missing) {
            return;
        }
        if (kind == EntryKind::RegularFile) {
            removeIfNeedless(path, destination, source);
        }
    }
}

TemporaryFile::~TemporaryFile() {
    file_.reset();
    if (!placed_ && !removedBySystem_) {
        // Created exclusively, or linked, by this object: it is ours to remove.
        removeFile(namedPath_);
    }
}

FileError copyFileWhole(const File& source, const std::string& destination) {
    if (fileExists(destination)) {
        return FileError::Exists;
    }
    return copyThroughTemporary(source, destination, Placement::Beside);
}

FileError replaceFileWhole(const File& source, const std::string& destination) {
    return copyThroughTemporary(source, destination, Placement::Replacing);
}

}  // namespace corvan
