#include "holding_process.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvan::test {

namespace {

// In the child, right after fork: only calls that are safe there.
[[noreturn]] void holdInChild(const std::string& path, HoldingProcess::Hold how,
                              std::optional<uid_t> user, int readyWriteEnd, int releaseReadEnd) {
    char held = '0';
    // A program started by that user may be looked at in /proc by it; a process that changed
    // its user may not, until it says so.
    const bool asUser =
        !user || (setgid(*user) == 0 && setuid(*user) == 0 && prctl(PR_SET_DUMPABLE, 1) == 0);
    const int fd = asUser ? open(path.c_str(), O_RDONLY) : -1;
    struct stat status {};
    if (fd >= 0 && fstat(fd, &status) == 0) {
        if (how == HoldingProcess::Hold::Open) {
            held = '1';
        } else if (mmap(nullptr, static_cast<size_t>(status.st_size), PROT_READ, MAP_PRIVATE, fd,
                        0) != MAP_FAILED) {
            // Only the mapping holds the file now.
            close(fd);
            held = '1';
        }
    }
    (void)!write(readyWriteEnd, &held, 1);
    char ignored = 0;
    (void)!read(releaseReadEnd, &ignored, 1);  // returns when the parent closes its end
    _exit(0);
}

}  // namespace

HoldingProcess::HoldingProcess(const std::string& path, Hold how, std::optional<uid_t> user) {
    int ready[2] = {-1, -1};
    int release[2] = {-1, -1};
    if (pipe(ready) != 0 || pipe(release) != 0) {
        return;
    }
    child_ = fork();
    if (child_ == 0) {
        close(ready[0]);
        close(release[1]);
        holdInChild(path, how, user, ready[1], release[0]);
    }
    close(ready[1]);
    close(release[0]);
    releaseWriteEnd_ = release[1];
    char held = '0';
    holding_ = child_ > 0 && read(ready[0], &held, 1) == 1 && held == '1';
    close(ready[0]);
}

HoldingProcess::~HoldingProcess() {
    release();
}

void HoldingProcess::release() {
    if (releaseWriteEnd_ >= 0) {
        close(releaseWriteEnd_);
        releaseWriteEnd_ = -1;
    }
    if (child_ > 0) {
        waitpid(child_, nullptr, 0);
        child_ = -1;
    }
    holding_ = false;
}

}  // namespace corvan::test
