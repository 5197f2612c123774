#include <utility>

#include "platform/files_wine.hpp"
#include "platform/held_folder_win.hpp"
#include "platform/process_scan_wine.hpp"
#include "platform/unicode.hpp"

// The held folder of the Windows program that Wine runs: the Win32 variant, with what Wine's
// hidden Unix links, dangling links and case-blind names ask for, and the look in /proc for a
// game of any prefix. Also the choice between the two, made here once per operation.
namespace corvan {

namespace {

// The probe file of isWritable: ASCII, so that every locale spells it alike, and a suffix too
// long for any archive's.
constexpr std::string_view WritableProbeName = "Corvan.exe.probe";

class WineFolder final : public Win32Folder {
  public:
    explicit WineFolder(std::string path)
        : Win32Folder(std::move(path)),
          identity_(heldIdentity()),
          inode_(isOpen() ? unixInodeOf(nativeHandle()) : std::nullopt),
          names_(this->path(), nativeHandle()) {}

    // Under Wine a Unix symbolic link whose target is missing is left out of listings and is
    // missing to GetFileAttributesW and every open; only an exclusive create runs into it, and
    // one by the Windows path also into such a link whose name differs in case only.
    EntryKind kindOf(const std::string& name) const override {
        const EntryKind kind = Win32Folder::kindOf(name);
        if (kind == EntryKind::Missing) {
            return isTakenUnseen(name) ? EntryKind::Link : kind;
        }
        // A name that no call can address is known by its listing alone.
        if (kind != EntryKind::RegularFile || !isAddressableName(name)) {
            return kind;
        }
        const UniqueHandle entry = openEntry(pathOf(name), FILE_READ_ATTRIBUTES);
        return entry && names_.isUnixLink(entry.get(), name) ? EntryKind::Link : kind;
    }

    bool exists(const std::string& name) const override {
        return Win32Folder::exists(name) || (isOpen() && isTakenUnseen(name));
    }

    // A move from the Unix side cannot be refused, and every rename goes by the folder's path:
    // each one checks first that the path still leads to the held folder, whatever the names'
    // reading saw, and that reading follows only then, never reading another folder.
    FileError rename(const std::string& name, const std::string& newName) override {
        if (!pathLeadsToHeldInode()) {
            return FileError::Missing;
        }
        names_.readNamesIfChanged();
        return Win32Folder::rename(name, newName);
    }

    // Removed by the folder's path, as a rename goes.
    bool remove(const std::string& name) override {
        return pathLeadsToHeldInode() && Win32Folder::remove(name);
    }

    // False too while the folder is not held.
    bool isStillAtItsPath() const override { return identity_ && Win32Folder::isStillAtItsPath(); }

    // The folder's names are read along the listing, which the renames would otherwise read
    // again.
    std::optional<std::vector<std::string>> list(
        const std::function<bool(std::string_view name)>& keep) const override {
        std::optional<std::vector<std::string>> names;
        names_.readAlong([&](const WineNames::NameSeen& seen) {
            names = isOpen() ? listFilesSeeing(path(), keep, &seen) : std::nullopt;
            return names.has_value();
        });
        return names;
    }

    FileError canRename(const std::string& name, const std::string& newName) const override {
        names_.readNamesIfChanged();
        return Win32Folder::canRename(name, newName);
    }

    // A folder that Wine shows read-only has no write permission for anyone, and counts as not
    // writable without a probe, root's too. Any other one Wine opens for adding a file, whatever
    // its Unix owner, permissions or mount, so the Unix side is asked by a create under a private
    // name, whose probe file goes again with its handle.
    bool isWritable() const override {
        const DWORD attributes = attributesOf(path());
        if (!isOpen() || (attributes != INVALID_FILE_ATTRIBUTES &&
                          (attributes & FILE_ATTRIBUTE_READONLY) != 0)) {
            return false;
        }
        return mayCreateByProbe(toWidePath(pathOf(WritableProbeName)));
    }

