#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"

// The folder work of one change, bound to the folder it listed: made once for the folder, held
// for the whole run, and every listing, check and rename goes to that folder, never to another
// one that has taken its path since. On Linux a descriptor of the folder, every call relative to
// it; on Windows a handle of the folder that refuses its move and removal while held, the
// archives renamed by handle as renameFile does; under Wine the same, with what Wine's renames
// need to know of the folder read once and kept here (files_wine.cpp), and a check before each
// rename that the folder's path still leads to the held folder: a move from the Unix side cannot
// be refused.
namespace corvan {

class FolderRenames {
  public:
    explicit FolderRenames(std::string folder);
    ~FolderRenames();
    FolderRenames(const FolderRenames&) = delete;
    FolderRenames& operator=(const FolderRenames&) = delete;

    // False when the folder could not be opened; every call then fails as on a missing folder.
    bool isOpen() const;
    const std::string& path() const { return path_; }

    // The entries of the held folder, as listFiles gives them.
    std::optional<std::vector<std::string>> list(
        const std::function<bool(std::string_view name)>& keep) const;
    // What the entry `name` of the held folder is, seen without following links.
    EntryKind kindOf(const std::string& name) const;
    // The identity of the entry `name` of the held folder, as identityOf gives it.
    std::optional<FileIdentity> identityOf(const std::string& name) const;
    // Renames `name` to `newName` in the held folder, as renameFile renames: a link as a link,
    // anything but a file or a link refused, a taken name never replaced. Missing once the
    // held folder is no longer where the change found it and cannot be followed.
    FileError rename(const std::string& name, const std::string& newName);
    // Whether that rename would be made now, by the rename's own checks without the rename: None
    // when nothing that can be seen stands in its way. Also refused: a new name held by another
    // entry in any letter case, a twin of the old name included. Whether the folder itself can
    // be written is isWritable's question, asked once for all its entries.
    FileError canRename(const std::string& name, const std::string& newName) const;
    // Whether this user can add and remove entries of the held folder, as renames and the
    // record's removal do: on Linux by the effective rights; under Wine a folder that Wine shows
    // read-only, having no write permission for anyone, cannot. On Windows itself true, where a
    // folder's read-only attribute means nothing for its entries.
    bool isWritable() const;
    // Removes the entry `name` of the held folder.
    bool remove(const std::string& name);

  private:
    // The platform's hold on the folder (files_posix.cpp, files_win.cpp).
    struct Held;

    std::string path_;
    std::unique_ptr<Held> held_;
};

}  // namespace corvan
