// Shared pieces of the file layer: the File record and the path helpers the
// file, folder and listing modules use at the boundary to the system.
#pragma once

#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <stdio.h>

#include <string>
#include <string_view>

// An open file. The stream header comes first, so a File is its own Stream.
struct File {
  Stream stream;       // kind 'file'
  char *path;          // SDK path, stored after the record
  uint32_t flags;      // the FileOpenMode used; bit 31 = temporary
  FILE *stdio;         // the C stream of the open file
  int fd;              // its descriptor: reads, writes, seeks and tells
  int32_t file_count;  // File_Reference / File_Close count
};

namespace fwsdk {

constexpr size_t kPathSize = OS_TEXT_BUFFER_SIZE;

// Native form of an SDK path into a kPathSize buffer (0, 8 or 10).
Err native_path(const char *sdk_path, char *native);

// Native form with a trailing '/' removed (the root itself stays "/").
Err native_path_without_slash(const char *sdk_path, char *native);

// Copies text and its NUL into a kPathSize buffer; 10 (out emptied, when not
// the input) when it does not fit.
Err copy_path(std::string_view text, char *out);

// True when the SDK path names an existing folder.
bool is_folder(const char *sdk_path);

// True between File_InitSystem and File_ExitSystem.
bool file_system_started();

// The system File slot's file, used by File_Close to keep it alive.
bool is_system_file(const File *file);

// A File record for path with no file open yet (stdio NULL, fd -1); NULL
// when out of memory. The caller opens the file into it.
File *new_file_record(const char *path, uint32_t mode);

// Flushes the file's stream and waits until its data is on the disk
// (fdatasync): 0, or 1 when either fails (a file that takes no sync, a
// device, passes).
Err sync_file_data(File *file);

// Starts writing the file's bytes from..from+length to the disk without
// waiting for them, so that a later sync_file_data has little left to wait
// for. Best effort: nothing is reported.
void start_writeback(File *file, uint64_t from, uint64_t length);

// Closes the file (deleting it when temporary) and frees the record.
void close_and_free_file(File *file);

// A new, empty listing file in the temporary folder, named by
// File_UniquifyName with the prefix and claimed exclusively; it is open for
// reading and writing and deleted when closed.
Err create_list_file(const char *prefix, File **file);

// The same in any standard folder, the name ending in suffix (may be NULL).
Err create_unique_file(SystemDirectory slot, const char *prefix, const char *suffix, File **file);

}  // namespace fwsdk
