// Small file helpers of the client suites.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace fwtest {

// The whole file, empty when it cannot be read.
inline std::string read_whole_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

}  // namespace fwtest
