#include "platform/files_wine.hpp"

#include <algorithm>
#include <memory>
#include <string_view>

#include "platform/files.hpp"
#include "platform/files_win.hpp"
#include "platform/maps_line.hpp"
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

// The whole of a file that tells no size, as /proc's files do, read into `room`, which grows as
// needed and is kept for the next file, so that it is not cleared for every one; nothing when it
// cannot be read.
std::optional<std::string_view> readWhole(const std::wstring& path, std::string& room) {
    const HANDLE opened =
        CreateFileW(path.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const UniqueHandle file{opened};
    constexpr DWORD Chunk = 64 * 1024;
    std::size_t done = 0;
    DWORD got = 0;
    do {
        if (room.size() - done < Chunk) {
            room.resize(done + Chunk);
        }
        if (!ReadFile(file.get(), room.data() + done, Chunk, &got, nullptr)) {
            return std::nullopt;
        }
        done += got;
    } while (got != 0);
    return std::string_view{room.data(), done};
}

// A view of the file's first byte that this process maps while it looks through /proc. Wine
// gives a file's Unix inode number as its index, but no Unix device: its volume serial number is
// that of the Wine drive whose folder holds the file. The view's line in this process's maps
// names the file as the kernel names it in every process's maps. Wine does not tell its Unix
// process id, so the line is known by its address. Nothing is mapped when the file cannot be (an
// empty one).
class OwnView {
  public:
    explicit OwnView(HANDLE file)
        : section_{CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr)},
          view_{section_ ? MapViewOfFile(section_.get(), FILE_MAP_READ, 0, 0, 1) : nullptr} {}
    ~OwnView() {
        if (view_ != nullptr) {
            UnmapViewOfFile(view_);
        }
    }
    OwnView(const OwnView&) = delete;
    OwnView& operator=(const OwnView&) = delete;

    // True for the line of this view; a line of another process at the same address and offset
    // is told apart by nothing, and is taken for it too.
    bool isItsLine(const MapsLine& line) const {
        return view_ != nullptr && line.offset == 0 &&
               line.start == reinterpret_cast<std::uintptr_t>(view_);
    }

  private:
    UniqueHandle section_;
    void* view_;
};

// Whether a file opened through `path` is shown to be another file than `file` with the same
// inode number: a file of another btrfs subvolume, which shares the file's device in maps. A
// path that leads to a file of another number no longer leads to the mapped file and shows
// nothing.
bool isShownAnother(const std::wstring& path, const BY_HANDLE_FILE_INFORMATION& file) {
    const HANDLE opened = CreateFileW(path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return false;
    }
    const UniqueHandle found{opened};
    BY_HANDLE_FILE_INFORMATION other{};
    const auto differ = [](const FILETIME& a, const FILETIME& b) {
        return CompareFileTime(&a, &b) != 0;
    };
    return GetFileInformationByHandle(found.get(), &other) &&
           other.nFileIndexHigh == file.nFileIndexHigh &&
           other.nFileIndexLow == file.nFileIndexLow &&
           (other.nFileSizeHigh != file.nFileSizeHigh || other.nFileSizeLow != file.nFileSizeLow ||
            differ(other.ftLastWriteTime, file.ftLastWriteTime) ||
            differ(other.ftCreationTime, file.ftCreationTime));
}

// Whether the line's mapping, in the process whose /proc entry is `process`, is shown to be of
// another file, through its path below the process's own root, which holds in another mount
// namespace too; never through the path in this namespace. The mapping's own entry in
// /proc/PID/map_files would show a removed name too, but only root may open it.
bool isShownAnother(const std::wstring& process, const MapsLine& line,
                    const BY_HANDLE_FILE_INFORMATION& file) {
    const std::optional<std::string_view> below = pathBelowRoot(line);
    if (!below) {
        return false;
    }
    std::wstring path = process + L"\\root" + toWide(*below);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return isShownAnother(path, file);
}

// A device as one number, so that devices are kept as a folder's name keys are.
std::uint64_t keyOf(const MapsDevice& device) {
    return (std::uint64_t{device.major} << 32) | device.minor;
}

// What the lines of the file's inode number show: the device of the line at the view's address,
// which is the file's, and the devices of the other lines that were not shown to be of another
// file.
struct Sightings {
    std::size_t ownLines = 0;
    std::uint64_t ownDevice = 0;
    std::vector<std::uint64_t> others;

    // Without the view's line (the file could not be mapped here) a line of any device counts,
    // and so does a second line at the view's address, another process's mapping there.
    bool showMappingElsewhere() const {
        if (ownLines != 1) {
            return ownLines > 1 || !others.empty();
        }
        return std::find(others.begin(), others.end(), ownDevice) != others.end();
    }
};

}  // namespace

bool isMappedByAUnixProcess(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    const std::wstring processes = windowsPathOfUnixPath("/proc/");
    if (!GetFileInformationByHandle(file, &information) || processes.empty()) {
        return false;
    }
    WIN32_FIND_DATAW entry{};
    const HANDLE found = FindFirstFileExW((processes + L"*").c_str(), FindExInfoBasic, &entry,
                                          FindExSearchNameMatch, nullptr, 0);
    if (found == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::unique_ptr<void, decltype(&FindClose)> search{found, FindClose};
    const std::uint64_t inode =
        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    const OwnView view{file};
    Sightings seen;
    std::string room;
    do {
        const std::wstring_view name{entry.cFileName};
        // Processes only, by their number; other users' maps cannot be read and are passed over.
        if (name.empty() || name.find_first_not_of(L"0123456789") != std::wstring_view::npos) {
            continue;
        }
        const std::wstring process = processes + entry.cFileName;
        const std::optional<std::string_view> maps = readWhole(process + L"\\maps", room);
        if (!maps) {
            continue;
        }
        anyMapsLineOfInode(*maps, inode, [&](const MapsLine& line) {
            if (view.isItsLine(line)) {
                ++seen.ownLines;
                seen.ownDevice = keyOf(line.device);
            } else if (!isShownAnother(process, line, information)) {
                seen.others.push_back(keyOf(line.device));
            }
            return false;
        });
    } while (FindNextFileW(found, &entry));
    return seen.showMappingElsewhere();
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
