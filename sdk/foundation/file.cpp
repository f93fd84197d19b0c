// The File: an open file that is also a stream of kind 'file'. Reads,
// writes, seeks and tells go through the descriptor of the C stream, so no
// stdio buffer ever holds bytes the descriptor has not seen.
#include <errno.h>
#include <fcntl.h>
#include <fwsdk/Error.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "foundation/file_internal.h"

namespace {

constexpr uint32_t kTemporaryBit = FileOpenMode_Temporary;
constexpr uint32_t kTextBit = FileOpenMode_Text;

// The C open mode of a FileOpenMode (without "b" and "e"), or nullptr when
// the mode is invalid.
const char *stdio_mode(uint32_t mode) {
  switch (mode & 15u) {
    case 1:
      return "r";
    case 2:
      return "w";
    case 3:
    case 6:
      return "w+";
    case 4:
    case 5:
      return "r+";
    case 8:
      return "a";
    case 11:
    case 12:
    case 15:
      return "a+";
    default:
      return nullptr;
  }
}

void delete_file_stream(Stream *stream) {
  fwsdk::close_and_free_file(reinterpret_cast<File *>(stream));
}

Err read_file_stream(Stream *stream, uint32_t n, void *buffer, uint32_t *count) {
  return File_Read(reinterpret_cast<File *>(stream), n, buffer, count);
}

Err write_file_stream(Stream *stream, uint32_t n, const void *buffer, uint32_t *count) {
  return File_Write(reinterpret_cast<File *>(stream), n, buffer, count);
}

const StreamMethodTable kFileMethods = {delete_file_stream, read_file_stream, nullptr,
                                        write_file_stream, nullptr};

int whence_of(SeekMode mode) {
  switch (mode) {
    case SeekMode_Begin:
      return SEEK_SET;
    case SeekMode_Current:
      return SEEK_CUR;
    case SeekMode_End:
      return SEEK_END;
    default:
      return -1;
  }
}

Err seek_to(File *file, SeekMode mode, off_t offset) {
  int whence = whence_of(mode);
  if (whence < 0) {
    Error("Invalid seekMode %d", mode);
    return Err_Fail;
  }
  return ::lseek(file->fd, offset, whence) < 0 ? Err_Fail : Err_None;
}

}  // namespace

namespace fwsdk {

File *new_file_record(const char *path, uint32_t mode) {
  size_t path_size = std::strlen(path) + 1;
  auto *record = static_cast<File *>(Memory_New(sizeof(File) + path_size));
  if (record == nullptr) return nullptr;
  Stream_Init(tag("file"), &kFileMethods, &record->stream);
  record->path = reinterpret_cast<char *>(record + 1);
  std::memcpy(record->path, path, path_size);
  record->flags = mode;
  record->stdio = nullptr;
  record->fd = -1;
  record->file_count = 1;
  return record;
}

void close_and_free_file(File *file) {
  if (file == nullptr) return;
  if (file->stdio != nullptr) std::fclose(file->stdio);
  if ((file->flags & kTemporaryBit) != 0) {
    char native[kPathSize];
    if (native_path(file->path, native) == Err_None) ::unlink(native);
  }
  Memory_Delete(file);
}

Err sync_file_data(File *file) {
  if (std::fflush(file->stdio) != 0) return Err_Fail;
  if (::fdatasync(file->fd) == 0) return Err_None;
  // A file that cannot be synced (a device, a file system without syncs)
  // has nothing kept back to wait for; a failed write-out (EIO, ENOSPC)
  // is a failure.
  return errno == EINVAL || errno == ENOTSUP ? Err_None : Err_Fail;
}

void start_writeback(File *file, uint64_t from, uint64_t length) {
  ::sync_file_range(file->fd, static_cast<off_t>(from), static_cast<off_t>(length),
                    SYNC_FILE_RANGE_WRITE);
}

}  // namespace fwsdk

