// Protocol transcript files in the cache folder: the file name made from
// the connection's host and port, and the private, link-refusing open.
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Thread.h>
#include <inttypes.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "foundation/file_internal.h"
#include "foundation/telnet_internal.h"
#include "platform/private_file.h"

namespace {

// A host name as it may appear in a file name: bytes other than letters,
// digits, '.', '_' and '-' become '_', so no host (a decoded "a/../b", a
// "../x") can name a file outside the cache folder.
void iTranscript_SafeHost(const char *host, char *out, size_t size) {
  size_t n = 0;
  for (const char *p = host != nullptr ? host : ""; *p != '\0' && n + 1 < size; ++p) {
    char c = *p;
    bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '.' || c == '_' || c == '-';
    out[n++] = kept ? c : '_';
  }
  out[n] = '\0';
}

}  // namespace

namespace fwsdk {

Err transcript_path(const char *host, int port, bool with_thread_id, char *out) {
  out[0] = '\0';
  char folder[kPathSize];
  Err result = Directory_GetSystem(SystemDirectory_Cache, folder);
  if (result != Err_None) return result;
  // Host names run to 255 bytes; a longer text is no host and is cut.
  char safe_host[256];
  iTranscript_SafeHost(host, safe_host, sizeof safe_host);
  char name[kPathSize];
  int length;
  if (with_thread_id)
    length = std::snprintf(name, sizeof name, "%s-%d-%" PRIu32 ".log", safe_host, port,
                           Thread_GetCurrentID());
  else
    length = std::snprintf(name, sizeof name, "%s-%d.log", safe_host, port);
  if (length < 0 || static_cast<size_t>(length) >= sizeof name) return Err_Exceed;
  return File_CatDir(folder, name, out);
}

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

Err telnet_open_session_transcript(Telnet *telnet, const char *host, int port,
                                   bool with_thread_id) {
  char path[kPathSize];
  Err result = transcript_path(host, port, with_thread_id, path);
  if (result != Err_None) return result;
  return Telnet_SetLog(telnet, path);
}

}  // namespace fwsdk
