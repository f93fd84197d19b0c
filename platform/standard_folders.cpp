/*
 * Turns a folder number into a native path and, when asked, makes the folder. standard_folder
 * picks the rule for the number: the environment and the home folder give a base, plain names are
 * joined to it, and found_or_made looks the result up or makes it. The temporary folder goes
 * through private_folder instead, which also judges owner and mode. No state is kept between
 * calls, so a changed environment counts from the next one. An output string is written only on
 * success.
 */
#include "platform/standard_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "platform/system_error.h"

namespace fwplat {
namespace {

bool is_absolute(const char *path) { return path != nullptr && path[0] == '/'; }

// Adds a slash only where one is missing: "/" and "x" give "/x", "/a" and "x" give "/a/x".
std::string join(const std::string &folder, std::string_view name) {
  std::string joined = folder;
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

// Removes trailing slashes except the one of the root itself.
std::string without_trailing_slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

int program_folder(std::string *out) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return err_from_errno(errno);
    // readlink cuts a long path off without an error, so a result that fills the buffer may be
    // incomplete and is read again into twice the space. Sizes run 256, 512 and so on; 65536 is
    // the last one tried.
    if (static_cast<size_t>(n) < buffer.size()) {
      std::string exe(buffer.data(), static_cast<size_t>(n));
      size_t slash = exe.rfind('/');
      if (slash == std::string::npos) return kErrFail;
      *out = slash == 0 ? std::string("/") : exe.substr(0, slash);
      return kErrNone;
    }
    if (buffer.size() >= 65536) return kErrExceed;
    buffer.resize(buffer.size() * 2);
  }
}

int temporary_folder(const FolderNames &names, bool create, std::string *out) {
  if (!is_plain_name(names.application)) return kErrInvalid;
  std::string folder;
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (is_absolute(runtime) && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
    folder = join(without_trailing_slash(runtime), names.application);
  } else {
    const char *tmp = std::getenv("TMPDIR");
    std::string base = is_absolute(tmp) ? without_trailing_slash(tmp) : std::string("/tmp");
    // The effective user id keeps users apart in a shared folder: application "demo" of user 1000
    // gives "/tmp/demo-1000".
    folder = join(base, names.application + "-" + std::to_string(::geteuid()));
  }
  // private_folder makes this last folder only, so a missing TMPDIR folder gives 8 even with
  // create.
  int result = private_folder(folder, create);
  if (result == kErrNone) *out = folder;
  return result;
}

// The folder when it exists (or, with create, once made) as a folder.
int found_or_made(const std::string &folder, bool create, std::string *out) {
  int result;
  if (create) {
    result = make_folders(folder, 0700);
  } else {
    struct stat st;
    // stat follows links, so a link to a folder counts as one. A non-folder gives 8, as it does
    // from make_folders.
    if (::stat(folder.c_str(), &st) != 0)
      result = err_from_errno(errno);
    else
      result = S_ISDIR(st.st_mode) ? kErrNone : kErrNotFound;
  }
  if (result == kErrNone) *out = folder;
  return result;
}

// A folder below an XDG base folder.
int xdg_folder(const char *variable, const char *home_relative,
               std::initializer_list<std::string_view> parts, bool create, std::string *out) {
  std::string folder;
  int result = xdg_base_folder(variable, home_relative, &folder);
  if (result != kErrNone) return result;
  // An empty list leaves the base folder itself. Names from outside must have passed is_plain_name
  // before this, or ".." could lead out of the base.
  for (std::string_view part : parts) folder = join(folder, part);
  return found_or_made(folder, create, out);
}

}  // namespace

