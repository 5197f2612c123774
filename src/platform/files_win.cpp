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

bool fileExists(const std::string& path) {
    return GetFileAttributesW(toWidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool renameFile(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the new name exists.
    return MoveFileExW(toWidePath(from).c_str(), toWidePath(to).c_str(), 0) != FALSE;
}

bool removeFile(const std::string& path) {
    return DeleteFileW(toWidePath(path).c_str()) != FALSE;
}

std::vector<std::string> listFiles(const std::string& directory) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry{};
    // FindExInfoBasic leaves out the short (8.3) names, which play no part in matching.
    const HANDLE found =
        FindFirstFileExW(toWidePath(joinPath(directory, "*")).c_str(), FindExInfoBasic, &entry,
                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (found == INVALID_HANDLE_VALUE) {
        return names;
    }
    const std::unique_ptr<void, decltype(&FindClose)> search{found, FindClose};
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            names.push_back(toUtf8(entry.cFileName));
        }
    } while (FindNextFileW(found, &entry));
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

constexpr DWORD ShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

std::optional<HANDLE> openHandle(const std::string& path, DWORD access, DWORD share,
                                 DWORD disposition) {
    const HANDLE handle = CreateFileW(toWidePath(path).c_str(), access, share, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle == INVALID_HANDLE_VALUE ? std::nullopt : std::optional<HANDLE>{handle};
}

bool isMarkedReadOnly(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(toWidePath(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

OVERLAPPED at(std::uint64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

}  // namespace

std::optional<File> File::openForUpdate(const std::string& path) {
    // An administrator may open a read-only file for writing; the attribute still means "keep".
    if (isMarkedReadOnly(path)) {
        return std::nullopt;
    }
    const auto handle =
        openHandle(path, GENERIC_READ | GENERIC_WRITE, ShareReadWrite, OPEN_EXISTING);
    return handle ? std::optional<File>{File{*handle}} : std::nullopt;
}

std::optional<File> File::openForReading(const std::string& path) {
    const auto handle = openHandle(path, GENERIC_READ, ShareReadWrite, OPEN_EXISTING);
    return handle ? std::optional<File>{File{*handle}} : std::nullopt;
}

std::optional<File> File::create(const std::string& path) {
    const auto handle = openHandle(path, GENERIC_WRITE, 0, CREATE_ALWAYS);
    return handle ? std::optional<File>{File{*handle}} : std::nullopt;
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

bool File::writeAt(std::uint64_t offset, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        OVERLAPPED position = at(offset + done);
        DWORD put = 0;
        if (!WriteFile(handle_, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &put,
                       &position) ||
            put == 0) {
            return false;
        }
        done += put;
    }
    return true;
}

bool File::flush() {
    return FlushFileBuffers(handle_) != FALSE;
}

}  // namespace corvan
