/* Streams: every byte source and sink of the SDK. A stream is a record that
 * begins with a common header and a pointer to its kind's routine table;
 * filters are pushed on a caller's stream pointer and hold the stream below.
 * Read and write routines return 0 with the count moved, 9 (Ended) at the end
 * of the data, 11 (Block) when the operation would block. */
#ifndef FWSDK_STREAM_H
#define FWSDK_STREAM_H

#include <fwsdk/Base.h>
#include <stdarg.h>

FWSDK_EXTERN_C_BEGIN

typedef uint32_t StreamType; /* four letters, the first in the top byte */

typedef struct Stream Stream;

/* The routines of one stream kind, in this order. read_available and
 * find_type may be NULL. */
typedef struct StreamMethodTable {
  void (*delete_stream)(Stream *stream);
  Err (*read)(Stream *stream, uint32_t n, void *buffer, uint32_t *count);
  int (*read_available)(Stream *stream);
  Err (*write)(Stream *stream, uint32_t n, const void *buffer, uint32_t *count);
  Stream *(*find_type)(Stream *stream, StreamType tag);
} StreamMethodTable;

/* The common header; kind-specific fields follow it in the kind's record. */
struct Stream {
  StreamType type;
  int32_t reference_count;
  const StreamMethodTable *methods;
};

FWSDK_API void Stream_Init(StreamType tag, const StreamMethodTable *methods, Stream *stream);
FWSDK_API Stream *Stream_Reference(Stream *stream);
FWSDK_API void Stream_Delete(Stream *stream);
FWSDK_API Err Stream_Read(Stream *stream, uint32_t n, void *buffer, uint32_t *count);
FWSDK_API Err Stream_Write(Stream *stream, uint32_t n, const void *buffer, uint32_t *count);

/* Bytes readable without blocking; -1 when the kind cannot tell. */
FWSDK_API int Stream_ReadAvail(Stream *stream);
/* The stream itself when its tag is tag, else NULL (NULL for NULL). */
FWSDK_API Stream *Stream_GetType(Stream *stream, StreamType tag);
/* The first stream with the tag down a filter chain, starting with the
 * stream itself; NULL when there is none. */
FWSDK_API Stream *Stream_FindType(Stream *stream, StreamType tag);

/* Repeat single reads (writes) on the rest of the buffer while they return 0
 * or 11 and bytes remain. count (may be NULL) is the bytes moved; the result
 * is that of the last call. */
FWSDK_API Err Stream_ReadSync(Stream *stream, uint32_t n, void *buffer, uint32_t *count);
FWSDK_API Err Stream_WriteSync(Stream *stream, uint32_t n, const void *buffer, uint32_t *count);

/* Formatted output of at most STREAM_FORMAT_SIZE bytes (WriteFLine: at most
 * STREAM_FORMAT_SIZE - 2 bytes followed by CR LF), written with
 * Stream_WriteSync. Longer text gives 10 (Exceed) and nothing is written. */
#define STREAM_FORMAT_SIZE 8192
FWSDK_API Err Stream_WriteF(Stream *stream, const char *format, ...) FWSDK_PRINTF(2, 3);
FWSDK_API Err Stream_VWriteF(Stream *stream, const char *format, va_list args) FWSDK_PRINTF(2, 0);
FWSDK_API Err Stream_WriteFLine(Stream *stream, const char *format, ...) FWSDK_PRINTF(2, 3);
FWSDK_API Err Stream_VWriteFLine(Stream *stream, const char *format, va_list args)
    FWSDK_PRINTF(2, 0);

/* Reads one byte at a time into buffer until it ends with the delimiter
 * (kept in the buffer). A byte that breaks a partial match may start a new
 * one, so "\r\r\n" ends at its CR LF. 0 when found (at once for an empty
 * delimiter); 10 when the buffer fills first, or at once without reading
 * when the delimiter is longer than the buffer; else the read error. count
 * (may be NULL): bytes stored. */
FWSDK_API Err Stream_ReadTo(Stream *stream, uint32_t delimiter_length, const void *delimiter,
                            uint32_t buffer_size, void *buffer, uint32_t *count);
/* Reads up to a LF; the text is cut to buffer_size - 1 bytes, NUL-ended and
 * freed of trailing CR and LF characters. 0 (also when the stream ended
 * after some text), 9 when it ended with nothing read, 10 when the buffer
 * filled before a line end. length (may be NULL): length of the text. */
FWSDK_API Err Stream_ReadLine(Stream *stream, uint32_t buffer_size, char *buffer, uint32_t *length);

/* ---- Pumping from one stream into another ---- */

typedef struct Pipe {
  /* Read afresh before every block. Another thread stops a running pump
   * with Pipe_ClearSource (an atomic store); the pump then ends with 14. */
  Stream *source;
  Stream *destination; /* NULL discards what is read */
} Pipe;

/* Clears the pipe's source with an atomic store, safe while another thread
 * pumps it. */
static inline void Pipe_ClearSource(Pipe *pipe) {
  __atomic_store_n(&pipe->source, (Stream *)0, __ATOMIC_RELEASE);
}

#define PIPE_BLOCK_SIZE 131072
/* Copies n bytes (all ones: until the source ends) through one block of
 * PIPE_BLOCK_SIZE bytes (3 when it cannot be allocated). The end of the
 * source (9) is success only for the unlimited count. count (may be NULL):
 * bytes copied. Pipe_Pump's unlimited copy of more than 0xFFFFFFFE bytes
 * copies everything but gives 10 (Exceed) with the count 0xFFFFFFFF, since
 * the count cannot hold it. */
FWSDK_API Err Pipe_Pump(Pipe *pipe, uint32_t n, uint32_t *count);
FWSDK_API Err Pipe_Pump64(Pipe *pipe, uint64_t n, uint64_t *count);

