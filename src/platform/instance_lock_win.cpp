#include <windows.h>

#include "platform/instance_lock.hpp"
#include "platform/unicode.hpp"

// The one-tool-per-folder lock on Windows: a named mutex named after the folder's identity.
namespace corvan {

namespace {

// The folder's volume serial number and file index, which every spelling of its path shares:
// long or short names, "..", another drive letter or share name for the same volume.
std::string folderInstanceName(const std::string& folder) {
    // FILE_FLAG_BACKUP_SEMANTICS opens a directory; no access right is needed for its identity.
    const HANDLE handle = CreateFileW(toWidePath(folder).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(handle, &information) != FALSE;
    CloseHandle(handle);
    if (!known) {
        return {};
    }
    return instanceName(
        information.dwVolumeSerialNumber,
        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow);
}

}  // namespace

// A named mutex in the session's namespace: the system removes it when its last holder ends,
// however that ends.
InstanceLock InstanceLock::take(const std::string& folder) {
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

void InstanceLock::release() {
    if (handle_ != NoHandle) {
        CloseHandle(handle_);
        handle_ = NoHandle;
    }
}

}  // namespace corvan
