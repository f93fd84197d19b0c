#include "replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace setupcmd {

namespace {

mode_t new_file_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

std::string folder_of(const std::string &path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string &path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ReplacingFile::~ReplacingFile() { discard(); }

void ReplacingFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool ReplacingFile::open(const std::string &target) {
  discard();
  target_ = target;
  mode_t mode = new_file_mode();
  // Replace the file a symbolic link names, not the link.
  if (char *resolved = ::realpath(target.c_str(), nullptr)) {
    target_ = resolved;
    std::free(resolved);
  }
  struct stat st;
  if (::stat(target_.c_str(), &st) == 0) mode = st.st_mode & 07777;

  std::string pattern = folder_of(target_) + "/." + name_of(target_) + ".setupcmd-XXXXXX";
  int fd = ::mkstemp(pattern.data());  // O_CREAT|O_EXCL, retried on a clash
  if (fd < 0) {
    temporary_.clear();
    return false;
  }
  fd_ = fd;
  temporary_ = pattern;
  if (::fchmod(fd_, mode) != 0) {
    discard();
    return false;
  }
  return true;
}

bool ReplacingFile::write(const char *data, std::size_t length) {
  while (length > 0) {
    ssize_t done = ::write(fd_, data, length);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += done;
    length -= static_cast<std::size_t>(done);
  }
  return true;
}

bool ReplacingFile::commit() {
  if (fd_ < 0) return false;
  bool ok = ::fsync(fd_) == 0;
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  if (ok && ::rename(temporary_.c_str(), target_.c_str()) == 0) {
    temporary_.clear();
    return true;
  }
  discard();
  return false;
}

bool write_batch_assignment(const std::string &batch_file, const std::string &name,
                            const std::string &value) {
  ReplacingFile out;
  if (!out.open(batch_file)) {
    std::printf("Error creating %s\n", batch_file.c_str());
    return false;
  }
  if (!out.write("set " + name + "=" + value) || !out.commit()) {
    std::printf("Error writing to %s\n", batch_file.c_str());
    return false;
  }
  return true;
}

}  // namespace setupcmd
