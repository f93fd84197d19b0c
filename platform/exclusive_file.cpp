/*
 * Claims new files under names nobody else holds and swaps finished contents into place by rename.
 * replace_file is the longest path: it compares the target, creates a temporary beside it, writes
 * the bytes and hands over to commit_replacement, which sets the mode, syncs, closes and renames.
 * An ExclusiveFile carries the open descriptor and the path between these steps, and must end in
 * commit_replacement or discard_file, or the temporary stays on disk. Both searches for a free
 * name run through create_first_free, which relies on create_exclusive to tell a taken name from a
 * real failure.
 */
#include "platform/exclusive_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/system_error.h"

namespace fwplat {
namespace {

// "a" gives ".", "/x/a" gives "/x". "/a" needs its own case, because cutting at slash 0 would
// leave an empty name instead of the root.
std::string folder_of(const std::string &path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string random_hex() {
  uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
    // Without the kernel's generator the name only needs to differ between
    // tries; creation stays exclusive either way.
    static std::atomic<uint64_t> fallback{0};
    bits =
        (static_cast<uint64_t>(::getpid()) << 32) ^ ++fallback ^ reinterpret_cast<uintptr_t>(&bits);
  }
  // Sixteen hex digits for 64 bits and the NUL; zero padding keeps the length fixed.
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, bits);
  return text;
}

// Creates the first candidate name not taken yet; 1 when all tries were.
int create_first_free(unsigned tries, const std::function<std::string(unsigned attempt)> &candidate,
                      mode_t mode, ExclusiveFile *out) {
  for (unsigned attempt = 0; attempt < tries; ++attempt) {
    std::string path = candidate(attempt);
    int fd;
    int result = create_exclusive(path, mode, &fd);
    // Only a taken name is worth another try; any other error, such as a missing folder, ends the
    // search.
    if (result == kErrExists) continue;
    if (result != kErrNone) return result;
    out->fd = fd;
    out->path = std::move(path);
    return kErrNone;
  }
  return kErrFail;
}

// Whether path is a regular file (not a link) whose contents are data.
bool holds_exactly(const std::string &path, std::string_view data) {
  // O_NOFOLLOW makes a symbolic link count as different, so replace_file goes on and its rename
  // replaces the link itself.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  // Comparing the sizes first spares reading a file that cannot match.
  bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<uint64_t>(st.st_size) == data.size();
  char buffer[4096];
  size_t at = 0;
  while (same && at < data.size()) {
    ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, data.size() - at));
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 bytes here means the file shrank after fstat; that and a read error both count
    // as different.
    same = n > 0 && std::memcmp(buffer, data.data() + at, static_cast<size_t>(n)) == 0;
    if (same) at += static_cast<size_t>(n);
  }
  // A file grown meanwhile past the size read holds more than data.
  if (same) same = ::read(fd, buffer, 1) == 0;
  ::close(fd);
  return same;
}

}  // namespace

int sync_folder_of(const std::string &path) {
  // A folder can only be opened for reading, which is enough for fsync to put its entries on disk.
  int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return err_from_errno(errno);
  int result = ::fsync(fd) == 0 ? kErrNone : err_from_errno(errno);
  ::close(fd);
  return result;
}

int create_exclusive(const std::string &path, mode_t mode, int *fd) {
  *fd = -1;
  int opened;
  do {
    opened = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) return errno == EEXIST ? kErrExists : err_from_errno(errno);
  *fd = opened;
  return kErrNone;
}

std::string numbered_name(const std::string &folder, std::string_view prefix, int64_t number,
                          std::string_view suffix) {
  std::string name = folder;
  // Avoids a double slash when the folder already ends in one: "/tmp" and "/tmp/" with "log", 7
  // and ".txt" both give "/tmp/log7.txt".
  if (name.empty() || name.back() != '/') name += '/';
  name += prefix;
  name += std::to_string(number);
  name += suffix;
  return name;
}

int create_numbered_file(const std::string &folder, std::string_view prefix,
                         std::string_view suffix, unsigned tries,
                         const std::function<int64_t(unsigned attempt)> &number, mode_t mode,
                         ExclusiveFile *out) {
  return create_first_free(
      tries,
      [&](unsigned attempt) { return numbered_name(folder, prefix, number(attempt), suffix); },
      mode, out);
}

