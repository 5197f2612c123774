#include "platform/files_wine.hpp"

#include <winternl.h>

#include <algorithm>
#include <string_view>

#include "platform/files.hpp"
#include "platform/files_win.hpp"
#include "platform/unicode.hpp"

// The Wine layer of the Windows file services: the checks that Wine's hidden Unix links and
// case-blind names ask for, and WineNames, what renames into one folder keep of it.
namespace corvan {

std::optional<std::int64_t> unixInodeOf(HANDLE file) {
    // FILE_INTERNAL_INFORMATION: the file's index, under Wine its Unix inode number.
    LARGE_INTEGER index{};
    IO_STATUS_BLOCK status{};
    if (NtQueryInformationFile(file, &status, &index, sizeof index, FileInternalInformation) != 0) {
        return std::nullopt;
    }
    return index.QuadPart;
}

namespace {

std::wstring withTrailingSeparator(std::wstring path, wchar_t separator) {
    if (path.empty() || path.back() != separator) {
        path += separator;
    }
    return path;
}

// The folder `directory` as a path in Wine's Unix namespace ("\\?\unix\..."), with a trailing
// separator, as Wine finds the folder; empty when unknown.
std::wstring unixFolderOf(const std::string& directory) {
    const std::optional<std::string> unixPath = unixPathOf(directory);
    if (!unixPath) {
        return {};
    }
    std::wstring path = toWide(*unixPath);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return withTrailingSeparator(L"\\\\?\\unix" + path, L'\\');
}

// A name as Wine compares names, without regard to letter case, reduced to 64 bits (FNV-1a):
// a folder's names are held and looked up as such keys. Two names that differ in more than case
// share a key by chance about once in 2^64; the name then merely counts as taken.
std::uint64_t caseFoldedKey(std::wstring_view name) {
    std::wstring folded(name);
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(),
                  static_cast<int>(name.size()), folded.data(), static_cast<int>(folded.size()),
                  nullptr, nullptr, 0);
    std::uint64_t key = 14695981039346656037ull;
    for (const wchar_t unit : folded) {
        key = (key ^ static_cast<std::uint64_t>(unit)) * 1099511628211ull;
    }
    return key;
}

// When the folder `directory` was last written; nothing when it cannot be read.
std::optional<FILETIME> lastWriteOf(const std::string& directory) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(toWidePath(directory).c_str(), GetFileExInfoStandard, &data)) {
        return std::nullopt;
    }
    return data.ftLastWriteTime;
}

// When the open folder was last written, asked through its handle; nothing when it cannot be.
std::optional<FILETIME> lastWriteOfHeld(HANDLE folder) {
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(folder, FileBasicInfo, &basic, sizeof basic)) {
        return std::nullopt;
    }
    return FILETIME{static_cast<DWORD>(basic.LastWriteTime.LowPart),
                    static_cast<DWORD>(basic.LastWriteTime.HighPart)};
}

std::vector<std::uint64_t> nameKeysIn(const std::string& directory) {
    std::vector<std::uint64_t> keys;
    visitListing(directory, [&](const WIN32_FIND_DATAW& entry) {
        keys.push_back(caseFoldedKey(entry.cFileName));
        return true;
    });
    return keys;
}

std::uint64_t caseFoldedKeyOfName(const std::string& name) {
    return caseFoldedKey(toWide(name));
}

// What an exclusive create of `path` met: ERROR_SUCCESS when it made the probe file, which goes
// again with its handle, so that a killed run leaves nothing.
DWORD probeError(const std::wstring& path) {
    const HANDLE probe = CreateFileW(path.c_str(), DELETE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    CloseHandle(probe);
    return ERROR_SUCCESS;
}

}  // namespace

