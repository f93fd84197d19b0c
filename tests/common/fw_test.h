// Shared helpers of the test suites.
#pragma once

#include <string>

namespace fwtest {

// The current test's private folder; HOME, the XDG folders, TMPDIR and the
// registry file all lie inside it.
const std::string &sandbox();

// Everything the SDK wrote to its debugger output since the test started (or
// since the last call), and empties the capture.
std::string take_debug_output();

// Writes a file inside the sandbox (path relative to it) and returns its
// absolute path.
std::string write_sandbox_file(const std::string &relative, const std::string &content);

// The read and write system calls this process has made so far (the
// kernel's /proc/self/io counts); -1 each where the kernel keeps none.
struct IoCalls {
  long reads = -1;
  long writes = -1;
  bool known() const { return reads >= 0 && writes >= 0; }
};
IoCalls io_calls();

// A small tmpfs mounted on a new folder for the life of the object (the
// suites run as root): a volume that fills up, or a read-only one.
class SmallVolume {
 public:
  // Mounts `size` ("64k", "1m") on path (made when missing); read_only
  // mounts it read-only. A mount that fails is a test failure.
  SmallVolume(const std::string &path, const std::string &size, bool read_only = false);
  ~SmallVolume();
  SmallVolume(const SmallVolume &) = delete;
  SmallVolume &operator=(const SmallVolume &) = delete;
  const std::string &path() const { return path_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

}  // namespace fwtest
