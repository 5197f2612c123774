#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace corvan::test {

// A child process that holds a file as a running game does: open, or only mapped into its
// memory (a program's executable; Wine maps the game's). It holds it from the constructor until
// release() or until the object goes. Being forked, it also inherits every file this process has
// open at that moment.
class HoldingProcess {
  public:
    // MappedInAnotherMountNamespace (root only): mapped through a path that exists in the child's
    // own mount namespace only, as a game in a container maps its executable. There the folder's
    // parent is a fresh tmpfs, with the folder bound to "elsewhere" in it.
    enum class Hold { Open, Mapped, MappedInAnotherMountNamespace };

    // With `user`, the child takes hold as that user (when the tests run as root).
    HoldingProcess(const std::string& path, Hold how, std::optional<uid_t> user = std::nullopt);
    ~HoldingProcess();
    HoldingProcess(const HoldingProcess&) = delete;
    HoldingProcess& operator=(const HoldingProcess&) = delete;

    // False when the child could not take hold of the file.
    bool holding() const { return holding_; }
    // Whether a process may have a mount namespace of its own, as MappedInAnotherMountNamespace
    // needs: it takes root, and a root that is a mount point (not so in a chroot).
    static bool canEnterOwnMountNamespace();
    // Ends the child and waits for it.
    void release();

  private:
    pid_t child_ = -1;
    int releaseWriteEnd_ = -1;
    bool holding_ = false;
};

}  // namespace corvan::test
