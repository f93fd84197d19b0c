// The serializer's record: modes, the sticky error, nesting and the
// allocation stack that undoes a failed traversal, size frames, and the
// byte movers under every primitive.
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Stack.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Traverse.h>

#include <algorithm>
#include <new>

#include "foundation/stream_internal.h"
#include "foundation/traverse_internal.h"

namespace fwsdk {

namespace {

constexpr int kAllocationsPerChunk = 16;
constexpr uint32_t kFrameSkipChunk = 1024;
constexpr uint32_t kMaxStreamCall = 1u << 30;  // bytes per stream call
// Bytes of a record file read at a time when only the serializer reads it.
constexpr uint32_t kFileReadBuffer = 16384;

bool ihard(Err error) { return error != Err_None && error != Err_Exceed; }

// The stream the buffered bytes are meant for.
Stream *ireal_stream(Traverse *t) { return t->saved != nullptr ? t->saved : t->stream; }

void iset_internal_mode(Traverse *t, int mode) {
  // Bytes collected for one mode reach the stream before another mode runs.
  if (t->buffered > 0) traverse_flush(t);
  t->mode = mode;
  t->row = traverse_row(mode);
}

int iinternal_mode(const Traverse *t, TraverseMode mode) {
  switch (mode) {
    case TraverseMode_New:
      return kModeNew;
    case TraverseMode_Delete:
      return kModeDelete;
    case TraverseMode_Read:
      return t->swap ? kModeReadSwapped : kModeReadNative;
    case TraverseMode_Write:
      return t->swap ? kModeWriteSwapped : kModeWriteNative;
    default:
      return kModeInit;
  }
}

void iinit_record(Traverse *t, int swap, Stream *stream, Stack *allocations) {
  t->swap = swap;
  t->stream = stream;
  t->saved = nullptr;
  t->pending = 0;
  t->allocations = allocations;
  t->error = Err_None;
  t->field_hooks = nullptr;
  t->depth = 0;
  t->write_frame = kFrameNone;
  t->counting_lazy = 0;
  t->measured = 0;
  t->read_frames = 0;
  t->frames_real = 0;
  t->position = 0;
  t->buffered = 0;
  t->ahead_stream = nullptr;
  t->ahead_generation = 0;
  t->ahead_taken = t->ahead_used = t->ahead_filled = t->ahead_stop = 0;
  t->mode = kModeInit;
  t->row = traverse_row(kModeInit);
}

// Frees the top allocation and clears the record's pointer and count to it.
void iunwind(void *element) {
  auto *entry = static_cast<TraverseAllocation *>(element);
  if (entry->slot != nullptr && *entry->slot == entry->block) {
    *entry->slot = nullptr;
    if (entry->count != nullptr) *entry->count = 0;
  }
  Memory_Delete(entry->block);
}

// Forgets the read-ahead copy; the caller has committed what it delivered.
void idrop_ahead(Traverse *t) {
  t->ahead_stream = nullptr;
  t->ahead_taken = t->ahead_used = t->ahead_filled = t->ahead_stop = 0;
}

// Start of the outermost traversal: the read-ahead copy is kept only while
// nobody else took bytes from the stream since.
void istart_traversal(Traverse *t) {
  if (t->ahead_stream != nullptr &&
      (t->ahead_stream != t->stream ||
       memory_stream_generation(t->ahead_stream) != t->ahead_generation))
    idrop_ahead(t);
  traverse_ahead_limit(t);
}

// End of the outermost traversal: open frames close, buffered bytes reach
// the stream, the stream gives up what the read-ahead delivered, and the
// allocations are freed (failure) or handed over.
void iend_traversal(Traverse *t) {
  if (t->write_frame != kFrameNone || t->read_frames > 0) Traverse_CancelSize(t);
  if (t->buffered > 0) traverse_flush(t);
  traverse_commit(t);
  traverse_ahead_limit(t);
  if (t->allocations != nullptr && Stack_Depth(t->allocations) > 0)
    Stack_Empty(t->allocations, ihard(t->error) ? iunwind : nullptr);
}

Err iwrite_count(Traverse *t, uint32_t value) {
  if (t->swap) value = __builtin_bswap32(value);
  return traverse_write(t, sizeof value, &value);
}

Err idata_run(Traverse *t, int mode, TraverseProc proc, void *data) {
  if (ihard(t->error)) return t->error;
  const Err saved_error = t->error;
  const int saved_mode = t->mode;
  const void *saved_hooks = t->field_hooks;
  t->error = Err_None;
  iset_internal_mode(t, mode);
  Traverse_Start(t);
  if (proc != nullptr) proc(t, data);
  Traverse_End(t);
  const Err result = t->error;
  t->error = saved_error;
  iset_internal_mode(t, saved_mode);
  t->field_hooks = saved_hooks;
  return result;
}

// Init, New and Delete also run without a Traverse, on a temporary one that
// has neither stream nor allocation stack.
Err idata_run_any(Traverse *t, int mode, TraverseProc proc, void *data) {
  if (t != nullptr) return idata_run(t, mode, proc, data);
  auto *temporary = static_cast<Traverse *>(Memory_New(sizeof(Traverse)));
  if (temporary == nullptr) return Err_Memory;
  iinit_record(temporary, 0, nullptr, nullptr);
  Err result = idata_run(temporary, mode, proc, data);
  Memory_Delete(temporary);
  return result;
}

}  // namespace

Err traverse_flush(Traverse *t) {
  const uint32_t n = t->buffered;
  t->buffered = 0;
  Stream *stream = ireal_stream(t);
  if (n == 0) return Err_None;
  Err result = stream != nullptr ? Stream_WriteSync(stream, n, t->buffer, nullptr) : Err_Invalid;
  if (result != Err_None && !ihard(t->error)) t->error = result;
  return result;
}

Err traverse_write_slow(Traverse *t, uint32_t n, const void *bytes) {
  if (t->counting_lazy) traverse_materialize(t);  // direct writes count as body
  if (t->buffered > 0) {
    Err flushed = traverse_flush(t);
    if (flushed != Err_None) return flushed;
  }
  if (t->depth > 0 && n <= kWriteBufferSize) {
    std::memcpy(t->buffer, bytes, n);
    t->buffered = n;
    return Err_None;
  }
  if (t->stream == nullptr) return Err_Invalid;
  return Stream_WriteSync(t->stream, n, bytes, nullptr);
}

namespace {

// Reads n bytes from the current stream itself, past the read-ahead.
Err iread_direct(Traverse *t, uint64_t n, void *bytes) {
  if (t->ahead_stream != nullptr) {
    // The stream first gives up what was delivered; the copy then goes stale.
    traverse_commit(t);
    idrop_ahead(t);
    if (ihard(t->error)) return t->error;
  }
  auto *out = static_cast<unsigned char *>(bytes);
  while (n > 0) {
    const uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(n, kMaxStreamCall));
    uint32_t moved = 0;
    Err result = Stream_ReadSync(t->stream, part, out, &moved);
    t->position += moved;
    if (result != Err_None) return result;
    out += part;
    n -= part;
  }
  return Err_None;
}

// Reads n bytes (not 0) of the real stream inside a traversal: from the
// read-ahead copy, refilled from a memory stream when it runs short; what
// the copy cannot give is read directly, with the stream's own result.
Err iread_ahead(Traverse *t, uint64_t n, void *bytes) {
  if (t->ahead_stream != t->stream || t->ahead_filled - t->ahead_used < n) {
    if (t->ahead_stream != nullptr) {
      traverse_commit(t);
      if (t->ahead_stream == nullptr) return t->error;  // the commit failed
    }
    uint64_t generation = 0;
    uint32_t copied = 0;
    Err result = memory_stream_peek(t->stream, kReadAheadSize, t->ahead, &copied, &generation);
    if (result != Err_None) {
      idrop_ahead(t);
      return result;
    }
    t->ahead_stream = t->stream;
    t->ahead_generation = generation;
    t->ahead_taken = t->ahead_used = 0;
    t->ahead_filled = copied;
    if (copied < n) return iread_direct(t, n, bytes);
  }
  std::memcpy(bytes, t->ahead + t->ahead_used, n);
  t->ahead_used += static_cast<uint32_t>(n);
  t->position += n;
  traverse_ahead_limit(t);
  return Err_None;
}

}  // namespace

