#include "platform/files.hpp"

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

const std::string& runDirectory() {
    static const std::string directory = [] {
        const std::string program = ownExecutablePath();
        return program.substr(0, program.find_last_of(PathSeparator));
    }();
    return directory;
}

namespace {

bool copyContents(const File& source, File& destination) {
    constexpr std::size_t ChunkSize = 1 << 16;
    for (std::uint64_t offset = 0;;) {
        const std::string chunk = source.readAt(offset, ChunkSize);
        if (chunk.empty()) {
            return true;
        }
        if (!destination.writeAt(offset, chunk)) {
            return false;
        }
        offset += chunk.size();
    }
}

// Writes a full, flushed copy of source to path.
bool writeCopy(const std::string& source, const std::string& path) {
    const auto input = File::openForReading(source);
    auto output = input ? File::create(path) : std::nullopt;
    return output && copyContents(*input, *output) && output->size() == input->size() &&
           output->flush();
}

}  // namespace

bool copyFileWhole(const std::string& source, const std::string& destination) {
    if (fileExists(destination)) {
        return false;
    }
    const std::string partial = destination + ".partial";
    if (writeCopy(source, partial) && renameFile(partial, destination)) {
        return true;
    }
    removeFile(partial);
    return false;
}

}  // namespace corvan
