// The memory stream 'mmst': a queue of bytes in a circular list of chunks.
// Writes append to the last chunk, reads take from the first; a mutex
// serializes them so one thread may write while another reads.
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <mutex>
#include <new>
#include <thread>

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
  std::mutex lock;              // guards the chunks and positions below
  Chunk *last;                  // last chunk; its next is the first chunk
  uint32_t room;                // room left in the last chunk
  uint32_t write_position;      // in the last chunk
  uint32_t readable;            // readable bytes left in the first chunk
  uint32_t read_position;       // in the first chunk
  std::atomic<uint32_t> total;  // bytes held; read without the lock by ReadAvail
  // Changes whenever bytes are taken from the front (reads, emptying), so a
  // reader holding a copy of the front bytes can tell that it is still true.
  std::atomic<uint64_t> generation;
};

MemoryStream *imemory(Stream *stream) { return reinterpret_cast<MemoryStream *>(stream); }

// Takes the lock; 15 when it is not had in time. Uncontended it costs one
// atomic exchange. Holders keep it only for a copy, so a waiter polls with
// yields instead of sleeping: a waiter asleep in the kernel would lose the
// lock again and again to a thread that retakes it at once (one reader
// polling an empty stream would starve the writer).
Err ilock(MemoryStream *memory) {
  if (memory->lock.try_lock()) return Err_None;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMs);
  for (uint32_t attempt = 1;; ++attempt) {
    if (attempt > 64) {
      std::this_thread::yield();
      if ((attempt & 63) == 0 && std::chrono::steady_clock::now() > deadline) return Err_Timeout;
    }
    if (memory->lock.try_lock()) return Err_None;
  }
}

void iunlock(MemoryStream *memory) { memory->lock.unlock(); }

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
  memory->generation.fetch_add(1, std::memory_order_release);
}

void idelete(Stream *stream) {
  MemoryStream *memory = imemory(stream);
  iclear(memory);
  memory->lock.~mutex();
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
  Err locked = ilock(memory);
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
  iunlock(memory);
  return result;
}

// Takes up to n bytes from the front, copied to bytes unless it is NULL;
// the caller holds the lock. Returns the count taken.
uint32_t itake(MemoryStream *memory, uint32_t n, uint8_t *bytes) {
  uint32_t total = memory->total.load();
  uint32_t delivered = 0;
  while (delivered < n && total > 0) {
    Chunk *first = memory->last->next;
    uint32_t part = std::min({memory->readable, n - delivered, total});
    if (bytes != nullptr)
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
  if (delivered > 0) memory->generation.fetch_add(1, std::memory_order_release);
  return delivered;
}

Err iread(Stream *stream, uint32_t n, void *buffer, uint32_t *count) {
  MemoryStream *memory = imemory(stream);
  Err locked = ilock(memory);
  if (locked != Err_None) return locked;
  Err result = memory->total.load() == 0 ? Err_Ended : Err_None;
  *count = itake(memory, n, static_cast<uint8_t *>(buffer));
  iunlock(memory);
  return result;
}

int iread_available(Stream *stream) {
  uint32_t total = imemory(stream)->total.load();
  return total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

const StreamMethodTable kMemoryMethods = {idelete, iread, iread_available, iwrite, nullptr};

// Copies the first n held bytes (at most all) in order into destination,
// taking none of them; returns the count copied. The caller holds the lock.
uint32_t icopy_out(MemoryStream *memory, uint32_t n, uint8_t *destination) {
  uint32_t total = std::min(n, memory->total.load());
  if (total == 0) return 0;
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
  return total;
}

// The memory stream down the chain, locked; 8 when absent, 15 when the lock
// is not had in time.
Err ilock_found(Stream *stream, MemoryStream **memory) {
  Stream *found = Stream_FindType(stream, MEMORY_STREAM_TYPE);
  if (found == nullptr) return Err_NotFound;
  *memory = imemory(found);
  return ilock(*memory);
}

}  // namespace

namespace fwsdk {

bool is_memory_stream(const Stream *stream) {
  return stream != nullptr && stream->type == MEMORY_STREAM_TYPE &&
         stream->methods == &kMemoryMethods;
}

uint64_t memory_stream_generation(Stream *stream) {
  return imemory(stream)->generation.load(std::memory_order_acquire);
}

Err memory_stream_peek(Stream *stream, uint32_t n, void *buffer, uint32_t *copied,
                       uint64_t *generation) {
  MemoryStream *memory = imemory(stream);
  *copied = 0;
  Err locked = ilock(memory);
  if (locked != Err_None) return locked;
  *copied = icopy_out(memory, n, static_cast<uint8_t *>(buffer));
  *generation = memory->generation.load(std::memory_order_relaxed);
  iunlock(memory);
  return Err_None;
}

Err memory_stream_consume(Stream *stream, uint32_t n, uint64_t *generation) {
  MemoryStream *memory = imemory(stream);
  Err locked = ilock(memory);
  if (locked != Err_None) return locked;
  itake(memory, n, nullptr);
  *generation = memory->generation.load(std::memory_order_relaxed);
  iunlock(memory);
  return Err_None;
}

}  // namespace fwsdk

extern "C" {

FWSDK_API Stream *MemoryStream_New(uint32_t n, const void *data) {
  auto *memory = static_cast<MemoryStream *>(Memory_NewZero(sizeof(MemoryStream)));
  if (memory == nullptr) return nullptr;
  new (&memory->total) std::atomic<uint32_t>(0);
  new (&memory->generation) std::atomic<uint64_t>(0);
  new (&memory->lock) std::mutex;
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
        icopy_out(memory, total, static_cast<uint8_t *>(*copy));
    }
  }
  iunlock(memory);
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
  iunlock(memory);
  return Err_None;
}

}  // extern "C"
