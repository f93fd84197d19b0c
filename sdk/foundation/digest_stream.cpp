// The digest filter 'stmd': runs a digest over every byte that passes.
// Once the bytes come in large pieces, the digest runs beside the caller:
// each piece is copied into a small ring and digested, in the order the
// pieces passed, by a thread of the filter's own, so that the caller's
// network and disk work goes on while the digest catches up. Taking,
// resetting or dropping the digest waits until the ring is empty.
#include <fwsdk/Digest.h>
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>

#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/stream_internal.h"

namespace {

using fwsdk::FilterStream;

// Pieces of at least this size start the digest beside the caller; below
// it the copy and the hand-over cost more than they save.
constexpr uint32_t kBesideFrom = 65536;
// Pieces the ring holds: enough that the caller rarely waits for the
// digest while it reads or writes the next one.
constexpr size_t kRingSlots = 4;

struct DigestStream;

// The ring of pieces waiting for the digest and the thread that digests
// them. The context belongs to the thread while pieces wait, to the caller
// once the ring is empty.
struct BesideDigest {
  std::mutex ring_mutex;  // guards first, waiting and stopping
  std::condition_variable changed;
  std::vector<unsigned char> slots[kRingSlots];
  size_t first = 0;    // the oldest waiting piece
  size_t waiting = 0;  // pieces filled and not yet digested
  bool stopping = false;
  std::thread thread;
};

struct DigestStream {
  FilterStream filter;
  const DigestMethodTable *row;
  BesideDigest *beside;                               // NULL: the digest runs in the caller's calls
  alignas(std::max_align_t) unsigned char context[];  // the row's context_size bytes
};

void idigest_ring(DigestStream *digest) {
  BesideDigest &ring = *digest->beside;
  std::unique_lock<std::mutex> lock(ring.ring_mutex);
  for (;;) {
    ring.changed.wait(lock, [&] { return ring.waiting > 0 || ring.stopping; });
    if (ring.waiting == 0) return;
    std::vector<unsigned char> &piece = ring.slots[ring.first];
    lock.unlock();
    digest->row->iterate(piece.size(), piece.data(), digest->context);
    lock.lock();
    ring.first = (ring.first + 1) % kRingSlots;
    --ring.waiting;
    ring.changed.notify_all();
  }
}

// Starts the thread; false (the digest stays in line) when it cannot.
bool istart_beside(DigestStream *digest) {
  auto *ring = new (std::nothrow) BesideDigest;
  if (ring == nullptr) return false;
  digest->beside = ring;
  try {
    ring->thread = std::thread(idigest_ring, digest);
  } catch (const std::system_error &) {
    digest->beside = nullptr;
    delete ring;
    return false;
  }
  return true;
}

// Waits until every piece handed over is in the context.
void idrain(DigestStream *digest) {
  if (digest->beside == nullptr) return;
  BesideDigest &ring = *digest->beside;
  std::unique_lock<std::mutex> lock(ring.ring_mutex);
  ring.changed.wait(lock, [&] { return ring.waiting == 0; });
}

void istop_beside(DigestStream *digest) {
  if (digest->beside == nullptr) return;
  BesideDigest *ring = digest->beside;
  {
    std::lock_guard<std::mutex> lock(ring->ring_mutex);
    ring->stopping = true;
  }
  ring->changed.notify_all();
  ring->thread.join();  // digests what waits first
  digest->beside = nullptr;
  delete ring;
}

// Digests n bytes that passed: in line, or handed to the ring.
void idigest_bytes(DigestStream *digest, uint32_t n, const void *bytes) {
  if (digest->beside == nullptr && (n < kBesideFrom || !istart_beside(digest))) {
    digest->row->iterate(n, bytes, digest->context);
    return;
  }
  BesideDigest &ring = *digest->beside;
  size_t slot;
  {
    std::unique_lock<std::mutex> lock(ring.ring_mutex);
    ring.changed.wait(lock, [&] { return ring.waiting < kRingSlots; });
    slot = (ring.first + ring.waiting) % kRingSlots;
  }
  // A free slot is the caller's alone until it is counted as waiting.
  try {
    ring.slots[slot].assign(static_cast<const unsigned char *>(bytes),
                            static_cast<const unsigned char *>(bytes) + n);
  } catch (const std::bad_alloc &) {
    // No room for the copy: once the ring is empty the context is the
    // caller's again, and this piece is digested in line, still in order.
    idrain(digest);
    digest->row->iterate(n, bytes, digest->context);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(ring.ring_mutex);
    ++ring.waiting;
  }
  ring.changed.notify_all();
}

// Contexts up to this size are copied on the stack for DigestStream_Get.
constexpr size_t kLocalContextSize = 1024;

DigestStream *idigest(Stream *stream) { return reinterpret_cast<DigestStream *>(stream); }

void ifree(DigestStream *digest, bool drop_below) {
  istop_beside(digest);
  if (drop_below) Stream_Delete(digest->filter.below);
  Memory_Delete(digest);
}

void idelete(Stream *stream) { ifree(idigest(stream), true); }

void ifree_kept_below(FilterStream *filter) {
  ifree(reinterpret_cast<DigestStream *>(filter), false);
}

Err iread(Stream *stream, uint32_t n, void *buffer, uint32_t *count) {
  DigestStream *digest = idigest(stream);
  Err result = Stream_Read(digest->filter.below, n, buffer, count);
  // Every byte moved counts, also bytes that came with a Block or End result.
  if (*count > 0) idigest_bytes(digest, *count < n ? *count : n, buffer);
  return result;
}

Err iwrite(Stream *stream, uint32_t n, const void *buffer, uint32_t *count) {
  DigestStream *digest = idigest(stream);
  Err result = Stream_Write(digest->filter.below, n, buffer, count);
  // Every byte moved counts, also bytes that came with a Block or End result.
  if (*count > 0) idigest_bytes(digest, *count < n ? *count : n, buffer);
  return result;
}

const StreamMethodTable kDigestMethods = {idelete, iread, fwsdk::read_available_below, iwrite,
                                          fwsdk::find_type_below};

}  // namespace

