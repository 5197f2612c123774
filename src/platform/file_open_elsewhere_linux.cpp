#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>

#include "platform/files.hpp"
#include "platform/process_scan_linux.hpp"

// Whether another process holds a file, on Linux. First by a write lease, which the kernel grants
// only while no other process of any user has the file open or mapped: a few microseconds,
// whatever the number of processes. Where no lease can be had (a file of another owner, a file
// system without leases) from /proc (process_scan_linux.cpp).
namespace corvan {

namespace {

enum class LeaseAnswer {
    Granted,  // no open of the file but this one, anywhere
    Refused,  // some other open of the file exists, maybe in this process
    Unknown,  // no lease for this file here: not this user's own, or no leases on its file system
};

// The lease is given back at once: it is only asked for to learn that. While it is held, an
// open of the file elsewhere waits for it and the kernel signals this process, with SIGIO unless
// told otherwise, which would end it; SIGURG is ignored unless a handler is set.
LeaseAnswer askForWriteLease(int fd) {
    if (fcntl(fd, F_SETSIG, SIGURG) != 0) {
        return LeaseAnswer::Unknown;
    }
    if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        fcntl(fd, F_SETLEASE, F_UNLCK);
        return LeaseAnswer::Granted;
    }
    return errno == EAGAIN ? LeaseAnswer::Refused : LeaseAnswer::Unknown;
}

}  // namespace

bool File::isOpenElsewhere() const {
    struct stat status {};
    if (fstat(handle_, &status) != 0) {
        return false;
    }
    switch (askForWriteLease(handle_)) {
        case LeaseAnswer::Granted:
            return false;
        case LeaseAnswer::Refused:
            // The refusal counts this process's own other opens too; only when there are none
            // does it speak of another process alone.
            if (!holdsAgain(handle_, status)) {
                return true;
            }
            break;
        case LeaseAnswer::Unknown:
            break;
    }
    return anotherProcessHolds(handle_, status);
}

}  // namespace corvan