extern "C" {

FWSDK_API Err File_Open(const char *path, FileOpenMode mode, File **file) {
  *file = nullptr;
  const char *base = stdio_mode(mode);
  if (base == nullptr || path == nullptr) return Err_Fail;
  char open_mode[8];
  // Append (8) is always binary; the others are binary unless text is asked
  // for. The "e" makes the descriptor close-on-exec.
  bool binary = (mode & 15u) == 8 || (mode & kTextBit) == 0;
  std::snprintf(open_mode, sizeof open_mode, "%s%se", base, binary ? "b" : "");

  char native[fwsdk::kPathSize];
  if (fwsdk::native_path(path, native) != Err_None) return Err_Fail;
  File *record = fwsdk::new_file_record(path, mode);
  if (record == nullptr) return Err_Memory;
  record->stdio = std::fopen(native, open_mode);
  if (record->stdio == nullptr) {
    Memory_Delete(record);
    return Err_Fail;
  }
  record->fd = ::fileno(record->stdio);
  // A file opened only for reading is almost always read front to back
  // (copies, uploads, digests): a larger read-ahead window keeps the reads
  // from waiting on the disk. Only a hint, so a refusal changes nothing.
  if ((mode & 15u) == FileOpenMode_Read)
    (void)::posix_fadvise(record->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  *file = record;
  return Err_None;
}

FWSDK_API File *File_Reference(File *file) {
  if (file != nullptr) ++file->file_count;
  return file;
}

FWSDK_API int File_Close(File *file) {
  if (file == nullptr) return 0;
  if (--file->file_count > 0) return file->file_count;
  if (fwsdk::is_system_file(file)) {
    file->file_count = 1;  // the log file stays open until File_ExitSystem
    return 0;
  }
  fwsdk::close_and_free_file(file);
  return 0;
}

FWSDK_API void File_SetTemporary(File *file, int flag) {
  if (flag)
    file->flags |= kTemporaryBit;
  else
    file->flags &= ~kTemporaryBit;
}

FWSDK_API Stream *File_GetStream(File *file) { return file == nullptr ? nullptr : &file->stream; }

FWSDK_API const char *File_GetName(File *file) { return file->path; }

FWSDK_API Err File_Chmod(const char *, uint32_t) { return Err_None; }

FWSDK_API Err File_Read(File *file, uint32_t n, void *buffer, uint32_t *count) {
  *count = 0;
  if (n == 0) return Err_None;
  ssize_t got;
  do {
    got = ::read(file->fd, buffer, n);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return Err_Fail;  // a failure is not the end of the file
  if (got == 0) return Err_Ended;
  *count = static_cast<uint32_t>(got);
  return Err_None;
}

FWSDK_API Err File_Write(File *file, uint32_t n, const void *buffer, uint32_t *count) {
  *count = 0;
  const auto *bytes = static_cast<const unsigned char *>(buffer);
  uint32_t done = 0;
  while (done < n) {
    ssize_t put = ::write(file->fd, bytes + done, n - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    done += static_cast<uint32_t>(put);
  }
  *count = done;
  return done == 0 && n > 0 ? Err_Exceed : Err_None;
}

FWSDK_API Err File_Seek(File *file, SeekMode mode, int32_t offset) {
  return seek_to(file, mode, static_cast<off_t>(offset));
}

FWSDK_API Err File_Seek64(File *file, SeekMode mode, int64_t offset) {
  return seek_to(file, mode, static_cast<off_t>(offset));
}

FWSDK_API int64_t File_Tell64(File *file) {
  if (std::fflush(file->stdio) != 0) return -1;
  off_t position = ::lseek(file->fd, 0, SEEK_CUR);
  return position < 0 ? -1 : static_cast<int64_t>(position);
}

FWSDK_API int32_t File_Tell(File *file) {
  int64_t position = File_Tell64(file);
  return position < 0 || position > INT32_MAX ? -1 : static_cast<int32_t>(position);
}

FWSDK_API Err File_Flush(File *file) { return std::fflush(file->stdio) == 0 ? Err_None : Err_Fail; }

FWSDK_API Err File_Sync(File *file) { return File_Flush(file); }

FWSDK_API Err File_Truncate(File *file) {
  return ::ftruncate(file->fd, 0) == 0 ? Err_None : Err_Fail;
}

FWSDK_API int File_GetChar(File *file, uint32_t n, char *buffer, uint32_t *left, char **next) {
  uint32_t count = 0;
  Err result = File_Read(file, n, buffer, &count);
  if (result != Err_None) return result;
  if (count == 0) return Err_Ended;
  *left = count - 1;
  *next = buffer + 1;
  return static_cast<unsigned char>(buffer[0]);
}

FWSDK_API Err File_SetLock(File *, int) {
  Error("Unimplemented in Windows.");
  return Err_Fail;
}

FWSDK_API Err File_GetStateOpenFile(File *, FileState *state) {
  File_InitState(state);
  return Err_Unsupported;
}

FWSDK_API Err File_GetStateOpenFile64(File *file, FileState64 *state) {
  struct stat st;
  if (::fstat(file->fd, &st) != 0) return Err_Fail;
  state->exists = 1;
  state->is_directory = S_ISDIR(st.st_mode) ? 1 : 0;
  state->size = static_cast<uint64_t>(st.st_size);
  state->modified.seconds = static_cast<uint32_t>(st.st_mtim.tv_sec);
  state->modified.milliseconds = 0;
  return Err_None;
}

}  // extern "C"
