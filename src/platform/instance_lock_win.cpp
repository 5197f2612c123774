#include <windows.h>

#include <optional>
#include <string>

#include "platform/files.hpp"
#include "platform/files_win.hpp"
#include "platform/instance_lock.hpp"
#include "platform/unicode.hpp"

// The one-tool-per-folder locks on Windows: a named mutex named after the folder's identity, and
// a byte of the folder's lock file.
namespace corvan {

namespace {

// Whether the open file is the entry `name` of `folder` itself, as its handle's path tells: under
// Wine a Unix link of that name opens as what it points to, and only the handle's path, which
// then names the target, gives it away. On Windows the two agree for every file that is no link;
// the folder is opened through any link on its way, as the file was.
bool isReachedUnderItsName(HANDLE file, const std::string& folder, std::string_view name) {
    const HANDLE opened = CreateFileW(toWidePath(folder).c_str(), 0, ShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return false;
    }
    const UniqueHandle folderHandle{opened};
    std::wstring expected = pathOnVolumeOf(folderHandle.get());
    if (expected.empty()) {
        return false;
    }
    if (expected.back() != L'\\') {
        expected += L'\\';
    }
    return equalsIgnoringCase(pathOnVolumeOf(file), expected + toWide(name));
}

// Whether an existing lock file is one to lock: a regular file with no other name, not a link.
bool isLockableFile(HANDLE file, const std::string& folder) {
    BY_HANDLE_FILE_INFORMATION information{};
    return GetFileInformationByHandle(file, &information) &&
           (information.dwFileAttributes &
            (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) ==
               0 &&
           information.nNumberOfLinks == 1 && isReachedUnderItsName(file, folder, FolderLockName);
}

// Lets every user read and write a new lock file, so that in a folder that several users write
// each user's copies can open it for writing. Set on the open file, past what the folder would
// pass on; under Wine it becomes the Unix mode 0666, where a DACL given at creation would be cut
// by the umask.
void letEveryoneReadAndWrite(HANDLE file) {
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    if (!AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) {
        return;
    }
    // The ACL's header, one allowing entry and the everyone SID, which has one sub-authority.
    alignas(DWORD) BYTE aclBytes[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + 16];
    auto* acl = reinterpret_cast<ACL*>(aclBytes);
    SECURITY_DESCRIPTOR descriptor{};
    if (InitializeAcl(acl, sizeof aclBytes, ACL_REVISION) &&
        AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ | FILE_GENERIC_WRITE, everyone) &&
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
        SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE)) {
        SetKernelObjectSecurity(file, DACL_SECURITY_INFORMATION, &descriptor);
    }
    FreeSid(everyone);
}

// The folder's volume serial number and file index, which every spelling of its path shares:
// long or short names, "..", another drive letter or share name for the same volume.
std::string folderInstanceName(const std::string& folder) {
    // FILE_FLAG_BACKUP_SEMANTICS opens a directory; no access right is needed for its identity.
    const HANDLE opened = CreateFileW(toWidePath(folder).c_str(), 0, ShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return {};
    }
    const UniqueHandle handle{opened};
    const std::optional<FileIdentity> identity = identityOfHandle(handle.get());
    return identity ? instanceName(identity->volume, identity->index) : std::string{};
}

}  // namespace

// A named mutex in the session's namespace: the system removes it when its last holder ends,
// however that ends.
InstanceLock InstanceLock::takeSystemLock(const std::string& folder) {
    std::string name = folderInstanceName(folder);
    if (name.empty()) {
        return {nullptr, State::Unavailable, {}};
    }
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, toWide("Local\\" + name).c_str());
    if (mutex == nullptr) {
        return {nullptr, State::Unavailable, {}};
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return {nullptr, State::HeldElsewhere, std::move(name)};
    }
    return {mutex, State::Held, std::move(name)};
}

// The folder's lock file open for writing, which is what makes Wine keep its lock as a Unix
// record lock: made if there is none, else the file of that name as checked above. NoHandle
// when there is no such file.
InstanceLock::Handle InstanceLock::openLockFile(const std::string& folder) {
    const std::string path = joinPath(folder, FolderLockName);
    const HANDLE made =
        CreateFileW(toWidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE | WRITE_DAC, ShareAll,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made != INVALID_HANDLE_VALUE) {
        letEveryoneReadAndWrite(made);
        return made;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) {
        return NoHandle;
    }
    UniqueHandle existing = openEntry(path, GENERIC_READ | GENERIC_WRITE);
    return existing && isLockableFile(existing.get(), folder) ? existing.release() : NoHandle;
}

InstanceLock::LockFileTry::Outcome InstanceLock::lockFirstByte(Handle file) {
    OVERLAPPED firstByte{};
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &firstByte)) {
        return LockFileTry::Outcome::Held;
    }
    if (GetLastError() != ERROR_LOCK_VIOLATION) {
        return LockFileTry::Outcome::NoLocks;
    }
    // Every copy of the tool locks for writing. A byte that this one may still lock shared is
    // held by readers only (under Wine a Unix read lock, of a user who may only read the file,
    // say): no tool holds the folder, and none can lock it.
    if (LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &firstByte)) {
        UnlockFileEx(file, 0, 1, 0, &firstByte);
        return LockFileTry::Outcome::Unusable;
    }
    return LockFileTry::Outcome::HeldElsewhere;
}

void InstanceLock::closeHandle(Handle handle) {
    CloseHandle(handle);
}

}  // namespace corvan
