#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"

// The game folder as one operation works on it: a change, a restore, the start's backup offer and
// its finish, a refresh of the window. holdFolder makes one for the operation and holds the folder
// until the operation ends; every listing, read, write, whole copy, rename and removal then goes by
// name to the folder it holds, never to another one that has taken its path since. One variant
// per system, chosen once by holdFolder: on Linux a descriptor of the folder and every call
// relative to it, the temporary file of a copy's too (held_folder_posix.cpp); on Windows a handle
// of the folder that refuses its move and removal while held (held_folder_win.cpp); under Wine the
// same with what Wine's hidden Unix links and case-blind names ask for, and a check that the
// folder's path still leads to it before each rename, removal and copy, since a move from the
// Unix side cannot be refused (held_folder_wine.cpp).
namespace corvan {

enum class Placement;

// How a player gets the right to write in a folder, or a file of it, that the system denies this
// user. The Windows program runs with the user's own rights (asInvoker), so on Windows a game
// under Program Files needs it started as administrator; on Linux, and under Wine or Proton,
// whose files are Unix files, the owner and permission bits (and the mount) decide.
enum class WriteRightsRemedy { RunAsAdministrator, CheckPermissions };

class HeldFolder {
  public:
    virtual ~HeldFolder() = default;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    const std::string& path() const { return path_; }
    // False when the folder could not be held; every call then fails as on a missing folder.
    virtual bool isOpen() const = 0;
    // Whether the folder's path still leads to the held folder, links on the way followed: false
    // once it was moved away or another folder took its path.
    virtual bool isStillAtItsPath() const = 0;

    // The entries that are not folders, as listFiles gives them but in the folder's own order:
    // renames made in that order keep the folder's index as compact as it was, where renames in
    // another order spread its names over fewer, fuller blocks that every later look-up reads
    // through (ext4).
    virtual std::optional<std::vector<std::string>> list(
        const std::function<bool(std::string_view name)>& keep) const = 0;
    // What the entry `name` is, seen without following links.
    virtual EntryKind kindOf(const std::string& name) const = 0;
    // True when an entry of that name exists, a folder or a dangling link included.
    virtual bool exists(const std::string& name) const = 0;
    // The identity of the entry `name`, a link's own, as identityOf gives it.
    virtual std::optional<FileIdentity> identityOf(const std::string& name) const = 0;

    // Renames `name` to `newName` as renameFile renames: a link as a link, anything but a file or
    // a link refused, a taken name never replaced. Missing once the folder is no longer where the
    // operation found it and cannot be followed.
    virtual FileError rename(const std::string& name, const std::string& newName) = 0;
    // Whether that rename would be made now, by the rename's own checks without the rename: None
    // when nothing that can be seen stands in its way. Also refused: a new name held by another
    // entry in any letter case, a twin of the old name included. Whether the folder itself can
    // be written is isWritable's question, asked once for all its entries.
    virtual FileError canRename(const std::string& name, const std::string& newName) const = 0;
    // Whether this user can add and remove entries of the folder, as a backup, the record, the
    // renames and the lock file need; false too when the folder is not held. False only where the
    // system denies it, never for a mere lack of room: a full disk is writable. On Linux the
    // kernel's own check with the effective rights (ACLs and read-only mounts included); on
    // Windows whether the folder opens for adding a file; under Wine an exclusive create that
    // goes again with its handle, or a folder that Wine shows read-only.
    virtual bool isWritable() const = 0;
    // What the player does to get the right to write here, when isWritable is false.
    virtual WriteRightsRemedy writeRightsRemedy() const = 0;
    // The folder's path as the player finds it where that right is given: under Wine its Unix
    // path; natively the path the system resolves it to.
    virtual std::string shownPath() const { return path(); }
    // Removes the entry `name`.
    virtual bool remove(const std::string& name) = 0;

