// Folder listings: one line per entry in three forms, written to a stream or
// a file, and read back line by line through a DirectoryList.
#include <dirent.h>
#include <fcntl.h>
#include <fwsdk/Error.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Time.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/file_internal.h"
#include "platform/exclusive_file.h"

struct DirectoryList {
  Stream *stream;  // the listing file
  DirectoryListMode mode;
  int join;  // each line is joined to the folder when read
  char folder[fwsdk::kPathSize];
};

namespace {

constexpr int kListFileTries = 100;
// Bytes of a listing file read (and written) at a time.
constexpr uint32_t kListBufferSize = 16384;

// Writes the listing of folder into stream through a block buffer: one
// system call for many lines rather than one a line.
Err write_listing(const char *folder, DirectoryListMode mode, Stream *stream) {
  Stream *buffered = stream;
  if (BufferStream_New(0, static_cast<int32_t>(kListBufferSize), &buffered) != Err_None)
    return Err_Memory;
  BufferStream_SetDeleteStream(buffered, 0);
  Err result = Directory_GetListStream(folder, mode, buffered);
  // A failed write-out is a failed listing, as a failed line is.
  if (BufferStream_Flush(buffered) != Err_None && result == Err_None) result = Err_Ended;
  Stream_Delete(buffered);
  return result;
}

bool valid_mode(DirectoryListMode mode) { return mode >= 0 && mode <= 2; }

// One long-form line: type, permissions, links, owner, group, size, time and
// name, as the old listings laid them out.
std::string long_line(bool folder, uint32_t size, const Time &modified, const char *name) {
  char time_text[OS_TEXT_BUFFER_SIZE];
  Time_ToString(&modified, time_text);
  char line[3 * OS_TEXT_BUFFER_SIZE];
  std::snprintf(line, sizeof line, "%c%s %4" PRIu32 " %9s %10s %8" PRIu32 " %s %s%s\n",
                folder ? 'd' : '-', "---------", static_cast<uint32_t>(1), "nobody", "nobody", size,
                time_text, name, folder ? "/" : "");
  return line;
}

// The drives present, from A upward, in the given form.
Err list_drives(DirectoryListMode mode, Stream *stream) {
  if (!valid_mode(mode)) {
    Error("inListMode not implemented in Windows");
    return Err_Fail;
  }
  Time now;
  char now_text[OS_TEXT_BUFFER_SIZE];
  Time_ToString(Time_Get(&now), now_text);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    char drive[] = {'/', letter, '|', '\0'};
    int is_directory = 0;
    if (!File_Exists(drive, &is_directory) || !is_directory) continue;
    char line[3 * OS_TEXT_BUFFER_SIZE];
    if (mode == DirectoryListMode_Name)
      std::snprintf(line, sizeof line, "%c|/\n", letter);
    else if (mode == DirectoryListMode_Path)
      std::snprintf(line, sizeof line, "/%c|/\n", letter);
    else
      std::snprintf(line, sizeof line, "d--------- 1 users %s 1024 %s %c|/\n", OS_GetUserName(),
                    now_text, letter);
    if (Stream_WriteF(stream, "%s", line) != Err_None) return Err_Ended;
  }
  return Err_None;
}

// The line of one entry of an open folder.
std::string entry_line(const char *folder, DIR *listing, const char *name, DirectoryListMode mode) {
  struct stat st;
  if (::fstatat(::dirfd(listing), name, &st, 0) != 0 &&
      ::fstatat(::dirfd(listing), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
    std::memset(&st, 0, sizeof st);
  bool is_folder = S_ISDIR(st.st_mode);
  if (mode == DirectoryListMode_Name) return std::string(name) + "\n";
  if (mode == DirectoryListMode_Path) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path + (is_folder ? "/\n" : "\n");
  }
  Time modified = {static_cast<uint32_t>(st.st_mtim.tv_sec),
                   static_cast<uint32_t>(st.st_mtim.tv_nsec / 1000000)};
  // A folder's own size says nothing about its contents: 0, as in its state.
  uint32_t size = is_folder ? 0 : static_cast<uint32_t>(st.st_size);
  return long_line(is_folder, size, modified, name);
}

// Reads the next line of the listing into line (kPathSize bytes): 0, 9 at
// its end (a read error ends it too), 10 for a line too long for a path,
// whose rest is read away so that the next call starts on the next line.
Err next_line(DirectoryList *list, char *line) {
  Err result = Stream_ReadLine(list->stream, fwsdk::kPathSize, line, nullptr);
  if (result == Err_Exceed) {
    char rest[fwsdk::kPathSize];
    while (Stream_ReadLine(list->stream, sizeof rest, rest, nullptr) == Err_Exceed) {
    }
    line[0] = '\0';
    return Err_Exceed;
  }
  return result == Err_None ? Err_None : Err_Ended;
}

Err new_list(File *file, DirectoryListMode mode, int join, const char *folder,
             DirectoryList **list) {
  auto *made = static_cast<DirectoryList *>(Memory_NewZero(sizeof(DirectoryList)));
  if (made == nullptr) return Err_Memory;
  made->mode = mode;
  made->join = join;
  if (folder != nullptr && fwsdk::copy_path(folder, made->folder) != Err_None) {
    Memory_Delete(made);
    return Err_Exceed;
  }
  // The lines are read through a buffer: a line is read a byte at a time,
  // and a folder of thousands of files would otherwise cost a system call
  // for every byte of its names. The buffer takes the file with it when
  // the list ends.
  made->stream = File_GetStream(file);
  if (BufferStream_New(kListBufferSize, 0, &made->stream) != Err_None) {
    Memory_Delete(made);
    return Err_Memory;
  }
  *list = made;
  return Err_None;
}

}  // namespace

