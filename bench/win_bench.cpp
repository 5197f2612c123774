// The tool's listing and suffix change in the Windows build: the listing beside its floor, the
// least the Win32 API needs to do the same work, and the change beside its safe floor under Wine
// and beside the bare MoveFileExW loop, a baseline.
// Works on folders made beforehand by corvan_bench_helper (see tools/bench.sh), as creating
// 100,000 files through Wine would take far longer than the measurement.
//
//   corvan_bench_win DATA_FOLDER [ROUNDS]
//
// Prints one line per measurement: what, size, tool median ms, floor (or baseline) median ms,
// their ratio, the median of the rounds' ratios. "change" is the change beside the baseline,
// "change-safe" the same runs of the tool beside the safe floor.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "folder_layout.hpp"
#include "patcher/change_record.hpp"
#include "patcher/patcher.hpp"
#include "platform/files_win.hpp"
#include "platform/unicode.hpp"
#include "win_paths.hpp"
#include "yes_prompts.hpp"

namespace {

using namespace corvan::bench;

// The floor of the listing: one FindFirstFileExW pass with the same name and kind test. The
// names that match are turned into UTF-8 and sorted, as the tool's result is.
std::vector<std::string> listArchivesBare(const std::wstring& folder) {
    constexpr DWORD NotRegularFile =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    std::vector<std::string> names;
    WIN32_FIND_DATAW entry{};
    const HANDLE found =
        FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (found == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        if ((entry.dwFileAttributes & NotRegularFile) == 0 &&
            endsInPak(entry.cFileName, std::wcslen(entry.cFileName))) {
            names.push_back(corvan::toUtf8(entry.cFileName));
        }
    } while (FindNextFileW(found, &entry));
    FindClose(found);
    std::sort(names.begin(), names.end());
    return names;
}

double msOf(const std::function<void()>& work) {
    const LONGLONG start = ticksNow();
    work();
    return static_cast<double>(ticksNow() - start) * secondsPerTick() * 1000.0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The last column is the median of each round's ratio: under Wine a round can run several times
// slower than the one before when the machine is busy, and both sides of a round share that.
void report(const char* what, std::size_t size, const std::vector<double>& tool,
            const std::vector<double>& floor) {
    const double toolMs = median(tool);
    const double floorMs = median(floor);
    std::vector<double> ratios;
    for (std::size_t round = 0; round < tool.size(); ++round) {
        ratios.push_back(tool[round] / floor[round]);
    }
    std::printf("%s\t%zu\t%.4f\t%.4f\t%.3f\t%.3f\n", what, size, toolMs, floorMs, toolMs / floorMs,
                median(ratios));
    std::fflush(stdout);
}

// Times the tool and the floor once a round, the one first in even rounds and the other in odd
// ones, so that a slow phase of the shared machine weighs on both alike, and reports the medians.
void measureAlternately(const char* what, std::size_t size, int rounds,
                        const std::function<double()>& timeTool,
                        const std::function<double()>& timeFloor) {
    std::vector<double> toolMs;
    std::vector<double> floorMs;
    for (int round = 0; round < rounds; ++round) {
        if (round % 2 == 0) {
            toolMs.push_back(timeTool());
            floorMs.push_back(timeFloor());
        } else {
            floorMs.push_back(timeFloor());
            toolMs.push_back(timeTool());
        }
    }
    report(what, size, toolMs, floorMs);
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "corvan_bench_win: %s\n", why.c_str());
    std::exit(1);
}

// A round repeats a short listing until it has taken some 20 ms, so that the clock's steps do not
// count.
void measureListing(const std::string& data, std::size_t entries, int rounds) {
    const std::string folder = data + "\\list-" + std::to_string(entries) + "-10";
    const std::wstring wideFolder = corvan::toWide(folder);
    const std::size_t expected = listingLayout(entries, 10).archives;
    YesPrompts prompts;
    const corvan::SuffixPatcher patcher{
        corvan::FoundTarget{{folder, "CorvanSuffix.exe"}, "Corvan.exe"}, prompts};
    std::size_t toolCount = 0;
    std::size_t floorCount = 0;
    const auto tool = [&] { toolCount = patcher.listArchives("pak").size(); };
    const auto floor = [&] { floorCount = listArchivesBare(wideFolder).size(); };
    const double first = std::min(msOf(tool), msOf(floor));
    if (toolCount != expected || floorCount != expected) {
        fail(folder + ": listed " + std::to_string(toolCount) + " and " +
             std::to_string(floorCount) + " names, expected " + std::to_string(expected));
    }
    const int repeats = std::max(1, static_cast<int>(20.0 / std::max(first, 0.001)));
    const auto timed = [&](const std::function<void()>& listing) {
        return msOf([&] {
                   for (int i = 0; i < repeats; ++i) {
                       listing();
                   }
               }) /
               repeats;
    };
    measureAlternately(
        "listing", entries, rounds, [&] { return timed(tool); }, [&] { return timed(floor); });
}

// The safe floor of a change under Wine: the steps that no change which survives a crash halfway
// can skip, as natively (the field read; the record created exclusively, written and flushed; the
// field written and flushed; one listing; the record removed), and each archive renamed by the
// cheapest sequence that keeps Wine's checks: opened, its kind and its path asked on the handle
// (a Unix link shows as its target, only the path gives it away), its new name probed with an
// exclusive create by the exact Unix path (the one call that meets a dangling link) and the
// rename by handle to that path, which Wine finds without reading the folder. Each run goes the
// other way, from what the field holds.
class SafeChange {
  public:
    explicit SafeChange(std::string folder) : folder_(std::move(folder)) {}

