// Files private to the user that the SDK writes in its own folders
// (protocol transcripts): never opened through a symbolic link, never
// anything but a regular file, mode 0600.
#pragma once

#include <string>

namespace fwplat {

// Opens path write-only, truncated or appended, creating it with mode 0600
// and setting that mode on a file already there. O_NOFOLLOW refuses a
// symbolic link in the last name; a FIFO or device is refused too (without
// blocking on it). 0 and the descriptor (close-on-exec), else an errno
// value.
int open_private_file(const std::string &path, bool append, int *fd);

}  // namespace fwplat
