#include <windows.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/files.hpp"
#include "platform/unicode.hpp"

namespace corvan {

std::string ownExecutablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0) {
            return {};
        }
        // A full buffer means the path was cut: try again with more room.
        if (length < size) {
            buffer.resize(length);
            return toUtf8(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

namespace {

constexpr DWORD ShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD NotRegularFile =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;

FileError fileErrorOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return FileError::Missing;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            return FileError::InUse;
        case ERROR_WRITE_PROTECT:
            return FileError::ReadOnly;
        case ERROR_ACCESS_DENIED:
            return FileError::Denied;
        case ERROR_DIRECTORY:
        case ERROR_CANT_ACCESS_FILE:
            return FileError::NotAFile;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return FileError::Exists;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return FileError::NoSpace;
        default:
            return FileError::Other;
    }
}

FileError lastError() {
    return fileErrorOf(GetLastError());
}

DWORD attributesOf(const std::string& path) {
    return GetFileAttributesW(toWidePath(path).c_str());
}

Opened openExisting(const std::string& path, DWORD access) {
    const HANDLE handle = CreateFileW(toWidePath(path).c_str(), access, ShareReadWrite, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {std::nullopt, lastError()};
    }
    return {File::adopt(handle), FileError::None};
}

OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

}  // namespace

bool fileExists(const std::string& path) {
    return attributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

EntryKind entryKind(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return EntryKind::Missing;
    }
    if ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return EntryKind::Other;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Directory
                                                        : EntryKind::RegularFile;
}

FileError renameFile(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the new name exists.
    return MoveFileExW(toWidePath(from).c_str(), toWidePath(to).c_str(), 0) ? FileError::None
                                                                            : lastError();
}

FileError replaceFile(const std::string& replacement, const std::string& target) {
    const DWORD attributes = attributesOf(target);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return lastError();
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return FileError::NotAFile;
    }
    // Replaces the name in one step (a link of that name itself, never what it points to);
    // MOVEFILE_WRITE_THROUGH returns only once the move is on the disk.
    return MoveFileExW(toWidePath(replacement).c_str(), toWidePath(target).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? FileError::None
               : lastError();
}

bool removeFile(const std::string& path) {
    return DeleteFileW(toWidePath(path).c_str()) != FALSE;
}

std::optional<std::vector<std::string>> listFiles(
    const std::string& directory, const std::function<bool(std::string_view name)>& keep) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry{};
    // FindExInfoBasic leaves out the short (8.3) names, which play no part in matching.
    const HANDLE found =
        FindFirstFileExW(toWidePath(joinPath(directory, "*")).c_str(), FindExInfoBasic, &entry,
                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (found == INVALID_HANDLE_VALUE) {
        // "No entries" is an empty listing; anything else means the folder cannot be listed.
        if (GetLastError() == ERROR_FILE_NOT_FOUND) {
            return names;
        }
        return std::nullopt;
    }
    const std::unique_ptr<void, decltype(&FindClose)> search{found, FindClose};
    do {
        if ((entry.dwFileAttributes & NotRegularFile) == 0) {
            std::string name = toUtf8(entry.cFileName);
            if (keep(name)) {
                names.push_back(std::move(name));
            }
        }
    } while (FindNextFileW(found, &entry));
    std::sort(names.begin(), names.end());
    return names;
}

Opened File::openForUpdate(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return {std::nullopt, lastError()};
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return {std::nullopt, FileError::NotAFile};
    }
    // An administrator may open a read-only file for writing; the attribute still means "keep".
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return {std::nullopt, FileError::ReadOnly};
    }
    return openExisting(path, GENERIC_READ | GENERIC_WRITE);
}

Opened File::openForReading(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return {std::nullopt, FileError::NotAFile};
    }
    return openExisting(path, GENERIC_READ);
}

Opened File::createNew(const std::string& path) {
    // CREATE_NEW fails on any existing entry, a link included, and so never follows one.
    const HANDLE handle = CreateFileW(toWidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {std::nullopt, lastError()};
    }
    return {File::adopt(handle), FileError::None};
}

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

File::~File() {
    close();
}

void File::close() {
    if (handle_ != nullptr) {
        CloseHandle(handle_);
        handle_ = nullptr;
    }
}

std::optional<std::uint64_t> File::size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::string File::readAt(std::uint64_t offset, std::size_t count) const {
    std::string bytes(count, '\0');
    std::size_t done = 0;
    while (done < count) {
        OVERLAPPED position = at(offset + done);
        DWORD got = 0;
        // Reading at or past the end fails with ERROR_HANDLE_EOF; either way nothing more comes.
        if (!ReadFile(handle_, bytes.data() + done, static_cast<DWORD>(count - done), &got,
                      &position) ||
            got == 0) {
            break;
        }
        done += got;
    }
    bytes.resize(done);
    return bytes;
}

FileError File::writeAt(std::uint64_t offset, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        OVERLAPPED position = at(offset + done);
        DWORD put = 0;
        if (!WriteFile(handle_, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &put,
                       &position)) {
            return lastError();
        }
        if (put == 0) {
            return FileError::Other;
        }
        done += put;
    }
    return FileError::None;
}

FileError File::flush() {
    return FlushFileBuffers(handle_) ? FileError::None : lastError();
}

bool File::isOpenElsewhere() const {
    return false;
}

}  // namespace corvan
