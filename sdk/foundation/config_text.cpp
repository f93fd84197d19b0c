// The growing text buffer that the configuration engine prints and reads
// lines into.
#include <fwsdk/OS.h>

#include <cstdint>
#include <cstring>

#include "foundation/config_internal.h"

namespace fwsdk {

// Owns one heap block that grows by doubling, so many small appends cost few reallocations. Every
// append reserves room first and changes the length only afterwards, so a failed one leaves the
// text intact.
ConfigText::~ConfigText() { Memory_Delete(data_); }

Err ConfigText::reserve(size_t extra) {
  // Strictly less keeps one byte spare for terminate(). An empty buffer fails the test even for 0
  // extra, so it gets a block; 256 extra bytes then need 512.
  if (extra < capacity_ - length_) return Err_None;  // room for a NUL stays
  size_t wanted = capacity_ < 256 ? 256 : capacity_;
  while (wanted - length_ <= extra) {
    if (wanted > SIZE_MAX / 2) return Err_Memory;
    wanted *= 2;
  }
  auto *grown = static_cast<char *>(Memory_Realloc(data_, wanted));
  if (grown == nullptr) return Err_Memory;
  data_ = grown;
  capacity_ = wanted;
  return Err_None;
}

Err ConfigText::append(const char *text, size_t length) {
  if (Err err = reserve(length)) return err;
  Memory_Copy(length, text, data_ + length_);
  length_ += length;
  return Err_None;
}

Err ConfigText::append_text(const char *text) { return append(text, std::strlen(text)); }

Err ConfigText::append_repeated(char c, size_t count) {
  if (Err err = reserve(count)) return err;
  Memory_Set(c, count, data_ + length_);
  length_ += count;
  return Err_None;
}

Err ConfigText::terminate() {
  if (Err err = reserve(0)) return err;
  data_[length_] = '\0';
  return Err_None;
}

}  // namespace fwsdk
