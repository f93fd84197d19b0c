// The digest filter 'stmd': runs a digest over every byte that passes.
#include <fwsdk/Digest.h>
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>

#include <cstddef>

#include "foundation/stream_internal.h"

namespace {

using fwsdk::FilterStream;

struct DigestStream {
  FilterStream filter;
  const DigestMethodTable *row;
  alignas(std::max_align_t) unsigned char context[];  // the row's context_size bytes
};

// Contexts up to this size are copied on the stack for DigestStream_Get.
constexpr size_t kLocalContextSize = 1024;

DigestStream *idigest(Stream *stream) { return reinterpret_cast<DigestStream *>(stream); }

void ifree(DigestStream *digest, bool drop_below) {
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
  if (*count > 0) digest->row->iterate(*count < n ? *count : n, buffer, digest->context);
  return result;
}

Err iwrite(Stream *stream, uint32_t n, const void *buffer, uint32_t *count) {
  DigestStream *digest = idigest(stream);
  Err result = Stream_Write(digest->filter.below, n, buffer, count);
  // Every byte moved counts, also bytes that came with a Block or End result.
  if (*count > 0) digest->row->iterate(*count < n ? *count : n, buffer, digest->context);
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
  idigest(found)->row->start(idigest(found)->context);
  return Err_None;
}

FWSDK_API Err DigestStream_Get(Stream *stream, uint32_t *size, void *digest_out) {
  Stream *found = Stream_FindType(stream, DIGEST_STREAM_TYPE);
  if (found == nullptr) return Err_NotFound;
  DigestStream *digest = idigest(found);
  if (size != nullptr) *size = static_cast<uint32_t>(digest->row->size);
  if (digest_out == nullptr) return Err_None;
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
