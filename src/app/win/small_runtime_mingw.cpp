// Built only with MinGW, into CorvanSuffix.exe alone. The program throws and catches nothing and
// runs on one thread (long work keeps the window answering from its own loop), so the parts of
// the C++ runtime that exist for exceptions only are replaced by a plain abort: a failure that
// would throw (memory exhausted, a string's length overrun) ends the program, as the uncaught
// exception would have. Each of them links many kilobytes into the static program otherwise:
// the exception classes with their own copy of std::string, and a demangler of 45 KB for the
// message of an uncaught exception.
#include <windows.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::abort();
}
}  // namespace __gnu_cxx

namespace std {
void __throw_bad_alloc() {
    std::abort();
}
void __throw_bad_array_new_length() {
    std::abort();
}
void __throw_length_error(const char*) {
    std::abort();
}
void __throw_logic_error(const char*) {
    std::abort();
}
void __throw_out_of_range(const char*) {
    std::abort();
}
void __throw_out_of_range_fmt(const char*, ...) {
    std::abort();
}
void __throw_bad_function_call() {
    std::abort();
}
}  // namespace std

void* operator new(std::size_t size) {
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    std::abort();
}

// The pace of long work reads the steady clock. The library's own clock comes with the exception
// runtime and a thread library (45 KB); the performance counter is the same monotonic clock.
std::chrono::steady_clock::time_point std::chrono::steady_clock::now() noexcept {
    LARGE_INTEGER ticks{};
    LARGE_INTEGER frequency{};
    QueryPerformanceCounter(&ticks);
    QueryPerformanceFrequency(&frequency);
    constexpr long long NanosecondsPerSecond = 1'000'000'000;
    const long long count = ticks.QuadPart;
    const long long perSecond = frequency.QuadPart;
    return time_point{duration{count / perSecond * NanosecondsPerSecond +
                               count % perSecond * NanosecondsPerSecond / perSecond}};
}