    // The file `name` opened as File::openForUpdate opens it. Under Wine a file that a Unix
    // process maps, a game in any prefix, is refused too (InUse).
    virtual Opened openForUpdate(const std::string& name) = 0;
    // The file `name` opened as File::openForReading opens it.
    virtual Opened openForReading(const std::string& name) const = 0;
    // A new file `name` holding `bytes`, created exclusively (see File::createNew) and flushed,
    // still open. On failure the file it created is removed again.
    Opened writeNewFile(const std::string& name, std::string_view bytes);
    // Copies the open source to `name` so that the name appears only whole: the data goes to a
    // new temporary file in this folder, which the system removes should the process end before
    // the copy is done (see platform/temporary_file.hpp), is checked against the source byte for
    // byte, flushed, and then given the name without replacing anything. Fails with Exists,
    // changing nothing, when an entry of that name is there, and with Missing, writing nothing
    // anywhere, when the folder is not held or its path leads to another one where the calls go
    // by it (see pathReachesIt). Never opens, truncates or removes an entry it did not create
    // itself.
    FileError copyWhole(const File& source, const std::string& name);
    // Makes the existing file `name` a copy of the open source, as copyWhole copies, except that
    // the checked temporary file then takes the name's place as replaceFile puts a file in place.
    // When anything fails, the file is left as it was.
    FileError replaceWhole(const File& source, const std::string& name);
    // Removes what a copy of `source` to `destination` (both names in this folder), cut off right
    // before its last rename, left under destination's temporary names (".partial", ".partial2"
    // and on), where nothing is lost with it: a regular file of this user, reached under that name
    // through no link, that is either a spare copy (one name, another file than the source,
    // exactly source's bytes) or a second name of destination with no third one. Only the very
    // file that was looked at goes: anything else under those names, a player's own file say, or
    // one put there meanwhile, stays.
    void removeLeftoverCopies(const std::string& destination, const std::string& source);
    // Removes the name `name` of a regular file of this user whose only other name is `kept`:
    // what a rename made by a link and an unlink (on file systems without a no-replace rename)
    // leaves when it is cut off between the two. The two names must differ in more than letter
    // case, which on a disk that ignores case may be one entry. Only the very file that was looked
    // at goes; true when it went.
    bool removeSecondName(const std::string& name, const std::string& kept);

  protected:
    explicit HeldFolder(std::string path) : path_(std::move(path)) {}

    std::string pathOf(std::string_view name) const { return joinPath(path_, name); }

    // A new regular file `name`, as File::createNew makes it.
    virtual Opened createNew(const std::string& name) = 0;
    // The entry `name` open for reading, to compare a leftover before it goes: a regular file
    // reached under that name, never through a link (NotAFile). It can still be renamed while it
    // is open.
    virtual Opened openLeftover(const std::string& name) const = 0;
    // Moves the entry `name` in one step to `privateName`, which nothing else uses, never
    // replacing an entry there and never moving a folder: whatever it moves, rename can move back.
    // Unlike rename it is never a link and an unlink, whose unlink would remove whatever `name`
    // holds by then.
    virtual FileError moveToPrivateName(const std::string& name,
                                        const std::string& privateName) = 0;
    // True when an entry holds `name` that the other calls do not see: under Wine a dangling
    // link. A copy checks it right before it takes the name.
    virtual bool isTakenUnseen(const std::string& name) const;
    // Whether the calls that reach the folder's entries by its path reach the held folder now.
    // True where none go by path (Linux) or the system refuses to move a held folder (Windows);
    // under Wine, whose folders can be moved from the Unix side, the path is checked. A copy
    // checks it before it makes its temporary file and right before that file takes its name.
    virtual bool pathReachesIt() const;
    // The handle the folder is held by: on Linux the descriptor its temporary files are made and
    // named through.
    virtual File::Handle nativeHandle() const = 0;

  private:
    // See copyWhole and replaceWhole.
    FileError copyThroughTemporary(const File& source, const std::string& name,
                                   Placement placement);
    bool isSpareCopyOf(const File& leftover, const FileIdentity& identity,
                       const std::string& source) const;
    bool isSecondNameOf(const File& leftover, const FileIdentity& identity,
                        const std::string& destination) const;
    bool removeTheVeryFile(const std::string& name, const FileIdentity& identity);
    void removeIfNeedless(const std::string& name, const std::string& destination,
                          const std::string& source);

    std::string path_;
};

// Holds the folder `path` for one operation, in the variant of the system the program runs on:
// the one place that asks whether that is Wine.
std::unique_ptr<HeldFolder> holdFolder(std::string path);

}  // namespace corvan
