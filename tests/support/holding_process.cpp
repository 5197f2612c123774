#include "holding_process.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.hpp"

namespace corvan::test {

namespace {

// Where the child reaches the file; made before the fork, so that the child only makes calls.
struct Place {
    explicit Place(const std::string& path)
        : path(path),
          folder(directoryOf(path)),
          parent(directoryOf(folder)),
          elsewhere(joinPath(parent, "elsewhere")),
          pathElsewhere(joinPath(elsewhere, fileNameOf(path))) {}

    std::string path;
    std::string folder;
    std::string parent;
    std::string elsewhere;
    std::string pathElsewhere;
};

// In the child: a mount namespace of its own, where the folder's parent is a fresh tmpfs and the
// folder is bound to "elsewhere" in it; false when that cannot be made.
bool enterOwnMountNamespace(const Place& place) {
    // The folder stays reachable as the working folder once the tmpfs hides it.
    return chdir(place.folder.c_str()) == 0 && unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", place.parent.c_str(), "tmpfs", 0, nullptr) == 0 &&
           mkdir(place.elsewhere.c_str(), 0755) == 0 &&
           mount(".", place.elsewhere.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// In the child, right after fork: only calls that are safe there.
[[noreturn]] void holdInChild(const Place& place, HoldingProcess::Hold how,
                              std::optional<uid_t> user, int readyWriteEnd, int releaseReadEnd) {
    char held = '0';
    const bool elsewhere = how == HoldingProcess::Hold::MappedInAnotherMountNamespace;
    const bool placed = !elsewhere || enterOwnMountNamespace(place);
    const char* const path = elsewhere ? place.pathElsewhere.c_str() : place.path.c_str();
    // A program started by that user may be looked at in /proc by it; a process that changed
    // its user may not, until it says so.
    const bool asUser =
        !user || (setgid(*user) == 0 && setuid(*user) == 0 && prctl(PR_SET_DUMPABLE, 1) == 0);
    const int fd = placed && asUser ? open(path, O_RDONLY) : -1;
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
    const Place place{path};
    int ready[2] = {-1, -1};
    int release[2] = {-1, -1};
    if (pipe(ready) != 0 || pipe(release) != 0) {
        return;
    }
    child_ = fork();
    if (child_ == 0) {
        close(ready[0]);
        close(release[1]);
        holdInChild(place, how, user, ready[1], release[0]);
    }
    close(ready[1]);
    close(release[0]);
    releaseWriteEnd_ = release[1];
    char held = '0';
    holding_ = child_ > 0 && read(ready[0], &held, 1) == 1 && held == '1';
    close(ready[0]);
}

bool HoldingProcess::canEnterOwnMountNamespace() {
    const pid_t child = fork();
    if (child == 0) {
        _exit(unshare(CLONE_NEWNS) == 0 &&
                      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                  ? 0
                  : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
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
