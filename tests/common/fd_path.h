// The path an open file descriptor of this process refers to, for tests
// that watch the system calls the code under test makes.
#pragma once

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

namespace fwtest {

// "" when the descriptor is not open.
inline std::string PathOfDescriptor(int fd) {
  char link[64], target[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

}  // namespace fwtest