Err traverse_read_slow(Traverse *t, uint64_t n, void *bytes) {
  if (t->counting_lazy) traverse_materialize(t);  // reads go to the counting stream
  if (t->stream == nullptr) return Err_Invalid;
  // Virtual frames cut a read where a size stream would: the bytes up to the
  // frame's end, then 10.
  uint64_t want = n;
  Err cut = Err_None;
  if (t->read_frames > 0 && !t->frames_real) {
    const uint64_t end = t->frame_end[t->read_frames - 1];
    const uint64_t left = end > t->position ? end - t->position : 0;
    if (left < n) {
      want = left;
      cut = Err_Exceed;
    }
  }
  if (want == 0) return cut;
  Err result;
  if (t->depth > 0 && t->saved == nullptr && want <= kReadAheadSize && is_memory_stream(t->stream))
    result = iread_ahead(t, want, bytes);
  else
    result = iread_direct(t, want, bytes);
  return result != Err_None ? result : cut;
}

void traverse_commit(Traverse *t) {
  if (t->ahead_used == t->ahead_taken) return;
  uint64_t generation = 0;
  Err result = memory_stream_consume(t->ahead_stream, t->ahead_used - t->ahead_taken, &generation);
  if (result != Err_None) {
    if (!ihard(t->error)) t->error = result;
    idrop_ahead(t);
    return;
  }
  t->ahead_taken = t->ahead_used;
  t->ahead_generation = generation;
}

