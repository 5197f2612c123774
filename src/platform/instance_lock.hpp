#pragma once

#include <charconv>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>

// At most one tool per game folder. The folder is known by what it is, not by how its path is
// spelled: on Windows by its volume serial number and file index, on POSIX by its device and
// inode number.
namespace corvan {

// Held from take() until the object goes, so for the program's life when main keeps it.
class InstanceLock {
  public:
#ifdef _WIN32
    using Handle = void*;  // a named mutex
    static constexpr Handle NoHandle = nullptr;
#else
    using Handle = int;  // the folder, open, with flock() on it
    static constexpr Handle NoHandle = -1;
#endif

    enum class State {
        Held,           // this program holds the folder
        HeldElsewhere,  // another tool holds it
        Unavailable,    // the folder's identity or the lock could not be had: nothing is held
    };

    static InstanceLock take(const std::string& folder);

    InstanceLock(InstanceLock&& other) noexcept
        : handle_(std::exchange(other.handle_, NoHandle)),
          state_(other.state_),
          name_(std::move(other.name_)) {}
    InstanceLock& operator=(InstanceLock&& other) noexcept {
        if (this != &other) {
            release();
            handle_ = std::exchange(other.handle_, NoHandle);
            state_ = other.state_;
            name_ = std::move(other.name_);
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
    // that the second one finds the first one's window by it. Empty when Unavailable.
    const std::string& name() const {
        return name_;
    }

  private:
    InstanceLock(Handle handle, State state, std::string name)
        : handle_(handle), state_(state), name_(std::move(name)) {}
    // Closes the handle, if any, and leaves NoHandle.
    void release();

    Handle handle_;
    State state_;
    std::string name_;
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
