#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/file_steps.hpp"
#include "platform/files.hpp"
#include "platform/files_win.hpp"
#include "platform/temporary_file.hpp"
#include "platform/unicode.hpp"

// File services on Windows over the W functions: the program's own path, kinds of entries,
// renames by handle, listings and open files, and the temporary file marked for removal behind a
// whole copy. What Wine asks for beyond them is the Wine variant's of the held folder.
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

// U+FFFD, which stands for bytes that were not valid in the file system's encoding.
constexpr std::string_view ReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace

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
            return FileError::DiskReadOnly;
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
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
            return FileError::BadName;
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

namespace {

Opened openExisting(const std::string& path, DWORD access, DWORD share) {
    const HANDLE handle = CreateFileW(toWidePath(path).c_str(), access, share, nullptr,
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

bool equalsIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

namespace {

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name a device whatever follows the first dot: in a short
// path on Windows, in every path under Wine. Such names are refused in every path, so that a short
// path and a long one behave alike.
bool isDeviceName(std::wstring_view name) {
    std::wstring_view stem = name.substr(0, name.find(L'.'));
    stem = stem.substr(0, stem.find_last_not_of(L' ') + 1);
    for (const std::wstring_view device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (equalsIgnoringCase(stem, device)) {
            return true;
        }
    }
    return stem.size() == 4 &&
           (equalsIgnoringCase(stem.substr(0, 3), L"COM") ||
            equalsIgnoringCase(stem.substr(0, 3), L"LPT")) &&
           std::wstring_view{L"123456789\u00B9\u00B2\u00B3"}.find(stem[3]) !=
               std::wstring_view::npos;
}

}  // namespace

bool isAddressableName(std::string_view name) {
    return name.find_first_of("*?<>|\":") == std::string_view::npos &&
           name.find(ReplacementCharacter) == std::string_view::npos && !isDeviceName(toWide(name));
}

namespace {

// The last name of a path; a path without a separator (a drive such as "D:") is taken whole.
bool hasAddressableName(std::string_view path) {
    return path.find_last_of(PathSeparator) == std::string_view::npos ||
           isAddressableName(fileNameOf(path));
}

// The attributes of the entry named `name` as a listing of `directory` shows them.
std::optional<DWORD> listedAttributes(const std::string& directory, std::string_view name) {
    const std::wstring wanted = toWide(name);
    std::optional<DWORD> attributes;
    visitListing(directory, [&](const WIN32_FIND_DATAW& entry) {
        if (wanted == entry.cFileName) {
            attributes = entry.dwFileAttributes;
        }
        return !attributes;
    });
    return attributes;
}

// Under Wine a listed name may hold a backslash, which every call reads as a separator: the
// path then seems to lead through a folder that is not there. True when a folder further up
// lists the rest of the path as one name.
bool isListedWithSeparatorInName(const std::string& path) {
    for (auto separator = path.find_last_of(PathSeparator);
         separator != std::string::npos && separator > 0;
         separator = path.find_last_of(PathSeparator, separator - 1)) {
        const std::string directory = path.substr(0, separator);
        const DWORD attributes = attributesOf(directory);
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                   listedAttributes(directory, std::string_view{path}.substr(separator + 1));
        }
    }
    return false;
}

}  // namespace

EntryKind kindOfOpened(HANDLE entry) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &tag, sizeof tag)) {
        return EntryKind::Other;
    }
    // A junction, or a symbolic link to a folder, is a folder too.
    if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EntryKind::Directory;
    }
    if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        // Other reparse points that stand for a name elsewhere are links of kinds not renamed;
        // the rest (deduplicated or cloud files) hold the file's own data.
        return tag.ReparseTag == IO_REPARSE_TAG_SYMLINK    ? EntryKind::Link
               : IsReparseTagNameSurrogate(tag.ReparseTag) ? EntryKind::Other
                                                           : EntryKind::RegularFile;
    }
    return EntryKind::RegularFile;
}

FileError renameThrough(HANDLE entry, const std::wstring& to, bool ontoItself) {
    const std::size_t nameBytes = to.size() * sizeof(wchar_t);
    std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* const rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = ontoItself ? TRUE : FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::copy(to.begin(), to.end(), rename->FileName);
    return SetFileInformationByHandle(entry, FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size()))
               ? FileError::None
               : lastError();
}