void traverse_ahead_limit(Traverse *t) {
  uint32_t stop = 0;
  if (t->depth > 0 && t->saved == nullptr && t->ahead_stream != nullptr &&
      t->ahead_stream == t->stream) {
    stop = t->ahead_filled;
    if (t->read_frames > 0) {
      // Virtual frames only (real ones put a size stream on top).
      const uint64_t end = t->frame_end[t->read_frames - 1];
      const uint64_t left = end > t->position ? end - t->position : 0;
      if (left < stop - t->ahead_used) stop = t->ahead_used + static_cast<uint32_t>(left);
    }
  }
  t->ahead_stop = stop;
}

void traverse_materialize(Traverse *t) {
  traverse_commit(t);
  if (t->counting_lazy) {
    Stream *counting = SizeStream_New(0, nullptr);
    if (counting == nullptr) {
      if (!ihard(t->error)) t->error = Err_Memory;
    } else {
      t->stream = counting;
      t->counting_lazy = 0;
    }
  }
  if (t->read_frames > 0 && !t->frames_real && t->stream != nullptr) {
    // Each frame becomes a size stream holding what is left of its count.
    Stream *real = t->stream;
    for (int i = 0; i < t->read_frames; ++i) {
      const uint64_t limit = t->frame_limit[i];
      const uint64_t left = limit > t->position ? limit - t->position : 0;
      Stream *frame = SizeStream_New(static_cast<uint32_t>(left), t->stream);
      if (frame == nullptr) {
        // The traversal fails; the frames made so far come off again.
        while (t->stream != real) {
          Stream *below = nullptr;
          SizeStream_Remove(t->stream, nullptr, nullptr, nullptr, &below);
          t->stream = below;
        }
        t->read_frames = 0;
        if (!ihard(t->error)) t->error = Err_Memory;
        break;
      }
      t->stream = frame;
    }
    if (t->read_frames > 0) {
      t->saved = real;
      t->frames_real = 1;
    }
  }
  traverse_ahead_limit(t);
}

Err traverse_skip(Traverse *t, uint64_t n, uint32_t chunk, bool store) {
  unsigned char scratch[2048];
  chunk = std::min<uint32_t>(chunk, sizeof scratch);
  Err result = Err_None;
  while (n > 0) {
    const uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(n, chunk));
    result = traverse_read(t, part, scratch);
    if (store) t->error = result;
    if (result != Err_None) break;
    n -= part;
  }
  return result;
}

