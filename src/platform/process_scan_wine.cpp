#include "platform/process_scan_wine.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files_win.hpp"
#include "platform/maps_line.hpp"
#include "platform/unicode.hpp"

// Whether a Unix process maps a file, asked by a Windows program that Wine runs: the Linux
// processes' maps read through Wine's path to the Unix root.
namespace corvan {

namespace {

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

// See readWholeInto.
std::optional<std::string_view> readWhole(const std::wstring& path, std::string& room) {
    const HANDLE opened =
        CreateFileW(path.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const UniqueHandle file{opened};
    return readWholeInto(room, [&](char* at, std::size_t size) -> long long {
        DWORD got = 0;
        const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD));
        return ReadFile(file.get(), at, asked, &got, nullptr) ? static_cast<long long>(got) : -1;
    });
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

    // Its address, 0 when nothing is mapped.
    std::uintptr_t address() const { return reinterpret_cast<std::uintptr_t>(view_); }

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
    MapsSightings seen{inode, view.address()};
    std::string room;
    do {
        const std::wstring_view name{entry.cFileName};
        // Processes only, by their number; other users' maps cannot be read and are passed over.
        if (name.empty() || name.find_first_not_of(L"0123456789") != std::wstring_view::npos) {
            continue;
        }
        const std::wstring process = processes + entry.cFileName;
        if (const auto maps = readWhole(process + L"\\maps", room)) {
            seen.lookThrough(*maps, [&](const MapsLine& line) {
                return isShownAnother(process, line, information);
            });
        }
    } while (FindNextFileW(found, &entry));
    return seen.showMappingElsewhere();
}

}  // namespace corvan
