#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/instance_lock.hpp"

// The one-tool-per-folder lock on Linux: flock() on the folder.
namespace corvan {

// The lock is flock() on the folder itself, opened for reading: nothing is created anywhere, and
// the kernel drops the lock when the program ends, however it ends. Two opens of the same folder
// through any two paths lock the same inode, so they exclude each other.
InstanceLock InstanceLock::take(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd == NoHandle) {
        return {NoHandle, State::Unavailable, {}};
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        close(fd);
        return {NoHandle, State::Unavailable, {}};
    }
    std::string name = instanceName(status.st_dev, status.st_ino);
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        return {fd, State::Held, std::move(name)};
    }
    // Some network file systems do not lock folders at all; then the tool runs without.
    const State state = errno == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
    close(fd);
    return {NoHandle, state, state == State::HeldElsewhere ? std::move(name) : std::string{}};
}

void InstanceLock::release() {
    if (handle_ != NoHandle) {
        close(handle_);
        handle_ = NoHandle;
    }
}

}  // namespace corvan
