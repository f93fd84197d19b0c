// Operations on whole files: read into a text, rename, copy and delete.
#include <errno.h>
#include <fcntl.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "foundation/file_internal.h"
#include "platform/exclusive_file.h"
#include "platform/system_error.h"

namespace {

// Renames without replacing an existing target. Where the file system has no
// such rename, a hard link claims the target name just as exclusively.
int rename_no_replace(const char *from, const char *to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  if (::link(from, to) != 0) return -1;
  ::unlink(from);
  return 0;
}

// Native forms of a source and a target path.
Err native_pair(const char *from, const char *to, char *native_from, char *native_to) {
  Err result = fwsdk::native_path(from, native_from);
  return result != Err_None ? result : fwsdk::native_path(to, native_to);
}

// Copies every byte of one descriptor to another.
int copy_bytes(int from, int to) {
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fwplat::err_from_errno(errno);
    if (got == 0) return Err_None;
    int result = fwplat::write_all(to, buffer, static_cast<size_t>(got));
    if (result != Err_None) return result;
  }
}

}  // namespace

extern "C" {

FWSDK_API Err File_ToString(const char *path, char **text) {
  *text = nullptr;
  if (!File_Exists(path, nullptr)) return Err_NotFound;
  File *file = nullptr;
  Err result = File_Open(path, FileOpenMode_Read, &file);
  if (result != Err_None) return result;
  size_t size = 0;
  size_t capacity = 4096;
  char *buffer = static_cast<char *>(Memory_New(capacity + 1));
  while (buffer != nullptr) {
    if (size == capacity) {
      char *bigger = static_cast<char *>(Memory_Realloc(buffer, capacity * 2 + 1));
      if (bigger == nullptr) break;
      buffer = bigger;
      capacity *= 2;
    }
    uint32_t count = 0;
    uint32_t want =
        static_cast<uint32_t>(capacity - size > UINT32_MAX ? UINT32_MAX : capacity - size);
    result = File_Read(file, want, buffer + size, &count);
    if (result != Err_None) break;
    size += count;
  }
  File_Close(file);
  if (buffer == nullptr || (result == Err_None && size == capacity)) {
    Memory_Delete(buffer);
    return Err_Memory;
  }
  if (result != Err_Ended) {
    Memory_Delete(buffer);
    return result;
  }
  buffer[size] = '\0';
  *text = buffer;
  return Err_None;
}

FWSDK_API Err File_Move(const char *from, const char *to) {
  char native_from[fwsdk::kPathSize];
  char native_to[fwsdk::kPathSize];
  Err result = native_pair(from, to, native_from, native_to);
  if (result != Err_None) return result;
  if (rename_no_replace(native_from, native_to) == 0) return Err_None;
  switch (errno) {
    case ENOENT:
      return Err_NotFound;
    case EACCES:
    case EEXIST:  // the target is there: the system reports access denied
      return Err_NoAccess;
    default:
      return Err_Fail;
  }
}

FWSDK_API Err File_Copy(const char *from, const char *to) {
  char native_from[fwsdk::kPathSize];
  char native_to[fwsdk::kPathSize];
  Err result = native_pair(from, to, native_from, native_to);
  if (result != Err_None) return result;

  int source = ::open(native_from, O_RDONLY | O_CLOEXEC);
  if (source < 0) return fwplat::err_from_errno(errno);
  struct stat st;
  if (::fstat(source, &st) != 0 || S_ISDIR(st.st_mode)) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(source);
    return fwplat::err_from_errno(error);
  }
  // The copy is written to a new file beside the target and only then given
  // the target's name, and only while that name is free: an existing target
  // is never overwritten, and a half-written copy never carries its name.
  fwplat::ExclusiveFile temporary;
  result = fwplat::create_temporary_beside(native_to, &temporary);
  if (result == Err_None) result = copy_bytes(source, temporary.fd);
  ::close(source);
  if (result == Err_None && ::fchmod(temporary.fd, st.st_mode & 07777) != 0)
    result = fwplat::err_from_errno(errno);
  if (result == Err_None) {
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(temporary.fd, times);
  }
  if (result == Err_None && ::close(temporary.fd) != 0) result = fwplat::err_from_errno(errno);
  temporary.fd = -1;
  if (result == Err_None && rename_no_replace(temporary.path.c_str(), native_to) != 0)
    result = fwplat::err_from_errno(errno);
  if (result != Err_None) fwplat::discard_file(&temporary);
  return result;
}

FWSDK_API Err File_Unlink(const char *path) {
  char native[fwsdk::kPathSize];
  Err result = fwsdk::native_path_without_slash(path, native);
  if (result != Err_None) return result;
  struct stat st;
  if (::lstat(native, &st) != 0) return fwplat::err_from_errno(errno);
  int done = S_ISDIR(st.st_mode) ? ::rmdir(native) : ::unlink(native);
  return done == 0 ? Err_None : fwplat::err_from_errno(errno);
}

}  // extern "C"