    // The number renamed, or none when a step failed.
    std::optional<std::size_t> run() {
        const Handle target{CreateFileW(widePath(std::string{TargetName}).c_str(),
                                        GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)};
        char field[corvan::SuffixFieldWidth] = {};
        if (!target || !transfer(target.get(), field, sizeof field, false)) {
            return std::nullopt;
        }
        const bool atPak = std::string_view{field, 3} == "pak";
        const std::string from = atPak ? "pak" : "zip";
        const std::string to = atPak ? "zip" : "pak";
        const std::wstring recordPath = widePath(std::string{corvan::ChangeRecordName});
        if (!writeRecord(recordPath, from, to)) {
            return std::nullopt;
        }
        std::string newField = to + '\0';
        if (!transfer(target.get(), newField.data(), newField.size(), true) ||
            !FlushFileBuffers(target.get())) {
            return std::nullopt;
        }
        const std::optional<std::size_t> renamed = renameAll(listCarrying("." + from), to);
        return renamed && DeleteFileW(recordPath.c_str()) ? renamed : std::nullopt;
    }

  private:
    struct Closer {
        void operator()(HANDLE handle) const { CloseHandle(handle); }
    };
    // An open handle, or empty.
    struct Handle : std::unique_ptr<void, Closer> {
        explicit Handle(HANDLE handle)
            : std::unique_ptr<void, Closer>(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    };

    std::wstring widePath(const std::string& name) const {
        return corvan::toWide(folder_ + "\\" + name);
    }

    // Reads or writes `size` bytes of the field.
    static bool transfer(HANDLE file, char* bytes, DWORD size, bool write) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(corvan::SuffixOffset);
        DWORD done = 0;
        const BOOL ok = write ? WriteFile(file, bytes, size, &done, &at)
                              : ReadFile(file, bytes, size, &done, &at);
        return ok && done == size;
    }

    // The record, created exclusively, written, flushed and closed.
    static bool writeRecord(const std::wstring& path, const std::string& from,
                            const std::string& to) {
        const Handle record{CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)};
        const std::string bytes = "Corvan suffix change\nfrom " + from + "\nto " + to + "\n";
        DWORD written = 0;
        return record &&
               WriteFile(record.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                         nullptr) &&
               written == bytes.size() && FlushFileBuffers(record.get());
    }

