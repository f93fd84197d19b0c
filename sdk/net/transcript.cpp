// Protocol transcripts in the cache folder: the file name made from the
// connection's host and port. Uses exported calls only.
#include <fwsdk/File.h>
#include <fwsdk/Telnet.h>
#include <fwsdk/Thread.h>
#include <inttypes.h>

#include <cstdio>

#include "net/telnet_internal.h"

namespace {

constexpr size_t kPathSize = 1024;  // the SDK's path buffers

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

Err telnet_open_session_transcript(Telnet *telnet, const char *host, int port,
                                   bool with_thread_id) {
  char path[kPathSize];
  Err result = transcript_path(host, port, with_thread_id, path);
  if (result != Err_None) return result;
  return Telnet_SetLog(telnet, path);
}

}  // namespace fwsdk
