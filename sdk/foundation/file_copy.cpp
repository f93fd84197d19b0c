// Incremental copies and moves of one file, a buffer per call, into a
// target that stays temporary until the last buffer is written.
#include <fwsdk/FileCopy.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/file_internal.h"
#include "platform/system_error.h"

struct FileCopyIterator {
  int move;
  uint64_t left;
  Pipe pipe;      // {source stream, target stream}
  Stream *spare;  // dropped at the end when set
  uint32_t buffer_size;
  uint8_t buffer[];
};

namespace {

constexpr uint32_t kLargeBuffer = 1u << 20;
constexpr uint32_t kSmallBuffer = 4096;
constexpr uint64_t kLargeFile = 2097152;
constexpr uint64_t kFourGigabytes = uint64_t{1} << 32;

// The root of a path; a relative path takes the current folder's.
bool iroot(const char *path, char *root) {
  char current[fwsdk::kPathSize];
  if (path[0] != '/') {
    if (Directory_GetCurrent(current) != Err_None) return false;
    path = current;
  }
  return File_StripRoot(path, root, nullptr) >= 0;
}

// Whether a rename can move from to to: the same root and, below it, the same
// file system (the target's folder for a target that does not exist yet).
bool isame_volume(const char *from, const char *to) {
  if (from[0] != '/' && to[0] != '/') return true;
  char root_from[fwsdk::kPathSize];
  char root_to[fwsdk::kPathSize];
  if (!iroot(from, root_from) || !iroot(to, root_to)) return false;
  if (String_CompareInsensitive(root_from, root_to) != 0) return false;
  char native_from[fwsdk::kPathSize];
  char folder[fwsdk::kPathSize];
  char native_to[fwsdk::kPathSize];
  if (fwsdk::native_path(from, native_from) != Err_None) return true;  // File_Move reports it
  struct stat source_state;
  struct stat target_state;
  if (::stat(native_from, &source_state) != 0) return true;
  if (fwsdk::native_path_without_slash(to, native_to) != Err_None) return true;
  if (::stat(native_to, &target_state) != 0) {
    if (File_SplitDir(to, folder, nullptr) < 0) return true;
    if (folder[0] == '\0') return true;  // the current folder: relative both, or reported
    if (fwsdk::native_path_without_slash(folder, native_to) != Err_None) return true;
    if (::stat(native_to, &target_state) != 0) return true;
  }
  return source_state.st_dev == target_state.st_dev;
}

uint32_t ibuffer_size(uint64_t size) {
  return ((size & ~uint64_t{1}) > kLargeFile || size >= kFourGigabytes) ? kLargeBuffer
                                                                        : kSmallBuffer;
}

FileCopyIterator *inew_iterator(uint64_t size) {
  for (uint32_t buffer = ibuffer_size(size);; buffer /= 2) {
    auto *iterator =
        static_cast<FileCopyIterator *>(Memory_NewZero(sizeof(FileCopyIterator) + buffer));
    if (iterator != nullptr) {
      iterator->buffer_size = buffer;
      return iterator;
    }
    if (buffer <= kSmallBuffer) return nullptr;
  }
}

// Creates the target exclusively, so an existing file is never truncated
// (also one that appeared after the checks); 7 when it exists.
Err icreate_target(const char *to) {
  char native[fwsdk::kPathSize];
  Err result = fwsdk::native_path(to, native);
  if (result != Err_None) return result;
  int fd = ::open(native, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? Err_Exists : fwplat::err_from_errno(errno);
  ::close(fd);
  return Err_None;
}

// Drops the iterator's streams and frees it.
void ifree(FileCopyIterator *iterator) {
  Stream_Delete(iterator->pipe.source);
  Stream_Delete(iterator->pipe.destination);
  Stream_Delete(iterator->spare);
  Memory_Delete(iterator);
}

File *ifile_of(Stream *stream) {
  return reinterpret_cast<File *>(Stream_FindType(stream, FWSDK_TAG('f', 'i', 'l', 'e')));
}

Err iopen_streams(FileCopyIterator *iterator, const char *from, const char *to) {
  File *source = nullptr;
  Err result = File_Open(from, FileOpenMode_Read, &source);
  if (result != Err_None) return result;
  iterator->pipe.source = File_GetStream(source);
  result = icreate_target(to);
  if (result != Err_None) return result;
  File *target = nullptr;
  result = File_Open(to, FileOpenMode_Write, &target);
  if (result != Err_None) {
    File_Unlink(to);
    return result;
  }
  File_SetTemporary(target, 1);
  iterator->pipe.destination = File_GetStream(target);
  return Err_None;
}

}  // namespace

extern "C" {

FWSDK_API Err File_CopyStart(const char *from, const char *to, int move,
                             FileCopyIterator **iterator) {
  *iterator = nullptr;
  if (from == nullptr || to == nullptr) return Err_Parameter;
  if (move && isame_volume(from, to)) {
    errno = 0;
    Err moved = File_Move(from, to);
    // A rename across mount points of one file system fails the same way:
    // such a move is copied and the source deleted, too.
    if (moved != Err_Fail || errno != EXDEV) return moved;
  }

  FileState64 state;
  Err result = File_GetState64(from, &state);
  if (result != Err_None) return result;
  if (!state.exists) return Err_NotFound;
  if (state.is_directory) return Err_Invalid;

  FileCopyIterator *made = inew_iterator(state.size);
  if (made == nullptr) return Err_Memory;
  made->move = move ? 1 : 0;
  made->left = state.size;

  char joined[fwsdk::kPathSize];
  int target_is_folder = 0;
  if (File_Exists(to, &target_is_folder)) {
    if (!target_is_folder) {
      Memory_Delete(made);
      return Err_Exists;
    }
    char name[fwsdk::kPathSize];
    result = File_SplitDir(from, nullptr, name) < 0 ? Err_Invalid : Err_None;
    if (result == Err_None) result = File_CatDir(to, name, joined);
    if (result != Err_None) {
      Memory_Delete(made);
      return result;
    }
    to = joined;  // created exclusively below: an existing file there gives 7
  }
  result = iopen_streams(made, from, to);
  if (result != Err_None) {
    ifree(made);
    return result;
  }
  *iterator = made;
  return Err_None;
}

FWSDK_API Err File_CopyEnd(FileCopyIterator **iterator) {
  FileCopyIterator *copy = *iterator;
  if (copy == nullptr) return Err_None;
  if (copy->left > 0) {
    uint32_t want =
        copy->left < copy->buffer_size ? static_cast<uint32_t>(copy->left) : copy->buffer_size;
    uint32_t read = 0;
    Err result = Stream_ReadSync(copy->pipe.source, want, copy->buffer, &read);
    if (result != Err_None) return result;
    uint32_t written = 0;
    result = Stream_WriteSync(copy->pipe.destination, read, copy->buffer, &written);
    copy->left -= written;
    if (result != Err_None) {
      // Read again from where the writes stopped when retried.
      File_Seek64(ifile_of(copy->pipe.source), SeekMode_Current,
                  -static_cast<int64_t>(read - written));
      return result;
    }
  }
  if (copy->left > 0) return Err_None;
  File *target = ifile_of(copy->pipe.destination);
  if (target != nullptr) {
    if (File_Flush(target) != Err_None) return Err_Fail;
    File_SetTemporary(target, 0);
  }
  if (copy->move) File_SetTemporary(ifile_of(copy->pipe.source), 1);
  ifree(copy);
  *iterator = nullptr;
  return Err_None;
}

FWSDK_API void File_CopyAbort(FileCopyIterator *iterator) {
  if (iterator == nullptr) return;
  File *source = ifile_of(iterator->pipe.source);
  if (source != nullptr) File_SetTemporary(source, 0);  // an aborted move keeps its source
  ifree(iterator);
}

FWSDK_API Pipe *File_CopyIteratorPipe(FileCopyIterator *iterator) { return &iterator->pipe; }

}  // extern "C"
