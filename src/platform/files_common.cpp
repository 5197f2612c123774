/*
 * Paths are split and joined on PathSeparator alone, and runDirectory works out the program's
 * folder once from ownExecutablePath. The file-step hook is a single function-local static:
 * setFileStepHook replaces it, and fileStepsWatched and fileStepDone read it.
 * makeUnderTemporaryName tries temporaryName's numbered names in turn and moves on only while the
 * maker reports Exists.
 */
#include "platform/files.hpp"

#include <string>
#include <utility>

#include "platform/file_steps.hpp"
#include "platform/temporary_file.hpp"

// The file services that both systems share: paths and names, the test hook of file steps, and
// the temporary names of a copy.
namespace corvan {

// A directory that already ends in a separator gets a second one.
std::string joinPath(std::string_view directory, std::string_view name) {
    std::string path{directory};
    path += PathSeparator;
    path += name;
    return path;
}

std::string fileNameOf(std::string_view path) {
    // Only the last separator counts: "a/b/c" gives "c", and a path that ends in a separator gives
    // an empty name.
    const auto separator = path.find_last_of(PathSeparator);
    return std::string{separator == std::string_view::npos ? path : path.substr(separator + 1)};
}

std::string directoryOf(std::string_view path) {
    const auto separator = path.find_last_of(PathSeparator);
    // A path whose only separator is its first character gives an empty directory: "/x" gives "".
    return std::string{separator == std::string_view::npos ? "." : path.substr(0, separator)};
}

const std::optional<std::string>& runDirectory() {
    // The lambda runs on the first call only, and every later call returns the same stored value.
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

// Attempt 1 is destination + ".partial" and attempt 3 is ".partial3". No name ends in ".partial1".
std::string temporaryName(const std::string& destination, int attempt) {
    std::string path = destination + ".partial";
    if (attempt > 1) {
        path += std::to_string(attempt);
    }
    return path;
}

FileError makeUnderTemporaryName(const std::string& destination, std::string& name,
                                 const std::function<FileError(const std::string& name)>& make) {
    for (int attempt = 1; attempt <= TemporaryNameCount; ++attempt) {
        name = temporaryName(destination, attempt);
        // Any result but Exists, success or another failure, ends the tries. name keeps the last
        // name tried, also when every attempt up to TemporaryNameCount found Exists.
        if (const FileError error = make(name); error != FileError::Exists) {
            return error;
        }
    }
    return FileError::Exists;
}

}  // namespace corvan
