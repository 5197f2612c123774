#pragma once

#ifdef _WIN32
#include <windows.h>

#include "platform/unicode.hpp"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <string>

namespace corvan::test {

// The first byte of a folder's lock file locked as a tool on another system holds it: on Linux a
// process-owned record lock, which is what Wine's server takes for the Windows program; on
// Windows a lock through a handle of its own, as another Wine prefix's server keeps. The file is
// made when missing. Held until the object goes.
class ForeignLockFileLock {
  public:
    explicit ForeignLockFileLock(const std::string& path) {
#ifdef _WIN32
        file_ = CreateFileW(toWidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        OVERLAPPED firstByte{};
        held_ = file_ != INVALID_HANDLE_VALUE &&
                LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                           &firstByte);
#else
        file_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        struct flock firstByte {};
        firstByte.l_type = F_WRLCK;
        firstByte.l_whence = SEEK_SET;
        firstByte.l_len = 1;
        held_ = file_ != -1 && fcntl(file_, F_SETLK, &firstByte) == 0;
#endif
    }
    ForeignLockFileLock(const ForeignLockFileLock&) = delete;
    ForeignLockFileLock& operator=(const ForeignLockFileLock&) = delete;
    ~ForeignLockFileLock() {
#ifdef _WIN32
        if (file_ != INVALID_HANDLE_VALUE) {
            CloseHandle(file_);
        }
#else
        if (file_ != -1) {
            close(file_);
        }
#endif
    }

    bool held() const {
        return held_;
    }

  private:
#ifdef _WIN32
    HANDLE file_ = INVALID_HANDLE_VALUE;
#else
    int file_ = -1;
#endif
    bool held_ = false;
};

}  // namespace corvan::test
