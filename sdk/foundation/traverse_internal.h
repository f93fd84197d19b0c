// The Traverse record and the byte movers shared by the serializer's two
// source files: traverse.cpp (modes, errors, frames, allocation stack) and
// traverse_primitives.cpp (the primitive families and the method rows).
#pragma once

#include <fwsdk/OS.h>
#include <fwsdk/Stack.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Traverse.h>

#include <cstring>

namespace fwsdk {

// Internal modes; a method row exists for each.
enum TraverseInternalMode {
  kModeInit = 0,
  kModeNew = 1,
  kModeDelete = 2,
  kModeWriteNative = 3,
  kModeWriteSwapped = 4,
  kModeReadNative = 5,
  kModeReadSwapped = 6,
  kModeCount = 7
};

// The routines of one internal mode, slot by slot; NULL where the mode does
// nothing. Element routines take the element size from their slot, so the
// float arrays share the integer routines of the same size.
struct TraverseMethodRow {
  Err (*scalar[10])(Traverse *, void *);
  Err (*narray[8])(Traverse *, uint32_t n, void *array);
  Err (*farray[8])(Traverse *, uint32_t capacity, uint32_t *count, void *array);
  Err (*barray[8])(Traverse *, uint32_t *count, void **array);
  Err (*string)(Traverse *, uint32_t size, char *buffer);
  Err (*bstring)(Traverse *, char **string);
  Err (*fbstring)(Traverse *, uint32_t capacity, uint32_t *count, char **strings);
  Err (*bbstring)(Traverse *, uint32_t *count, char ***strings);
  Err (*raw)(Traverse *, uint32_t n, void *buffer, uint32_t *moved);
  Err (*memory_start)(Traverse *, uint32_t n, void **block);
  Err (*memory_end)(Traverse *, void **block);
  Err (*begin_size)(Traverse *, uint32_t *size);
  int (*end_size)(Traverse *);
  Err (*tag)(Traverse *, uint32_t tag, uint32_t *variable);
  Err (*version)(Traverse *, uint32_t current, uint32_t *variable);
  Err (*validate)(Traverse *, int flag);
};

const TraverseMethodRow *traverse_row(int internal_mode);

// The write side's one frame level.
enum TraverseWriteFrame {
  kFrameNone = 0,       // no frame open
  kFrameMeasuring = 1,  // first pass: the body is only counted
  kFrameMeasured = 2,   // first pass ended, the second BeginSize is due
  kFrameWriting = 3     // second pass: count written, body going to the stream
};

// Read frames tracked for bounding allocations; deeper frames use the bound
// of the deepest tracked one, which is never smaller than theirs.
constexpr int kTrackedReadFrames = 16;
// Writes of one traversal collect here and reach the stream in blocks.
constexpr uint32_t kWriteBufferSize = 4096;
// Bytes copied ahead from a memory stream for reads.
constexpr uint32_t kReadAheadSize = 4096;

// A block allocated by the current traversal: freed when it fails, and then
// the record's pointer (slot) set to NULL and the count beside it to 0.
struct TraverseAllocation {
  void *block;
  void **slot;
  uint32_t *count;
};

}  // namespace fwsdk

struct Traverse {
  int swap;            // 1: bytes are swapped (network order)
  Stream *stream;      // owned reference
  Stream *saved;       // the real stream while frame streams are pushed
  int pending;         // pending write-frame count; nothing makes it non-zero
  Stack *allocations;  // TraverseAllocation entries; NULL for a temporary Traverse
  Err error;           // sticky
  int mode;            // internal mode
  const fwsdk::TraverseMethodRow *row;
  const void *field_hooks;  // no hook is installed in any mode
  int depth;                // Start/End nesting

  // Size frames. A measuring pass makes its counting stream only when the
  // stream is asked for (counting_lazy: until then stream and saved both
  // name the real stream). Read frames are kept as positions (virtual) and
  // become size streams over the real stream only when the stream is asked
  // for or they nest deeper than tracked (frames_real).
  int write_frame;    // TraverseWriteFrame
  int counting_lazy;  // 1: the measuring pass has no counting stream yet
  uint64_t measured;  // bytes of the body counted in the measuring pass
  int read_frames;    // open read frames
  int frames_real;    // 1: the open read frames are size streams
  uint64_t position;  // bytes this Traverse has read from its streams
  uint64_t frame_end[fwsdk::kTrackedReadFrames];    // where each frame ends, within the outer ones
  uint64_t frame_limit[fwsdk::kTrackedReadFrames];  // where each virtual frame's own count ends

