#pragma once

#include <dirent.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.hpp"

// Inside the platform layer on Linux only: the file services of files_posix.cpp relative to an
// open folder (`directoryFd`, or AT_FDCWD for the current one), which the held folder calls with
// its descriptor.
namespace corvan {

// The error that errno's value `error` stands for.
FileError fileErrorOf(int error);

// What the entry `name` is, links not followed.
EntryKind entryKindAt(int directoryFd, const char* name);
std::optional<FileIdentity> identityAt(int directoryFd, const char* name);
// Renames a regular file or a link, checked right before the rename: the listing told the kind,
// but the entry may have changed since. Never replaces; see renameFile.
FileError renameFileAt(int directoryFd, const char* from, const char* to);
// True when `to` differs from `from` in letter case only and, on a file system that ignores case,
// finds the entry `from` itself, which the rename then renames.
bool isOwnNameInOtherCase(int directoryFd, const char* from, const char* to);
// The names of the open folder `opened` that listFiles gives, in the folder's own order; the
// stream is closed.
std::optional<std::vector<std::string>> listOpened(
    DIR* opened, const std::function<bool(std::string_view name)>& keep);

// As File::openForUpdate, File::openForReading and File::createNew open `name`.
Opened openForUpdateAt(int directoryFd, const char* name);
Opened openForReadingAt(int directoryFd, const char* name);
Opened createNewAt(int directoryFd, const char* name);
// A regular file reached under `name` through no link, for reading (NotAFile otherwise).
Opened openLeftoverAt(int directoryFd, const char* name);
// Moves the regular file `from` to `to` in one step without replacing an entry there.
FileError moveToPrivateNameAt(int directoryFd, const char* from, const char* to);

}  // namespace corvan
