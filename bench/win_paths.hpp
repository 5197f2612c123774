#pragma once

#include <windows.h>

#include <string>

#include "platform/unicode.hpp"

namespace corvan::bench {

// A host path handed over by the build or the script becomes a Windows path through Wine's own
// converter, found at run time, so that the programs also run on Windows itself.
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

inline double secondsPerTick() {
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    return 1.0 / static_cast<double>(frequency.QuadPart);
}

inline LONGLONG ticksNow() {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

}  // namespace corvan::bench