UniqueHandle openEntry(const std::string& path, DWORD access) {
    const HANDLE handle =
        CreateFileW(toWidePath(path).c_str(), access, ShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return UniqueHandle{handle == INVALID_HANDLE_VALUE ? nullptr : handle};
}

std::optional<FileIdentity> identityOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) {
        return std::nullopt;
    }
    return FileIdentity{
        information.dwVolumeSerialNumber,
        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

std::wstring pathOnVolumeOf(HANDLE handle) {
    // Room for a usual path on the stack; a longer one is asked again with room for the longest.
    constexpr std::size_t UsualPath = 520;
    constexpr std::size_t LongestPath = 32767;
    alignas(FILE_NAME_INFO) std::byte usual[sizeof(FILE_NAME_INFO) + UsualPath * sizeof(wchar_t)];
    auto* info = reinterpret_cast<FILE_NAME_INFO*>(usual);
    std::vector<std::byte> longest;
    if (!GetFileInformationByHandleEx(handle, FileNameInfo, info, sizeof usual)) {
        if (GetLastError() != ERROR_MORE_DATA) {
            return {};
        }
        longest.resize(sizeof(FILE_NAME_INFO) + LongestPath * sizeof(wchar_t));
        info = reinterpret_cast<FILE_NAME_INFO*>(longest.data());
        if (!GetFileInformationByHandleEx(handle, FileNameInfo, info,
                                          static_cast<DWORD>(longest.size()))) {
            return {};
        }
    }
    return {info->FileName, info->FileNameLength / sizeof(wchar_t)};
}

bool visitListing(const std::string& directory,
                  const std::function<bool(const WIN32_FIND_DATAW& entry)>& visit) {
    WIN32_FIND_DATAW entry{};
    // FindExInfoBasic leaves out the short (8.3) names, which play no part in matching.
    const HANDLE found =
        FindFirstFileExW(toWidePath(joinPath(directory, "*")).c_str(), FindExInfoBasic, &entry,
                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (found == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    const std::unique_ptr<void, decltype(&FindClose)> search{found, FindClose};
    while (visit(entry) && FindNextFileW(found, &entry)) {
    }
    return true;
}

bool fileExists(const std::string& path) {
    return attributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

EntryKind entryKind(const std::string& path) {
    if (!hasAddressableName(path)) {
        // The listing still tells a file from a folder; the rename then refuses the name.
        const auto attributes = listedAttributes(directoryOf(path), fileNameOf(path));
        return !attributes                                     ? EntryKind::Missing
               : (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Directory
                                                               : EntryKind::RegularFile;
    }
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (GetLastError() == ERROR_PATH_NOT_FOUND && isListedWithSeparatorInName(path)) {
            return EntryKind::RegularFile;
        }
        return EntryKind::Missing;
    }
    // A junction, or a symbolic link to a folder, is a folder too.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return EntryKind::Directory;
    }
    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        return EntryKind::Other;
    }
    const UniqueHandle entry = openEntry(path, FILE_READ_ATTRIBUTES);
    if (!entry) {
        return EntryKind::Other;
    }
    return kindOfOpened(entry.get());
}

bool isHeldByAnotherEntry(const std::wstring& exactTo, HANDLE entry) {
    const HANDLE other =
        CreateFileW(exactTo.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (other == INVALID_HANDLE_VALUE) {
        return false;
    }
    const UniqueHandle held{other};
    return identityOfHandle(held.get()) != identityOfHandle(entry);
}

PreparedRename openForRename(const std::string& from) {
    if (!hasAddressableName(from)) {
        return {FileError::BadName};
    }
    UniqueHandle entry = openEntry(from, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE);
    if (!entry) {
        const DWORD error = GetLastError();
        if (error == ERROR_PATH_NOT_FOUND && isListedWithSeparatorInName(from)) {
            return {FileError::BadName};
        }
        return {fileErrorOf(error)};
    }
    // Checked on the handle that is renamed: whatever has taken the name since it was listed.
    const EntryKind kind = kindOfOpened(entry.get());
    if (kind != EntryKind::RegularFile && kind != EntryKind::Link) {
        return {FileError::NotAFile};
    }
    return {FileError::None, std::move(entry), {}, kind};
}

PreparedRename prepareRename(const std::string& from, const std::string& to) {
    if (!hasAddressableName(to)) {
        return {FileError::BadName};
    }
    PreparedRename prepared = openForRename(from);
    prepared.to = toWidePath(to);
    return prepared;
}

FileError renameFile(const std::string& from, const std::string& to) {
    const PreparedRename prepared = prepareRename(from, to);
    return prepared.error == FileError::None ? renameThrough(prepared.entry.get(), prepared.to)
                                             : prepared.error;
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

std::optional<FileIdentity> identityOf(const std::string& path) {
    // Asks for attributes only, which no holder's sharing refuses.
    const UniqueHandle entry = openEntry(path, FILE_READ_ATTRIBUTES);
    return entry ? identityOfHandle(entry.get()) : std::nullopt;
}

std::optional<std::vector<std::string>> listFiles(
    const std::string& directory, const std::function<bool(std::string_view name)>& keep) {
    auto names = listFilesSeeing(directory, keep, nullptr);
    if (names) {
        std::sort(names->begin(), names->end());
    }
    return names;
}

std::optional<std::vector<std::string>> listFilesSeeing(
    const std::string& directory, const std::function<bool(std::string_view name)>& keep,
    const std::function<void(std::wstring_view name)>* seen) {
    std::vector<std::string> names;
    const bool listed = visitListing(directory, [&](const WIN32_FIND_DATAW& entry) {
        if (seen) {
            (*seen)(entry.cFileName);
        }
        // File symbolic links are listed; junctions and links to folders are directories.
        if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0) {
            std::string name = toUtf8(entry.cFileName);
            if (keep(name)) {
                names.push_back(std::move(name));
            }
        }
        return true;
    });
    if (!listed) {
        return std::nullopt;
    }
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
    // Shared with readers only. While it is open no one else writes it, and the system cannot
    // start it as a program: its loader opens the file without sharing writing.
    return openExisting(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
}

Opened File::openForReading(const std::string& path) {
    const DWORD attributes = attributesOf(path);
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return {std::nullopt, FileError::NotAFile};
    }
    return openExisting(path, GENERIC_READ, ShareReadWrite);
}

Opened File::createNew(const std::string& path) {
    // CREATE_NEW fails on any existing entry, a link included, and so never follows one. Shared
    // with readers only: while it is open others may read it, but no one writes or removes it.
    const HANDLE handle =
        CreateFileW(toWidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {std::nullopt, lastError()};
    }
    return {File::adopt(handle), FileError::None};
}

void File::closeHandle(Handle handle) {
    CloseHandle(handle);
}

std::optional<std::uint64_t> File::size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_, &size)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<FileIdentity> File::identity() const {
    return identityOfHandle(handle_);
}

bool File::isOwnWithNames(std::uint64_t count) const {
    BY_HANDLE_FILE_INFORMATION information{};
    return GetFileInformationByHandle(handle_, &information) && information.nNumberOfLinks == count;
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

namespace {

// Marks the open file to be removed when its last handle closes, the end of the process
// included, or takes the mark back.
bool markForRemoval(HANDLE file, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != FALSE;
}

}  // namespace

CreatedTemporary TemporaryFile::create(const FolderReach& folder, const std::string& destination) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::string name;
    const FileError error = makeUnderTemporaryName(destination, name, [&](const std::string& next) {
        // Shared with no one; DELETE lets this handle mark it for removal and rename it.
        handle = CreateFileW(toWidePath(joinPath(folder.path, next)).c_str(),
                             GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        return handle == INVALID_HANDLE_VALUE ? lastError() : FileError::None;
    });
    if (error != FileError::None) {
        return {std::nullopt, error};
    }
    // Where the mark cannot be set, this object removes the file when it goes unplaced.
    const bool marked = markForRemoval(handle, true);
    return {TemporaryFile{File::adopt(handle), folder, destination, std::move(name), marked},
            FileError::None};
}

// The folder's path leads to the held folder: its handle keeps it from being moved.
FileError TemporaryFile::putInPlace(Placement placement,
                                    const std::function<FileError()>& checkFirst) {
    // Checked while the file is still marked: should it stop here, the system removes it.
    FileError error = checkFirst();
    if (error != FileError::None) {
        return error;
    }
    // Only from here until the rename would a process killed leave the file behind.
    if (removedBySystem_ && !markForRemoval(file_->handle_, false)) {
        return lastError();
    }
    removedBySystem_ = false;
    fileStepDone(FileStep::CopyNamed, pathOf(namedAs_));
    const std::string destination = pathOf(destination_);
    if (placement == Placement::Beside) {
        error = renameThrough(file_->handle_, toWidePath(destination));
        if (error == FileError::None) {
            // Best effort, as with MOVEFILE_WRITE_THROUGH: the rename has happened either way.
            FlushFileBuffers(file_->handle_);
        }
    } else {
        // Windows replaces no open file.
        file_.reset();
        error = replaceFile(pathOf(namedAs_), destination);
    }
    placed_ = error == FileError::None;
    return error;
}

TemporaryFile::~TemporaryFile() {
    file_.reset();
    if (!placed_ && !removedBySystem_) {
        // Created exclusively by this object: it is ours to remove.
        removeFile(pathOf(namedAs_));
    }
}

}  // namespace corvan