    // The names of the files that end in `ending`, in one pass.
    std::vector<std::wstring> listCarrying(const std::string& ending) const {
        const std::wstring wideEnding = corvan::toWide(ending);
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW entry{};
        const HANDLE found =
            FindFirstFileExW(widePath("*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                             nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (found == INVALID_HANDLE_VALUE) {
            return names;
        }
        do {
            const std::wstring_view name = entry.cFileName;
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                name.size() > wideEnding.size() && name.ends_with(wideEnding)) {
                names.emplace_back(name);
            }
        } while (FindNextFileW(found, &entry));
        FindClose(found);
        return names;
    }

    // The path of the opened entry on its volume; empty when unknown.
    static std::wstring pathOnVolume(HANDLE entry) {
        alignas(FILE_NAME_INFO) std::byte buffer[sizeof(FILE_NAME_INFO) + 1024];
        auto* const info = reinterpret_cast<FILE_NAME_INFO*>(buffer);
        if (!GetFileInformationByHandleEx(entry, FileNameInfo, info, sizeof buffer)) {
            return {};
        }
        return {info->FileName, info->FileNameLength / sizeof(wchar_t)};
    }

    // The folder in Wine's Unix namespace ("\\?\unix\...\"); empty when unknown.
    std::wstring unixFolder() const {
        using UnixFileName = char*(CDECL*)(const wchar_t*);
        const auto unixFileName = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
        char* const unixPath = unixFileName ? unixFileName(widePath("").c_str()) : nullptr;
        if (unixPath == nullptr) {
            return {};
        }
        std::wstring path = corvan::toWide(unixPath);
        HeapFree(GetProcessHeap(), 0, unixPath);
        std::replace(path.begin(), path.end(), L'/', L'\\');
        return L"\\\\?\\unix" + path + (path.ends_with(L'\\') ? L"" : L"\\");
    }

    std::optional<std::size_t> renameAll(const std::vector<std::wstring>& names,
                                         const std::string& to) const {
        const Handle folder{CreateFileW(corvan::toWide(folder_).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr)};
        const std::wstring onVolume = folder ? pathOnVolume(folder.get()) + L"\\" : L"";
        const std::wstring exactFolder = unixFolder();
        const std::wstring wideTo = corvan::toWide(to);
        if (onVolume.size() < 2 || exactFolder.empty()) {
            return std::nullopt;
        }
        for (const std::wstring& name : names) {
            const std::wstring exactTo =
                exactFolder + name.substr(0, name.size() - wideTo.size()) + wideTo;
            if (!renameOne(name, onVolume + name, exactTo)) {
                return std::nullopt;
            }
        }
        return names.size();
    }

