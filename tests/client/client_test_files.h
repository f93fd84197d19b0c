// Small file helpers of the client suites.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <random>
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

// Writes size bytes of seeded random data to path (its folders made) and
// returns them.
inline std::string write_random_file(const std::string &path, size_t size, unsigned seed) {
  std::string content(size, '\0');
  std::mt19937 random(seed);
  for (char &c : content) c = static_cast<char>(random());
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
  return content;
}

// Writes a file of `bytes` times 'x' at path, its folders made.
inline void write_filled_file(const std::filesystem::path &path, size_t bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << std::string(bytes, 'x');
}

// A new folder /tmp/<prefix>_XXXXXX of this user's alone; empty when it
// cannot be made.
inline std::filesystem::path make_temp_folder(const std::string &prefix) {
  std::string pattern = "/tmp/" + prefix + "_XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace fwtest
