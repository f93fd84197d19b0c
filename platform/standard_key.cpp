#include "platform/standard_key.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/exclusive_file.h"
#include "platform/registry_store.h"
#include "platform/standard_folders.h"
#include "platform/system_error.h"

namespace fwplat {
namespace {

void set_problem(std::string *problem, const char *text) {
  if (problem != nullptr) *problem = text;
}

int fail_errno(std::string *problem, const char *what) {
  int error = errno;
  if (problem != nullptr) *problem = std::string(what) + ": " + std::strerror(error);
  return err_from_errno(error);
}

int read_exactly(int fd, uint8_t *buffer, size_t size, size_t *got) {
  *got = 0;
  while (*got < size) {
    ssize_t n = ::read(fd, buffer + *got, size - *got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err_from_errno(errno);
    }
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return kErrNone;
}

// Reads an existing key file. kErrNotFound (and nothing else) when there is
// no file, so that only then a key is made. *read_from (when not null): the
// state of the file the key was read from.
int read_key_file(const std::string &path, uint8_t key[kStandardKeySize], std::string *problem,
                  struct stat *read_from = nullptr) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return kErrNotFound;
    if (errno == ELOOP) {
      set_problem(problem, "is a symbolic link");
      return kErrNoAccess;
    }
    int result = fail_errno(problem, "cannot be opened");
    // A name that exists but cannot be opened must never count as missing.
    return result == kErrNotFound ? kErrFail : result;
  }
  struct stat st;
  int result = kErrNone;
  if (::fstat(fd, &st) != 0) {
    result = fail_errno(problem, "cannot be examined");
    if (result == kErrNotFound) result = kErrFail;
  } else if (!S_ISREG(st.st_mode)) {
    set_problem(problem, "is not a regular file");
    result = kErrNoAccess;
  } else if (st.st_uid != ::geteuid()) {
    set_problem(problem, "belongs to another user");
    result = kErrNoAccess;
  } else if ((st.st_mode & 077) != 0) {
    set_problem(problem, "is accessible to group or others");
    result = kErrNoAccess;
  } else if (st.st_size != static_cast<off_t>(kStandardKeySize)) {
    set_problem(problem, "has the wrong size");
    result = kErrFail;
  } else {
    // One byte more than the key tells a file that grew since fstat.
    uint8_t buffer[kStandardKeySize + 1];
    size_t got = 0;
    result = read_exactly(fd, buffer, sizeof buffer, &got);
    if (result != kErrNone) {
      set_problem(problem, "cannot be read");
      if (result == kErrNotFound) result = kErrFail;
    } else if (got != kStandardKeySize) {
      set_problem(problem, "has the wrong size");
      result = kErrFail;
    } else {
      std::memcpy(key, buffer, kStandardKeySize);
      if (read_from != nullptr) *read_from = st;
    }
    explicit_bzero(buffer, sizeof buffer);
  }
  ::close(fd);
  return result;
}

int random_bytes(uint8_t *buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::getrandom(buffer + got, size - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err_from_errno(errno);
    }
    got += static_cast<size_t>(n);
  }
  return kErrNone;
}

// Makes a new key and publishes it under path unless another process has
// published one meanwhile; kErrExists in that case.
int create_key_file(const std::string &path, uint8_t key[kStandardKeySize], std::string *problem) {
  uint8_t fresh[kStandardKeySize];
  int result = random_bytes(fresh, sizeof fresh);
  if (result != kErrNone) {
    set_problem(problem, "no random bytes for a new key");
    return result;
  }
  ExclusiveFile temporary;
  result = create_temporary_beside(path, &temporary);
  if (result != kErrNone) {
    explicit_bzero(fresh, sizeof fresh);
    set_problem(problem, "cannot be created");
    return result;
  }
  // Mode 0600 whatever the umask left of it, and the full key on disk before
  // any other process can see the name.
  result = write_all(temporary.fd, fresh, sizeof fresh);
  if (result == kErrNone && (::fchmod(temporary.fd, 0600) != 0 || ::fsync(temporary.fd) != 0))
    result = err_from_errno(errno);
  if (result == kErrNone && ::link(temporary.path.c_str(), path.c_str()) != 0)
    result = errno == EEXIST ? kErrExists : err_from_errno(errno);
  discard_file(&temporary);  // the name only; the key stays under path
  if (result == kErrNone) {
    sync_folder_of(path);
    std::memcpy(key, fresh, kStandardKeySize);
  } else if (result != kErrExists) {
    set_problem(problem, "cannot be created");
  }
  explicit_bzero(fresh, sizeof fresh);
  return result;
}

// The key read last and the file it came from, so that every scrambling
// call does not read the file again (and make its folders). It is used
// while that file is still the same one, unchanged: a key file replaced,
// rewritten, moved or damaged since is read (and judged) anew.
struct RememberedKey {
  std::mutex lock;  // guards the rest
  bool known = false;
  std::string path;
  struct stat file {};
  uint8_t key[kStandardKeySize];
};

RememberedKey &remembered() {
  static RememberedKey *key = new RememberedKey;  // lives as long as the process
  return *key;
}

bool same_file(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode &&
         a.st_uid == b.st_uid && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool recall_key(const std::string &path, uint8_t key[kStandardKeySize]) {
  RememberedKey &memo = remembered();
  std::lock_guard<std::mutex> guard(memo.lock);
  struct stat now;
  if (!memo.known || memo.path != path || ::lstat(path.c_str(), &now) != 0 ||
      !same_file(memo.file, now))
    return false;
  std::memcpy(key, memo.key, kStandardKeySize);
  return true;
}

void remember_key(const std::string &path, const struct stat &file,
                  const uint8_t key[kStandardKeySize]) {
  RememberedKey &memo = remembered();
  std::lock_guard<std::mutex> guard(memo.lock);
  memo.known = true;
  memo.path = path;
  memo.file = file;
  std::memcpy(memo.key, key, kStandardKeySize);
}

}  // namespace

int standard_key_path(std::string *out) {
  std::string folder;
  int result = xdg_base_folder("XDG_CONFIG_HOME", ".config", &folder);
  if (result != kErrNone) return result;
  *out = folder + "/" + kRegistryCompanyFolder + "/standard.key";
  return kErrNone;
}

int load_or_create_standard_key(const std::string &path, uint8_t key[kStandardKeySize],
                                std::string *problem) {
  int result = read_key_file(path, key, problem);
  if (result != kErrNotFound) return result;
  result = create_key_file(path, key, problem);
  if (result != kErrExists) return result;
  // Another process made the key first: use the one it published.
  result = read_key_file(path, key, problem);
  if (result == kErrNotFound) {
    set_problem(problem, "vanished while being made");
    result = kErrFail;
  }
  return result;
}

int standard_key(uint8_t key[kStandardKeySize], std::string *path, std::string *problem) {
  std::string file;
  int result = standard_key_path(&file);
  if (path != nullptr) *path = file;
  if (result != kErrNone) {
    set_problem(problem, "has no place (no home folder)");
    return result;
  }
  if (recall_key(file, key)) return kErrNone;
  // The file as it was read is remembered; a key made here is read back
  // (and remembered) by the next call.
  struct stat read_from {};
  result = read_key_file(file, key, problem, &read_from);
  if (result == kErrNone) {
    remember_key(file, read_from, key);
    return result;
  }
  if (result != kErrNotFound) return result;
  result = make_folders(file.substr(0, file.rfind('/')), 0700);
  if (result != kErrNone) {
    set_problem(problem, "has no folder");
    return result;
  }
  return load_or_create_standard_key(file, key, problem);
}

}  // namespace fwplat
