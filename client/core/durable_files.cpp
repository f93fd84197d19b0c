/*
 * Flushes files and folders to disk and reads files whole, reporting failure as false. The sync
 * functions open their own descriptor, so text still in a writer's stream buffer is not covered.
 */
#include "core/durable_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace fwc {

namespace {

bool sync_opened(const std::string &path, int flags, bool data_only) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = (data_only ? ::fdatasync(fd) : ::fsync(fd)) == 0;
  // Close runs first, so the descriptor is released even after a failed sync.
  ok = ::close(fd) == 0 && ok;
  return ok;
}

}  // namespace

bool SyncFileData(const std::string &path) {
  return sync_opened(path, O_RDONLY | O_NOFOLLOW, true);
}

bool SyncFolderOf(const std::string &path) {
  size_t slash = path.find_last_of('/');
  // "a" gives ".", "/a" gives "/", "/a/b" gives "/a".
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return sync_opened(folder, O_RDONLY | O_DIRECTORY, false);
}

bool ReadWholeFile(const std::string &path, std::string *text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  if (in.bad()) return false;
  *text = all.str();
  return true;
}

}  // namespace fwc
