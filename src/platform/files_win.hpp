#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.hpp"

// Inside the platform layer on Windows only: the handles and listings that the Win32 file
// services (files_win.cpp), the Wine layer (files_wine.cpp) and the /proc look under Wine
// (process_scan_wine.cpp) share.
namespace corvan {

// Sharing with every other open: reading, writing and removing or renaming.
inline constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Sharing with readers and writers, never with a move or a removal.
inline constexpr DWORD ShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// The entry itself, not what a link there points to, where the system allows it: Windows opens
// a symbolic link as a link, Wine always opens the target of a Unix symbolic link.
UniqueHandle openEntry(const std::string& path, DWORD access);

// The identity of the opened file; under Wine its index is the Unix inode number.
std::optional<FileIdentity> identityOfHandle(HANDLE handle);

// The path of the opened file on its volume, as the handle reaches it; empty when unknown.
std::wstring pathOnVolumeOf(HANDLE handle);

// Gives each entry of a directory to `visit` until it returns false. False when the directory
// cannot be listed.
bool visitListing(const std::string& directory,
                  const std::function<bool(const WIN32_FIND_DATAW& entry)>& visit);

// The error that the system's error code stands for, and the calling thread's last one.
FileError fileErrorOf(DWORD error);
FileError lastError();

DWORD attributesOf(const std::string& path);

// Whether two names are the same without regard to letter case, as Windows compares them.
bool equalsIgnoringCase(std::wstring_view a, std::wstring_view b);

// A name that a listing can show but that no call can address reliably: under Wine, Unix names
// with characters Windows forbids, and names whose bytes were not valid in the file system's
// encoding, shown with U+FFFD (two such names look alike); everywhere, a device's name.
bool isAddressableName(std::string_view name);

// What an entry opened by openEntry is, as its handle tells; a Unix link under Wine looks like
// what it points to.
EntryKind kindOfOpened(HANDLE entry);

// True when the exact name `exactTo` is held by an entry other than the one `entry` reaches: a
// twin of the old name in another letter case, which Wine's case-blind look-up cannot tell apart.
bool isHeldByAnotherEntry(const std::wstring& exactTo, HANDLE entry);

// Renames what the handle reaches to `to`, never replacing an existing entry, unless `ontoItself`
// says that what holds `to` is that very entry (see PreparedRename).
FileError renameThrough(HANDLE entry, const std::wstring& to, bool ontoItself = false);

// A rename checked and ready: the entry opened for it, what it is, and the new name as it is to
// be given, or why it cannot be made.
struct PreparedRename {
    FileError error = FileError::None;
    UniqueHandle entry = {};
    std::wstring to = {};
    EntryKind kind = EntryKind::Missing;
    // The new name differs in letter case only and leads to the entry itself, on a disk that
    // ignores case but gives each spelling an identity of its own (exFAT through FUSE): Wine
    // then takes it for another file and renames only when told to replace it.
    bool ontoItself = false;
};

// Opens `from` for a rename and checks it: its name addressable, the entry a regular file or a
// link. The new name is left to the caller.
PreparedRename openForRename(const std::string& from);
// The same for the rename of `from` to `to`, whose name must be addressable too.
PreparedRename prepareRename(const std::string& from, const std::string& to);

// As listFiles lists, in the folder's own order, giving every entry's name, folders' too, to
// `seen`, when given, on the way.
std::optional<std::vector<std::string>> listFilesSeeing(
    const std::string& directory, const std::function<bool(std::string_view name)>& keep,
    const std::function<void(std::wstring_view name)>* seen);

}  // namespace corvan
