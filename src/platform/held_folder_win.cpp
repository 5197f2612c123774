#include "platform/held_folder_win.hpp"

#include <utility>

#include "platform/file_steps.hpp"
#include "platform/unicode.hpp"

// The held folder of the Win32 calls: a handle of the folder that refuses its move and removal,
// and every entry reached by the folder's path, which leads to it while it is held.
namespace corvan {

Win32Folder::Win32Folder(std::string path) : HeldFolder(std::move(path)) {
    // A folder that another program holds open to move or remove it cannot be held: it is then
    // as good as gone, and every call of the operation fails as on a missing folder.
    const HANDLE handle = CreateFileW(
        toWidePath(this->path()).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
        ShareReadWrite, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        folder_.reset(handle);
    }
}

bool Win32Folder::isOpen() const {
    return folder_ != nullptr;
}

std::optional<FileIdentity> Win32Folder::heldIdentity() const {
    return isOpen() ? identityOfHandle(folder_.get()) : std::nullopt;
}

UniqueHandle Win32Folder::openAtItsPath() const {
    const HANDLE atPath =
        CreateFileW(toWidePath(path()).c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    return UniqueHandle{atPath == INVALID_HANDLE_VALUE ? nullptr : atPath};
}

bool Win32Folder::isStillAtItsPath() const {
    const UniqueHandle opened = openAtItsPath();
    const auto held = heldIdentity();
    return opened && held && identityOfHandle(opened.get()) == held;
}

std::optional<std::vector<std::string>> Win32Folder::list(
    const std::function<bool(std::string_view name)>& keep) const {
    if (!isOpen()) {
        return std::nullopt;
    }
    return listFilesSeeing(path(), keep, nullptr);
}

EntryKind Win32Folder::kindOf(const std::string& name) const {
    return isOpen() ? entryKind(pathOf(name)) : EntryKind::Missing;
}

bool Win32Folder::exists(const std::string& name) const {
    return isOpen() && fileExists(pathOf(name));
}

std::optional<FileIdentity> Win32Folder::identityOf(const std::string& name) const {
    return isOpen() ? corvan::identityOf(pathOf(name)) : std::nullopt;
}

PreparedRename Win32Folder::prepareRename(const std::string& name,
                                          const std::string& newName) const {
    return corvan::prepareRename(pathOf(name), pathOf(newName));
}

void Win32Folder::noteRename(const std::string&, const std::string&) {}

FileError Win32Folder::rename(const std::string& name, const std::string& newName) {
    if (!isOpen()) {
        return FileError::Missing;
    }
    const PreparedRename prepared = prepareRename(name, newName);
    if (prepared.error != FileError::None) {
        return prepared.error;
    }
    const FileError error = renameThrough(prepared.entry.get(), prepared.to, prepared.ontoItself);
    if (error == FileError::None) {
        noteRename(name, newName);
        fileStepDone(FileStep::Renamed, pathOf(newName));
    }
    return error;
}

FileError Win32Folder::canRename(const std::string& name, const std::string& newName) const {
    return isOpen() ? prepareRename(name, newName).error : FileError::Missing;
}

// The system's own access check, with this process's token (an administrator's filtered one too,
// which Program Files denies) and the volume's write protection, made by opening the folder for
// adding a file: nothing is created. Only a denial counts; a folder that cannot be opened for
// another reason is left writable, for a wrong "no" would take the lock and the backup offer
// from the player.
bool Win32Folder::isWritable() const {
    if (!isOpen()) {
        return false;
    }
    const HANDLE adding = CreateFileW(toWidePath(path()).c_str(), FILE_ADD_FILE, ShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (adding != INVALID_HANDLE_VALUE) {
        CloseHandle(adding);
        return true;
    }
    const DWORD error = GetLastError();
    return error != ERROR_ACCESS_DENIED && error != ERROR_WRITE_PROTECT;
}

WriteRightsRemedy Win32Folder::writeRightsRemedy() const {
    return WriteRightsRemedy::RunAsAdministrator;
}

bool Win32Folder::remove(const std::string& name) {
    return isOpen() && removeFile(pathOf(name));
}

Opened Win32Folder::openForUpdate(const std::string& name) {
    return isOpen() ? File::openForUpdate(pathOf(name)) : Opened{std::nullopt, FileError::Missing};
}

Opened Win32Folder::openForReading(const std::string& name) const {
    return isOpen() ? File::openForReading(pathOf(name)) : Opened{std::nullopt, FileError::Missing};
}

Opened Win32Folder::createNew(const std::string& name) {
    return isOpen() ? File::createNew(pathOf(name)) : Opened{std::nullopt, FileError::Missing};
}

Opened Win32Folder::openLeftover(const std::string& name) const {
    // The entry itself, a link included, never what it points to; shared with readers, and with
    // a rename or removal, which the removal of a leftover makes by its name.
    const HANDLE handle = CreateFileW(toWidePath(pathOf(name)).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {std::nullopt, lastError()};
    }
    File file = File::adopt(handle);
    if (kindOfOpened(handle) != EntryKind::RegularFile) {
        return {std::nullopt, FileError::NotAFile};
    }
    return {std::move(file), FileError::None};
}

// The rename by handle is one step that never replaces and never moves a folder.
FileError Win32Folder::moveToPrivateName(const std::string& name, const std::string& privateName) {
    return rename(name, privateName);
}

}  // namespace corvan
