// The line-end filter 'asci': reads deliver every LF that does not follow a
// CR as CR LF; writes pass through unchanged.
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>

#include <cstring>

#include "foundation/stream_internal.h"

namespace fwsdk {

void crlf_convert(uint8_t &previous, const uint8_t *source, size_t n, uint8_t *destination,
                  size_t room, size_t &consumed, size_t &produced) {
  size_t in = 0;
  size_t out = 0;
  uint8_t last = previous;
  while (in < n && out < room) {
    uint8_t byte = source[in];
    if (crlf_inserts_cr(last, byte)) {
      // The inserted CR goes out alone; the LF, now after a CR, follows as
      // itself on the next step (or the next read).
      byte = '\r';
    } else {
      ++in;
    }
    if (destination != nullptr) destination[out] = byte;
    ++out;
    last = byte;
  }
  previous = last;
  consumed = in;
  produced = out;
}

}  // namespace fwsdk

namespace {

using fwsdk::FilterStream;

// The conversion buffer never grows past this, however much a caller asks
// for at once: a read may deliver fewer bytes than asked.
constexpr uint32_t kMaxConversionCapacity = 1u << 20;
constexpr uint32_t kCapacityStep = 1024;

struct CRLFStream {
  FilterStream filter;
  uint8_t previous;
  uint8_t *buffer;
  uint32_t capacity;
  uint32_t waiting;  // unconverted bytes at the front of the buffer
};

CRLFStream *icrlf(Stream *stream) { return reinterpret_cast<CRLFStream *>(stream); }

void ifree(CRLFStream *crlf, bool drop_below) {
  if (drop_below) Stream_Delete(crlf->filter.below);
  Memory_Delete(crlf->buffer);
  Memory_Delete(crlf);
}

void idelete(Stream *stream) { ifree(icrlf(stream), true); }

void ifree_kept_below(FilterStream *filter) {
  ifree(reinterpret_cast<CRLFStream *>(filter), false);
}

// Makes room for a read of want bytes from below; 3 when out of memory.
Err igrow(CRLFStream *crlf, uint32_t want) {
  if (want > kMaxConversionCapacity) want = kMaxConversionCapacity;
  if (crlf->buffer != nullptr && crlf->capacity >= want) return Err_None;
  uint64_t size = (static_cast<uint64_t>(want) / kCapacityStep + 1) * kCapacityStep;
  if (size > kMaxConversionCapacity) size = kMaxConversionCapacity;
  auto *grown = static_cast<uint8_t *>(Memory_New(size));
  if (grown == nullptr) return Err_Memory;
  Memory_Delete(crlf->buffer);
  crlf->buffer = grown;
  crlf->capacity = static_cast<uint32_t>(size);
  return Err_None;
}

// Converts waiting bytes into the caller's buffer; unconverted ones move to
// the front.
void ideliver(CRLFStream *crlf, uint32_t room, uint8_t *out, uint32_t &delivered) {
  size_t consumed = 0;
  size_t produced = 0;
  fwsdk::crlf_convert(crlf->previous, crlf->buffer, crlf->waiting, out + delivered, room, consumed,
                      produced);
  delivered += static_cast<uint32_t>(produced);
  crlf->waiting -= static_cast<uint32_t>(consumed);
  if (crlf->waiting > 0) std::memmove(crlf->buffer, crlf->buffer + consumed, crlf->waiting);
}

Err iread(Stream *stream, uint32_t n, void *buffer, uint32_t *count) {
  CRLFStream *crlf = icrlf(stream);
  auto *out = static_cast<uint8_t *>(buffer);
  uint32_t delivered = 0;
  Err result = Err_None;
  while (delivered < n) {
    if (crlf->waiting > 0) {
      ideliver(crlf, n - delivered, out, delivered);
      continue;
    }
    result = igrow(crlf, n);
    if (result != Err_None) break;
    uint32_t want = n - delivered;
    if (want > crlf->capacity) want = crlf->capacity;
    uint32_t read = 0;
    result = Stream_Read(crlf->filter.below, want, crlf->buffer, &read);
    crlf->waiting = read < want ? read : want;
    if (crlf->waiting > 0) ideliver(crlf, n - delivered, out, delivered);
    if (result != Err_None || read == 0) break;  // never spin on a stream that moves nothing
  }
  *count = delivered;
  if (result == Err_Ended && delivered > 0) return Err_None;
  if (result == Err_Memory && delivered > 0) return Err_None;
  return result;
}

Err iwrite(Stream *stream, uint32_t n, const void *buffer, uint32_t *count) {
  return Stream_Write(icrlf(stream)->filter.below, n, buffer, count);
}

int iread_available(Stream *stream) {
  // Bytes waiting for conversion can be delivered without blocking, too.
  CRLFStream *crlf = icrlf(stream);
  return fwsdk::read_available_plus(crlf->filter.below, crlf->waiting);
}

const StreamMethodTable kCRLFMethods = {idelete, iread, iread_available, iwrite,
                                        fwsdk::find_type_below};

}  // namespace

extern "C" {

FWSDK_API Err CRLFStream_New(Stream **stream) {
  auto *crlf = static_cast<CRLFStream *>(Memory_NewZero(sizeof(CRLFStream)));
  if (crlf == nullptr) return Err_Memory;
  Stream_Init(CRLF_STREAM_TYPE, &kCRLFMethods, &crlf->filter.header);
  crlf->filter.below = *stream;
  crlf->previous = fwsdk::kCrlfNoPrevious;
  *stream = &crlf->filter.header;
  return Err_None;
}

FWSDK_API Err CRLFStream_Remove(Stream **stream) {
  return fwsdk::remove_filter(stream, CRLF_STREAM_TYPE, ifree_kept_below);
}

FWSDK_API Err CRLFStream_Reset(Stream *stream) {
  Stream *found = Stream_FindType(stream, CRLF_STREAM_TYPE);
  if (found == nullptr) return Err_NotFound;
  CRLFStream *crlf = icrlf(found);
  Memory_Delete(crlf->buffer);
  crlf->buffer = nullptr;
  crlf->capacity = 0;
  crlf->waiting = 0;
  return Err_None;
}

}  // extern "C"
