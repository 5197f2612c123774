#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/files.hpp"

// Inside the platform layer on Windows only: the handles and listings that the Win32 file
// services (files_win.cpp), the Wine layer (files_wine.cpp) and the /proc look under Wine
// (process_scan_wine.cpp) share.
namespace corvan {

// Sharing with every other open: reading, writing and removing or renaming.
inline constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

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

}  // namespace corvan
