#include "platform/files.hpp"

#include <utility>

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

const std::optional<std::string>& runDirectory() {
    static const std::optional<std::string> directory = []() -> std::optional<std::string> {
        const std::string program = ownExecutablePath();
        const auto separator = program.find_last_of(PathSeparator);
        if (separator == std::string::npos) {
            return std::nullopt;
        }
        return program.substr(0, separator);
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

void fileStepDone(FileStep step, const std::string& path) {
    if (fileStepHook()) {
        fileStepHook()(step, path);
    }
}

FileError writeNewFile(const std::string& path, std::string_view bytes) {
    FileError error = FileError::None;
    {
        Opened created = File::createNew(path);
        if (!created.file) {
            return created.error;
        }
        error = created.file->writeAt(0, bytes);
        if (error == FileError::None) {
            error = created.file->flush();
        }
    }
    if (error != FileError::None) {
        // Created exclusively above, so it is ours to remove.
        removeFile(path);
        return error;
    }
    fileStepDone(FileStep::NewFileWritten, path);
    return FileError::None;
}

namespace {

constexpr std::size_t ChunkSize = 1 << 16;
// Leftovers of earlier runs are never touched; past this many the copy gives up.
constexpr int TemporaryNameCount = 100;

struct TemporaryFile {
    Opened opened;
    std::string path;
};

// A new file beside destination under the first temporary name that is free.
TemporaryFile createTemporaryBeside(const std::string& destination) {
    for (int attempt = 1; attempt <= TemporaryNameCount; ++attempt) {
        std::string path = destination + ".partial";
        if (attempt > 1) {
            path += std::to_string(attempt);
        }
        Opened opened = File::createNew(path);
        if (opened.error != FileError::Exists) {
            return {std::move(opened), std::move(path)};
        }
    }
    return {{std::nullopt, FileError::Exists}, {}};
}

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

FileError writeCopy(const File& source, File& copy) {
    if (const FileError error = copyContents(source, copy); error != FileError::None) {
        return error;
    }
    return holdSameBytes(source, copy) ? copy.flush() : FileError::Other;
}

// Writes a checked and flushed copy of source to a new temporary file beside destination and
// hands it to `putInPlace`.
FileError copyThroughTemporary(const File& source, const std::string& destination,
                               FileError (*putInPlace)(const std::string& temporary,
                                                       const std::string& destination)) {
    TemporaryFile temporary = createTemporaryBeside(destination);
    if (!temporary.opened.file) {
        return temporary.opened.error;
    }
    FileError error = writeCopy(source, *temporary.opened.file);
    // Windows renames and removes only closed files.
    temporary.opened.file.reset();
    if (error == FileError::None) {
        error = putInPlace(temporary.path, destination);
    }
    if (error != FileError::None) {
        // The temporary file was created by this call, exclusively, so it is ours to remove.
        removeFile(temporary.path);
    }
    return error;
}

}  // namespace

FileError copyFileWhole(const File& source, const std::string& destination) {
    if (fileExists(destination)) {
        return FileError::Exists;
    }
    return copyThroughTemporary(source, destination, renameFile);
}

FileError replaceFileWhole(const File& source, const std::string& destination) {
    return copyThroughTemporary(source, destination, replaceFile);
}

}  // namespace corvan
