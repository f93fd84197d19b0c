/* Files, folders, volumes and the standard folders.
 *
 * Paths are in the SDK form: '/' throughout; "/X|" is drive X ("/C|" is the
 * root of the system), "//server/share" a network share, and a path that does
 * not begin with '/' is relative to the current folder. The two WinOSFile
 * conversions turn SDK paths into native paths and back; every function here
 * takes SDK paths and converts them itself. Path buffers hold
 * OS_TEXT_BUFFER_SIZE (1,024) bytes; a result that would not fit gives 10.
 *
 * An open file is a File, which is also a stream of kind 'file': it has a
 * stream count (Stream_Reference / Stream_Delete) and a File count
 * (File_Reference / File_Close); whichever reaches zero closes the file. */
#ifndef FWSDK_FILE_H
#define FWSDK_FILE_H

#include <fwsdk/Base.h>
#include <fwsdk/Stream.h>

FWSDK_EXTERN_C_BEGIN

/* Open modes: the low four bits choose the mode, 16 asks for text mode (no
 * difference on this system), bit 31 makes the file temporary (deleted when
 * it is closed).
 *   1 read; 2 write (truncate or create); 3, 6 read and write (truncate or
 *   create); 4, 5 read and write an existing file; 8 append (always binary,
 *   also with 16); 11, 12, 15 read and append; any other value is invalid. */
typedef uint32_t FileOpenMode;
enum {
  FileOpenMode_Read = 1,
  FileOpenMode_Write = 2,
  FileOpenMode_ReadWrite = 3,
  FileOpenMode_Update = 4,
  FileOpenMode_Append = 8,
  FileOpenMode_ReadAppend = 11,
  FileOpenMode_Text = 16
};
#define FileOpenMode_Temporary 0x80000000u

typedef struct FileState {
  int exists;
  int is_directory;
  uint32_t size; /* low 32 bits of the size */
  Time modified;
} FileState;

typedef struct FileState64 {
  int exists;
  int is_directory;
  uint64_t size;
  Time modified;
} FileState64;

typedef int SeekMode;
enum { SeekMode_Begin = 0, SeekMode_Current = 1, SeekMode_End = 2 };

/* The standard folders, by number. Slots 5 and 7 hold native paths; the
 * others hold SDK paths. */
typedef int SystemDirectory;
enum {
  SystemDirectory_Program = 0,
  SystemDirectory_Temporary = 1,
  SystemDirectory_Cache = 2,
  SystemDirectory_Desktop = 3,
  SystemDirectory_ApplicationData = 4,
  SystemDirectory_Startup = 5,
  SystemDirectory_Windows = 6,
  SystemDirectory_Programs = 7,
  SystemDirectory_UserCache = 8
};
#define SystemDirectory_Count 9

/* Line forms of a folder listing: 0 the name; 1 the folder joined with the
 * name, '/' appended for a folder; 2 a long listing line. */
typedef int DirectoryListMode;
enum { DirectoryListMode_Name = 0, DirectoryListMode_Path = 1, DirectoryListMode_Long = 2 };

typedef struct File File;
typedef struct DirectoryList DirectoryList;

/* ---- Path form and path text ---- */

/* SDK path -> native path and back. out holds 1,024 bytes and may be the
 * input buffer. 0; 8 for a drive or share that is not mapped; 10 when the
 * result does not fit. */
FWSDK_API Err WinOSFile_FileNameToDOSName(const char *path, char *out);
FWSDK_API Err WinOSFile_DOSNameToFileName(const char *path, char *out);

/* first '/' second (one '/' between them). 0; 10 (out emptied) when the
 * result needs more than 1,024 bytes. out may be either input. */
FWSDK_API Err File_CatDir(const char *first, const char *second, char *out);
/* The root of a path (/X|, //server/share, or a relative path's first name)
 * and the rest after the '/' that follows it; either out may be NULL. Returns
 * the root's length; -1 for "//server" without a share. */
