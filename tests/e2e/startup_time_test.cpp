#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "driver.hpp"

namespace corvan::e2e {
namespace {

// Time from CreateProcessW to the program's first visible top-level window, in ms. Polls far
// more often than the window waits do, as the figure is the point here.
double msToFirstWindow(const std::string& exePath) {
    RunningTool program{exePath};
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    const ULONGLONG deadline = GetTickCount64() + WaitLimitMs;
    while (GetTickCount64() < deadline && !program.hasEnded()) {
        if (!visibleWindowsOf(program.pid()).empty()) {
            LARGE_INTEGER now{};
            QueryPerformanceCounter(&now);
            return static_cast<double>(now.QuadPart - program.startTicks()) * 1000.0 /
                   static_cast<double>(frequency.QuadPart);
        }
        Sleep(1);
    }
    ADD_FAILURE() << exePath << " showed no window";
    return 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The goal is at most 30 % above a bare window. Under Wine on a shared two-core machine the
// median of 15 starts still moves by 15 to 20 % from run to run, and loading Common Controls 6
// alone costs Wine some 25 ms that the bare window does not pay, so the test fails only beyond
// 75 %, which a real slowdown of start-up crosses, and prints both figures for the record.
using AppStartTime = DesktopTest;

TEST_F(AppStartTime, StaysCloseToABareWindow) {
    test::TempFolder toolFolder;
    const std::string toolPath = makeGameFolder(toolFolder, {.backup = true});
    test::TempFolder bareFolder{"bare"};
    const std::string barePath = copyProgramInto(bareFolder, bareWindowBuildPath());
    // One start of each first, so that neither pays alone for loading files into the cache.
    msToFirstWindow(toolPath);
    msToFirstWindow(barePath);
    std::vector<double> toolTimes;
    std::vector<double> bareTimes;
    // Alternating, so that a slow phase of the machine weighs on both alike.
    for (int run = 0; run < 15; ++run) {
        toolTimes.push_back(msToFirstWindow(toolPath));
        bareTimes.push_back(msToFirstWindow(barePath));
    }
    const double toolMedian = median(toolTimes);
    const double bareMedian = median(bareTimes);
    std::printf("start-up median: CorvanSuffix %.1f ms, bare window %.1f ms (ratio %.2f)\n",
                toolMedian, bareMedian, toolMedian / bareMedian);
    EXPECT_LE(toolMedian, 1.75 * bareMedian);
}

}  // namespace
}  // namespace corvan::e2e
