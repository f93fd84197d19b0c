// Mapping of errno values to the SDK's error codes, done at the lowest layer.
#pragma once

namespace fwplat {

// The SDK's error codes that the platform layer itself returns. They carry the
// same numbers as the SDK's Err constants, so results pass up unchanged.
enum : int {
  kErrNone = 0,
  kErrFail = 1,
  kErrSystem = 2,
  kErrMemory = 3,
  kErrInvalid = 4,
  kErrExists = 7,
  kErrNotFound = 8,
  kErrEnded = 9,
  kErrExceed = 10,
  kErrNoAccess = 13,
};

// ENOENT/ENOTDIR 8, EACCES/EPERM 13, EBUSY/ETXTBSY 2, ENOSPC/EDQUOT 10,
// EINVAL/ENAMETOOLONG 4, 0 gives 0, anything else 1.
int err_from_errno(int errno_value);

}  // namespace fwplat
