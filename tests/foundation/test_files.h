// Helpers of the file tests: SDK paths of sandbox files and their contents.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

namespace fwtest {

// The SDK form of a native absolute path.
inline std::string sdk(const std::string &native) { return "/C|" + native; }

inline std::string slurp(const std::string &native) {
  std::ifstream in(native, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool exists(const std::string &native) {
  struct stat st;
  return ::lstat(native.c_str(), &st) == 0;
}

}  // namespace fwtest
