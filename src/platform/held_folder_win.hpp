#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "platform/files_win.hpp"
#include "platform/held_folder.hpp"

// Inside the platform layer on Windows only: the held folder of the Win32 calls, which the Wine
// variant (held_folder_wine.cpp) builds on.
namespace corvan {

class Win32Folder : public HeldFolder {
  public:
    explicit Win32Folder(std::string path);

    bool isOpen() const override;
    bool isStillAtItsPath() const override;
    std::optional<std::vector<std::string>> list(
        const std::function<bool(std::string_view name)>& keep) const override;
    EntryKind kindOf(const std::string& name) const override;
    bool exists(const std::string& name) const override;
    std::optional<FileIdentity> identityOf(const std::string& name) const override;
    FileError rename(const std::string& name, const std::string& newName) override;
    FileError canRename(const std::string& name, const std::string& newName) const override;
    bool isWritable() const override;
    WriteRightsRemedy writeRightsRemedy() const override;
    bool remove(const std::string& name) override;
    Opened openForUpdate(const std::string& name) override;
    Opened openForReading(const std::string& name) const override;

  protected:
    Opened createNew(const std::string& name) override;
    Opened openLeftover(const std::string& name) const override;
    FileError moveToPrivateName(const std::string& name, const std::string& privateName) override;

    // The rename of `name` to `newName` checked and ready (see prepareRename in files_win.hpp).
    virtual PreparedRename prepareRename(const std::string& name, const std::string& newName) const;
    // Told of each rename made in the folder.
    virtual void noteRename(const std::string& name, const std::string& newName);

    std::optional<FileIdentity> heldIdentity() const;
    // The folder at the held folder's path, links on the way followed, opened for its
    // attributes; null when there is none.
    UniqueHandle openAtItsPath() const;
    // The folder's handle; null when it could not be held.
    File::Handle nativeHandle() const override { return folder_.get(); }

  private:
    // Opened for listing and shared with readers and writers only: while it is held, the system
    // refuses to move, rename or remove the folder, so its path leads to it throughout and every
    // entry is reached by the folder's path.
    UniqueHandle folder_;
};

}  // namespace corvan