bool is_plain_name(std::string_view name) {
  // A NUL is refused because c_str() would end the path there and name another folder.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

int home_folder(std::string *out) {
  const char *home = std::getenv("HOME");
  if (is_absolute(home)) {
    *out = without_trailing_slash(home);
    return kErrNone;
  }
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd *found = nullptr;
  // pw_dir points into buffer, so it is copied out before buffer goes. A failed lookup, a buffer
  // too small included, gives 8.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || !is_absolute(found->pw_dir))
    return kErrNotFound;
  *out = without_trailing_slash(found->pw_dir);
  return kErrNone;
}

int xdg_base_folder(const char *variable, const char *home_relative, std::string *out) {
  const char *value = std::getenv(variable);
  if (is_absolute(value)) {
    *out = without_trailing_slash(value);
    return kErrNone;
  }
  std::string home;
  int result = home_folder(&home);
  if (result != kErrNone) return result;
  *out = join(home, home_relative);
  return kErrNone;
}

int make_folders(const std::string &path, mode_t mode) {
  if (path.empty() || path[0] != '/') return kErrInvalid;
  // Almost always the whole path is there already: one look instead of a
  // mkdir for every folder on the way.
  struct stat existing;
  if (::stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return kErrNone;
  size_t next = 1;
  for (;;) {
    // Works from the top down: "/a/b" gives "/a", then "/a/b", where find returns npos and substr
    // takes the whole path.
    size_t slash = path.find('/', next);
    std::string prefix = path.substr(0, slash);
    // A doubled slash, as in "/a//b", gives the prefix "/a/", skipped because "/a" was handled
    // before it.
    if (prefix.size() > 1 && prefix.back() != '/') {
      if (::mkdir(prefix.c_str(), mode) != 0) {
        int error = errno;
        struct stat st;
        // EEXIST also covers a folder another process made meanwhile; stat then tells a folder
        // from a file.
        if (error != EEXIST) return err_from_errno(error);
        if (::stat(prefix.c_str(), &st) != 0) return err_from_errno(errno);
        if (!S_ISDIR(st.st_mode)) return err_from_errno(ENOTDIR);
      }
    }
    if (slash == std::string::npos) return kErrNone;
    next = slash + 1;
  }
}

int private_folder(const std::string &path, bool create) {
  bool made = false;
  if (create) {
    if (::mkdir(path.c_str(), 0700) == 0)
      made = true;
    else if (errno != EEXIST)
      return err_from_errno(errno);
  }
  // Opened without following a link, then judged by what was opened, so the
  // check and the folder checked are the same object.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    if (error == ENOENT) return kErrNotFound;
    // O_NOFOLLOW and O_DIRECTORY refuse a link or a file with one of these. ENOTDIR is caught here
    // because err_from_errno would turn it into 8, as if the folder were missing.
    if (error == ELOOP || error == ENOTDIR) return kErrNoAccess;
    return err_from_errno(error);
  }
  struct stat st;
  int result = kErrNone;
  if (::fstat(fd, &st) != 0) {
    result = err_from_errno(errno);
  } else if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    result = kErrNoAccess;
  } else if (made) {
    if (::fchmod(fd, 0700) != 0) result = err_from_errno(errno);
  } else if ((st.st_mode & 077) != 0) {
    // An existing folder that is too open is refused, not tightened: 0750 & 077 leaves 050.
    result = kErrNoAccess;
  }
  ::close(fd);
  return result;
}

int standard_folder(int number, const FolderNames &names, bool create, std::string *out) {
  switch (number) {
    case kProgramFolder:
      return program_folder(out);
    case kTemporaryFolder:
      return temporary_folder(names, create, out);
    case kCacheFolder:
    case kUserCacheFolder: {
      if (!is_plain_name(names.company) || !is_plain_name(names.application)) return kErrInvalid;
      if (number == kUserCacheFolder && !is_plain_name(names.user)) return kErrInvalid;
      if (number == kCacheFolder)
        return xdg_folder("XDG_CACHE_HOME", ".cache", {names.company, names.application}, create,
                          out);
      return xdg_folder("XDG_CACHE_HOME", ".cache", {names.company, names.application, names.user},
                        create, out);
    }
    case kDesktopFolder: {
      const char *desktop = std::getenv("XDG_DESKTOP_DIR");
      std::string folder;
      if (is_absolute(desktop)) {
        folder = without_trailing_slash(desktop);
      } else {
        int result = home_folder(&folder);
        if (result != kErrNone) return result;
        folder = join(folder, "Desktop");
      }
      return found_or_made(folder, create, out);
    }
    case kApplicationDataFolder:
      return xdg_folder("XDG_CONFIG_HOME", ".config", {}, create, out);
    case kStartupFolder:
      return xdg_folder("XDG_CONFIG_HOME", ".config", {"autostart"}, create, out);
    case kWindowsFolder:
      return found_or_made("/etc", false, out);
    case kProgramsFolder:
      return xdg_folder("XDG_DATA_HOME", ".local/share", {"applications"}, create, out);
    default:
      return kErrInvalid;
  }
}

}  // namespace fwplat