int create_temporary_beside(const std::string &target, ExclusiveFile *out) {
  std::string folder = folder_of(target);
  size_t slash = target.rfind('/');
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // A target ending in '/' has no last name to build on.
  if (name.empty()) return kErrInvalid;
  // "/x/a" gives the stem "/x/.a." and a bare "a" gives "./.a.".
  std::string stem = folder + (folder == "/" ? "" : "/") + "." + name + ".";
  // The attempt number is ignored because each try draws a new random part.
  return create_first_free(
      100, [&](unsigned) { return stem + random_hex() + ".tmp"; }, 0600, out);
}

int write_all(int fd, const void *data, size_t size) {
  const char *bytes = static_cast<const char *>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err_from_errno(errno);
    }
    // After a short write of 4 out of 10 bytes, the next round starts at byte 4 with 6 left.
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return kErrNone;
}

int move_without_replacing(const std::string &from, const std::string &to) {
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return kErrNone;
  }
  if (errno == EEXIST) return kErrExists;
  // These errors mean that no hard link can be made here, not that the move is impossible, so only
  // they lead to the fallback below.
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK)
    return err_from_errno(errno);
  int fd = -1;
  int claimed = create_exclusive(to, 0600, &fd);
  // The empty file only holds the name; its descriptor is not needed for the rename.
  if (claimed != kErrNone) return claimed;
  ::close(fd);
  if (::rename(from.c_str(), to.c_str()) != 0) {
    // The error is taken before unlink, which may change errno. The claim is removed so that a
    // failed move leaves no empty file at the new name.
    int result = err_from_errno(errno);
    ::unlink(to.c_str());
    return result;
  }
  return kErrNone;
}

bool same_file(const std::string &a, const std::string &b) {
  struct stat first, second;
  // Inode numbers are unique only within one device, so both are compared. stat follows symbolic
  // links, so a link and its target count as the same file; a name that cannot be examined gives
  // false.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

unsigned link_count(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_nlink) : 0;
}

// A descriptor of -1 or an empty path marks a part already gone, so a second call does nothing,
// and after commit_replacement has closed the file only the unlink is left.
void discard_file(ExclusiveFile *file) {
  if (file->fd >= 0) ::close(file->fd);
  file->fd = -1;
  if (!file->path.empty()) ::unlink(file->path.c_str());
  file->path.clear();
}

int commit_replacement(ExclusiveFile *temporary, const std::string &target, mode_t new_mode,
                       Durability durability) {
  struct stat st;
  mode_t mode = new_mode;
  // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes
  // 0644.
  if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
  const bool synced = durability == Durability::kSynced;
  int result = kErrNone;
  // The contents must be on disk before the rename; otherwise a power loss could leave the
  // target's name on data never written.
  if (::fchmod(temporary->fd, mode) != 0 || (synced && ::fsync(temporary->fd) != 0))
    result = err_from_errno(errno);
  // The close runs even after a failure, and the first error is the one kept.
  if (::close(temporary->fd) != 0 && result == kErrNone) result = err_from_errno(errno);
  temporary->fd = -1;
  if (result == kErrNone && ::rename(temporary->path.c_str(), target.c_str()) != 0)
    result = err_from_errno(errno);
  if (result != kErrNone) {
    discard_file(temporary);
    return result;
  }
  temporary->path.clear();
  // The rename is durable only once the folder entry is on disk; the new
  // contents are in place either way, so a failure here is not reported.
  if (synced) sync_folder_of(target);
  return kErrNone;
}

int replace_file(const std::string &target, std::string_view data, mode_t new_mode,
                 Durability durability) {
  // An equal target also keeps its mode; new_mode plays no part then.
  if (holds_exactly(target, data)) return kErrNone;
  ExclusiveFile temporary;
  int result = create_temporary_beside(target, &temporary);
  if (result != kErrNone) return result;
  result = write_all(temporary.fd, data.data(), data.size());
  if (result != kErrNone) {
    discard_file(&temporary);
    return result;
  }
  return commit_replacement(&temporary, target, new_mode, durability);
}

}  // namespace fwplat
