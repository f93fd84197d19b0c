// Mapping of errno values to the SDK's error codes, done at the lowest layer.
#pragma once

namespace fwplat {

// ENOENT/ENOTDIR 8, EACCES/EPERM 13, EBUSY/ETXTBSY 2, ENOSPC/EDQUOT 10,
// EINVAL/ENAMETOOLONG 4, 0 gives 0, anything else 1.
int err_from_errno(int errno_value);

}  // namespace fwplat
