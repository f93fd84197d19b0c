// Helpers of the file tests: SDK paths of sandbox files and their contents.
#pragma once

#include <fwsdk/File.h>
#include <sys/stat.h>

#include <filesystem>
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

// The standard folder of a slot, or "error <code>".
inline std::string system_slot(SystemDirectory number) {
  char out[1024] = "junk";
  Err result = Directory_GetSystem(number, out);
  return result == Err_None ? std::string(out) : "error " + std::to_string(result);
}

// The SDK form of the running test program's folder.
inline std::string program_folder() {
  return sdk(std::filesystem::canonical("/proc/self/exe").parent_path().string());
}

}  // namespace fwtest
