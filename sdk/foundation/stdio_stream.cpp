// The standard input and output stream 'stio': reads the process's standard
// input descriptor and writes its standard output descriptor.
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>

#include <unistd.h>
#include <cerrno>

namespace {

void idelete(Stream *stream) { Memory_Delete(stream); }

// Keeps reading until n bytes are in, so a short read from a pipe or terminal doesn't end the
// call. Asked for 100 bytes with 40 left before the end, it returns 40 and Err_None; the next call
// gets 0 and Err_Ended.
Err iread(Stream *, uint32_t n, void *buffer, uint32_t *count) {
  auto *bytes = static_cast<uint8_t *>(buffer);
  uint32_t got = 0;
  Err result = Err_None;
  while (got < n) {
    ssize_t r = ::read(STDIN_FILENO, bytes + got, n - got);
    // A signal arrived before anything was read; got is unchanged, so the same request is
    // repeated.
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      result = Err_Fail;
      break;
    }
    if (r == 0) break;
    got += static_cast<uint32_t>(r);
  }
  *count = got;
  if (result == Err_None && got == 0 && n > 0) result = Err_Ended;
  return result;
}

Err iwrite(Stream *, uint32_t n, const void *buffer, uint32_t *count) {
  const auto *bytes = static_cast<const uint8_t *>(buffer);
  uint32_t put = 0;
  Err result = Err_None;
  while (put < n) {
    ssize_t w = ::write(STDOUT_FILENO, bytes + put, n - put);
    if (w < 0 && errno == EINTR) continue;
    // Zero counts as failure too: put would not advance and the loop could spin forever.
    if (w <= 0) {
      result = Err_Fail;
      break;
    }
    put += static_cast<uint32_t>(w);
  }
  *count = put;
  return result;
}

int iread_available(Stream *) { return -1; }

// The last entry, find_type, is null because no stream lies below this one.
const StreamMethodTable kStdioMethods = {idelete, iread, iread_available, iwrite, nullptr};

}  // namespace

extern "C" {

FWSDK_API Stream *StdioStream_New(void) {
  auto *stream = static_cast<Stream *>(Memory_New(sizeof(Stream)));
  if (stream == nullptr) return nullptr;
  Stream_Init(STDIO_STREAM_TYPE, &kStdioMethods, stream);
  return stream;
}

}  // extern "C"
