// Serialized records as bytes for the tests: records built field by field
// in the native (little-endian) order, and a record routine run over a
// memory stream in Write or Read mode.
#pragma once

#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Traverse.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace fwtest {

using Bytes = std::vector<uint8_t>;

struct Record {
  Bytes bytes;
  Record &u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Record &u8(uint8_t v) {
    bytes.push_back(v);
    return *this;
  }
  // A String: its length with the NUL, the text and the NUL.
  Record &text(const std::string &s) {
    u32(static_cast<uint32_t>(s.size() + 1));
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.push_back(0);
    return *this;
  }
};

// Runs proc in Write mode into a memory stream; out gets the bytes.
inline Err WriteRecord(TraverseProc proc, void *data, Bytes *out) {
  Stream *memory = MemoryStream_New(0, nullptr);
  Traverse *t = Traverse_New(TraverseOrder_Native, Stream_Reference(memory));
  Err result = Traverse_DataWrite(t, proc, data);
  uint32_t size = 0;
  void *copy = nullptr;
  MemoryStream_Get(memory, &size, &copy);
  out->assign(static_cast<uint8_t *>(copy), static_cast<uint8_t *>(copy) + size);
  Memory_Delete(copy);
  Traverse_Delete(t);
  Stream_Delete(memory);
  return result;
}

// Runs proc in Read mode over the bytes.
inline Err ReadRecord(const Bytes &bytes, TraverseProc proc, void *data) {
  Stream *memory =
      MemoryStream_New(static_cast<uint32_t>(bytes.size()), bytes.empty() ? nullptr : bytes.data());
  Traverse *t = Traverse_New(TraverseOrder_Native, Stream_Reference(memory));
  Err result = Traverse_DataRead(t, proc, data);
  Traverse_Delete(t);
  Stream_Delete(memory);
  return result;
}

inline bool Contains(const Bytes &bytes, const std::string &text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

}  // namespace fwtest
