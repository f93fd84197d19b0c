#include "platform/private_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fwplat {

int open_private_file(const std::string &path, bool append, int *fd) {
  *fd = -1;
  // O_NONBLOCK keeps a planted FIFO from blocking the open; it is cleared
  // again once the file is known to be a regular one.
  int flags =
      O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (append ? O_APPEND : O_TRUNC);
  int opened;
  do {
    opened = ::open(path.c_str(), flags, 0600);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) return errno;
  struct stat st;
  if (::fstat(opened, &st) != 0) {
    int error = errno;
    ::close(opened);
    return error;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(opened);
    return EINVAL;
  }
  ::fchmod(opened, 0600);
  int status = ::fcntl(opened, F_GETFL);
  if (status >= 0) ::fcntl(opened, F_SETFL, status & ~O_NONBLOCK);
  *fd = opened;
  return 0;
}

}  // namespace fwplat
