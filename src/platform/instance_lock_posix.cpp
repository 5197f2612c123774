#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/files.hpp"
#include "platform/instance_lock.hpp"

// The one-tool-per-folder locks on Linux: flock() on the folder, and an open file description
// lock on the folder's lock file.
namespace corvan {

namespace {

// The lock file's locked byte. An open file description lock conflicts with the process-owned
// record locks Wine's server takes for LockFileEx, and belongs to the open file, not the process.
struct flock lockedByte() {
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = 1;
    return range;
}

}  // namespace

// The lock is flock() on the folder itself, opened for reading: nothing is created anywhere, and
// the kernel drops the lock when the program ends, however it ends. Two opens of the same folder
// through any two paths lock the same inode, so they exclude each other.
InstanceLock InstanceLock::takeSystemLock(const std::string& folder) {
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

// The folder's lock file open for writing: made if there is none, readable and writable by every
// user whatever the umask, else the regular file of that name with no other name, never what a
// link there points to. NoHandle when there is no such file.
InstanceLock::Handle InstanceLock::openLockFile(const std::string& folder) {
    const std::string path = joinPath(folder, FolderLockName);
    int file = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file != NoHandle) {
        fchmod(file, 0666);
        return file;
    }
    if (errno != EEXIST) {
        return NoHandle;
    }
    file = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status {};
    if (file != -1 &&
        (fstat(file, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1)) {
        close(file);
        return NoHandle;
    }
    return file;
}

InstanceLock::LockFileTry::Outcome InstanceLock::lockFirstByte(Handle file) {
    struct flock range = lockedByte();
    if (fcntl(file, F_OFD_SETLK, &range) == 0) {
        return LockFileTry::Outcome::Held;
    }
    // A file system without record locks leaves only this system's lock.
    if (errno != EAGAIN && errno != EACCES) {
        return LockFileTry::Outcome::NoLocks;
    }
    // Every copy of the tool locks for writing. A read lock in the way is another program's, one
    // of a user who may only read the file, say: no tool holds the folder, and none can lock it.
    struct flock holder = lockedByte();
    return fcntl(file, F_OFD_GETLK, &holder) == 0 && holder.l_type == F_RDLCK
               ? LockFileTry::Outcome::Unusable
               : LockFileTry::Outcome::HeldElsewhere;
}

void InstanceLock::closeHandle(Handle handle) {
    close(handle);
}

}  // namespace corvan
