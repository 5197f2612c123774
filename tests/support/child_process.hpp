#pragma once

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace corvan::test {

// The user id that owns no file of the tests: what root may do, it may not.
inline constexpr uid_t OrdinaryUser = 65534;

// Starts `body` in a forked child that runs alongside the caller and ends with _exit() and the
// body's result; its process id (-1 when there is none), for the caller to wait for. A child that
// calls _exit() in the middle is a program cut off there: no destructor, no flush of its own runs.
inline pid_t startChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(body());
    }
    return child;
}

// Runs `body` in a forked child, as startChild, and gives its result; -1 when the child did not
// end normally.
inline int runInChild(const std::function<int()>& body) {
    const pid_t child = startChild(body);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// `body` run as an ordinary user (when the tests run as root), for a child to run.
inline std::function<int()> asOrdinaryUser(const std::function<int()>& body) {
    return [body] {
        if (geteuid() == 0 && (setgid(OrdinaryUser) != 0 || setuid(OrdinaryUser) != 0)) {
            return 125;
        }
        return body();
    };
}

// As runInChild, with the child running as an ordinary user (when the tests run as root).
inline int runAsOrdinaryUser(const std::function<int()>& body) {
    return runInChild(asOrdinaryUser(body));
}

}  // namespace corvan::test
#endif
