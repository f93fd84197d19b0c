/*
 * Gives the tests their sandbox folder, files inside it, the captured debug text, the I/O counts
 * of the process and small mounted volumes. The sandbox paths are built from the one string behind
 * sandbox_path, which has to be set before they are used.
 */
#include "common/fw_test.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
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
  // Opening with trunc empties the file, so the next call returns only later text.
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

IoCalls io_calls() {
  IoCalls calls;
  std::ifstream io("/proc/self/io");
  std::string name;
  long value = 0;
  // Each line is a name and a number; when the file cannot be opened the loop body never runs and
  // both counts stay -1.
  while (io >> name >> value) {
    if (name == "syscr:") calls.reads = value;
    if (name == "syscw:") calls.writes = value;
  }
  return calls;
}

SmallVolume::SmallVolume(const std::string &path, const std::string &size, bool read_only)
    : path_(path) {
  std::filesystem::create_directories(path_);
  std::string options = "size=" + size + ",mode=0755";
  unsigned long flags = read_only ? MS_RDONLY : 0;
  if (::mount("tmpfs", path_.c_str(), "tmpfs", flags, options.c_str()) != 0) {
    ADD_FAILURE() << "mount tmpfs on " << path_ << ": " << std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallVolume::~SmallVolume() {
  // MNT_DETACH unmounts even while files on the volume are open. After a failed mount mounted_ is
  // false and nothing is unmounted.
  if (mounted_ && ::umount2(path_.c_str(), MNT_DETACH) != 0)
    ADD_FAILURE() << "umount " << path_ << ": " << std::strerror(errno);
}

}  // namespace fwtest
