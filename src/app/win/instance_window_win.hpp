#pragma once

#include <windows.h>

#include <string>

// The window of the tool that holds a game folder, as a second start for that folder finds it.
// The instance name (InstanceLock::name) tells the folder, so tools on other folders are left
// alone.
namespace corvan {

// Marks the tool's main window as the one for the folder; the mark goes with the window. An
// empty name marks nothing.
void markAsFolderWindow(HWND mainWindow, const std::string& instanceName);
// Brings the folder's tool to the front: the prompt it shows, else its main window, restored
// when minimised. Waits a while for a tool that is still starting. False when none came up.
bool bringFolderWindowToFront(const std::string& instanceName);

}  // namespace corvan
