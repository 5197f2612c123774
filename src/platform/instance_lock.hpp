#pragma once

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

// At most one tool per game folder. The folder is known by what it is, not by how its path is
// spelled: on Windows by its volume serial number and file index, on POSIX by its device and
// inode number.
//
// Two locks make it, since no lock of one system reaches every copy of the tool:
// - this system's own (a named mutex on Windows, flock() on the folder on Linux), which names the
//   folder, so that a second start finds the first tool and hands over to it;
// - a byte of the folder's lock file, FolderLockName, locked through a handle open for writing.
//   Wine keeps such a lock as a Unix record lock, so the Linux program, the Windows program under
//   Wine and Windows programs in other Wine prefixes all see it. It is a file of its own because
//   a handle open for writing on Corvan.exe would keep the game from starting on Windows; the
//   game never opens this one. It is made once and stays, as removing a lock file races with the
//   copy that has just opened it. Every user may read and write it, so that in a folder that
//   several users write, each user's copies can lock it.
namespace corvan {

// The folder's lock file. Its name is ASCII, so that Wine spells it alike in every Unix locale,
// and its suffix has four letters, so no change takes it for an archive.
inline constexpr std::string_view FolderLockName = "Corvan.exe.lock";
// The lock file of earlier versions, which this one leaves where it lies: neither read nor
// removed, and never an archive.
inline constexpr std::string_view EarlierLockName = "Corvan.exe.锁";

// Held from take() until the object goes, so for the program's life when main keeps it.
class InstanceLock {
  public:
#ifdef _WIN32
    using Handle = void*;  // a named mutex; the lock file
    static constexpr Handle NoHandle = nullptr;
#else
    using Handle = int;  // the folder, open, with flock() on it; the lock file
    static constexpr Handle NoHandle = -1;
#endif

    enum class State {
        Held,             // this program holds the folder
        HeldElsewhere,    // another tool of this system holds it: hand over to it
        HeldUnreachable,  // a tool that this system cannot reach holds the lock file: the Linux
                          // program, or the Windows program in another Wine prefix
        Unavailable,      // the folder's identity or this system's lock could not be had; the lock
                          // file is held where it could be had
    };

    static InstanceLock take(const std::string& folder) {
        return takeSystemLock(folder).withLockFile(folder);
    }

    InstanceLock(InstanceLock&& other) noexcept
        : handle_(std::exchange(other.handle_, NoHandle)),
          lockFile_(std::exchange(other.lockFile_, NoHandle)),
          state_(other.state_),
          name_(std::move(other.name_)),
          lockFileUnusable_(other.lockFileUnusable_) {}
    InstanceLock& operator=(InstanceLock&& other) noexcept {
        if (this != &other) {
            release();
            handle_ = std::exchange(other.handle_, NoHandle);
            lockFile_ = std::exchange(other.lockFile_, NoHandle);
            state_ = other.state_;
            name_ = std::move(other.name_);
            lockFileUnusable_ = other.lockFileUnusable_;
        }
        return *this;
    }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock() {
        release();
    }

    State state() const {
        return state_;
    }
    // "CorvanSuffix-<volume>-<index>" in hexadecimal: the same for every tool on the folder, so
    // that the second one finds the first one's window by it. Empty when Unavailable or
    // HeldUnreachable.
    const std::string& name() const {
        return name_;
    }

    // Whether this program holds the folder's lock file.
    bool holdsLockFile() const {
        return lockFile_ != NoHandle;
    }
    // Whether the folder's lock file could not be opened for writing or made: an entry of its
    // name that is no regular file of one name, a file this user may not write, a folder where
    // it cannot be made; or whether it could not be locked for a reader's lock on it, which no
    // copy of the tool takes. Only this system's lock holds the folder then, and copies of the
    // tool on other systems or in other Wine prefixes cannot see this one.
    bool lockFileUnusable() const {
        return lockFileUnusable_;
    }

  private:
    InstanceLock(Handle handle, State state, std::string name)
        : handle_(handle), state_(state), name_(std::move(name)) {}
    struct LockFileTry {
        enum class Outcome {
            Held,           // `handle` is the open lock file, locked
            HeldElsewhere,  // another program holds its lock
            Unusable,       // it could not be opened for writing or made, or only readers
                            // lock it
            NoLocks,        // the file system locks no files: this system's lock alone holds
        };
        Handle handle;
        Outcome outcome;
    };

    static InstanceLock takeSystemLock(const std::string& folder);
    // The folder's lock file open for writing, NoHandle when there is no usable one, and the lock
    // on its first byte, each in this system's way.
    static Handle openLockFile(const std::string& folder);
    static LockFileTry::Outcome lockFirstByte(Handle file);
    // The lock file opened and its first byte locked; closed again when the lock cannot be had.
    static LockFileTry tryLockFile(const std::string& folder) {
        const Handle file = openLockFile(folder);
        if (file == NoHandle) {
            return {NoHandle, LockFileTry::Outcome::Unusable};
        }
        const LockFileTry::Outcome outcome = lockFirstByte(file);
        if (outcome == LockFileTry::Outcome::Held) {
            return {file, outcome};
        }
        closeHandle(file);
        return {NoHandle, outcome};
    }
    // After this system's lock: takes the lock file unless another tool of this system holds the
    // folder, and becomes HeldUnreachable, holding nothing, when another program holds it.
    InstanceLock withLockFile(const std::string& folder) && {
        if (state_ != State::HeldElsewhere) {
            const LockFileTry lockFile = tryLockFile(folder);
            if (lockFile.outcome == LockFileTry::Outcome::HeldElsewhere) {
                release();
                state_ = State::HeldUnreachable;
                name_.clear();
            }
            lockFile_ = lockFile.handle;
            lockFileUnusable_ = lockFile.outcome == LockFileTry::Outcome::Unusable;
        }
        return std::move(*this);
    }
    // Closes the handles, if any, and leaves NoHandle.
    void release() {
        for (Handle* handle : {&handle_, &lockFile_}) {
            if (*handle != NoHandle) {
                closeHandle(*handle);
                *handle = NoHandle;
            }
        }
    }
    // Closes one handle, in this system's way.
    static void closeHandle(Handle handle);

    Handle handle_;
    Handle lockFile_ = NoHandle;
    State state_;
    std::string name_;
    bool lockFileUnusable_ = false;
};

// The name for a folder of that identity.
inline std::string instanceName(std::uint64_t volume, std::uint64_t index) {
    std::string name = "CorvanSuffix";
    for (const std::uint64_t number : {volume, index}) {
        char digits[16];
        name += '-';
        name.append(digits, std::to_chars(std::begin(digits), std::end(digits), number, 16).ptr);
    }
    return name;
}

}  // namespace corvan
