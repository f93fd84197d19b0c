// The stream header and the generic single-call operations.
#include <fwsdk/Stream.h>

extern "C" {

FWSDK_API void Stream_Init(StreamType tag, const StreamMethodTable *methods, Stream *stream) {
  stream->type = tag;
  stream->reference_count = 1;
  stream->methods = methods;
}

FWSDK_API Stream *Stream_Reference(Stream *stream) {
  if (stream != nullptr) ++stream->reference_count;
  return stream;
}

FWSDK_API void Stream_Delete(Stream *stream) {
  if (stream == nullptr) return;
  if (--stream->reference_count <= 0 && stream->methods != nullptr &&
      stream->methods->delete_stream != nullptr)
    stream->methods->delete_stream(stream);
}

FWSDK_API Err Stream_Read(Stream *stream, uint32_t n, void *buffer, uint32_t *count) {
  *count = 0;
  return stream->methods->read(stream, n, buffer, count);
}

FWSDK_API Err Stream_Write(Stream *stream, uint32_t n, const void *buffer, uint32_t *count) {
  *count = 0;
  return stream->methods->write(stream, n, buffer, count);
}

}  // extern "C"
