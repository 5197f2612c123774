#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// File services over the host file system. Paths and names are UTF-8; the Windows
// implementation converts them to UTF-16 at each call.
namespace corvan {

#ifdef _WIN32
inline constexpr char PathSeparator = '\\';
#else
inline constexpr char PathSeparator = '/';
#endif

// Full path of the running program, read without a length limit.
std::string ownExecutablePath();
// Directory that holds the running program, without a trailing separator; fixed at first use.
const std::string& runDirectory();

std::string joinPath(std::string_view directory, std::string_view name);
// The part of a path after its last separator.
std::string fileNameOf(std::string_view path);

// True when an entry of that name exists, a directory included.
bool fileExists(const std::string& path);
// Renames a file; never replaces an existing entry of the new name.
bool renameFile(const std::string& from, const std::string& to);
bool removeFile(const std::string& path);
// Bare names of the entries in a directory that are not directories ("." and ".." included
// among those skipped), hidden and system files too, sorted by their bytes so that two listings
// of an unchanged directory agree. An unreadable directory gives no names.
std::vector<std::string> listFiles(const std::string& directory);

// Copies source to destination so that destination appears only whole: the data goes to a
// temporary name beside it, is flushed, and is then renamed. Fails, changing nothing, when an
// entry named destination already exists.
bool copyFileWhole(const std::string& source, const std::string& destination);

// An open file with exactly one owner; closed when it goes out of scope.
class File {
  public:
#ifdef _WIN32
    using Handle = void*;
#else
    using Handle = int;
#endif

    // An existing regular file for reading and writing, shared with other readers and writers.
    // A file marked read-only (on POSIX: with no write permission for anyone) is refused even
    // when the caller could override that, as an administrator can.
    static std::optional<File> openForUpdate(const std::string& path);
    // An existing file for reading, shared with other readers and writers.
    static std::optional<File> openForReading(const std::string& path);
    // A new empty file for writing; an existing file of that name is emptied.
    static std::optional<File> create(const std::string& path);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    std::optional<std::uint64_t> size() const;
    // Reads up to `count` bytes at `offset`; fewer at the end of the file, none past it.
    std::string readAt(std::uint64_t offset, std::size_t count) const;
    // Writes all of `bytes` at `offset`; a short write counts as a failure.
    bool writeAt(std::uint64_t offset, std::string_view bytes);
    // Forces the written data to the disk.
    bool flush();

  private:
    explicit File(Handle handle) : handle_(handle) {}
    void close();

    Handle handle_;
};

}  // namespace corvan
