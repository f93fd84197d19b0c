// Reading keys from the terminal without echo, one at a time. The terminal's
// settings are put back when the reader ends, and also when a signal ends
// the program while it waits for a key.
#pragma once

namespace setupcmd {

class RawKeys {
 public:
  // Switches standard input to key-by-key reading without echo when it is a
  // terminal; otherwise reads it as it is.
  RawKeys();
  ~RawKeys();
  RawKeys(const RawKeys &) = delete;
  RawKeys &operator=(const RawKeys &) = delete;

  // The next byte, or -1 at the end of input.
  int next();

 private:
  bool changed_ = false;
};

}  // namespace setupcmd