FWSDK_API int File_StripRoot(const char *path, char *root, char *rest);
/* Splits at the last '/' (a trailing '/' ignored): folder and name; either
 * out may be NULL. Returns the name's length; -1 for "//server". */
FWSDK_API int File_SplitDir(const char *path, char *folder, char *name);
/* The absolute path with "." and ".." resolved; 8 when it does not exist. */
FWSDK_API Err File_GetRealPath(const char *path, char *out);

/* ---- File state ---- */

/* 1 when the path exists (is_directory, when given, 1 for a folder), else 0. */
FWSDK_API int File_Exists(const char *path, int *is_directory);
/* A missing path gives 0 with exists 0. */
FWSDK_API Err File_GetState(const char *path, FileState *state);
FWSDK_API Err File_GetState64(const char *path, FileState64 *state);
/* exists 1, not a folder, size 0, time zero. */
FWSDK_API void File_InitState(FileState *state);
FWSDK_API void File_InitState64(FileState64 *state);
/* Not supported: exists 1, the rest zero, 17. */
FWSDK_API Err File_GetStateOpenFile(File *file, FileState *state);
/* From the open descriptor; 1 on failure. */
FWSDK_API Err File_GetStateOpenFile64(File *file, FileState64 *state);

/* ---- Opening and I/O ---- */

/* 0; 3 out of memory; 1 for an invalid mode or when the file cannot be opened
 * (*file stays NULL). */
FWSDK_API Err File_Open(const char *path, FileOpenMode mode, File **file);
FWSDK_API File *File_Reference(File *file);
/* File count - 1: at zero the file is closed (and deleted when temporary)
 * and 0 returned; else the new count. */
FWSDK_API int File_Close(File *file);
FWSDK_API void File_SetTemporary(File *file, int flag);
FWSDK_API Stream *File_GetStream(File *file);
FWSDK_API const char *File_GetName(File *file);
/* Does nothing; 0. */
FWSDK_API Err File_Chmod(const char *path, uint32_t mode);
/* Up to n bytes: 0 with the count; 9 with count 0 at the end of the file; 1
 * on a read error. */
FWSDK_API Err File_Read(File *file, uint32_t n, void *buffer, uint32_t *count);
/* 0 with the count written (at most n); 10 when nothing could be written. */
FWSDK_API Err File_Write(File *file, uint32_t n, const void *buffer, uint32_t *count);
/* 1 for another mode (reported) or a failed seek. */
FWSDK_API Err File_Seek(File *file, SeekMode mode, int32_t offset);
FWSDK_API Err File_Seek64(File *file, SeekMode mode, int64_t offset);
/* The position; -1 on failure. */
FWSDK_API int32_t File_Tell(File *file);
FWSDK_API int64_t File_Tell64(File *file);
FWSDK_API Err File_Flush(File *file);
FWSDK_API Err File_Sync(File *file);
/* Length 0; 1 on failure. */
FWSDK_API Err File_Truncate(File *file);
/* Reads a block into buffer; returns its first byte with left = count - 1 and
 * next = buffer + 1, else the read's result. */
FWSDK_API int File_GetChar(File *file, uint32_t n, char *buffer, uint32_t *left, char **next);
/* Not available: reported, 1. */
FWSDK_API Err File_SetLock(File *file, int flag);

/* ---- Whole files ---- */

/* An allocated NUL-terminated copy of the file (Memory_Delete); 8 missing. */
FWSDK_API Err File_ToString(const char *path, char **text);
/* Renames; an existing target is not replaced. 8 missing source, 13 access
 * denied (also for an existing target), else 1. */
FWSDK_API Err File_Move(const char *from, const char *to);
/* Copies a file (with its mode and times); fails when the target exists. */
FWSDK_API Err File_Copy(const char *from, const char *to);
/* Deletes a file or an empty folder; 8 when missing. */
FWSDK_API Err File_Unlink(const char *path);

