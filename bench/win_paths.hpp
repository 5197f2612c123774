#pragma once

#include <windows.h>

#include "win_process.hpp"

// The Windows benchmarks' clock, and the host paths they are given.
namespace corvan::bench {

using test::windowsPathOf;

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
