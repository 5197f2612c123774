#pragma once

#ifdef _WIN32
#include <windows.h>

#include "platform/unicode.hpp"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "child_process.hpp"
#endif

#include <string>
#include <string_view>

#include "temp_folder.hpp"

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

// The first byte of the file `name` of a folder under a read lock of a Unix process of the user
// nobody, who may only read the file, through a descriptor open for reading: a lock that no copy
// of the tool takes. Under Wine the process is started from the Unix side. Acting as another user
// takes root; possible() is false without it. Held until the object goes.
class ReadLockOfAnotherUser {
  public:
    ReadLockOfAnotherUser(const TempFolder& folder, std::string_view name) {
#ifdef _WIN32
        folder_ = &folder;
        // Perl's fcntl takes the C struct flock: type, whence, start, length, pid.
        constexpr std::string_view Lock =
            "use Fcntl qw(F_SETLK F_RDLCK :seek);\n"
            "open(my $f, '<&=', 3) or die \"no file: $!\\n\";\n"
            "my $byte = pack('s s x4 q q i x4', F_RDLCK, SEEK_SET, 0, 1, 0);\n"
            "fcntl($f, F_SETLK, $byte) or die \"cannot lock: $!\\n\";\n"
            "print STDERR \"locked\\n\";\n"
            "sleep 600;\n";
        const std::string answer = folder.runUnixShell(
            "if [ \"$(id -u)\" != 0 ] || ! id nobody >/dev/null 2>&1; then echo none; exit; fi; "
            "ready=$(mktemp); setpriv --reuid=nobody --regid=nogroup --clear-groups perl -e " +
            shellQuoted(Lock) + " 3<" + shellQuoted(name) +
            " </dev/null >/dev/null 2>\"$ready\" & echo $!; i=0; until [ -s \"$ready\" ] || "
            "[ $i -ge 600 ]; do sleep 0.05; i=$((i + 1)); done; cat \"$ready\"; rm \"$ready\"");
        possible_ = answer != "none\n";
        process_ = answer.substr(0, answer.find('\n'));
        held_ = answer.ends_with("\nlocked\n");
#else
        const std::string path = folder.pathOf(name);
        possible_ = geteuid() == 0;
        int ready[2] = {-1, -1};
        if (!possible_ || pipe(ready) != 0) {
            return;
        }
        process_ = startChild([&] {
            const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            struct flock firstByte {};
            firstByte.l_type = F_RDLCK;
            firstByte.l_whence = SEEK_SET;
            firstByte.l_len = 1;
            if (file == -1 || setgid(OrdinaryUser) != 0 || setuid(OrdinaryUser) != 0 ||
                fcntl(file, F_SETLK, &firstByte) != 0) {
                return 1;
            }
            (void)!write(ready[1], "1", 1);
            pause();
            return 0;
        });
        close(ready[1]);
        char locked = 0;
        held_ = process_ > 0 && read(ready[0], &locked, 1) == 1;
        close(ready[0]);
#endif
    }
    ReadLockOfAnotherUser(const ReadLockOfAnotherUser&) = delete;
    ReadLockOfAnotherUser& operator=(const ReadLockOfAnotherUser&) = delete;
    ~ReadLockOfAnotherUser() {
#ifdef _WIN32
        if (!process_.empty() && possible_) {
            // Its maps are empty once it has ended, even before its parent has waited for it.
            folder_->runUnixShell("kill " + process_ + "; i=0; while grep -qs . /proc/" +
                                 process_ + "/maps && [ $i -lt 200 ]; do sleep 0.05; " +
                                 "i=$((i + 1)); done");
        }
#else
        if (process_ > 0) {
            kill(process_, SIGKILL);
            waitpid(process_, nullptr, 0);
        }
#endif
    }

    bool possible() const {
        return possible_;
    }
    bool held() const {
        return held_;
    }

  private:
#ifdef _WIN32
    const TempFolder* folder_ = nullptr;
    std::string process_;  // the Unix process id
#else
    pid_t process_ = -1;
#endif
    bool possible_ = false;
    bool held_ = false;
};

}  // namespace corvan::test