  // Buffered writes, always bound for the real stream.
  uint32_t buffered;
  unsigned char buffer[fwsdk::kWriteBufferSize];

  // Read-ahead from a memory stream (ahead_stream, the real stream): ahead
  // holds copies of its bytes from ahead_taken on; bytes up to ahead_used
  // were delivered, those up to ahead_taken are also taken from the stream.
  // Reads are served from the copy up to ahead_stop, which is 0 outside a
  // traversal and never passes the end of the innermost frame.
  Stream *ahead_stream;
  uint64_t ahead_generation;  // the stream's generation the copy matches
  uint32_t ahead_taken;
  uint32_t ahead_used;
  uint32_t ahead_filled;
  uint32_t ahead_stop;
  unsigned char ahead[fwsdk::kReadAheadSize];
};

namespace fwsdk {

// Writes the buffered bytes to the real stream; a failure becomes the sticky
// error and is returned.
Err traverse_flush(Traverse *t);
// Slow path of traverse_write: flushes and writes large blocks directly.
Err traverse_write_slow(Traverse *t, uint32_t n, const void *bytes);

// Writes n bytes for the current traversal: counted only while a frame is
// measured, collected in the buffer inside a traversal, else written at once.
inline Err traverse_write(Traverse *t, uint32_t n, const void *bytes) {
  if (t->write_frame == kFrameMeasuring) {
    t->measured += n;
    return Err_None;
  }
  if (t->depth > 0 && n <= kWriteBufferSize - t->buffered) {
    std::memcpy(t->buffer + t->buffered, bytes, n);
    t->buffered += n;
    return Err_None;
  }
  return traverse_write_slow(t, n, bytes);
}

// Slow path of traverse_read: refills the read-ahead or reads the stream.
Err traverse_read_slow(Traverse *t, uint64_t n, void *bytes);

// Reads exactly n bytes (any n) from the current stream; the result of the
// stream, or 4 without a stream. Served from the read-ahead when it holds
// them (n of 0 always takes the slow path, which checks the stream).
inline Err traverse_read(Traverse *t, uint64_t n, void *bytes) {
  if (n - 1 < static_cast<uint64_t>(t->ahead_stop - t->ahead_used)) {
    std::memcpy(bytes, t->ahead + t->ahead_used, n);
    t->ahead_used += static_cast<uint32_t>(n);
    t->position += n;
    return Err_None;
  }
  return traverse_read_slow(t, n, bytes);
}

// Takes from the memory stream the bytes the read-ahead delivered, so the
// stream holds exactly what the traversal left; a failure becomes the sticky
// error and drops the copy.
void traverse_commit(Traverse *t);
// Sets how far reads may be served from the read-ahead.
void traverse_ahead_limit(Traverse *t);
// Makes the stream what the old layout would show: the measuring pass's
// counting stream, the open read frames' size streams; the read-ahead is
// committed first.
void traverse_materialize(Traverse *t);

// Reads and drops n bytes in reads of at most chunk bytes; every read's
// result is stored as the sticky error when store is set.
Err traverse_skip(Traverse *t, uint64_t n, uint32_t chunk, bool store);

// The most bytes that can still be read, as far as the open read frames and
// the real stream tell; UINT64_MAX when nothing is known.
uint64_t traverse_read_bound(Traverse *t);

// Records a block of the current traversal; 3 when the stack cannot grow.
Err traverse_record(Traverse *t, void *block, void **slot, uint32_t *count);

// The frame routines of the read and write modes.
Err traverse_begin_size_write(Traverse *t, uint32_t *size);
int traverse_end_size_write(Traverse *t);
Err traverse_begin_size_read(Traverse *t, uint32_t *size);
int traverse_end_size_read(Traverse *t);

}  // namespace fwsdk
