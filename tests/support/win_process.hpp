#pragma once

#include <windows.h>

#include <string>

#include "platform/unicode.hpp"

// Starting a program under test and finding its files, shared by the end-to-end tests and the
// benchmarks, which run under Wine and on Windows itself.
namespace corvan::test {

// A host path handed over by the build or a script becomes a Windows path through Wine's own
// converter, found at run time; on Windows itself the path is returned as it is.
inline std::string windowsPathOf(const std::string& path) {
    using DosName = WCHAR*(CDECL*)(const char*);
    const auto toDos = reinterpret_cast<DosName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (path.empty() || path[0] != '/' || toDos == nullptr) {
        return path;
    }
    WCHAR* dosPath = toDos(path.c_str());
    if (dosPath == nullptr) {
        return path;
    }
    std::string converted = toUtf8(dosPath);
    HeapFree(GetProcessHeap(), 0, dosPath);
    return converted;
}

struct StartedProcess {
    HANDLE process = nullptr;  // the caller closes it; nullptr when the start failed
    DWORD pid = 0;
    LONGLONG startTicks = 0;  // QueryPerformanceCounter just before the CreateProcessW that worked
    DWORD error = ERROR_SUCCESS;  // GetLastError of the last try when the start failed
};

// Starts the program in `folder`. Wine now and then loses a new process before its first
// instruction and reports ERROR_INTERNAL_ERROR; the program never ran, so starting it again is a
// fair retry. Any other failure, or the same one three times, is given back.
inline StartedProcess startProcess(const std::wstring& exePath, const std::wstring& folder) {
    std::wstring commandLine = L"\"" + exePath + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    StartedProcess started;
    for (int attempt = 1;; ++attempt) {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        started.startTicks = now.QuadPart;
        PROCESS_INFORMATION process{};
        if (CreateProcessW(exePath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           folder.c_str(), &startup, &process)) {
            CloseHandle(process.hThread);
            started.process = process.hProcess;
            started.pid = process.dwProcessId;
            return started;
        }
        started.error = GetLastError();
        if (started.error != ERROR_INTERNAL_ERROR || attempt == 3) {
            return started;
        }
        Sleep(50);
    }
}

}  // namespace corvan::test
