// Bounded text output into a caller's fixed buffer, shared by the SDK's
// text formatters.
#pragma once

#include <fwsdk/Base.h>

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace fwsdk {

// Keeps appending until the buffer is full, always NUL-terminated, and
// remembers that something was cut. size must be at least 1.
class TextOutput {
 public:
  TextOutput(size_t size, char *buffer) : size_(size), buffer_(buffer) { buffer_[0] = '\0'; }

  void append(const char *text, size_t length) {
    const size_t room = size_ - 1 - length_;
    if (length > room) {
      length = room;
      cut_ = true;
    }
    std::memcpy(buffer_ + length_, text, length);
    length_ += length;
    buffer_[length_] = '\0';
  }
  void append(const char *text) { append(text, std::strlen(text)); }
  void append_char(char c) { append(&c, 1); }
  // The number in decimal, zero-padded to width digits.
  void append_number(uint32_t value, int width) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%0*" PRIu32, width, value);
    append(digits, static_cast<size_t>(n));
  }

  size_t length() const { return length_; }
  char *text() { return buffer_; }
  bool cut() const { return cut_; }
  // The length written, or -Err_Exceed when something was cut.
  int result() const { return cut_ ? -Err_Exceed : static_cast<int>(length_); }

 private:
  size_t size_;
  char *buffer_;
  size_t length_ = 0;
  bool cut_ = false;
};

}  // namespace fwsdk
