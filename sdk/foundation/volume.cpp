// Free and total space of the volume that holds a path.
#include <errno.h>
#include <fwsdk/File.h>
#include <sys/statvfs.h>

#include <cstring>
#include <string>

#include "foundation/file_internal.h"
#include "platform/system_error.h"

extern "C" {

FWSDK_API Err Volume_GetInformation(const char *path, uint64_t *free_bytes, uint64_t *total_bytes) {
  if (free_bytes != nullptr) *free_bytes = 0xFFFFFFFFu;
  std::string native = ".";
  if (path != nullptr && path[0] == '/') {
    char converted[fwsdk::kPathSize];
    Err result = fwsdk::native_path(path, converted);
    if (result != Err_None) return result;
    native = converted;
  }
  // The volume of a path that does not exist (yet) is the one of its nearest
  // existing folder.
  struct statvfs info;
  while (::statvfs(native.c_str(), &info) != 0) {
    int error = errno;
    size_t slash = native.find_last_of('/');
    if ((error != ENOENT && error != ENOTDIR) || native == "/" || native == "." ||
        slash == std::string::npos)
      return fwplat::err_from_errno(error);
    native.erase(slash == 0 ? 1 : slash);
  }
  // Blocks kept back for the system are not free to the user.
  if (free_bytes != nullptr)
    *free_bytes = static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
  if (total_bytes != nullptr)
    *total_bytes = static_cast<uint64_t>(info.f_blocks) * static_cast<uint64_t>(info.f_frsize);
  return Err_None;
}

}  // extern "C"
