// The size filter 'szst': limits the bytes read to a limit and counts the
// bytes written; without a stream below, writes are only counted.
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>

#include <algorithm>

#include "foundation/stream_internal.h"

namespace {

using fwsdk::FilterStream;

// The filter has to stay the first member, because isize casts the Stream pointer straight to this
// record. left counts down from limit as bytes are read, while written counts up.
struct SizeStream {
  FilterStream filter;  // below may be NULL
  uint32_t limit;
  uint32_t left;
  uint32_t written;
};

SizeStream *isize(Stream *stream) { return reinterpret_cast<SizeStream *>(stream); }

// Owns the stream below and deletes it along with the filter.
void idelete(Stream *stream) {
  Stream_Delete(isize(stream)->filter.below);
  Memory_Delete(stream);
}

// Asks for no more than is left: with 30 left, a request for 50 becomes 30. Once nothing is left,
// reads give Err_Exceed whether or not there is a stream below.
Err iread(Stream *stream, uint32_t n, void *buffer, uint32_t *count) {
  SizeStream *size = isize(stream);
  if (size->left == 0) return Err_Exceed;
  if (size->filter.below == nullptr) return Err_Ended;
  Err result = Stream_Read(size->filter.below, std::min(n, size->left), buffer, count);
  // Charged by the bytes delivered, even when the read also returned an error; the min keeps left
  // from wrapping below zero.
  size->left -= std::min(*count, size->left);
  return result;
}

Err iwrite(Stream *stream, uint32_t n, const void *buffer, uint32_t *count) {
  SizeStream *size = isize(stream);
  // The written count is 32 bits: accept no more than it can hold.
  uint32_t want = std::min(n, UINT32_MAX - size->written);
  // Only a full counter is an error. A write of 0 bytes still goes through.
  if (n > 0 && want == 0) return Err_Exceed;
  Err result = Err_None;
  if (size->filter.below != nullptr)
    result = Stream_Write(size->filter.below, want, buffer, count);
  else
    *count = want;
  size->written += std::min(*count, want);
  return result;
}

const StreamMethodTable kSizeMethods = {idelete, iread, nullptr, iwrite, fwsdk::find_type_below};

}  // namespace

extern "C" {

// On success the filter takes over below; when the allocation fails, below stays with the caller.
FWSDK_API Stream *SizeStream_New(uint32_t limit, Stream *below) {
  auto *size = static_cast<SizeStream *>(Memory_NewZero(sizeof(SizeStream)));
  if (size == nullptr) return nullptr;
  Stream_Init(SIZE_STREAM_TYPE, &kSizeMethods, &size->filter.header);
  size->filter.below = below;
  size->limit = limit;
  size->left = limit;
  return &size->filter.header;
}

FWSDK_API Err SizeStream_Remove(Stream *stream, uint32_t *read, uint32_t *left, uint32_t *written,
                                Stream **below) {
  if (Stream_GetType(stream, SIZE_STREAM_TYPE) == nullptr) return Err_Invalid;
  SizeStream *size = isize(stream);
  if (read != nullptr) *read = size->limit - size->left;
  if (left != nullptr) *left = size->left;
  if (written != nullptr) *written = size->written;
  // Detached before the delete, so the caller now owns it. Without a below argument, the lower
  // stream is deleted together with the filter.
  if (below != nullptr) {
    *below = size->filter.below;
    size->filter.below = nullptr;
  }
  idelete(stream);
  return Err_None;
}

}  // extern "C"
