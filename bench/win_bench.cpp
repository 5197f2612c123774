// The tool's listing and suffix change in the Windows build: the listing beside its floor, the
// least the Win32 API needs to do the same work, and the change beside the bare MoveFileExW loop.
// Works on folders made beforehand by corvan_bench_helper (see tools/bench.sh), as creating
// 100,000 files through Wine would take far longer than the measurement.
//
//   corvan_bench_win DATA_FOLDER [ROUNDS]
//
// Prints one line per measurement: what, size, tool median ms, floor (or baseline) median ms,
// ratio.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "folder_layout.hpp"
#include "patcher/patcher.hpp"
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

void report(const char* what, std::size_t size, const std::vector<double>& tool,
            const std::vector<double>& floor) {
    const double toolMs = median(tool);
    const double floorMs = median(floor);
    std::printf("%s\t%zu\t%.4f\t%.4f\t%.3f\n", what, size, toolMs, floorMs, toolMs / floorMs);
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

// One change of the tool: the field written and flushed, Yes answered, every archive renamed;
// beside it MoveFileExW over the same names, a baseline rather than a floor (it misses a dangling
// link of the new name). Each run goes the other way than the one before.
void measureChange(const std::string& data, std::size_t archives, int rounds) {
    const std::string toolFolder = data + "\\change-tool-" + std::to_string(archives);
    const std::string floorFolder = data + "\\change-floor-" + std::to_string(archives);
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
    std::vector<std::wstring> pakPaths;
    std::vector<std::wstring> zipPaths;
    for (std::size_t i = 0; i < archives; ++i) {
        pakPaths.push_back(corvan::toWide(floorFolder + "\\" + archiveName(i, "pak")));
        zipPaths.push_back(corvan::toWide(floorFolder + "\\" + archiveName(i, "zip")));
    }
    bool floorAtPak = GetFileAttributesW(pakPaths.front().c_str()) != INVALID_FILE_ATTRIBUTES;
    const auto floor = [&] {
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
    floor();
    measureAlternately(
        "change", archives, rounds, [&] { return msOf(tool); }, [&] { return msOf(floor); });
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