/* ---- Line-end filter 'asci' ----
 * Reads deliver every LF not preceded by CR as CR LF; writes pass through.
 * When one byte of room is left before an inserted CR LF pair, the CR is
 * delivered and the LF follows with the next read. */
#define CRLF_STREAM_TYPE FWSDK_TAG('a', 's', 'c', 'i')
FWSDK_API Err CRLFStream_New(Stream **stream);
/* Unlinks the filter from the chain (8 when absent) without dropping the
 * stream below it, and frees it. */
FWSDK_API Err CRLFStream_Remove(Stream **stream);
/* Frees the conversion buffer (8 when absent); the previous character stays. */
FWSDK_API Err CRLFStream_Reset(Stream *stream);

/* ---- Digest filter 'stmd' ----
 * Runs a digest (by its name in the digest table) over every byte read or
 * written through it. */
#define DIGEST_STREAM_TYPE FWSDK_TAG('s', 't', 'm', 'd')
FWSDK_API Err DigestStream_New(const char *digest_name, Stream **stream);
FWSDK_API Err DigestStream_Reset(Stream *stream);
/* size (may be NULL): the digest size; digest (may be NULL): the digest of
 * the bytes so far, taken from a copy so the running digest goes on. */
FWSDK_API Err DigestStream_Get(Stream *stream, uint32_t *size, void *digest);
FWSDK_API Err DigestStream_Remove(Stream **stream);

/* ---- Memory stream 'mmst' ----
 * A queue of bytes: writes append, reads take from the front. One thread may
 * write while another reads; each call waits up to 500 ms for the stream's
 * lock (15 when it times out). At most 0xFFFFFFFF bytes are held: a write
 * beyond that moves what fits, or gives 10 when nothing fits. */
#define MEMORY_STREAM_TYPE FWSDK_TAG('m', 'm', 's', 't')
/* An empty stream, holding n bytes of data when both are given; NULL when
 * out of memory. */
FWSDK_API Stream *MemoryStream_New(uint32_t n, const void *data);
/* size (may be NULL): bytes held; copy (may be NULL): NULL for an empty
 * stream, else a copy of the held bytes from Memory_New (caller frees it
 * with Memory_Delete). The bytes stay in the stream. */
FWSDK_API Err MemoryStream_Get(Stream *stream, uint32_t *size, void **copy);
FWSDK_API Stream *MemoryStream_Duplicate(Stream *stream);
FWSDK_API Err MemoryStream_Empty(Stream *stream);

/* ---- Buffer filter 'bfss' ----
 * Reads through a read buffer; writes unbuffered (0), into a memory stream
 * until a flush (-1), or through a block of n bytes (n). */
#define BUFFER_STREAM_TYPE FWSDK_TAG('b', 'f', 's', 's')
FWSDK_API Err BufferStream_New(uint32_t read_size, int32_t write_buffering, Stream **stream);
/* 0 when unchanged, 5 (Inited) while write data is pending. */
FWSDK_API Err BufferStream_SetWriteSize(Stream *stream, int32_t write_buffering);
FWSDK_API Err BufferStream_Flush(Stream *stream);
/* Whether deleting the filter drops the stream below (1 at creation). */
FWSDK_API Err BufferStream_SetDeleteStream(Stream *stream, int flag);
/* The top of the pointer must be a buffer filter (4 otherwise): the pointer
 * gets the stream below and the filter is flushed and dropped. */
FWSDK_API Err BufferStream_Detach(Stream **stream);

/* ---- Progress filter 'stpr' ----
 * Counts the bytes moved and reports them at most once per interval. Every
 * method is optional and gets the user data first; a cancel method that
 * returns non-zero makes the read or write give 14 (Cancel), though the
 * bytes were moved. */
#define PROGRESS_STREAM_TYPE FWSDK_TAG('s', 't', 'p', 'r')
typedef void (*ProgressStreamProgressMethod)(void *user_data, uint64_t done, uint64_t total);
typedef void (*ProgressStreamRateMethod)(void *user_data, float bytes_per_second);
typedef int (*ProgressStreamCancelMethod)(void *user_data);
FWSDK_API Err ProgressStream_New(uint32_t interval_ms, ProgressStreamProgressMethod progress,
                                 ProgressStreamRateMethod rate, ProgressStreamCancelMethod cancel,
                                 void *user_data, Stream **stream);
/* Sets the done count (total becomes at least done) and reports at once
 * when it differs from the value reported last. */
FWSDK_API Err ProgressStream_SetPosition(Stream *stream, uint64_t done, uint64_t total);
/* Unlinks and frees the filter after a last report of a changed count. */
FWSDK_API Err ProgressStream_Remove(Stream **stream);

/* ---- Size filter 'szst' ----
 * Not pushed: the caller keeps it. Reads stop after limit bytes (then 10);
 * writes go to the stream below (or are only counted without one). */
#define SIZE_STREAM_TYPE FWSDK_TAG('s', 'z', 's', 't')
/* Takes over the caller's reference to below (may be NULL). */
FWSDK_API Stream *SizeStream_New(uint32_t limit, Stream *below);
/* stream must be a size filter itself (4 otherwise). Outs (each may be
 * NULL): bytes read, bytes left, bytes written, and the stream below, handed
 * to the caller (without that out it is dropped). The filter is freed. */
FWSDK_API Err SizeStream_Remove(Stream *stream, uint32_t *read, uint32_t *left, uint32_t *written,
                                Stream **below);

/* ---- Standard input and output 'stio' ---- */
#define STDIO_STREAM_TYPE FWSDK_TAG('s', 't', 'i', 'o')
FWSDK_API Stream *StdioStream_New(void);

FWSDK_EXTERN_C_END

#endif /* FWSDK_STREAM_H */
