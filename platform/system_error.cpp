/*
 * Folds errno values into the SDK's codes with one switch; EEXIST has no case and gives 1, so
 * callers test for it first.
 */
#include "platform/system_error.h"

#include <cerrno>

namespace fwplat {

int err_from_errno(int errno_value) {
  switch (errno_value) {
    case 0:
      return 0;
    case ENOENT:
    case ENOTDIR:
      return 8;
    case EACCES:
    case EPERM:
      return 13;
    case EBUSY:
    case ETXTBSY:
      return 2;
    case ENOSPC:
    case EDQUOT:
      return 10;
    case EINVAL:
    case ENAMETOOLONG:
      return 4;
    default:
      return 1;
  }
}

}  // namespace fwplat
