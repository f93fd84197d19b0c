/* Streams: every byte source and sink of the SDK. A stream is a record that
 * begins with a common header and a pointer to its kind's routine table;
 * filters are pushed on a caller's stream pointer and hold the stream below.
 * Read and write routines return 0 with the count moved, 9 (Ended) at the end
 * of the data, 11 (Block) when the operation would block. */
#ifndef FWSDK_STREAM_H
#define FWSDK_STREAM_H

#include <stdarg.h>
#include <fwsdk/Base.h>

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

FWSDK_EXTERN_C_END

#endif /* FWSDK_STREAM_H */
