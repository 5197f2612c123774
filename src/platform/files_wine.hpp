#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Inside the platform layer on Windows only: what Wine needs beyond the Win32 calls. Wine runs
// Windows programs on Unix file systems: it hides their symbolic links behind what they point to,
// leaves a dangling one out of every call but an exclusive create, and looks a Windows name up
// without regard to case, reading the whole folder for a name that is not there.
namespace corvan {

// The Unix inode number of the open file, which Wine reads from the file itself. The identity
// that identityOfHandle gives carries the volume's serial number too, which Wine asks of its
// mount manager, another process, every time: at each of a change's renames that cost about twice
// the rename itself.
std::optional<std::int64_t> unixInodeOf(HANDLE file);

// True when an exclusive create of `path` runs into an entry: under Wine the only call that
// meets a dangling link. The probe file, if one is made, goes again with its handle.
bool isTakenByProbe(const std::wstring& path);
// False when an exclusive create of `path` is denied: Wine tells a Unix EACCES and EROFS alike as
// a denial, and opens any folder for adding a file, so only a create asks the Unix side.
// A name that is taken, or a full disk, proves nothing and counts as true. The probe file, if one
// is made, goes again with its handle.
bool mayCreateByProbe(const std::wstring& path);

// The folder `directory` as the Unix side names it ("/home/..."); nothing when unknown.
std::optional<std::string> unixPathOf(const std::string& directory);

// What Wine's renames into one folder need to know of it and would otherwise ask for every
// archive at the cost of the rename itself, read once and kept by the object that renames there.
class WineNames {
  public:
    // `held` is the folder held open, whose own last write the names are kept true to.
    WineNames(std::string directory, HANDLE held);

    // Wine shows a Unix symbolic link as what it points to, to every call: the attributes, the
    // file's identity and the handle all belong to the target, and a rename through that handle
    // moves the target. Only the handle's path gives the link away, as it names the target. True
    // when `entry`, opened as the entry `name` of this folder, is such a link.
    bool isUnixLink(HANDLE entry, const std::string& name);
    // The path of `name` in this folder in Wine's Unix namespace ("\\?\unix\..."), which Wine
    // looks up as it is, at once; the Windows path when the Unix one cannot be had.
    std::wstring exactPath(const std::string& name);
    // True when the new name is taken in any case, a dangling link and a link to the file itself
    // included: Wine's own check of the new name follows links and so misses a dangling one, and
    // a new name that is a link to the file being renamed makes the rename a silent no-op. Looked
    // up in the names as last read: the caller reads them again first where the folder may have
    // changed.
    bool isNameTaken(const std::string& name, const std::wstring& exactPath);
    // True when the folder's disk finds a name in any letter case (exFAT, FAT, NTFS mounted so):
    // a probe file of its own, made under a lower-case name, is found under the upper-case one by
    // its exact Unix path. Asked once; false when it cannot be told.
    bool ignoresCase();
    // Keeps the reading true to a rename this program made in the folder, `from` and `to` being
    // names in it.
    void noteRename(const std::string& from, const std::string& to);
    // Reads the folder's names again when it was written since they were read, or never read
    // them; true when it did.
    bool readNamesIfChanged();
    // Reads the folder's names along a listing that the caller makes anyway, instead of in a
    // reading of their own: `list` gives each entry's name to `seen` and says whether it listed
    // the whole folder.
    using NameSeen = std::function<void(std::wstring_view name)>;
    void readAlong(const std::function<bool(const NameSeen& seen)>& list);

  private:
    std::string directory_;
    HANDLE held_;
    // Its path on its volume and in Wine's Unix namespace, each with a trailing separator; empty
    // until known.
    std::wstring onVolume_;
    std::wstring unixPath_;
    // The names of its entries as case-folded keys, as a listing read them when the folder was
    // last written at `listedAt_`.
    std::vector<std::uint64_t> nameKeys_;
    std::optional<FILETIME> listedAt_;
    std::optional<bool> ignoresCase_;
};

}  // namespace corvan
