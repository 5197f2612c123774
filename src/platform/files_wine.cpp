#include "platform/files_wine.hpp"

#include <algorithm>
#include <memory>
#include <string_view>

#include "platform/files.hpp"
#include "platform/files_win.hpp"
#include "platform/unicode.hpp"

// The Wine layer of the Windows file services: the checks that Wine's hidden Unix links and
// case-blind names ask for, and WineFolder, what renames into one folder keep of it.
namespace corvan {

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
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    const auto unixFileName = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    // With its separator, so that a drive's root ("D:") is the root, not the drive's current
    // folder.
    char* const unixPath =
        unixFileName ? unixFileName(toWidePath(directory + PathSeparator).c_str()) : nullptr;
    if (unixPath == nullptr) {
        return {};
    }
    std::wstring path = toWide(unixPath);
    HeapFree(GetProcessHeap(), 0, unixPath);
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

std::vector<std::uint64_t> nameKeysIn(const std::string& directory) {
    std::vector<std::uint64_t> keys;
    visitListing(directory, [&](const WIN32_FIND_DATAW& entry) {
        keys.push_back(caseFoldedKey(entry.cFileName));
        return true;
    });
    return keys;
}

std::uint64_t caseFoldedKeyOfName(const std::string& path) {
    return caseFoldedKey(toWide(fileNameOf(path)));
}

// The Windows path of a Unix path, which Wine gives as a drive's path or as "\\?\unix\...";
// empty when unknown.
std::wstring windowsPathOfUnixPath(const std::string& unixPath) {
    using DosFileName = wchar_t*(CDECL*)(const char*);
    const auto dosFileName = reinterpret_cast<DosFileName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    wchar_t* const path = dosFileName ? dosFileName(unixPath.c_str()) : nullptr;
    if (path == nullptr) {
        return {};
    }
    std::wstring converted{path};
    HeapFree(GetProcessHeap(), 0, path);
    return converted;
}

// The whole of a file that tells no size, as /proc's files do, into `text`; false when it
// cannot be read.
bool readWhole(const std::wstring& path, std::string& text) {
    const HANDLE opened =
        CreateFileW(path.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return false;
    }
    const UniqueHandle file{opened};
    constexpr DWORD Chunk = 64 * 1024;
    text.clear();
    for (;;) {
        const std::size_t done = text.size();
        text.resize(done + Chunk);
        DWORD got = 0;
        if (!ReadFile(file.get(), text.data() + done, Chunk, &got, nullptr)) {
            text.resize(done);
            return false;
        }
        text.resize(done + got);
        if (got == 0) {
            return true;
        }
    }
}

// The path of a /proc/PID/maps line ("start-end perms offset major:minor inode path") whose inode
// is `inode`; empty when the line maps no such file.
std::string_view pathMappedWithInode(std::string_view line, std::uint64_t inode) {
    std::size_t at = 0;
    for (int field = 0; field < 4 && at != std::string_view::npos; ++field) {
        at = line.find_first_not_of(' ', line.find(' ', at));
    }
    std::uint64_t number = 0;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
        number = number * 10 + static_cast<std::uint64_t>(line[at] - '0');
    }
    at = line.find_first_not_of(' ', at);
    return number == inode && at != std::string_view::npos ? line.substr(at) : std::string_view{};
}

// Whether a file of Unix path `unixPath` is the file of identity `wanted`, as Wine opens it.
bool isTheFile(std::string_view unixPath, const FileIdentity& wanted) {
    const std::wstring path = windowsPathOfUnixPath(std::string{unixPath});
    const HANDLE opened = path.empty()
                              ? INVALID_HANDLE_VALUE
                              : CreateFileW(path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return false;
    }
    const UniqueHandle file{opened};
    return identityOfHandle(file.get()) == wanted;
}

// Whether the maps of one process hold the file. A line is judged by its inode number first,
// which most lines fail; the rare line with that number is opened by its path and compared
// whole, since an inode number is unique on its device only. The lines of one mapping follow
// each other, so a path found to be another file is kept in `other` and not opened again.
bool mapsHold(std::string_view maps, const FileIdentity& file, std::string& other) {
    while (!maps.empty()) {
        const std::size_t end = maps.find('\n');
        const std::string_view path = pathMappedWithInode(maps.substr(0, end), file.index);
        maps = end == std::string_view::npos ? std::string_view{} : maps.substr(end + 1);
        if (path.empty() || path == other) {
            continue;
        }
        if (isTheFile(path, file)) {
            return true;
        }
        other = path;
    }
    return false;
}

}  // namespace