namespace fwsdk {

// A new, empty file in a standard folder, claimed exclusively so that no
// other file can stand in for it; it is deleted when closed.
Err create_unique_file(SystemDirectory slot, const char *prefix, const char *suffix, File **file) {
  char folder[fwsdk::kPathSize];
  Err result = Directory_GetSystem(slot, folder);
  if (result != Err_None) return result;
  for (int attempt = 0; attempt < kListFileTries; ++attempt) {
    char path[fwsdk::kPathSize];
    char native[fwsdk::kPathSize];
    result = File_UniquifyName(folder, prefix, suffix, path);
    if (result == Err_None) result = fwsdk::native_path(path, native);
    if (result != Err_None) return result;
    int fd = -1;
    result = fwplat::create_exclusive(native, 0600, &fd);
    if (result == Err_Exists) continue;
    if (result != Err_None) return result;
    File *record = fwsdk::new_file_record(
        path, FileOpenMode_ReadWrite | FileOpenMode_Text | FileOpenMode_Temporary);
    FILE *stdio = record == nullptr ? nullptr : ::fdopen(fd, "w+");
    if (stdio == nullptr) {
      ::close(fd);
      ::unlink(native);
      Memory_Delete(record);
      return Err_Memory;
    }
    record->stdio = stdio;
    record->fd = fd;
    *file = record;
    return Err_None;
  }
  return Err_Fail;
}

Err create_list_file(const char *prefix, File **file) {
  return create_unique_file(SystemDirectory_Temporary, prefix, nullptr, file);
}

}  // namespace fwsdk

extern "C" {

FWSDK_API Err Directory_GetListStream(const char *folder, DirectoryListMode mode, Stream *stream) {
  if (std::strcmp(folder, "/") == 0) return list_drives(mode, stream);
  if (!valid_mode(mode)) return Err_Fail;
  char native[fwsdk::kPathSize];
  if (fwsdk::native_path(folder, native) != Err_None) return Err_None;
  DIR *listing = ::opendir(native);
  if (listing == nullptr) return Err_None;  // an unreadable folder lists empty
  Err result = Err_None;
  while (result == Err_None) {
    struct dirent *entry = ::readdir(listing);
    if (entry == nullptr) break;
    const char *name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    // A name with a line end cannot be one line of a listing; it is left out
    // rather than read back as other entries.
    if (std::strpbrk(name, "\r\n") != nullptr) continue;
    // A failed write is 9, whatever the stream's own error.
    if (Stream_WriteF(stream, "%s", entry_line(folder, listing, name, mode).c_str()) != Err_None)
      result = Err_Ended;
  }
  ::closedir(listing);
  return result;
}

FWSDK_API Err Directory_GetList(const char *folder, DirectoryListMode mode, const char *list_path) {
  File *file = nullptr;
  Err result = File_Open(list_path, FileOpenMode_Write | FileOpenMode_Text, &file);
  if (result != Err_None) return result;
  result = write_listing(folder, mode, File_GetStream(file));
  if (result == Err_Ended) File_SetTemporary(file, 1);
  File_Close(file);
  return result;
}

FWSDK_API Err Directory_StartList(const char *folder, DirectoryListMode mode,
                                  DirectoryList **list) {
  *list = nullptr;
  File *file = nullptr;
  Err result = fwsdk::create_list_file("dirList", &file);
  if (result != Err_None) return result;
  result = write_listing(folder, mode, File_GetStream(file));
  if (result == Err_None) result = File_Seek(file, SeekMode_Begin, 0);
  // Mode 1 lines are full paths already: no joining.
  if (result == Err_None) result = new_list(file, mode, 0, nullptr, list);
  if (result != Err_None) File_Close(file);  // temporary: the file goes with it
  return result;
}

FWSDK_API Err Directory_StartFileList(const char *folder, const char *list_path, int temporary,
                                      DirectoryListMode mode, DirectoryList **list) {
  *list = nullptr;
  File *file = nullptr;
  Err result = File_Open(list_path, FileOpenMode_Read | FileOpenMode_Text, &file);
  if (result != Err_None) return result;
  if (temporary) File_SetTemporary(file, 1);
  result = new_list(file, mode, mode == DirectoryListMode_Path ? 1 : 0,
                    mode != DirectoryListMode_Name ? folder : nullptr, list);
  if (result != Err_None) File_Close(file);
  return result;
}

FWSDK_API Err Directory_IterateList(DirectoryList *list, char *out) {
  out[0] = '\0';
  char line[fwsdk::kPathSize];
  Err result = next_line(list, line);
  if (result != Err_None) return result;
  if (list->join) return File_CatDir(list->folder, line, out);
  return fwsdk::copy_path(line, out);
}

FWSDK_API void Directory_EndList(DirectoryList *list) {
  if (list == nullptr) return;
  Stream_Delete(list->stream);
  Memory_Delete(list);
}

}  // extern "C"
