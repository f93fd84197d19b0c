// Opening a protocol transcript file: private to the user, truncated or
// appended, never through a planted symbolic link.
#include <fwsdk/OS.h>
#include <unistd.h>

#include "foundation/file_internal.h"
#include "net/telnet_internal.h"
#include "platform/private_file.h"

namespace fwsdk {

Err transcript_open(const char *path, bool append, File **file) {
  *file = nullptr;
  char native[kPathSize];
  if (path == nullptr || native_path(path, native) != Err_None) return Err_Fail;
  uint32_t mode = append ? FileOpenMode_Append : FileOpenMode_Write | FileOpenMode_Text;
  File *record = new_file_record(path, mode);
  if (record == nullptr) return Err_Memory;
  int fd = -1;
  if (fwplat::open_private_file(native, append, &fd) != 0) {
    Memory_Delete(record);
    return Err_Fail;
  }
  record->stdio = ::fdopen(fd, append ? "ab" : "wb");
  if (record->stdio == nullptr) {
    ::close(fd);
    Memory_Delete(record);
    return Err_Fail;
  }
  record->fd = fd;
  *file = record;
  return Err_None;
}

}  // namespace fwsdk