uint64_t traverse_read_bound(Traverse *t) {
  uint64_t bound = UINT64_MAX;
  if (t->read_frames > 0) {
    const int tracked = std::min(t->read_frames, kTrackedReadFrames);
    const uint64_t end = t->frame_end[tracked - 1];
    bound = end > t->position ? end - t->position : 0;
  }
  Stream *real = ireal_stream(t);
  const int available = real != nullptr ? Stream_ReadAvail(real) : -1;
  if (available >= 0) {
    // Bytes the read-ahead delivered are still counted by the stream.
    uint64_t left = static_cast<uint64_t>(available);
    if (real == t->ahead_stream) left -= std::min<uint64_t>(left, t->ahead_used - t->ahead_taken);
    bound = std::min(bound, left);
  }
  return bound;
}

Err traverse_record(Traverse *t, void *block, void **slot, uint32_t *count) {
  if (t->allocations == nullptr) return Err_None;
  const TraverseAllocation entry{block, slot, count};
  return Stack_PushCopy(t->allocations, &entry) ? Err_None : Err_Memory;
}

// Write side: the first BeginSize measures the body, the second writes the
// count and lets the body through. The body's primitives are only counted;
// a counting stream stands in for the stream once someone asks for it. One
// level deep: a BeginSize inside an open frame is refused with 4 rather
// than corrupting the count.
Err traverse_begin_size_write(Traverse *t, uint32_t *size) {
  switch (t->write_frame) {
    case kFrameNone: {
      t->saved = t->stream;
      t->counting_lazy = 1;
      t->measured = 0;
      t->write_frame = kFrameMeasuring;
      traverse_ahead_limit(t);
      *size = UINT32_MAX;
      return Err_None;
    }
    case kFrameMeasured: {
      // Bytes the body wrote straight into the stream were counted there.
      uint32_t direct = 0;
      if (t->counting_lazy)
        t->counting_lazy = 0;
      else
        SizeStream_Remove(t->stream, nullptr, nullptr, &direct, nullptr);
      t->stream = t->saved;
      t->saved = nullptr;
      traverse_ahead_limit(t);
      const uint64_t body = t->measured + direct;
      if (body > UINT32_MAX) {
        t->write_frame = kFrameNone;
        return Err_Invalid;
      }
      t->write_frame = kFrameWriting;
      *size = static_cast<uint32_t>(body);
      return iwrite_count(t, *size);
    }
    default:
      return Err_Invalid;
  }
}

int traverse_end_size_write(Traverse *t) {
  switch (t->write_frame) {
    case kFrameMeasuring:
      t->write_frame = kFrameMeasured;
      return 1;
    case kFrameWriting:
      t->write_frame = kFrameNone;
      return 0;
    case kFrameMeasured:
      Traverse_CancelSize(t);
      return 0;
    default:
      return 0;
  }
}

// Read side: frames nest and a read past a frame's end gives 10. Frames are
// kept as end positions checked by the reads; once the stream is asked for
// or they nest deeper than tracked, each frame is a size stream over the
// one below.
Err traverse_begin_size_read(Traverse *t, uint32_t *size) {
  uint32_t count = 0;
  Err result = traverse_read(t, sizeof count, &count);
  if (result != Err_None) return result;
  if (t->swap) count = __builtin_bswap32(count);
  *size = count;
  if (!t->frames_real && t->saved == nullptr && t->read_frames < kTrackedReadFrames) {
    const uint64_t limit = t->position + count;
    uint64_t end = limit;
    if (t->read_frames > 0) end = std::min(end, t->frame_end[t->read_frames - 1]);
    t->frame_limit[t->read_frames] = limit;
    t->frame_end[t->read_frames] = end;
    ++t->read_frames;
    traverse_ahead_limit(t);
    return Err_None;
  }
  traverse_materialize(t);
  if (ihard(t->error)) return t->error;
  Stream *frame = SizeStream_New(count, t->stream);
  if (frame == nullptr) return Err_Memory;
  if (t->saved == nullptr) t->saved = t->stream;
  t->stream = frame;
  uint64_t end = t->position + count;
  const int tracked = std::min(t->read_frames, kTrackedReadFrames);
  if (tracked > 0) end = std::min(end, t->frame_end[tracked - 1]);
  if (t->read_frames < kTrackedReadFrames) t->frame_end[t->read_frames] = end;
  ++t->read_frames;
  t->frames_real = 1;
  return Err_None;
}

