// Start-up time of CorvanSuffix.exe beside two yardsticks: the same window without the tool's
// work (same_window.exe) and a bare window (bare_window.exe). Each program is started from a
// folder of its own, the tool's holding Corvan.exe and its backup so that no question comes up,
// and timed from CreateProcessW to its first visible top-level window, polled every millisecond.
//
//   corvan_startup_bench WORK_FOLDER [ROUNDS [TARGET_BYTES [EARLIER_TOOL]]]
//
// Corvan.exe has TARGET_BYTES (default: the field's end and a page), its backup is a copy of it.
// EARLIER_TOOL, an earlier build of CorvanSuffix.exe, is timed beside the others on the same
// game files, for a before-and-after figure from one run.
// One start of each first, so that none pays alone for loading its files into the cache; then
// ROUNDS rounds (default 15) that start all of them in an order turned by one each round.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "folder_layout.hpp"
#include "platform/unicode.hpp"
#include "win_paths.hpp"

namespace {

using namespace corvan::bench;

constexpr DWORD WaitLimitMs = 15000;

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "corvan_startup_bench: %s\n", why.c_str());
    std::exit(1);
}

struct WindowSearch {
    DWORD pid;
    bool found;
};

BOOL CALLBACK findVisibleWindow(HWND window, LPARAM param) {
    auto& search = *reinterpret_cast<WindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search.pid && IsWindowVisible(window)) {
        search.found = true;
        return FALSE;
    }
    return TRUE;
}

bool hasVisibleWindow(DWORD pid) {
    WindowSearch search{pid, false};
    EnumWindows(findVisibleWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Milliseconds from CreateProcessW to the program's first visible top-level window. The program
// is ended afterwards and waited for, so that the next start finds the machine quiet.
double msToFirstWindow(const std::wstring& exePath, const std::wstring& folder) {
    const corvan::test::StartedProcess started = corvan::test::startProcess(exePath, folder);
    if (started.process == nullptr) {
        fail("cannot start " + corvan::toUtf8(exePath) + ": error " +
             std::to_string(started.error));
    }
    double ms = -1;
    const ULONGLONG deadline = GetTickCount64() + WaitLimitMs;
    while (GetTickCount64() < deadline &&
           WaitForSingleObject(started.process, 0) != WAIT_OBJECT_0) {
        if (hasVisibleWindow(started.pid)) {
            ms = static_cast<double>(ticksNow() - started.startTicks) * secondsPerTick() * 1000.0;
            break;
        }
        Sleep(1);
    }
    TerminateProcess(started.process, 0);
    WaitForSingleObject(started.process, WaitLimitMs);
    CloseHandle(started.process);
    if (ms < 0) {
        fail(corvan::toUtf8(exePath) + " showed no window");
    }
    return ms;
}

std::wstring copyInto(const std::wstring& folder, const std::string& buildPath) {
    const std::wstring source = corvan::toWide(windowsPathOf(buildPath));
    const std::wstring copy = folder + L"\\" + source.substr(source.find_last_of(L"\\/") + 1);
    if (!CopyFileW(source.c_str(), copy.c_str(), FALSE)) {
        fail("cannot copy " + buildPath + ": error " + std::to_string(GetLastError()));
    }
    return copy;
}

std::wstring freshFolder(const std::wstring& parent, const wchar_t* name) {
    const std::wstring folder = parent + L"\\" + name;
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// A Corvan.exe of `size` bytes holding "pak" in its field, and its backup.
void makeGameFiles(const std::wstring& folder, std::uint64_t size) {
    const std::wstring target = folder + L"\\" + corvan::toWide(TargetName);
    const HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(corvan::SuffixOffset);
    DWORD written = 0;
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    const bool made = file != INVALID_HANDLE_VALUE &&
                      SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
                      WriteFile(file, "pak", 4, &written, nullptr) && written == 4 &&
                      SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    if (!made || !CopyFileW(target.c_str(), (target + L".备份").c_str(), FALSE)) {
        fail("cannot make the game files in " + corvan::toUtf8(folder));
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Program {
    const char* name;
    std::wstring path;
    std::wstring folder;
    std::vector<double> ms;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fputs("usage: corvan_startup_bench WORK_FOLDER [ROUNDS]\n", stderr);
        return 2;
    }
    // Wine's desktop process, started by the first window, would inherit standard error and keep
    // a caller's pipe open for a minute after the end.
    const HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    SetStdHandle(STD_ERROR_HANDLE, nul);

    const std::wstring work = corvan::toWide(windowsPathOf(corvan::toUtf8(argv[1])));
    const int rounds = argc > 2 ? std::max(1, _wtoi(argv[2])) : 15;
    const std::uint64_t targetSize = argc > 3 ? _wcstoui64(argv[3], nullptr, 10) : TargetSize;
    if (targetSize < TargetSize) {
        fail("Corvan.exe must reach past its field");
    }
    CreateDirectoryW(work.c_str(), nullptr);
    std::vector<Program> programs = {
        {"CorvanSuffix", {}, freshFolder(work, L"tool"), {}},
        {"same window", {}, freshFolder(work, L"same"), {}},
        {"bare window", {}, freshFolder(work, L"bare"), {}},
    };
    makeGameFiles(programs[0].folder, targetSize);
    programs[0].path = copyInto(programs[0].folder, CORVAN_TOOL_PATH);
    programs[1].path = copyInto(programs[1].folder, CORVAN_SAME_WINDOW_PATH);
    programs[2].path = copyInto(programs[2].folder, CORVAN_BARE_WINDOW_PATH);
    if (argc > 4) {
        Program& earlier = programs.emplace_back(
            Program{"earlier CorvanSuffix", {}, freshFolder(work, L"earlier"), {}});
        makeGameFiles(earlier.folder, targetSize);
        earlier.path = copyInto(earlier.folder, corvan::toUtf8(argv[4]));
    }

    for (Program& program : programs) {
        msToFirstWindow(program.path, program.folder);
    }
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < programs.size(); ++i) {
            Program& program = programs[(round + i) % programs.size()];
            program.ms.push_back(msToFirstWindow(program.path, program.folder));
        }
    }
    for (const Program& program : programs) {
        std::vector<double> sorted = program.ms;
        std::sort(sorted.begin(), sorted.end());
        std::printf("startup\t%s\t%.1f\t%.1f\t%.1f\n", program.name, median(program.ms),
                    sorted.front(), sorted.back());
    }
    const double tool = median(programs[0].ms);
    std::printf("ratio\tsame window\t%.3f\n", tool / median(programs[1].ms));
    std::printf("ratio\tbare window\t%.3f\n", tool / median(programs[2].ms));
    if (programs.size() > 3) {
        std::printf("ratio\tearlier CorvanSuffix\t%.3f\n", tool / median(programs[3].ms));
    }
    return 0;
}
