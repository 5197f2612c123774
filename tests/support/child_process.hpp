#pragma once

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace corvan::test {

// The user id that owns no file of the tests: what root may do, it may not.
inline constexpr uid_t OrdinaryUser = 65534;

// Runs `body` in a forked child, which ends with _exit() and the body's result, and gives that
// result; -1 when the child did not end normally. A child that calls _exit() in the middle is a
// program cut off there: no destructor, no flush of its own runs.
inline int runInChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(body());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// As runInChild, with the child running as an ordinary user (when the tests run as root).
inline int runAsOrdinaryUser(const std::function<int()>& body) {
    return runInChild([&] {
        if (geteuid() == 0 && (setgid(OrdinaryUser) != 0 || setuid(OrdinaryUser) != 0)) {
            return 125;
        }
        return body();
    });
}

}  // namespace corvan::test
#endif
