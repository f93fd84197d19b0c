// Folder commands: -shortpath, -cwd, -removedir and -SetFolderPerm.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "terminal.h"

namespace setupcmd {

namespace {

// Paths printed by -shortpath and -cwd fit the 512 bytes they always had.
constexpr std::size_t kPathBuffer = 512;

bool canonical_path(const std::string &path, std::string &out) {
  char *resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return false;
  out = resolved;
  std::free(resolved);
  return true;
}

bool print_bounded_path(const std::string &path) {
  if (path.size() >= kPathBuffer) {
    std::printf("Path longer than %zu characters\n", kPathBuffer - 1);
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

// The names inside an open folder, "." and ".." left out.
bool list_folder(int fd, std::vector<std::string> &names) {
  int copy = ::dup(fd);
  if (copy < 0) return false;
  DIR *dir = ::fdopendir(copy);
  if (dir == nullptr) {
    ::close(copy);
    return false;
  }
  errno = 0;
  while (struct dirent *entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  }
  bool ok = errno == 0;
  ::closedir(dir);
  return ok;
}

bool is_folder_at(int parent, const std::string &name) {
  struct stat st;
  return ::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Opens a folder without following a symbolic link in its last component.
int open_folder_at(int parent, const std::string &name) {
  return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Gives the owner alone access to the folder open as fd; with recursive its
// subfolders first, depth first. Symbolic links are never followed.
bool restrict_folder(int fd, const std::string &path, bool recursive) {
  if (recursive) {
    std::vector<std::string> names;
    if (!list_folder(fd, names)) {
      std::printf("SetFileSecurity: %s, %s\n", path.c_str(), std::strerror(errno));
      return false;
    }
    for (const std::string &name : names) {
      if (!is_folder_at(fd, name)) continue;
      std::string child_path = path + "/" + name;
      int child = open_folder_at(fd, name);
      if (child < 0) {
        std::printf("SetFileSecurity: %s, %s\n", child_path.c_str(), std::strerror(errno));
        return false;
      }
      bool ok = restrict_folder(child, child_path, true);
      ::close(child);
      if (!ok) return false;
    }
  }
  if (::fchmod(fd, S_IRWXU) != 0) {
    std::printf("SetFileSecurity: %s, %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

// Removes the entry name inside the folder open as parent: a folder with
// everything in it, depth first; anything else (a symbolic link included)
// as the entry itself.
bool remove_entry(int parent, const std::string &name) {
  int fd = open_folder_at(parent, name);
  if (fd < 0) {
    if (errno != ENOTDIR && errno != ELOOP) return false;
    return ::unlinkat(parent, name.c_str(), 0) == 0;
  }
  std::vector<std::string> names;
  bool ok = list_folder(fd, names);
  for (std::size_t i = 0; ok && i < names.size(); ++i) ok = remove_entry(fd, names[i]);
  ::close(fd);
  return ok && ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Folders that must never be removed as a whole: the root, and names that
// end in "." or "..".
bool refused_for_removal(const std::string &path) {
  if (path.empty()) return true;
  std::string trimmed = without_trailing_slashes(path);
  std::size_t slash = trimmed.rfind('/');
  std::string last = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  if (trimmed == "/" || last == "." || last == "..") return true;
  std::string resolved;
  return canonical_path(trimmed, resolved) && resolved == "/";
}

bool ask_yes(const std::string &folder) {
  std::printf("%s, Are you sure? (Y/N)?", folder.c_str());
  std::fflush(stdout);
  int key;
  {
    RawKeys keys;
    key = keys.next();
  }
  bool yes = key == 'y' || key == 'Y';
  std::printf("%c\n", yes ? 'Y' : 'N');
  return yes;
}

}  // namespace

int print_short_path(const Options &options) {
  std::string resolved;
  if (!canonical_path(options.values[0], resolved)) {
    std::printf("Cannot find %s\n", options.values[0].c_str());
    return kExitFailure;
  }
  return print_bounded_path(resolved) ? 0 : kExitFailure;
}

int print_current_folder(const Options &options) {
  char buffer[kPathBuffer];
  if (::getcwd(buffer, sizeof buffer) == nullptr) {
    std::printf("Could not get the current folder: %s\n", std::strerror(errno));
    return kExitFailure;
  }
  std::string folder = buffer;
  // Separators are already '/', so -forwardslash leaves the text as it is.
  if (options.short_name && !canonical_path(buffer, folder)) folder = buffer;
  return print_bounded_path(folder) ? 0 : kExitFailure;
}

int remove_folder(const Options &options) {
  const std::string &folder = options.values[0];
  if (refused_for_removal(folder)) {
    std::printf("Refusing to remove %s\n", folder.c_str());
    return kExitFailure;
  }
  struct stat st;
  std::string path = without_trailing_slashes(folder);
  if (::lstat(path.c_str(), &st) != 0) {
    std::printf("Cannot find %s", folder.c_str());
    return 0;
  }
  if (!options.quiet && !ask_yes(folder)) return 0;

  std::size_t slash = path.rfind('/');
  std::string parent_path = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  int parent = ::open(parent_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool ok = parent >= 0 && remove_entry(parent, name);
  if (parent >= 0) ::close(parent);
  if (!ok && !options.quiet) std::printf("Error removing %s\n", folder.c_str());
  return 0;
}

int set_folder_permissions(const Options &options) {
  const std::string &folder = options.values[0];
  int fd = open_folder_at(AT_FDCWD, folder);
  if (fd < 0) {
    std::printf("SetFileSecurity: %s, %s\n", folder.c_str(), std::strerror(errno));
    return 0;
  }
  restrict_folder(fd, without_trailing_slashes(folder), options.recursive);
  ::close(fd);
  return 0;
}

}  // namespace setupcmd
