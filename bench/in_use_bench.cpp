// The in-use check of Corvan.exe at a click under Wine, against its floor, with the processes that
// run now: the floor is the open for writing whose sharing rules Windows and one Wine server
// decide, which is all the click paid before; the tool's open, through the folder it holds as a
// click holds it, adds the look through /proc for a process of any Wine prefix, or a native one,
// that maps the file.
//
//   corvan_in_use_bench FILE [ROUNDS]
//
// Prints "in_use", the number of processes, the tool's and the floor's median in ms and their
// ratio, tab-separated. The rounds (default 21) time both in turn.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/held_folder.hpp"
#include "platform/unicode.hpp"
#include "win_process.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The processes /proc lists now, by their numbered entries.
int processCount() {
    WIN32_FIND_DATAW entry{};
    const std::wstring pattern = corvan::toWide(corvan::test::windowsPathOf("/proc/")) + L"*";
    const HANDLE found = FindFirstFileW(pattern.c_str(), &entry);
    if (found == INVALID_HANDLE_VALUE) {
        return 0;
    }
    int count = 0;
    do {
        const std::wstring_view name{entry.cFileName};
        count += !name.empty() && name.find_first_not_of(L"0123456789") == std::wstring_view::npos;
    } while (FindNextFileW(found, &entry));
    FindClose(found);
    return count;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fputs("usage: corvan_in_use_bench FILE [ROUNDS]\n", stderr);
        return 2;
    }
    const std::string path = corvan::test::windowsPathOf(corvan::toUtf8(argv[1]));
    const std::size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos) {
        std::fputs("corvan_in_use_bench: FILE needs its folder\n", stderr);
        return 2;
    }
    const std::unique_ptr<corvan::HeldFolder> folder = corvan::holdFolder(path.substr(0, slash));
    const std::string name = path.substr(slash + 1);
    const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 21;
    std::vector<double> tool;
    std::vector<double> floor;
    for (int round = 0; round < rounds; ++round) {
        Clock::time_point start = Clock::now();
        const bool opened = folder->openForUpdate(name).file.has_value();
        tool.push_back(msSince(start));
        start = Clock::now();
        const HANDLE plain =
            CreateFileW(corvan::toWidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (plain != INVALID_HANDLE_VALUE) {
            CloseHandle(plain);
        }
        floor.push_back(msSince(start));
        if (!opened || plain == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "corvan_in_use_bench: %s cannot be opened for writing\n",
                         path.c_str());
            return 1;
        }
    }
    const double toolMs = median(tool);
    const double floorMs = median(floor);
    std::printf("in_use\t%d\t%.3f\t%.3f\t%.1f\n", processCount(), toolMs, floorMs,
                toolMs / floorMs);
    return 0;
}