    // Wine's files are Unix files: their owner and permission bits decide, as on Linux.
    WriteRightsRemedy writeRightsRemedy() const override {
        return WriteRightsRemedy::CheckPermissions;
    }

    std::string shownPath() const override { return unixPathOf(path()).value_or(path()); }

    // Wine's server knows only the programs of its own prefix; a game of another prefix, or a
    // native one, shows in /proc.
    Opened openForUpdate(const std::string& name) override {
        Opened opened = Win32Folder::openForUpdate(name);
        if (opened.file && isMappedByAUnixProcess(opened.file->nativeHandle())) {
            return {std::nullopt, FileError::InUse};
        }
        return opened;
    }

  protected:
    Opened openLeftover(const std::string& name) const override {
        Opened opened = Win32Folder::openLeftover(name);
        if (opened.file && names_.isUnixLink(opened.file->nativeHandle(), name)) {
            return {std::nullopt, FileError::NotAFile};
        }
        return opened;
    }

    bool isTakenUnseen(const std::string& name) const override {
        return isTakenByProbe(toWidePath(pathOf(name)));
    }

    bool pathReachesIt() const override { return isStillAtItsPath(); }

    // A rename through a Unix link would move what it points to; the new name is given by its
    // exact Unix path, which Wine finds without reading the folder, once no entry holds it in
    // any case.
    PreparedRename prepareRename(const std::string& name,
                                 const std::string& newName) const override {
        if (!isAddressableName(newName)) {
            return {FileError::BadName};
        }
        PreparedRename prepared = openForRename(pathOf(name));
        if (prepared.error == FileError::Missing) {
            return {isTakenUnseen(name) ? FileError::LinkUnsupported : FileError::Missing};
        }
        if (prepared.error != FileError::None) {
            return prepared;
        }
        if (prepared.kind == EntryKind::RegularFile &&
            names_.isUnixLink(prepared.entry.get(), name)) {
            return {FileError::LinkUnsupported};
        }
        std::wstring exactTo = names_.exactPath(newName);
        const bool caseOnly = name != newName && equalsIgnoringCase(toWide(name), toWide(newName));
        if (caseOnly) {
            // Where the disk ignores case, no other entry can hold a name of the entry's own in
            // another case: what the exact name finds there is the entry itself.
            prepared.ontoItself = isHeldByAnotherEntry(exactTo, prepared.entry.get());
            if (prepared.ontoItself && !names_.ignoresCase()) {
                return {FileError::Exists};
            }
        } else if (names_.isNameTaken(newName, exactTo)) {
            return {FileError::Exists};
        }
        prepared.to = std::move(exactTo);
        return prepared;
    }

    void noteRename(const std::string& name, const std::string& newName) override {
        names_.noteRename(name, newName);
    }

  private:
    // The check of isStillAtItsPath at every rename and removal, by the inode number alone, which
    // costs Wine no more than a look-up of the path (see unixInodeOf). A folder moved or put at
    // the path on the same file system never has the held one's number, which the held folder
    // keeps while it is open; only one of another file system, brought there by a link or a
    // mount, with the very same number by chance would pass. The operation's own checks, before
    // its listing and its copies, ask for the whole identity.
    bool pathLeadsToHeldInode() const {
        const UniqueHandle opened = openAtItsPath();
        return inode_ && opened && unixInodeOf(opened.get()) == inode_;
    }

    // The held folder's identity and inode number, read once; without them no rename is made.
    std::optional<FileIdentity> identity_;
    std::optional<std::int64_t> inode_;
    // What the renames keep of the folder; kept true to this object's own renames.
    mutable WineNames names_;
};

bool runsUnderWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

}  // namespace

std::unique_ptr<HeldFolder> holdFolder(std::string path) {
    if (runsUnderWine()) {
        return std::make_unique<WineFolder>(std::move(path));
    }
    return std::make_unique<Win32Folder>(std::move(path));
}

}  // namespace corvan
