// For fuzz targets of serialized records: a record written to memory as
// bytes, and bytes read back as a record, through a Traverse of the given
// byte order.
#pragma once

#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Traverse.h>

#include <cstdint>
#include <vector>

namespace fwfuzz {

// The bytes Traverse_DataWrite gives for the record; empty when it fails.
inline std::vector<uint8_t> written_record(int order, TraverseProc proc, void *record) {
  std::vector<uint8_t> bytes;
  Stream *out = MemoryStream_New(0, nullptr);
  Traverse *t = out != nullptr ? Traverse_New(order, out) : nullptr;
  if (t == nullptr) {
    Stream_Delete(out);
    return bytes;
  }
  if (Traverse_DataWrite(t, proc, record) == Err_None) {
    uint32_t n = 0;
    void *copy = nullptr;
    MemoryStream_Get(Traverse_GetStream(t), &n, &copy);
    bytes.assign(static_cast<uint8_t *>(copy), static_cast<uint8_t *>(copy) + n);
    Memory_Delete(copy);
  }
  Traverse_Delete(t);
  return bytes;
}

// Traverse_DataRead of the bytes into the record: its result.
inline Err read_record(int order, const void *bytes, size_t size, TraverseProc proc, void *record) {
  Stream *stream = MemoryStream_New(static_cast<uint32_t>(size), size > 0 ? bytes : nullptr);
  Traverse *t = stream != nullptr ? Traverse_New(order, stream) : nullptr;
  if (t == nullptr) {
    Stream_Delete(stream);
    return Err_Memory;
  }
  Err result = Traverse_DataRead(t, proc, record);
  Traverse_Delete(t);
  return result;
}

}  // namespace fwfuzz
