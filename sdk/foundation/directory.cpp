// Folders: make, find, delete a whole tree, and the current folder.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fwsdk/File.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "foundation/file_internal.h"
#include "platform/paths.h"
#include "platform/system_error.h"

namespace {

Err from_errno(int error) { return fwplat::err_from_errno(error); }

// Deletes everything inside the open folder `folder` (the descriptor is
// consumed). Entries are judged by what they are themselves, never by what a
// symbolic link points to, so a link is removed as a link and nothing outside
// the tree is touched. Goes on after failures; returns the first.
Err delete_contents(int folder) {
  DIR *listing = ::fdopendir(folder);
  if (listing == nullptr) {
    Err result = from_errno(errno);
    ::close(folder);
    return result;
  }
  Err first = Err_None;
  auto note = [&first](Err result) {
    if (first == Err_None) first = result;
  };
  for (;;) {
    errno = 0;
    struct dirent *entry = ::readdir(listing);
    if (entry == nullptr) {
      if (errno != 0) note(from_errno(errno));
      break;
    }
    const char *name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    struct stat st;
    if (::fstatat(::dirfd(listing), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      note(from_errno(errno));
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      int inner = ::openat(::dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (inner < 0)
        note(from_errno(errno));
      else
        note(delete_contents(inner));
      if (::unlinkat(::dirfd(listing), name, AT_REMOVEDIR) != 0) note(from_errno(errno));
    } else if (::unlinkat(::dirfd(listing), name, 0) != 0) {
      note(from_errno(errno));
    }
  }
  ::closedir(listing);
  return first;
}

}  // namespace

extern "C" {

FWSDK_API Err Directory_New(const char *path) {
  char native[fwsdk::kPathSize];
  Err result = fwsdk::native_path_without_slash(path, native);
  if (result != Err_None) return result;
  if (::mkdir(native, 0777) == 0) return Err_None;
  return errno == EEXIST ? Err_Exists : from_errno(errno);
}

FWSDK_API Err Directory_Delete(const char *path) {
  char native[fwsdk::kPathSize];
  Err result = fwsdk::native_path_without_slash(path, native);
  if (result != Err_None) return result;
  struct stat st;
  if (::lstat(native, &st) != 0) return from_errno(errno);
  if (!S_ISDIR(st.st_mode))  // a link to a folder goes as a link
    return ::unlink(native) == 0 ? Err_None : from_errno(errno);
  int folder = ::open(native, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  Err first = folder < 0 ? from_errno(errno) : delete_contents(folder);
  if (::rmdir(native) != 0 && first == Err_None) first = from_errno(errno);
  return first;
}

FWSDK_API Err Directory_Find(const char *path, int create, int *is_file, char *out) {
  if (is_file != nullptr) *is_file = 0;
  int is_directory = 0;
  if (File_Exists(path, &is_directory)) {
    if (is_directory) return fwsdk::copy_path(path, out);
    if (is_file != nullptr) *is_file = 1;
    out[0] = '\0';
    return Err_Exists;
  }
  if (!create) {
    Err copied = fwsdk::copy_path(path, out);
    return copied != Err_None ? copied : Err_NotFound;
  }
  Err result = Directory_New(path);
  // Made by someone else in the meantime: found after all.
  if (result == Err_Exists && fwsdk::is_folder(path)) result = Err_None;
  if (result != Err_None) {
    out[0] = '\0';
    return result;
  }
  return fwsdk::copy_path(path, out);
}

FWSDK_API Err Directory_GetCurrent(char *out) {
  char native[fwsdk::kPathSize];
  if (::getcwd(native, sizeof native) == nullptr) {
    out[0] = '\0';
    return errno == ERANGE ? Err_Exceed : from_errno(errno);
  }
  return fwplat::native_to_sdk_path(native, out, fwsdk::kPathSize);
}

FWSDK_API Err Directory_SetCurrent(const char *path) {
  char native[fwsdk::kPathSize];
  if (fwsdk::native_path(path, native) != Err_None) return Err_Fail;
  return ::chdir(native) == 0 ? Err_None : Err_Fail;
}

}  // extern "C"
