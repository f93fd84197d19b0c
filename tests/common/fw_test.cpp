#include "common/fw_test.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fwtest {

std::string &sandbox_path() {
  static std::string path;
  return path;
}

const std::string &sandbox() { return sandbox_path(); }

std::string debug_capture_path() { return sandbox() + "/debug.log"; }

std::string take_debug_output() {
  std::ifstream in(debug_capture_path(), std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  in.close();
  std::ofstream truncate(debug_capture_path(), std::ios::binary | std::ios::trunc);
  return all.str();
}

std::string write_sandbox_file(const std::string &relative, const std::string &content) {
  std::string path = sandbox() + "/" + relative;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << content;
  return path;
}

}  // namespace fwtest
