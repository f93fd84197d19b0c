// The buffer filter 'bfss': reads through a read buffer that lies in the
// filter's own allocation; writes go below at once (mode 0), into a memory
// stream until a flush (mode -1), or through a block of n bytes (mode n).
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>

#include <algorithm>

#include "foundation/stream_internal.h"

namespace {

using fwsdk::FilterStream;

// Layers read-ahead and optional write holding over another stream. BufferStream_New swaps the
// caller's stream for the filter, whose method table sends reads to iread and writes to iwrite.
// The two directions keep separate state and share only the stream below. Held writes go down
// through iflush: on an explicit flush, when a write does not fit the block, or on deletion. The
// write mode changes only while nothing is held.
constexpr int32_t kUnbounded = -1;

// The filter member must stay first, since ibuffer casts a Stream pointer straight to this type,
// and read_buffer last, since its read_size bytes follow the struct in the same allocation. Unread
// bytes lie from read_position up to read_end.
struct BufferStream {
  FilterStream filter;
  int delete_below;
  uint32_t read_size;
  uint8_t *read_start;
  uint32_t read_position;
  uint32_t read_end;
  int32_t write_mode;       // 0 none, -1 unbounded, n bytes
  Stream *write_memory;     // mode -1
  uint8_t *write_block;     // mode n
  uint32_t write_position;  // first byte of the block not yet written below
  uint32_t write_end;       // bytes in the block
  uint8_t read_buffer[];
};

BufferStream *ibuffer(Stream *stream) { return reinterpret_cast<BufferStream *>(stream); }

bool ipending(const BufferStream *buffer) {
  if (buffer->write_mode == kUnbounded) {
    uint32_t size = 0;
    return MemoryStream_Get(buffer->write_memory, &size, nullptr) == Err_None && size > 0;
  }
  return buffer->write_mode > 0 && buffer->write_end > buffer->write_position;
}

// Drops anything still held, so callers flush or check ipending first. It leaves mode 0, which
// isetup_writing relies on.
void ifree_writing(BufferStream *buffer) {
  Stream_Delete(buffer->write_memory);
  Memory_Delete(buffer->write_block);
  buffer->write_memory = nullptr;
  buffer->write_block = nullptr;
  buffer->write_position = buffer->write_end = 0;
  buffer->write_mode = 0;
}

// The mode is stored only after its allocation succeeds. On failure the filter stays in mode 0 and
// writes go straight below.
Err isetup_writing(BufferStream *buffer, int32_t mode) {
  if (mode == kUnbounded) {
    buffer->write_memory = MemoryStream_New(0, nullptr);
    if (buffer->write_memory == nullptr) return Err_Memory;
  } else if (mode > 0) {
    buffer->write_block = static_cast<uint8_t *>(Memory_New(static_cast<size_t>(mode)));
    if (buffer->write_block == nullptr) return Err_Memory;
  } else if (mode < 0) {
    return Err_Invalid;
  }
  buffer->write_mode = mode;
  return Err_None;
}

Err iflush(BufferStream *buffer) {
  if (buffer->write_mode == kUnbounded) {
    Pipe pipe = {buffer->write_memory, buffer->filter.below};
    return Pipe_Pump(&pipe, UINT32_MAX, nullptr);
  }
  // If 40 of 100 held bytes are written before an error, write_position becomes 40 and the next
  // flush sends the other 60. Room in the block is regained only once all are out.
  if (buffer->write_mode > 0 && buffer->write_end > buffer->write_position) {
    uint32_t written = 0;
    Err result = Stream_WriteSync(buffer->filter.below, buffer->write_end - buffer->write_position,
                                  buffer->write_block + buffer->write_position, &written);
    // What was written is not written again by a later flush.
    buffer->write_position += written;
    if (result != Err_None) return result;
    buffer->write_position = buffer->write_end = 0;
  }
  return Err_None;
}

void idelete(Stream *stream) {
  BufferStream *buffer = ibuffer(stream);
  // Must come before the deletions, as it needs both the held bytes and the stream below.
  iflush(buffer);  // nothing to report it to
  if (buffer->delete_below) Stream_Delete(buffer->filter.below);
  ifree_writing(buffer);
  Memory_Delete(buffer);
}

Err iread(Stream *stream, uint32_t n, void *out, uint32_t *count) {
  BufferStream *buffer = ibuffer(stream);
  auto *bytes = static_cast<uint8_t *>(out);
  uint32_t delivered = std::min(n, buffer->read_end - buffer->read_position);
  Memory_Copy(delivered, buffer->read_start + buffer->read_position, bytes);
  buffer->read_position += delivered;
  Err result = Err_None;
  uint32_t rest = n - delivered;
  if (rest > 0) {
    // One read below per call: directly for a large rest, else a refill.
    uint32_t read = 0;
    // The read buffer is empty here, so reading past it keeps the byte order. With read_size 0
    // every read takes this branch.
    if (rest >= buffer->read_size) {
      result = Stream_Read(buffer->filter.below, rest, bytes + delivered, &read);
      delivered += std::min(read, rest);
    } else {
      // With read_size 64, a rest of 20 and 50 bytes arriving, 20 are delivered and 30 stay for
      // the next call.
      result = Stream_Read(buffer->filter.below, buffer->read_size, buffer->read_start, &read);
      buffer->read_position = 0;
      buffer->read_end = std::min(read, buffer->read_size);
      uint32_t part = std::min(rest, buffer->read_end);
      Memory_Copy(part, buffer->read_start, bytes + delivered);
      buffer->read_position = part;
      delivered += part;
    }
  }
  *count = delivered;
  // An error after some bytes were delivered is not returned; the caller gets the short count.
  return delivered > 0 ? Err_None : result;
}

Err iwrite(Stream *stream, uint32_t n, const void *data, uint32_t *count) {
  BufferStream *buffer = ibuffer(stream);
  if (buffer->write_mode == 0) return Stream_Write(buffer->filter.below, n, data, count);
  if (buffer->write_mode == kUnbounded) return Stream_Write(buffer->write_memory, n, data, count);
  uint32_t size = static_cast<uint32_t>(buffer->write_mode);
  // write_end never exceeds size, so the subtraction cannot wrap, while write_end + n could.
  if (n <= size - buffer->write_end) {
    Memory_Copy(n, data, buffer->write_block + buffer->write_end);
    buffer->write_end += n;
    *count = n;
    return Err_None;
  }
  // Held bytes go first to keep the order; the new data then bypasses the block, even if it would
  // now fit. If the flush fails, none of the new data is taken.
  Err result = iflush(buffer);
  if (result != Err_None) return result;
  return Stream_Write(buffer->filter.below, n, data, count);
}

int iread_available(Stream *stream) {
  BufferStream *buffer = ibuffer(stream);
  return fwsdk::read_available_plus(buffer->filter.below, buffer->read_end - buffer->read_position);
}

const StreamMethodTable kBufferMethods = {idelete, iread, iread_available, iwrite,
                                          fwsdk::find_type_below};

BufferStream *ifind(Stream *stream) { return ibuffer(Stream_FindType(stream, BUFFER_STREAM_TYPE)); }

}  // namespace