extern "C" {

FWSDK_API Err DigestStream_New(const char *digest_name, Stream **stream) {
  const DigestMethodTable *row = Digest_GetMethodTable(digest_name);
  if (row == nullptr) return Err_NotFound;
  auto *digest =
      static_cast<DigestStream *>(Memory_NewZero(sizeof(DigestStream) + row->context_size));
  if (digest == nullptr) return Err_Memory;
  Stream_Init(DIGEST_STREAM_TYPE, &kDigestMethods, &digest->filter.header);
  digest->row = row;
  row->start(digest->context);
  digest->filter.below = *stream;
  *stream = &digest->filter.header;
  return Err_None;
}

FWSDK_API Err DigestStream_Reset(Stream *stream) {
  Stream *found = Stream_FindType(stream, DIGEST_STREAM_TYPE);
  if (found == nullptr) return Err_NotFound;
  idrain(idigest(found));
  idigest(found)->row->start(idigest(found)->context);
  return Err_None;
}

FWSDK_API Err DigestStream_Get(Stream *stream, uint32_t *size, void *digest_out) {
  Stream *found = Stream_FindType(stream, DIGEST_STREAM_TYPE);
  if (found == nullptr) return Err_NotFound;
  DigestStream *digest = idigest(found);
  if (size != nullptr) *size = static_cast<uint32_t>(digest->row->size);
  if (digest_out == nullptr) return Err_None;
  idrain(digest);
  // End spends a context: finish a copy so the running digest goes on.
  alignas(std::max_align_t) unsigned char local[kLocalContextSize];
  void *copy = local;
  if (digest->row->context_size > sizeof local) {
    copy = Memory_New(digest->row->context_size);
    if (copy == nullptr) return Err_Memory;
  }
  Memory_Copy(digest->row->context_size, digest->context, copy);
  digest->row->end(copy, digest_out);
  if (copy != local) Memory_Delete(copy);
  return Err_None;
}

FWSDK_API Err DigestStream_Remove(Stream **stream) {
  return fwsdk::remove_filter(stream, DIGEST_STREAM_TYPE, ifree_kept_below);
}

}  // extern "C"
