// The memory stream 'mmst': a queue of bytes in a circular list of chunks.
// Writes append to the last chunk, reads take from the first; a semaphore
// serializes them so one thread may write while another reads.
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Thread.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <new>

#include "foundation/stream_internal.h"

namespace {

constexpr uint32_t kLockWaitMs = 500;
constexpr uint32_t kMinChunkSize = 1024;

struct Chunk {
  Chunk *next;
  uint32_t capacity;
  uint8_t bytes[];
};

struct MemoryStream {
  Stream header;
  Semaphore *lock;          // guards the chunks and positions below
  Chunk *last;              // last chunk; its next is the first chunk
  uint32_t room;            // room left in the last chunk
  uint32_t write_position;  // in the last chunk
  uint32_t readable;        // readable bytes left in the first chunk
  uint32_t read_position;   // in the first chunk
  std::atomic<uint32_t> total;  // bytes held; read without the lock by ReadAvail
};

MemoryStream *imemory(Stream *stream) { return reinterpret_cast<MemoryStream *>(stream); }

// Frees every chunk and clears the positions; the caller holds the lock.
void iclear(MemoryStream *memory) {
  if (memory->last != nullptr) {
    Chunk *chunk = memory->last->next;
    memory->last->next = nullptr;
    while (chunk != nullptr) {
      Chunk *next = chunk->next;
      Memory_Delete(chunk);
      chunk = next;
    }
  }
  memory->last = nullptr;
  memory->room = memory->write_position = memory->readable = memory->read_position = 0;
  memory->total.store(0);
}

void idelete(Stream *stream) {
  MemoryStream *memory = imemory(stream);
  iclear(memory);
  Semaphore_Delete(memory->lock);
  Memory_Delete(memory);
}

// Appends a chunk of at least want bytes; false when out of memory.
bool iappend(MemoryStream *memory, uint32_t want) {
  uint32_t capacity = std::max(want, kMinChunkSize);
  auto *chunk = static_cast<Chunk *>(Memory_New(sizeof(Chunk) + capacity));
  if (chunk == nullptr) return false;
  chunk->capacity = capacity;
  if (memory->last == nullptr) {
    chunk->next = chunk;
    // The only chunk is also the first: its readable room follows the writes.
    memory->read_position = 0;
    memory->readable = capacity;
  } else {
    chunk->next = memory->last->next;
    memory->last->next = chunk;
  }
  memory->last = chunk;
  memory->room = capacity;
  memory->write_position = 0;
  return true;
}

Err iwrite(Stream *stream, uint32_t n, const void *buffer, uint32_t *count) {
  MemoryStream *memory = imemory(stream);
  Err locked = Semaphore_Wait(memory->lock, kLockWaitMs);
  if (locked != Err_None) return locked;
  const auto *bytes = static_cast<const uint8_t *>(buffer);
  // The total is a 32-bit count: take no more than it can hold.
  uint32_t total = memory->total.load();
  uint32_t want = std::min(n, UINT32_MAX - total);
  Err result = n > 0 && want == 0 ? Err_Exceed : Err_None;
  uint32_t written = 0;
  while (written < want) {
    if (memory->last == nullptr || memory->room == 0) {
      if (!iappend(memory, want - written)) {
        if (written == 0) result = Err_Memory;
        break;
      }
    }
    uint32_t part = std::min(memory->room, want - written);
    Memory_Copy(part, bytes + written, memory->last->bytes + memory->write_position);
    memory->write_position += part;
    memory->room -= part;
    written += part;
  }
  memory->total.store(total + written);
  *count = written;
  Semaphore_Signal(memory->lock);
  return result;
}

Err iread(Stream *stream, uint32_t n, void *buffer, uint32_t *count) {
  MemoryStream *memory = imemory(stream);
  Err locked = Semaphore_Wait(memory->lock, kLockWaitMs);
  if (locked != Err_None) return locked;
  auto *bytes = static_cast<uint8_t *>(buffer);
  uint32_t total = memory->total.load();
  Err result = total == 0 ? Err_Ended : Err_None;
  uint32_t delivered = 0;
  while (delivered < n && total > 0) {
    Chunk *first = memory->last->next;
    uint32_t part = std::min({memory->readable, n - delivered, total});
    Memory_Copy(part, first->bytes + memory->read_position, bytes + delivered);
    delivered += part;
    total -= part;
    memory->read_position += part;
    memory->readable -= part;
    if (memory->readable > 0 && total > 0) continue;
    if (first == memory->last) {
      // Everything held is read: no chunk is left.
      memory->total.store(0);
      iclear(memory);
      break;
    }
    memory->last->next = first->next;
    Memory_Delete(first);
    memory->read_position = 0;
    // The whole chunk counts as readable room: reads are bounded by the total,
    // and when this is the last chunk its room must follow later writes (a
    // room cut to today's total would free the chunk with tomorrow's bytes).
    memory->readable = memory->last->next->capacity;
  }
  if (memory->last != nullptr) memory->total.store(total);
  *count = delivered;
  Semaphore_Signal(memory->lock);
  return result;
}

int iread_available(Stream *stream) {
  uint32_t total = imemory(stream)->total.load();
  return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

const StreamMethodTable kMemoryMethods = {idelete, iread, iread_available, iwrite, nullptr};

// Copies the held bytes in order into destination (total bytes).
void icopy_out(MemoryStream *memory, uint8_t *destination) {
  uint32_t total = memory->total.load();
  if (total == 0) return;
  Chunk *chunk = memory->last->next;
  uint32_t position = memory->read_position;
  uint32_t available = memory->readable;
  uint32_t copied = 0;
  while (copied < total) {
    uint32_t part = std::min(available, total - copied);
    Memory_Copy(part, chunk->bytes + position, destination + copied);
    copied += part;
    chunk = chunk->next;
    position = 0;
    available = chunk->capacity;
  }
}

// The memory stream down the chain, locked; 8 when absent, 15 when the lock
// is not had in time.
Err ilock_found(Stream *stream, MemoryStream **memory) {
  Stream *found = Stream_FindType(stream, MEMORY_STREAM_TYPE);
  if (found == nullptr) return Err_NotFound;
  *memory = imemory(found);
  return Semaphore_Wait((*memory)->lock, kLockWaitMs);
}

}  // namespace

extern "C" {

FWSDK_API Stream *MemoryStream_New(uint32_t n, const void *data) {
  auto *memory = static_cast<MemoryStream *>(Memory_NewZero(sizeof(MemoryStream)));
  if (memory == nullptr) return nullptr;
  new (&memory->total) std::atomic<uint32_t>(0);
  memory->lock = Semaphore_New(1, 1);
  if (memory->lock == nullptr) {
    Memory_Delete(memory);
    return nullptr;
  }
  Stream_Init(MEMORY_STREAM_TYPE, &kMemoryMethods, &memory->header);
  if (n > 0 && data != nullptr) {
    uint32_t written = 0;
    if (Stream_WriteSync(&memory->header, n, data, &written) != Err_None || written != n) {
      idelete(&memory->header);
      return nullptr;
    }
  }
  return &memory->header;
}

FWSDK_API Err MemoryStream_Get(Stream *stream, uint32_t *size, void **copy) {
  MemoryStream *memory = nullptr;
  Err result = ilock_found(stream, &memory);
  if (result != Err_None) return result;
  uint32_t total = memory->total.load();
  if (size != nullptr) *size = total;
  if (copy != nullptr) {
    *copy = nullptr;
    if (total > 0) {
      *copy = Memory_New(total);
      if (*copy == nullptr)
        result = Err_Memory;
      else
        icopy_out(memory, static_cast<uint8_t *>(*copy));
    }
  }
  Semaphore_Signal(memory->lock);
  return result;
}

FWSDK_API Stream *MemoryStream_Duplicate(Stream *stream) {
  uint32_t size = 0;
  void *copy = nullptr;
  if (MemoryStream_Get(stream, &size, &copy) != Err_None) return nullptr;
  Stream *duplicate = MemoryStream_New(size, copy);
  Memory_Delete(copy);
  return duplicate;
}

FWSDK_API Err MemoryStream_Empty(Stream *stream) {
  MemoryStream *memory = nullptr;
  Err result = ilock_found(stream, &memory);
  if (result != Err_None) return result;
  iclear(memory);
  Semaphore_Signal(memory->lock);
  return Err_None;
}

}  // extern "C"