extern "C" {

// On success the filter owns the stream below and deletes it by default. On failure *stream is
// untouched and stays with the caller.
FWSDK_API Err BufferStream_New(uint32_t read_size, int32_t write_buffering, Stream **stream) {
  if (write_buffering < kUnbounded) return Err_Invalid;
  auto *buffer =
      static_cast<BufferStream *>(Memory_NewZero(sizeof(BufferStream) + size_t{read_size}));
  if (buffer == nullptr) return Err_Memory;
  Err result = isetup_writing(buffer, write_buffering);
  if (result != Err_None) {
    Memory_Delete(buffer);
    return result;
  }
  Stream_Init(BUFFER_STREAM_TYPE, &kBufferMethods, &buffer->filter.header);
  buffer->delete_below = 1;
  buffer->read_size = read_size;
  buffer->read_start = buffer->read_buffer;
  buffer->filter.below = *stream;
  *stream = &buffer->filter.header;
  return Err_None;
}

FWSDK_API Err BufferStream_SetWriteSize(Stream *stream, int32_t write_buffering) {
  BufferStream *buffer = ifind(stream);
  if (buffer == nullptr) return Err_NotFound;
  if (write_buffering == buffer->write_mode) return Err_None;
  if (write_buffering < kUnbounded) return Err_Invalid;
  // Switching would discard held bytes, so the caller has to flush first.
  if (ipending(buffer)) return Err_Inited;
  ifree_writing(buffer);
  return isetup_writing(buffer, write_buffering);
}

FWSDK_API Err BufferStream_Flush(Stream *stream) {
  BufferStream *buffer = ifind(stream);
  if (buffer == nullptr) return Err_NotFound;
  return iflush(buffer);
}

FWSDK_API Err BufferStream_SetDeleteStream(Stream *stream, int flag) {
  BufferStream *buffer = ifind(stream);
  if (buffer == nullptr) return Err_NotFound;
  buffer->delete_below = flag;
  return Err_None;
}

// Works only when *stream itself is the filter, as it is cast without a search. Clearing
// delete_below lets the deletion flush held writes yet keep the stream handed back. The flush
// result is not returned, so a caller who needs it calls BufferStream_Flush first.
FWSDK_API Err BufferStream_Detach(Stream **stream) {
  if (Stream_GetType(*stream, BUFFER_STREAM_TYPE) == nullptr) return Err_Invalid;
  BufferStream *buffer = ibuffer(*stream);
  *stream = buffer->filter.below;
  buffer->delete_below = 0;
  Stream_Delete(&buffer->filter.header);
  return Err_None;
}

}  // extern "C"
