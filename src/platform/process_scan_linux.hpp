#pragma once

#include <sys/stat.h>

// Inside the platform layer on Linux only: the look through /proc for the processes that hold a
// file, where the kernel's lease cannot tell.
namespace corvan {

// Whether this process holds the file open as `fd` otherwise than through `fd`: open again or
// mapped. `status` is the file's.
bool holdsAgain(int fd, const struct stat& status);

// Whether another process maps the file open as `fd` or has it open, as far as this user may
// read the processes' /proc entries. `status` is the file's.
bool anotherProcessHolds(int fd, const struct stat& status);

}  // namespace corvan
