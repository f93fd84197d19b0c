/*
 * Carries out deleting, copying, moving, renaming and opening of local files. DeleteDropList and
 * CopyDropList parse a drop list into paths and hand them one by one to move_to_trash or copy_one.
 * Trashing is a rename inside one file system, paired with an info file; a move is a rename too,
 * and turns into copy and delete only between file systems. The helpers rely on errno from
 * rename_no_replace to tell a taken name or another device from a real failure, so nothing that
 * may change errno belongs between that call and the test. ShellOpenFile starts the desktop's
 * opener and reports its failure later from another thread.
 */
#include "explorer/shell_file_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <thread>

#include "core/drop_decision.h"

// Passed to posix_spawnp, so that the opener runs with this process's environment.
extern char **environ;

namespace fwc {

namespace {

namespace fs = std::filesystem;

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Not copyable: two owners of one descriptor would close it twice, and the second close could
  // hit a descriptor opened in between.
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_;
};

// lstat looks at the entry itself, so a dangling link counts as existing and its name as taken.
bool exists_no_follow(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The absolute form of a path, its last element not resolved (a link is
// trashed, copied or opened as the link itself).
std::string absolute_path(const std::string &path) {
  std::error_code error;
  fs::path absolute = fs::absolute(fs::path(path), error);
  if (error) return path;
  // "." and ".." are removed in the text alone: "/a/b/../c/" becomes "/a/c/". The trailing '/' is
  // then cut, because base_name_of would return an empty name for it; a lone "/" is kept.
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// "/a/b" gives "/a", "/a" gives "/", and a name without '/' gives ".", the current folder.
std::string parent_of(const std::string &path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name_of(const std::string &path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// rename(2) that never replaces an existing name.
bool rename_no_replace(const std::string &from, const std::string &to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only these two errors mean that the flag or the call is not supported. Others, such as EEXIST
  // and EXDEV, are real answers and stay in errno for the callers.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the flag: the check and the rename are apart.
  if (exists_no_follow(to)) {
    // Set by hand so that the fallback reports a taken name just as renameat2 does; move_to_trash
    // then tries its next name.
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

// ---- trash ----

std::string percent_encoded_path(const std::string &path) {
  static const char *hex = "0123456789ABCDEF";
  std::string out;
  // The bytes are read as unsigned, so that c >> 4 stays a valid index for values above 127. A
  // space (0x20) becomes "%20", and UTF-8 text is encoded byte by byte.
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // The zero byte is excluded first, because strchr would find it as the terminator of the list.
    if (plain || (c != 0 && strchr("/-_.~!$&'()*+,;=:@", c) != nullptr)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

bool make_private_folder(const std::string &path) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st;
  // An existing entry is accepted only as a real folder owned by this user. lstat makes a link to
  // a folder fail the test.
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

bool make_folders(const std::string &path) {
  std::error_code error;
  fs::create_directories(path, error);
  struct stat st;
  // The result of create_directories is not used; what counts is that a folder is there
  // afterwards, whether new or old.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct Trash {
  std::string folder;  // holds files/ and info/
  std::string top;     // the top folder a relative Path= starts at; empty: absolute
};

std::string home_trash_folder() {
  const char *data = std::getenv("XDG_DATA_HOME");
  // A relative value is ignored, here and for HOME below. An empty result makes trash_for go on to
  // the trash at the top of the file system.
  if (data != nullptr && data[0] == '/') return std::string(data) + "/Trash";
  const char *home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return "";
  return std::string(home) + "/.local/share/Trash";
}

// The top folder of the file system that holds path: the last parent on
// the same device.
std::string mount_top(const std::string &path, dev_t device) {
  std::string top = path;
  while (top != "/") {
    std::string up = parent_of(top);
    struct stat st;
    // With a disk mounted at /media/disk, the path /media/disk/a climbs to /media/disk and stops
    // there, since /media is on another device.
    if (::stat(up.c_str(), &st) != 0 || st.st_dev != device) break;
    top = up;
  }
  return top;
}

std::optional<Trash> trash_for(const std::string &path) {
  struct stat item;
  // Despite its name, item describes the folder that holds the path, not the path itself.
  if (::lstat(parent_of(path).c_str(), &item) != 0) return std::nullopt;
  const std::string home = home_trash_folder();
  if (!home.empty() && make_folders(home)) {
    struct stat trash;
    // The home trash serves only items on its own device, as a rename cannot cross devices.
    if (::stat(home.c_str(), &trash) == 0 && trash.st_dev == item.st_dev &&
        make_private_folder(home + "/files") && make_private_folder(home + "/info"))
      return Trash{home, ""};
  }
  // Another file system: its own trash at its top, so that the move stays a
  // rename and the data never leaves the disk it was on.
  const std::string top = mount_top(parent_of(path), item.st_dev);
  const std::string uid = std::to_string(::getuid());
  // Empty for the root, so that the paths below begin with a single '/'.
  const std::string base = top == "/" ? "" : top;
  struct stat shared;
  const std::string admin = base + "/.Trash";
  // The shared folder is used only when it is a real directory with the sticky bit, which keeps
  // users from removing or renaming each other's entries in it.
  if (::lstat(admin.c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) &&
      (shared.st_mode & S_ISVTX) != 0) {
    const std::string mine = admin + "/" + uid;
    if (make_private_folder(mine) && make_private_folder(mine + "/files") &&
        make_private_folder(mine + "/info"))
      return Trash{mine, top};
  }
  // Without a usable shared folder the user gets one of their own at the top, such as
  // "/media/disk/.Trash-1000".
  const std::string mine = base + "/.Trash-" + uid;
  if (make_private_folder(mine) && make_private_folder(mine + "/files") &&
      make_private_folder(mine + "/info"))
    return Trash{mine, top};
  return std::nullopt;
}

std::string deletion_date() {
  char text[32];
  time_t now = ::time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

bool write_all(int fd, const char *data, size_t size) {
  // write may take only part of the data, so the rest is sent again. An interrupted call is
  // repeated; a result of 0 counts as failure, or the loop might never end.
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool move_to_trash(const std::string &name) {
  const std::string path = absolute_path(name);
  if (path == "/" || !exists_no_follow(path)) return false;
  std::optional<Trash> trash = trash_for(path);
  if (!trash) return false;
  std::string shown = path;
  // Cuts the top folder and the '/' after it: with top "/media/disk" (11 characters),
  // "/media/disk/a/b" is cut at 12 and gives "a/b".
  if (!trash->top.empty() && trash->top != "/") shown = path.substr(trash->top.size() + 1);
  const std::string info_text = "[Trash Info]\nPath=" + percent_encoded_path(shown) +
                                "\nDeletionDate=" + deletion_date() + "\n";
  const std::string base = base_name_of(path);
  // The info file is made first and exclusively: it reserves the name in
  // files/ against another program trashing the same name at once.
  for (int n = 1; n < 10000; ++n) {
    // The first try keeps the name; later ones append the number after the extension: "a.txt",
    // then "a.txt.2".
    const std::string entry = n == 1 ? base : base + "." + std::to_string(n);
    const std::string info = trash->folder + "/info/" + entry + ".trashinfo";
    int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    const bool written = write_all(fd, info_text.data(), info_text.size());
    ::close(fd);
    const std::string target = trash->folder + "/files/" + entry;
    if (written && rename_no_replace(path, target)) return true;
    // errno is read before unlink can overwrite it. A name may be taken in files/ although its
    // info file was free, as when an entry was left there without one.
    const bool taken = errno == EEXIST || errno == ENOTEMPTY;
    ::unlink(info.c_str());
    // Only a taken name is worth another number; after any other failure the item stays where it
    // was and its info file is gone.
    if (!written || !taken) return false;
  }
  return false;
}

// ---- copy ----

bool copy_entry(int source_dir, const char *source_name, int target_dir,
                const std::string &target_name);

bool copy_file_content(int from, int to) {
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!write_all(to, buffer, static_cast<size_t>(n))) return false;
  }
}

// Sets the times without following a link. The result is not checked: a copy with other times
// still counts as made.
void keep_times(int target_dir, const std::string &target_name, const struct stat &st) {
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::utimensat(target_dir, target_name.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

bool copy_folder(int source_dir, const char *source_name, int target_dir,
                 const std::string &target_name, const struct stat &st) {
  Fd from(::openat(source_dir, source_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!from.ok()) return false;
  // Made with full access for the owner alone, so that it can be filled even when the source
  // folder is read-only. The source's mode is applied once the entries are in. An existing target
  // makes the call fail.
  if (::mkdirat(target_dir, target_name.c_str(), 0700) != 0) return false;
  Fd to(::openat(target_dir, target_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!to.ok()) return false;
  // closedir also closes the descriptor given to fdopendir, so the listing gets a duplicate and
  // from stays open for the entries.
  DIR *listing = ::fdopendir(::dup(from.get()));
  if (listing == nullptr) return false;
  bool ok = true;
  while (struct dirent *entry = ::readdir(listing)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    if (!copy_entry(from.get(), entry->d_name, to.get(), entry->d_name)) {
      ok = false;
      break;
    }
  }
  ::closedir(listing);
  if (!ok) return false;
  ::fchmod(to.get(), st.st_mode & 07777);
  // Set last, because each entry created in the folder changes its modification time.
  keep_times(target_dir, target_name, st);
  return true;
}

// Copies one entry by its type, and folders recursively through copy_folder. Names are taken
// relative to open folder descriptors, and an existing target makes it fail instead of being
// overwritten.
bool copy_entry(int source_dir, const char *source_name, int target_dir,
                const std::string &target_name) {
  struct stat st;
  if (::fstatat(source_dir, source_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    // The link itself, with its text unchanged: what it points to is not
    // part of the copied tree.
    std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
    ssize_t n = ::readlinkat(source_dir, source_name, target.data(), target.size());
    // The buffer has one byte more than the reported length. If the text fills it, the link has
    // changed and may be cut short, so the copy fails.
    if (n < 0 || static_cast<size_t>(n) >= target.size()) return false;
    target.resize(static_cast<size_t>(n));
    return ::symlinkat(target.c_str(), target_dir, target_name.c_str()) == 0;
  }
  if (S_ISDIR(st.st_mode)) return copy_folder(source_dir, source_name, target_dir, target_name, st);
  if (!S_ISREG(st.st_mode)) return false;  // devices, pipes and sockets are not copied
  Fd from(::openat(source_dir, source_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!from.ok()) return false;
  // O_EXCL refuses an existing name. The file is readable by its owner alone until the content is
  // complete and the source's mode is set.
  Fd to(::openat(target_dir, target_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!to.ok()) return false;
  if (!copy_file_content(from.get(), to.get())) return false;
  ::fchmod(to.get(), st.st_mode & 07777);
  // The times come after the content, since writing would change the modification time again.
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(to.get(), times);
  return true;
}

// Whether inner is folder or lies inside it (both resolved).
bool is_within(const std::string &inner, const std::string &folder) {
  std::error_code error;
  std::string a = fs::weakly_canonical(inner, error).string();
  if (error) return false;
  std::string b = fs::weakly_canonical(folder, error).string();
  if (error) return false;
  // The '/' test keeps siblings apart: "/a/bc" begins with "/a/b" but does not lie inside it.
  return a == b || (a.size() > b.size() && a.compare(0, b.size(), b) == 0 && a[b.size()] == '/');
}

bool copy_one(const std::string &name, const std::string &folder, bool move) {
  const std::string source = absolute_path(name);
  struct stat st;
  if (source == "/" || ::lstat(source.c_str(), &st) != 0) return false;
  const bool is_folder = S_ISDIR(st.st_mode);
  const std::string base = base_name_of(source);
  // Each folder within the other means that both are the same one. A plain copy goes on from here
  // and gets a new name beside the original.
  if (move && is_within(parent_of(source), folder) && is_within(folder, parent_of(source)))
    return true;  // moved onto its own place: nothing to do
  // Otherwise the listing could keep finding the copy being made inside the source.
  if (is_folder && is_within(folder, source)) return false;  // into itself
  Fd target_dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!target_dir.ok()) return false;
  std::string target_name = base;
  if (exists_no_follow(folder + "/" + base))
    target_name = FreeNameInFolder(folder, base, is_folder);
  const std::string target = folder + "/" + target_name;
  if (move && rename_no_replace(source, target)) return true;
  // Only EXDEV, another file system, leads on to copying; after any other error the source is left
  // as it is.
  if (move && errno != EXDEV) return false;
  Fd source_dir(::open(parent_of(source).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!source_dir.ok()) return false;
  if (!copy_entry(source_dir.get(), base.c_str(), target_dir.get(), target_name)) {
    // What was made is this copy's own: take it away again.
    std::error_code error;
    fs::remove_all(target, error);
    return false;
  }
  // For a move, the source is removed only from here on, when the whole copy has succeeded. If the
  // removal fails, the copy remains and the result is false.
  if (!move) return true;
  std::error_code error;
  fs::remove_all(source, error);
  return !error;
}

}  // namespace

std::string FileUrlOfPath(const std::string &path) {
  return "file://" + percent_encoded_path(path);
}

std::string FreeNameInFolder(const std::string &folder, const std::string &name, bool is_folder) {
  std::string stem = name, extension;
  size_t dot = name.find_last_of('.');
  // "a.txt" gives "a (2).txt". A folder "v1.0" has no extension and gives "v1.0 (2)"; the leading
  // dot of ".profile" does not start one either, so it gives ".profile (2)".
  if (!is_folder && dot != std::string::npos && dot > 0) {
    stem = name.substr(0, dot);
    extension = name.substr(dot);
  }
  for (int n = 2;; ++n) {
    std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
    // The name is free only at this moment and nothing reserves it, so whoever uses it must still
    // refuse an existing target.
    if (!exists_no_follow(folder + "/" + candidate)) return candidate;
  }
}

bool DeleteDropList(const std::vector<uint8_t> &drop_list, bool no_confirmation,
                    const std::function<bool(const std::vector<std::string> &)> &confirm) {
  std::optional<std::vector<std::string>> names = ParseDropList(drop_list);
  if (!names || names->empty()) return false;
  // The user is asked once for the whole list. Without a confirm function the deletion goes ahead
  // as if confirmed.
  if (!no_confirmation && confirm && !confirm(*names)) return false;
  // Stops at the first failure; items trashed before it stay in the trash.
  for (const std::string &name : *names)
    if (!move_to_trash(name)) return false;
  return true;
}

bool CopyDropList(const std::vector<uint8_t> &drop_list, const std::string &destination_folder,
                  bool move) {
  std::optional<std::vector<std::string>> names = ParseDropList(drop_list);
  if (!names || names->empty() || destination_folder.empty()) return false;
  const std::string folder = absolute_path(destination_folder);
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  bool all = true;
  // Unlike DeleteDropList, this goes on after a failure, so one bad item does not hold back the
  // others; the result is true only when all succeeded.
  for (const std::string &name : *names)
    if (!copy_one(name, folder, move)) all = false;
  return all;
}

bool RenameLocal(const std::string &old_path, const std::string &new_path) {
  if (old_path.empty() || new_path.empty()) return false;
  // There is no copying fallback here, so a new path on another file system fails.
  return rename_no_replace(old_path, new_path);
}

// True means only that the opener was started. A later failure reaches failed on a separate
// thread, possibly long after this returns, so the callback must not rely on the caller's locals
// or thread.
bool ShellOpenFile(const std::string &path, std::function<void(int status)> failed) {
  if (path.empty()) return false;
  // An absolute path begins with '/', so the program cannot take it for
  // one of its options.
  const std::string file = absolute_path(path);
  if (!exists_no_follow(file)) return false;
  const std::string folder = parent_of(file);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The opener starts in the file's folder; the working directory of this process does not change.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::string program = "xdg-open";
  char *argv[] = {program.data(), const_cast<char *>(file.c_str()), nullptr};
  pid_t pid = 0;
  const int started = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  // The opener may stay until the application it starts ends; it is
  // reaped on its own thread, so that it leaves no zombie behind, and its
  // failure is told from there.
  std::thread([pid, failed = std::move(failed)] {
    int status = 0;
    pid_t ended = -1;
    while ((ended = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    // A status of 0 is not reported, and without a callback the thread has done its work by
    // reaping the child.
    if (ended != pid || !failed) return;
    // An exit status is passed on as it is; a signal is added to 128, as shells do, so signal 9
    // gives 137.
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
      failed(WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
      failed(128 + WTERMSIG(status));
  }).detach();
  return true;
}

std::string OpenFailureText(const std::string &path, int status) {
  const std::string file = "\"" + path + "\" could not be opened: ";
  switch (status) {
    case kOpenerNotStarted:
      return file + "the desktop's opener (xdg-open) could not be started.";
    case kOpenerNoFile:
      return file + "the file does not exist.";
    case kOpenerNoHandler:
      return file + "the desktop has no application to open files of this type.";
    case kOpenerActionFailed:
      return file + "the application for files of this type failed to open it.";
    default:
      // A status without a sentence of its own is shown as a number, so that it is not lost.
      return file + "the desktop's opener (xdg-open) ended with status " + std::to_string(status) +
             ".";
  }
}

}  // namespace fwc
