// The desktop program run whole by a benchmark: an X server of its own, and
// one `fwclient -quitWhenDone` download with a fresh profile (home,
// settings, registry, caches, download folder) on every run, so that every
// run is a first download from the server.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "transfer_bench.h"

namespace fwbench {

// An X server of its own for the run, on the display it chose itself.
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay &) = delete;
  VirtualDisplay &operator=(const VirtualDisplay &) = delete;
  const std::string &display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// How a run is watched: words run before the program (a tracer, with the
// program's command line after them) and variables added to its
// environment.
struct RunWatch {
  std::vector<std::string> prefix;
  std::vector<std::string> environment;
};

// One run of the program (`-hidden` when hidden) receiving url into the
// fresh profile's download folder; `take` then gets that folder (before
// the profile goes) and answers "" or what is wrong with what arrived. ""
// or what failed; usage (may be NULL): what the program used; watch (may be
// NULL): how the run is watched.
std::string run_fwclient_download(
    const std::string &display, const WorkFolder &work, const std::string &url, bool hidden,
    rusage *usage, const std::function<std::string(const std::string &downloads)> &take,
    const RunWatch *watch = nullptr);

}  // namespace fwbench