bool isTakenByProbe(const std::wstring& path) {
    const DWORD error = probeError(path);
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

bool mayCreateByProbe(const std::wstring& path) {
    const DWORD error = probeError(path);
    return error != ERROR_ACCESS_DENIED && error != ERROR_WRITE_PROTECT;
}

std::optional<std::string> unixPathOf(const std::string& directory) {
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    const auto unixFileName = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    // With its separator, so that a drive's root ("D:") is the root, not the drive's current
    // folder.
    char* const unixPath =
        unixFileName ? unixFileName(toWidePath(directory + PathSeparator).c_str()) : nullptr;
    if (unixPath == nullptr) {
        return std::nullopt;
    }
    std::string path{unixPath};
    HeapFree(GetProcessHeap(), 0, unixPath);
    if (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

namespace {

// Makes a probe file at `probePath`, removed again with its handle, and looks for it at
// `otherCasePath`, the same name in other letters.
bool isFoundUnderOtherCase(const std::wstring& probePath, const std::wstring& otherCasePath) {
    const HANDLE probe = CreateFileW(probePath.c_str(), DELETE, ShareAll, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        return false;
    }
    const UniqueHandle made{probe};
    const HANDLE found = CreateFileW(otherCasePath.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return UniqueHandle{found == INVALID_HANDLE_VALUE ? nullptr : found} != nullptr;
}

// The path on its volume of the folder `directory`, with a trailing separator, as Wine reaches
// it; empty when unknown.
std::wstring folderOnVolumeOf(const std::string& directory) {
    const UniqueHandle opened = openEntry(directory, FILE_READ_ATTRIBUTES);
    const std::wstring path = opened ? pathOnVolumeOf(opened.get()) : std::wstring{};
    return path.empty() ? path : withTrailingSeparator(path, L'\\');
}

// See WineNames::isUnixLink; `folderOnVolume` is the link's folder as folderOnVolumeOf gives it.
bool isUnixLink(HANDLE entry, const std::string& name, const std::wstring& folderOnVolume) {
    return folderOnVolume.empty() || pathOnVolumeOf(entry) != folderOnVolume + toWide(name);
}

}  // namespace

WineNames::WineNames(std::string directory, HANDLE held)
    : directory_(std::move(directory)), held_(held) {}

bool WineNames::isUnixLink(HANDLE entry, const std::string& name) {
    if (onVolume_.empty()) {
        onVolume_ = folderOnVolumeOf(directory_);
    }
    return corvan::isUnixLink(entry, name, onVolume_);
}

std::wstring WineNames::exactPath(const std::string& name) {
    if (unixPath_.empty()) {
        unixPath_ = unixFolderOf(directory_);
    }
    return unixPath_.empty() ? toWidePath(joinPath(directory_, name)) : unixPath_ + toWide(name);
}

// The folder is read again only when it was written since its last reading, so a change pays one
// reading per folder instead of Wine's reading of the whole folder for every new name.
bool WineNames::readNamesIfChanged() {
    const auto lastWrite = lastWriteOf(directory_);
    if (lastWrite && listedAt_ && CompareFileTime(&*lastWrite, &*listedAt_) == 0) {
        return false;
    }
    nameKeys_ = nameKeysIn(directory_);
    listedAt_ = lastWrite;
    return true;
}

void WineNames::readAlong(const std::function<bool(const NameSeen& seen)>& list) {
    const auto lastWrite = lastWriteOf(directory_);
    std::vector<std::uint64_t> keys;
    if (list([&](std::wstring_view name) { keys.push_back(caseFoldedKey(name)); })) {
        nameKeys_ = std::move(keys);
        listedAt_ = lastWrite;
    }
}

// The folder's reading finds the name in any case; the probe by the exact Unix path finds any
// entry of exactly that name, a dangling link included, without reading the folder. A dangling
// link whose name differs in case only is in neither; the rename then makes its name beside the
// link and replaces nothing.
bool WineNames::isNameTaken(const std::string& name, const std::wstring& exactPath) {
    const std::uint64_t key = caseFoldedKeyOfName(name);
    return std::find(nameKeys_.begin(), nameKeys_.end(), key) != nameKeys_.end() ||
           isTakenByProbe(exactPath);
}

bool WineNames::ignoresCase() {
    if (!ignoresCase_) {
        // Unique to this process, so that it never meets a file of anyone else's.
        const std::string number = std::to_string(GetCurrentProcessId());
        const std::wstring probe = exactPath(".corvan-case-probe-" + number);
        // Without the Unix path, Wine's own look-up would ignore case on any disk.
        ignoresCase_ =
            !unixPath_.empty() &&
            isFoundUnderOtherCase(probe, unixPath_ + toWide(".CORVAN-CASE-PROBE-" + number));
    }
    return *ignoresCase_;
}

// So that the rename alone does not make the next one read the folder again. The time is the
// held folder's own, read through its handle: a folder put at the path meanwhile keeps a time of
// its own, which the next look by the path finds. Another program's change made within the same
// tick of the folder's clock may go unseen: the exclusive probe still finds any entry of exactly
// the new name, a file system that ignores case finds it in any case, and on one that tells case
// the rename then only makes its name beside the other, replacing nothing.
void WineNames::noteRename(const std::string& from, const std::string& to) {
    if (!listedAt_) {
        return;
    }
    const auto old = std::find(nameKeys_.begin(), nameKeys_.end(), caseFoldedKeyOfName(from));
    if (old != nameKeys_.end()) {
        *old = caseFoldedKeyOfName(to);
    } else {
        nameKeys_.push_back(caseFoldedKeyOfName(to));
    }
    listedAt_ = lastWriteOfHeld(held_);
}

}  // namespace corvan
