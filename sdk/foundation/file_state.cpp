// Whether a path exists, and its folder flag, size and last-write time.
#include <errno.h>
#include <fwsdk/File.h>
#include <sys/stat.h>

#include "foundation/file_internal.h"
#include "platform/system_error.h"

extern "C" {

// Answers path queries with a single stat call in File_GetState64; the 32-bit form and the
// existence test both go through it. A missing path is a successful answer with exists at 0, so
// callers need both the result and that flag. The two init functions start from the opposite
// state, exists at 1 and the rest zero, without looking at any path.
FWSDK_API void File_InitState(FileState *state) {
  state->exists = 1;
  state->is_directory = 0;
  state->size = 0;
  state->modified.seconds = 0;
  state->modified.milliseconds = 0;
}

FWSDK_API void File_InitState64(FileState64 *state) {
  state->exists = 1;
  state->is_directory = 0;
  state->size = 0;
  state->modified.seconds = 0;
  state->modified.milliseconds = 0;
}

FWSDK_API Err File_GetState64(const char *path, FileState64 *state) {
  // Cleared before the first return, so a failed conversion or stat still leaves a defined state
  // with exists at 0.
  state->exists = 0;
  state->is_directory = 0;
  state->size = 0;
  state->modified.seconds = 0;
  state->modified.milliseconds = 0;
  char native[fwsdk::kPathSize];
  Err result = fwsdk::native_path_without_slash(path, native);
  // A drive or share that is not mapped does not exist.
  if (result == Err_NotFound) return Err_None;
  if (result != Err_None) return result;
  struct stat st;
  if (::stat(native, &st) != 0) {
    // ENOTDIR means a parent in the path is not a folder, so the path cannot exist either.
    if (errno == ENOENT || errno == ENOTDIR) return Err_None;
    return fwplat::err_from_errno(errno);
  }
  state->exists = 1;
  state->is_directory = S_ISDIR(st.st_mode) ? 1 : 0;
  state->size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  state->modified.seconds = static_cast<uint32_t>(st.st_mtim.tv_sec);
  // Whole milliseconds, rounded down: 123999999 ns gives 123.
  state->modified.milliseconds = static_cast<uint32_t>(st.st_mtim.tv_nsec / 1000000);
  return Err_None;
}

FWSDK_API Err File_GetState(const char *path, FileState *state) {
  FileState64 wide;
  Err result = File_GetState64(path, &wide);
  state->exists = wide.exists;
  state->is_directory = wide.is_directory;
  state->size = static_cast<uint32_t>(wide.size);
  state->modified = wide.modified;
  return result;
}

FWSDK_API int File_Exists(const char *path, int *is_directory) {
  FileState64 state;
  if (is_directory != nullptr) *is_directory = 0;
  if (File_GetState64(path, &state) != Err_None || !state.exists) return 0;
  if (is_directory != nullptr) *is_directory = state.is_directory;
  return 1;
}

}  // extern "C"
