/* Incremental file copies and moves, and the text-mode file operations.
 *
 * An incremental copy writes into the target a buffer per File_CopyEnd call,
 * so a caller can interleave other work and report progress. The target is
 * temporary (deleted when closed) until the last buffer is written, so an
 * aborted or failed copy leaves nothing behind.
 *
 * Text mode sends every LF not preceded by CR as CR LF, as the line-end
 * filter ('asci') does. The sizes and positions here count the bytes that
 * filter delivers. A file whose first line_count line ends are CR LF (before
 * any lone LF) is taken as already in that form: its real size and positions
 * are used. A line count of 0 never takes a file as already converted. */
#ifndef FWSDK_FILECOPY_H
#define FWSDK_FILECOPY_H

#include <fwsdk/Base.h>
#include <fwsdk/File.h>
#include <fwsdk/Stream.h>

FWSDK_EXTERN_C_BEGIN

typedef struct FileCopyIterator FileCopyIterator;

/* Starts copying (move 0) or moving (move 1) from to to. A move where both
 * lie on one file system is a rename, done at once: its result, and no
 * iterator (*iterator stays NULL). Otherwise: 8 for a missing source, 4 for
 * a folder; a target that is a folder takes the source's name inside it; 7
 * when the target (or that name inside the folder) exists, nothing being
 * overwritten; 3 out of memory; the open errors of the file layer. */
FWSDK_API Err File_CopyStart(const char *from, const char *to, int move,
                             FileCopyIterator **iterator);
/* Copies the next buffer. When nothing is left the target is kept, a move
 * deletes its source, the iterator is freed and *iterator set to NULL.
 * Returns 0 or the read or write error; the iterator then stays and may be
 * retried or aborted. Call it until *iterator is NULL. */
FWSDK_API Err File_CopyEnd(FileCopyIterator **iterator);
/* Drops both files (the unfinished target is deleted) and frees the
 * iterator; NULL does nothing. */
FWSDK_API void File_CopyAbort(FileCopyIterator *iterator);
/* The iterator's pipe: {source stream, target stream}. */
FWSDK_API Pipe *File_CopyIteratorPipe(FileCopyIterator *iterator);

/* Progress of a scan: bytes read so far and the file's size. */
typedef void (*FileScanProgressMethod)(void *user_data, uint64_t done, uint64_t size);
/* Non-zero stops the scan with 14 (Cancel). */
typedef int (*FileScanCancelMethod)(void *user_data);

/* The file's state and its size in text mode. 20 when path or state is
 * NULL; the state's error (a missing file: 0 with exists 0). text_size (may be NULL) is
 * first the real size, which it keeps when the file cannot be opened (0) or
 * is taken as already converted; 3 when the scan block cannot be had; 14
 * when cancelled. Methods are called after each 65,536-byte block. */
FWSDK_API Err File_CRLFGetState(const char *path, uint32_t line_count,
                                FileScanProgressMethod progress, FileScanCancelMethod cancel,
                                void *user_data, FileState64 *state, uint64_t *text_size);
/* Positions the file at the byte that corresponds to a text-mode offset.
 * 20 for NULL; SeekMode_Current gives 17; SeekMode_End goes to the end. The
 * file is positioned after the source byte whose converted bytes reach the
 * offset; an offset past the end positions at the end. An offset that falls
 * between an inserted CR and its LF positions the file at that LF, so a
 * line-end filter reading from there delivers the pair whole (the converted
 * text from offset - 1): a pair is never split across a seek. */
FWSDK_API Err File_CRLFSeek(File *file, uint32_t line_count, FileScanProgressMethod progress,
                            FileScanCancelMethod cancel, void *user_data, SeekMode mode,
                            uint64_t offset);
/* flag 1 when the file's first line_count line ends are CR LF or it has no
 * lone LF; 0 when a lone LF comes first. 20 for NULL; the state's error; 0
 * with the flag 1 when the file cannot be opened. */
FWSDK_API Err File_IsDOSTextFile(const char *path, uint32_t line_count, int *flag);

/* Converting copies; the target is written anew. An empty source gives 1
 * and no target. Unix2DOS drops every CR and writes every LF as CR LF.
 * ReplaceString writes replace for every find (compared without ASCII case
 * when ignore_case is set; a match may begin with the byte that broke a
 * partial one, and may span reads); with exactly one of find and replace
 * NULL (or an empty find) it copies unchanged; a find longer than
 * FILE_REPLACE_MAX_FIND bytes gives 10 before anything is opened. A failed
 * conversion deletes its target. */
#define FILE_REPLACE_MAX_FIND 8192
FWSDK_API Err File_Unix2DOS(const char *from, const char *to);
FWSDK_API Err File_ReplaceString(const char *from, const char *to, const char *find,
                                 const char *replace, int ignore_case);

FWSDK_EXTERN_C_END

#endif /* FWSDK_FILECOPY_H */