bool isMappedByAUnixProcess(HANDLE file) {
    const std::optional<FileIdentity> identity = identityOfHandle(file);
    const std::wstring processes = windowsPathOfUnixPath("/proc/");
    if (!identity || processes.empty()) {
        return false;
    }
    WIN32_FIND_DATAW entry{};
    const HANDLE found = FindFirstFileExW((processes + L"*").c_str(), FindExInfoBasic, &entry,
                                          FindExSearchNameMatch, nullptr, 0);
    if (found == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::unique_ptr<void, decltype(&FindClose)> search{found, FindClose};
    std::string maps;
    std::string other;
    bool mapped = false;
    do {
        const std::wstring_view name{entry.cFileName};
        // Processes only, by their number; other users' maps cannot be read and are passed over.
        if (name.empty() || name.find_first_not_of(L"0123456789") != std::wstring_view::npos) {
            continue;
        }
        mapped = readWhole(processes + entry.cFileName + L"\\maps", maps) &&
                 mapsHold(maps, *identity, other);
    } while (!mapped && FindNextFileW(found, &entry));
    return mapped;
}

bool runsUnderWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

bool isTakenByProbe(const std::wstring& path) {
    const HANDLE probe = CreateFileW(path.c_str(), DELETE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

namespace {

// The path on its volume of the folder `directory`, with a trailing separator, as Wine reaches
// it; empty when unknown.
std::wstring folderOnVolumeOf(const std::string& directory) {
    const UniqueHandle opened = openEntry(directory, FILE_READ_ATTRIBUTES);
    const std::wstring path = opened ? pathOnVolumeOf(opened.get()) : std::wstring{};
    return path.empty() ? path : withTrailingSeparator(path, L'\\');
}

// See isUnixLinkUnderWine; `folderOnVolume` is the link's folder as folderOnVolumeOf gives it.
bool isUnixLink(HANDLE entry, const std::string& path, const std::wstring& folderOnVolume) {
    return folderOnVolume.empty() ||
           pathOnVolumeOf(entry) != folderOnVolume + toWide(fileNameOf(path));
}

}  // namespace

bool isUnixLinkUnderWine(HANDLE entry, const std::string& path) {
    return runsUnderWine() && isUnixLink(entry, path, folderOnVolumeOf(directoryOf(path)));
}

WineFolder::WineFolder(std::string directory) : directory_(std::move(directory)) {}

bool WineFolder::isUnixLink(HANDLE entry, const std::string& path) {
    if (onVolume_.empty()) {
        onVolume_ = folderOnVolumeOf(directory_);
    }
    return corvan::isUnixLink(entry, path, onVolume_);
}

std::wstring WineFolder::exactPath(const std::string& name) {
    if (unixPath_.empty()) {
        unixPath_ = unixFolderOf(directory_);
    }
    return unixPath_.empty() ? toWidePath(joinPath(directory_, name)) : unixPath_ + toWide(name);
}

// The folder is read again only when it was written since its last reading, so a change pays one
// reading per folder instead of Wine's reading of the whole folder for every new name.
bool WineFolder::readNamesIfChanged() {
    const auto lastWrite = lastWriteOf(directory_);
    if (lastWrite && listedAt_ && CompareFileTime(&*lastWrite, &*listedAt_) == 0) {
        return false;
    }
    nameKeys_ = nameKeysIn(directory_);
    listedAt_ = lastWrite;
    return true;
}

// The folder's reading finds the name in any case; the probe by the exact Unix path finds any
// entry of exactly that name, a dangling link included, without reading the folder. A dangling
// link whose name differs in case only is in neither; the rename then makes its name beside the
// link and replaces nothing.
bool WineFolder::isNameTaken(const std::string& name, const std::wstring& exactPath) {
    readNamesIfChanged();
    const std::uint64_t key = caseFoldedKeyOfName(name);
    return std::find(nameKeys_.begin(), nameKeys_.end(), key) != nameKeys_.end() ||
           isTakenByProbe(exactPath);
}

// So that the rename alone does not make the next one read the folder again. Another program's
// change made within the same tick of the folder's clock may go unseen: the exclusive probe still
// finds any entry of exactly the new name, a file system that ignores case finds it in any case,
// and on one that tells case the rename then only makes its name beside the other, replacing
// nothing.
void WineFolder::noteRename(const std::string& from, const std::string& to) {
    if (!listedAt_) {
        return;
    }
    // The old name leaves this folder's reading only when it was in this folder.
    const auto old = directoryOf(from) == directoryOf(to)
                         ? std::find(nameKeys_.begin(), nameKeys_.end(), caseFoldedKeyOfName(from))
                         : nameKeys_.end();
    if (old != nameKeys_.end()) {
        *old = caseFoldedKeyOfName(to);
    } else {
        nameKeys_.push_back(caseFoldedKeyOfName(to));
    }
    listedAt_ = lastWriteOf(directory_);
}

}  // namespace corvan
