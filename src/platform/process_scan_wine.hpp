#pragma once

#include <windows.h>

// Inside the platform layer on Windows only: the look of a Windows program that Wine runs into
// the Linux process table, through the Unix root.
namespace corvan {

// Whether a Unix process maps the file opened as `file`: a Windows program that Wine runs maps its
// executable, in whatever prefix it runs, and so does a native program. Read from the Linux
// process table through the Unix root (/proc/PID/maps), as far as this user may read it, since
// the Wine server's sharing rules reach only the programs of its own prefix. A mapping is known
// by its line's device and inode, never by the path the line names. Under Wine only;
// its cost grows with the number of processes, so it is asked once per click, never at start.
bool isMappedByAUnixProcess(HANDLE file);

}  // namespace corvan
