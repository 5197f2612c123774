#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/file_steps.hpp"
#include "platform/files_posix.hpp"
#include "platform/held_folder.hpp"

// The held folder on Linux: a descriptor of the folder, which reaches it wherever it goes, and
// every call relative to it, so that a folder that takes its path later is never read, written
// or renamed in.
namespace corvan {

namespace {

constexpr int NoFile = -1;

class PosixFolder final : public HeldFolder {
  public:
    explicit PosixFolder(std::string path)
        : HeldFolder(std::move(path)),
          fd_(open(this->path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
    ~PosixFolder() override {
        if (fd_ != NoFile) {
            close(fd_);
        }
    }

    bool isOpen() const override { return fd_ != NoFile; }

    bool isStillAtItsPath() const override {
        struct stat held {};
        struct stat atPath {};
        return fstat(fd_, &held) == 0 && stat(path().c_str(), &atPath) == 0 &&
               held.st_dev == atPath.st_dev && held.st_ino == atPath.st_ino;
    }

    std::optional<std::vector<std::string>> list(
        const std::function<bool(std::string_view name)>& keep) const override {
        // A descriptor for reading, opened through the held one: the same folder.
        const int fd = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd == NoFile) {
            return std::nullopt;
        }
        DIR* const stream = fdopendir(fd);
        if (stream == nullptr) {
            close(fd);
        }
        return listOpened(stream, keep);
    }

    // Without the folder every entry is missing.
    EntryKind kindOf(const std::string& name) const override {
        return entryKindAt(fd_, name.c_str());
    }

    bool exists(const std::string& name) const override {
        return kindOf(name) != EntryKind::Missing;
    }

    std::optional<FileIdentity> identityOf(const std::string& name) const override {
        return identityAt(fd_, name.c_str());
    }

    FileError rename(const std::string& name, const std::string& newName) override {
        if (!isOpen()) {
            return FileError::Missing;
        }
        const FileError error = renameFileAt(fd_, name.c_str(), newName.c_str());
        if (error == FileError::None && fileStepsWatched()) {
            fileStepDone(FileStep::Renamed, pathOf(newName));
        }
        return error;
    }

    FileError canRename(const std::string& name, const std::string& newName) const override {
        if (!isOpen()) {
            return FileError::Missing;
        }
        struct stat from {};
        if (fstatat(fd_, name.c_str(), &from, AT_SYMLINK_NOFOLLOW) != 0) {
            return fileErrorOf(errno);
        }
        if (!S_ISREG(from.st_mode) && !S_ISLNK(from.st_mode)) {
            return FileError::NotAFile;
        }
        // The new name is free, or is the old one itself on a file system that ignores case,
        // under the old one's identity or, as on exFAT through FUSE, under one of its own.
        struct stat to {};
        if (fstatat(fd_, newName.c_str(), &to, AT_SYMLINK_NOFOLLOW) == 0) {
            const bool itself = (to.st_dev == from.st_dev && to.st_ino == from.st_ino) ||
                                isOwnNameInOtherCase(fd_, name.c_str(), newName.c_str());
            return itself ? FileError::None : FileError::Exists;
        }
        return errno == ENOENT ? FileError::None : fileErrorOf(errno);
    }

    // The kernel's own judgement, as a create would meet it, with the effective user: a folder
    // writable through an ACL though not by its mode bits is writable, one on a read-only mount
    // (EROFS, a bind mount's own flag included) or an immutable one (EPERM) is not, and nothing
    // is created for the question. Room plays no part, so a full disk stays writable. Only a
    // denial counts: any other failure of the call leaves the folder writable, as a wrong "no"
    // would take the lock and the backup offer from the player.
    bool isWritable() const override {
        if (!isOpen()) {
            return false;
        }
        return faccessat(fd_, ".", W_OK | X_OK, AT_EACCESS) == 0 ||
               (errno != EACCES && errno != EROFS && errno != EPERM);
    }

    WriteRightsRemedy writeRightsRemedy() const override {
        return WriteRightsRemedy::CheckPermissions;
    }

    // Where the held folder is now, links resolved, as the kernel names it: the player may have
    // given a relative path or one through links.
    std::string shownPath() const override {
        char resolved[PATH_MAX];
        const std::string link = "/proc/self/fd/" + std::to_string(fd_);
        const ssize_t length = isOpen() ? readlink(link.c_str(), resolved, sizeof resolved) : -1;
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof resolved) {
            return path();
        }
        return {resolved, static_cast<std::size_t>(length)};
    }

    bool remove(const std::string& name) override {
        if (!isOpen() || unlinkat(fd_, name.c_str(), 0) != 0) {
            return false;
        }
        fileStepDone(FileStep::Removed, pathOf(name));
        return true;
    }

    Opened openForUpdate(const std::string& name) override {
        return openForUpdateAt(fd_, name.c_str());
    }

    Opened openForReading(const std::string& name) const override {
        return openForReadingAt(fd_, name.c_str());
    }

  protected:
    Opened createNew(const std::string& name) override { return createNewAt(fd_, name.c_str()); }

    File::Handle nativeHandle() const override { return fd_; }

    Opened openLeftover(const std::string& name) const override {
        return openLeftoverAt(fd_, name.c_str());
    }

    FileError moveToPrivateName(const std::string& name, const std::string& privateName) override {
        return moveToPrivateNameAt(fd_, name.c_str(), privateName.c_str());
    }

  private:
    // O_PATH: held without the right to read it, which a listing asks for afresh; -1 when the
    // folder could not be opened, and every call then fails with EBADF as on a missing folder.
    int fd_;
};

}  // namespace

std::unique_ptr<HeldFolder> holdFolder(std::string path) {
    return std::make_unique<PosixFolder>(std::move(path));
}

}  // namespace corvan