/* ---- Unique names ----
 * The name given is one that did not exist when it was checked; the caller
 * creates the file with an exclusive open and takes a new name when that
 * fails. */

/* The path itself when it does not exist, else the first free numbered name
 * ("a.txt" -> "a.0.txt"); 4 when its folder does not exist, 10 when no
 * number is free. */
FWSDK_API Err File_NumberName(const char *path, char *out);
/* folder / prefix number suffix for a random growing number; 6 before
 * start-up; 1 after 100 tries. suffix may be NULL. */
FWSDK_API Err File_UniquifyName(const char *folder, const char *prefix, const char *suffix,
                                char *out);

/* ---- Folders ---- */

/* 0; 7 when it exists; other system errors mapped. */
FWSDK_API Err Directory_New(const char *path);
/* Deletes the whole tree; symbolic links are removed as links, never
 * followed. Goes on after failures and returns the first one. */
FWSDK_API Err Directory_Delete(const char *path);
/* 0 for a folder (copied to out); 8 when missing, or with create set made (its
 * error and out emptied on failure); 7 with is_file 1 and out emptied for a
 * file. is_file may be NULL. */
FWSDK_API Err Directory_Find(const char *path, int create, int *is_file, char *out);
FWSDK_API Err Directory_GetCurrent(char *out);
FWSDK_API Err Directory_SetCurrent(const char *path);
/* A standard folder (0-8); 6 before start-up, 8 when it cannot be found, 4
 * for another slot. A vanished folder is looked up again. */
FWSDK_API Err Directory_GetSystem(SystemDirectory slot, char *out);
FWSDK_API Err File_GetSysDir(SystemDirectory slot, char *out);

/* ---- Listings ---- */

/* Writes one line per entry, each followed by "\n". 0 (also when the folder
 * cannot be read), 9 when a write fails, 1 for a bad mode. */
FWSDK_API Err Directory_GetListStream(const char *folder, DirectoryListMode mode, Stream *stream);
/* The same into a new file at list_path. */
FWSDK_API Err Directory_GetList(const char *folder, DirectoryListMode mode, const char *list_path);
/* Lists the folder into a temporary file and opens it for iteration. */
FWSDK_API Err Directory_StartList(const char *folder, DirectoryListMode mode, DirectoryList **list);
/* Opens an existing listing file; with mode 1 each line is joined to the
 * folder when read. */
FWSDK_API Err Directory_StartFileList(const char *folder, const char *list_path, int temporary,
                                      DirectoryListMode mode, DirectoryList **list);
/* The next line (1,024 bytes at most, line end removed); 9 at the end. */
FWSDK_API Err Directory_IterateList(DirectoryList *list, char *out);
FWSDK_API void Directory_EndList(DirectoryList *list);

/* ---- Standard folders and the log file ---- */

/* 5 when already started. With standard_folders 0 every slot starts as the
 * program folder and slots 2, 4 and 8 keep it. */
FWSDK_API Err File_InitSystem(int standard_folders, const char *log_path, const char *cache_folder);
FWSDK_API void File_ExitSystem(void);
/* 6 before start-up, 20 for an index other than 0, 5 while the log file is
 * open. */
FWSDK_API Err File_SetSystemPath(int index, const char *path);
/* The log file (index 0), opened with mode on first use; NULL when it cannot
 * be opened or before start-up. */
FWSDK_API File *File_GetSystem(int index, FileOpenMode mode);

/* ---- Volumes ---- */

/* Free (available to unprivileged users) and total bytes of the volume that
 * holds path (the current folder's volume for NULL or a relative path).
 * Either out may be NULL. */
FWSDK_API Err Volume_GetInformation(const char *path, uint64_t *free_bytes, uint64_t *total_bytes);

FWSDK_EXTERN_C_END

#endif /* FWSDK_FILE_H */