    bool renameOne(const std::wstring& name, const std::wstring& expectedPath,
                   const std::wstring& exactTo) const {
        const Handle entry{CreateFileW(
            (corvan::toWide(folder_) + L"\\" + name).c_str(),
            DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
        FILE_ATTRIBUTE_TAG_INFO kind{};
        if (!entry ||
            !GetFileInformationByHandleEx(entry.get(), FileAttributeTagInfo, &kind, sizeof kind) ||
            (kind.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            pathOnVolume(entry.get()) != expectedPath) {
            return false;
        }
        const HANDLE probe =
            CreateFileW(exactTo.c_str(), DELETE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (probe == INVALID_HANDLE_VALUE) {
            return false;
        }
        CloseHandle(probe);
        return corvan::renameThrough(entry.get(), exactTo) == corvan::FileError::None;
    }

    std::string folder_;
};

// One change of the tool: the field written and flushed, Yes answered, every archive renamed;
// beside it the safe floor and MoveFileExW over the same names, a baseline rather than a floor
// (it misses a dangling link of the new name and reads the folder for every missing name). Each
// takes its turn in every round, the order turned by one each round, so that a slow phase of the
// shared machine weighs on all alike; each run goes the other way than the one before.
void measureChange(const std::string& data, std::size_t archives, int rounds) {
    const std::string size = std::to_string(archives);
    const std::string toolFolder = data + "\\change-tool-" + size;
    const std::string floorFolder = data + "\\change-floor-" + size;
    const std::string safeFolder = data + "\\change-safe-" + size;
    YesPrompts prompts;
    corvan::SuffixPatcher patcher{
        corvan::FoundTarget{{toolFolder, "CorvanSuffix.exe"}, "Corvan.exe"}, prompts};
    std::string toolSuffix = patcher.suffixBoxText();
    const auto tool = [&] {
        const std::string next = toolSuffix == "pak" ? "zip" : "pak";
        const corvan::ChangeResult result = patcher.applySuffixChange(next);
        if (result.status != corvan::ChangeStatus::Written || result.renamed.size() != archives ||
            prompts.unexpected != 0) {
            fail(toolFolder + ": the change did not rename every archive");
        }
        toolSuffix = next;
    };
    SafeChange safeFloor{safeFolder};
    const auto safe = [&] {
        if (safeFloor.run() != archives) {
            fail(safeFolder + ": the safe floor did not rename every archive");
        }
    };
    std::vector<std::wstring> pakPaths;
    std::vector<std::wstring> zipPaths;
    for (std::size_t i = 0; i < archives; ++i) {
        pakPaths.push_back(corvan::toWide(floorFolder + "\\" + archiveName(i, "pak")));
        zipPaths.push_back(corvan::toWide(floorFolder + "\\" + archiveName(i, "zip")));
    }
    bool floorAtPak = GetFileAttributesW(pakPaths.front().c_str()) != INVALID_FILE_ATTRIBUTES;
    const auto baseline = [&] {
        const auto& from = floorAtPak ? pakPaths : zipPaths;
        const auto& to = floorAtPak ? zipPaths : pakPaths;
        for (std::size_t i = 0; i < archives; ++i) {
            if (!MoveFileExW(from[i].c_str(), to[i].c_str(), 0)) {
                fail(floorFolder + ": MoveFileExW failed with error " +
                     std::to_string(GetLastError()));
            }
        }
        floorAtPak = !floorAtPak;
    };
    tool();
    safe();
    baseline();
    const std::vector<std::function<void()>> turns = {tool, safe, baseline};
    std::vector<std::vector<double>> ms(turns.size());
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t turn = 0; turn < turns.size(); ++turn) {
            const std::size_t which = (turn + static_cast<std::size_t>(round)) % turns.size();
            ms[which].push_back(msOf(turns[which]));
        }
    }
    report("change", archives, ms[0], ms[2]);
    report("change-safe", archives, ms[0], ms[1]);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fputs(
            "usage: corvan_bench_win DATA_FOLDER [ROUNDS] [LISTING_SIZES] [CHANGE_SIZES]\n"
            "  sizes as comma-separated lists, e.g. 1000,10000; 0 for none\n"
            "  defaults: 7 rounds, listings of 1000,10000,100000 entries, changes of\n"
            "  1000,5000,10000 archives\n",
            stderr);
        return 2;
    }
    const std::string data = windowsPathOf(corvan::toUtf8(argv[1]));
    const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 7;
    const auto sizes = [&](int index, const wchar_t* fallback) {
        std::vector<std::size_t> list;
        std::wstring text = argc > index ? argv[index] : fallback;
        for (std::size_t start = 0; start <= text.size();) {
            const std::size_t comma = std::min(text.find(L',', start), text.size());
            const std::size_t size =
                std::wcstoull(text.substr(start, comma - start).c_str(), nullptr, 10);
            if (size > 0) {
                list.push_back(size);
            }
            start = comma + 1;
        }
        return list;
    };
    for (std::size_t entries : sizes(3, L"1000,10000,100000")) {
        measureListing(data, entries, rounds);
    }
    for (std::size_t archives : sizes(4, L"1000,5000,10000")) {
        measureChange(data, archives, rounds);
    }
    return 0;
}
