// Holds the Wine session of a test run: while this program runs, the Wine server, Wine's services
// and the default desktop stay up. Wine ends the desktop a second after the last program on it
// has ended, and the server a while after the last program of all; a test whose program starts
// just then races with the ending, and its window or its whole start fails.
//
//   wine_session        waits until the desktop is up, writes "ready" and runs until stopped,
//                       or for MaxLifeMs at most, so that a run broken off leaves nothing for long
//   wine_session stop   stops the one running
#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace {

constexpr DWORD MaxLifeMs = 3 * 60 * 60 * 1000;
constexpr const wchar_t* StopEventName = L"CorvanTestWineSessionStop";

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Manual reset: a stop wakes every session waiting, one left behind included.
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, StopEventName);
    if (stop == nullptr) {
        return 1;
    }
    if (argc == 2 && std::wcscmp(argv[1], L"stop") == 0) {
        return SetEvent(stop) ? 0 : 1;
    }
    // A stop that came before this start was for the sessions then running.
    ResetEvent(stop);
    // Wine starts the desktop's own process for the first program that asks for its window; this
    // program stays on the desktop, so the desktop stays.
    if (GetDesktopWindow() == nullptr) {
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    WaitForSingleObject(stop, MaxLifeMs);
    return 0;
}