int traverse_end_size_read(Traverse *t) {
  if (t->read_frames == 0) return 0;
  if (!t->frames_real) {
    const uint64_t limit = t->frame_limit[--t->read_frames];
    const uint64_t left = limit > t->position ? limit - t->position : 0;
    traverse_ahead_limit(t);
    traverse_skip(t, left, kFrameSkipChunk, true);
    return 0;
  }
  uint32_t left = 0;
  Stream *below = nullptr;
  SizeStream_Remove(t->stream, nullptr, &left, nullptr, &below);
  t->stream = below;
  if (below == t->saved) t->saved = nullptr;
  if (--t->read_frames == 0) t->frames_real = 0;
  traverse_ahead_limit(t);
  traverse_skip(t, left, kFrameSkipChunk, true);
  return 0;
}

}  // namespace fwsdk

using namespace fwsdk;

extern "C" {

FWSDK_API Traverse *Traverse_New(int byte_order, Stream *stream) {
  Stack *allocations = Stack_SizedNew(kAllocationsPerChunk, sizeof(TraverseAllocation));
  if (allocations == nullptr) return nullptr;
  auto *t = static_cast<Traverse *>(Memory_New(sizeof(Traverse)));
  if (t == nullptr) {
    Stack_Delete(allocations, nullptr);
    return nullptr;
  }
  const int swap = byte_order == TraverseOrder_Network && OS_GetProcessorEndian() != 1;
  iinit_record(t, swap, stream, allocations);
  return t;
}

FWSDK_API void Traverse_Delete(Traverse *t) {
  if (t == nullptr) return;
  if (t->write_frame != kFrameNone || t->read_frames > 0) Traverse_CancelSize(t);
  if (t->buffered > 0) traverse_flush(t);
  traverse_commit(t);
  Stream_Delete(t->stream);
  // Blocks still recorded belong to no traversal that finished: free them.
  if (t->allocations != nullptr) Stack_Delete(t->allocations, iunwind);
  Memory_Delete(t);
}

FWSDK_API void Traverse_SetMode(Traverse *t, TraverseMode mode) {
  iset_internal_mode(t, iinternal_mode(t, mode));
}

FWSDK_API TraverseMode Traverse_GetMode(Traverse *t) {
  switch (t->mode) {
    case kModeNew:
      return TraverseMode_New;
    case kModeDelete:
      return TraverseMode_Delete;
    case kModeWriteNative:
    case kModeWriteSwapped:
      return TraverseMode_Write;
    case kModeReadNative:
    case kModeReadSwapped:
      return TraverseMode_Read;
    default:
      return TraverseMode_Init;
  }
}

FWSDK_API void Traverse_SwapMode(Traverse *t) {
  switch (Traverse_GetMode(t)) {
    case TraverseMode_New:
      Traverse_SetMode(t, TraverseMode_Delete);
      break;
    case TraverseMode_Delete:
      Traverse_SetMode(t, TraverseMode_New);
      break;
    case TraverseMode_Read:
      Traverse_SetMode(t, TraverseMode_Write);
      break;
    case TraverseMode_Write:
      Traverse_SetMode(t, TraverseMode_Read);
      break;
    default:
      break;
  }
}

FWSDK_API Stream *Traverse_GetStream(Traverse *t) {
  // A caller may use the stream directly: what came before goes first, the
  // stream gives up what the read-ahead delivered, and open frames are
  // streams of their own.
  if (t->buffered > 0) traverse_flush(t);
  traverse_materialize(t);
  return t->stream;
}

FWSDK_API void Traverse_SetStream(Traverse *t, Stream *stream) {
  if (t->buffered > 0) traverse_flush(t);
  traverse_materialize(t);
  idrop_ahead(t);
  t->stream = stream;
  if (stream == nullptr) iset_internal_mode(t, kModeInit);
}

FWSDK_API Err Traverse_GetError(Traverse *t) { return t->error; }

FWSDK_API void Traverse_SetError(Traverse *t, Err error) { t->error = error; }

FWSDK_API void Traverse_Start(Traverse *t) {
  if (t->depth++ == 0) istart_traversal(t);
}

FWSDK_API int Traverse_End(Traverse *t) {
  if (t->depth > 0 && --t->depth == 0) iend_traversal(t);
  return t->depth;
}

FWSDK_API void Traverse_Data(Traverse *t, TraverseProc proc, void *data) {
  Traverse_Start(t);
  if (proc != nullptr) proc(t, data);
  Traverse_End(t);
}

FWSDK_API void Traverse_ModeMethodTable(Traverse *t, const TraverseModeMethodTable *table,
                                        void *data) {
  if (table == nullptr) return;
  TraverseProc entry = table->method[Traverse_GetMode(t)];
  if (entry == nullptr) return;
  Traverse_Data(t, entry, data);
}

FWSDK_API Err Traverse_DataInit(Traverse *t, TraverseProc proc, void *data) {
  return idata_run_any(t, kModeInit, proc, data);
}

FWSDK_API Err Traverse_DataNew(Traverse *t, TraverseProc proc, void *data) {
  return idata_run_any(t, kModeNew, proc, data);
}

FWSDK_API Err Traverse_DataDelete(Traverse *t, TraverseProc proc, void *data) {
  return idata_run_any(t, kModeDelete, proc, data);
}

FWSDK_API Err Traverse_DataWrite(Traverse *t, TraverseProc proc, void *data) {
  if (t == nullptr) return Err_Invalid;
  return idata_run(t, iinternal_mode(t, TraverseMode_Write), proc, data);
}

FWSDK_API Err Traverse_DataRead(Traverse *t, TraverseProc proc, void *data) {
  if (t == nullptr) return Err_Invalid;
  return idata_run(t, iinternal_mode(t, TraverseMode_Read), proc, data);
}

FWSDK_API void Traverse_CancelSize(Traverse *t) {
  if (t->write_frame == kFrameMeasuring || t->write_frame == kFrameMeasured) {
    if (!t->counting_lazy) SizeStream_Remove(t->stream, nullptr, nullptr, nullptr, nullptr);
    t->stream = t->saved;
  } else if (t->frames_real) {
    while (t->read_frames > 0 && t->stream != nullptr && t->stream != t->saved) {
      Stream *below = nullptr;
      SizeStream_Remove(t->stream, nullptr, nullptr, nullptr, &below);
      t->stream = below;
      --t->read_frames;
    }
    if (t->saved != nullptr) t->stream = t->saved;
  }
  // Virtual read frames are positions only: nothing to remove.
  t->saved = nullptr;
  t->pending = 0;
  t->read_frames = 0;
  t->frames_real = 0;
  t->counting_lazy = 0;
  t->write_frame = kFrameNone;
  traverse_ahead_limit(t);
}

FWSDK_API Err Traverse_Field(Traverse *t, void *) {
  // No mode installs a field hook.
  return ihard(t->error) ? t->error : Err_None;
}

FWSDK_API Err File_OpenTraverse(const char *path, FileOpenMode mode, File **file,
                                Traverse **traverse) {
  if (file != nullptr) *file = nullptr;
  *traverse = nullptr;
  File *opened = nullptr;
  Err result = File_Open(path, mode, &opened);
  if (result != Err_None) return result;
  Stream *stream = File_GetStream(opened);
  // A record is read field by field, a system call a field when read from
  // the file itself. A file that only the serializer reads (the caller does
  // not take it, so nothing else moves in it) is read through a buffer;
  // deleting the serializer deletes the buffer, and the buffer the file.
  const uint32_t access = static_cast<uint32_t>(mode) & ~static_cast<uint32_t>(FileOpenMode_Text);
  if (file == nullptr && access == FileOpenMode_Read &&
      BufferStream_New(kFileReadBuffer, 0, &stream) != Err_None) {
    File_Close(opened);
    return Err_Memory;
  }
  Traverse *t = Traverse_New(TraverseOrder_Native, stream);
  if (t == nullptr) {
    if (stream != File_GetStream(opened))
      Stream_Delete(stream);
    else
      File_Close(opened);
    return Err_Memory;
  }
  if (file != nullptr) *file = opened;
  *traverse = t;
  return Err_None;
}

}  // extern "C"
