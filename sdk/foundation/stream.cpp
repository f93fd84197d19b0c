// The stream header, the generic operations on any kind, and the links of
// the filter chains.
#include <fwsdk/Stream.h>
#include <fwsdk/Thread.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "foundation/stream_internal.h"

namespace fwsdk {

// The list guards the casts to FilterStream: a kind belongs here only if its record begins with
// the header and then below.
bool is_filter_stream(const Stream *stream) {
  switch (stream->type) {
    case CRLF_STREAM_TYPE:
    case DIGEST_STREAM_TYPE:
    case BUFFER_STREAM_TYPE:
    case PROGRESS_STREAM_TYPE:
    case SIZE_STREAM_TYPE:
      return true;
    default:
      return false;
  }
}

// The tag must name a kind laid out as FilterStream, since the stream found is cast to it. On
// failure neither the chain nor *filter is changed.
Err unlink_filter(Stream **top, StreamType tag, FilterStream **filter) {
  Stream *found = Stream_FindType(*top, tag);
  if (found == nullptr) return Err_NotFound;
  // Walk down to the link that names the filter; only filters of a known
  // layout can be stepped through.
  Stream **link = top;
  // link is the address of the pointer being followed, so the head needs no special case. For A
  // over B over C with B wanted, link moves from top to A's below, which holds B; storing C there
  // takes B out.
  while (*link != found) {
    if (!is_filter_stream(*link)) return Err_Invalid;
    link = &reinterpret_cast<FilterStream *>(*link)->below;
    // The search can find a stream that the below links don't lead to; the walk then ends at the
    // bottom.
    if (*link == nullptr) return Err_NotFound;
  }
  auto *unlinked = reinterpret_cast<FilterStream *>(found);
  *link = unlinked->below;
  // Cleared only after *link has taken over the value, so the detached filter no longer refers to
  // the chain still in use.
  unlinked->below = nullptr;
  *filter = unlinked;
  return Err_None;
}

Err remove_filter(Stream **top, StreamType tag, void (*free_kept_below)(FilterStream *)) {
  FilterStream *filter = nullptr;
  Err result = unlink_filter(top, tag, &filter);
  if (result == Err_None) free_kept_below(filter);
  return result;
}

// Starts one stream down because Stream_FindType has already compared the filter's own type before
// calling this.
Stream *find_type_below(Stream *stream, StreamType tag) {
  return Stream_FindType(reinterpret_cast<FilterStream *>(stream)->below, tag);
}

int read_available_below(Stream *stream) {
  return Stream_ReadAvail(reinterpret_cast<FilterStream *>(stream)->below);
}

// An unknown count (-1) below survives only while the filter holds nothing. With 5 bytes held, -1
// below gives 5 and 7 below gives 12; larger sums stop at INT_MAX.
int read_available_plus(Stream *below, uint64_t held) {
  int available = below != nullptr ? Stream_ReadAvail(below) : -1;
  if (held == 0) return available;
  if (available < 0) available = 0;
  uint64_t sum = static_cast<uint64_t>(available) + held;
  return sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
}

}  // namespace fwsdk

namespace {

// Room for the longest formatted text plus the NUL vsnprintf writes.
constexpr size_t kFormatBufferSize = STREAM_FORMAT_SIZE + 1;

// Formats into a bounded buffer, appends the line end when asked, and writes
// the whole text; 10 and nothing written when it does not fit.
Err iwrite_formatted(Stream *stream, bool line, const char *format, va_list args)
    FWSDK_PRINTF(3, 0);
Err iwrite_formatted(Stream *stream, bool line, const char *format, va_list args) {
  char text[kFormatBufferSize];
  // A line leaves two bytes for CR LF, so both forms write at most STREAM_FORMAT_SIZE bytes. The
  // CR may overwrite the NUL, as the write goes by size.
  const size_t limit = line ? STREAM_FORMAT_SIZE - 2 : STREAM_FORMAT_SIZE;
  int length = std::vsnprintf(text, sizeof text, format, args);
  if (length < 0) return Err_Fail;
  // vsnprintf returns the length the whole text needs, even when it had to cut it, so an oversized
  // text is caught before any byte goes out.
  if (static_cast<size_t>(length) > limit) return Err_Exceed;
  size_t size = static_cast<size_t>(length);
  if (line) {
    text[size++] = '\r';
    text[size++] = '\n';
  }
  return Stream_WriteSync(stream, static_cast<uint32_t>(size), text, nullptr);
}

// Repeats one single read or write on the rest of the buffer while it
// returns 0 or 11 and bytes remain.
template <typename Single, typename Byte>
Err irepeat(Single single, Stream *stream, uint32_t n, Byte *bytes, uint32_t *count) {
  // With n = 10 and a first call that moves 4, the second is offered 6 bytes at offset 4. With n =
  // 0 the single operation isn't called and the result is Err_None.
  uint32_t remaining = n;
  Err result = Err_None;
  while (remaining > 0) {
    uint32_t moved = 0;
    result = single(stream, remaining, bytes + (n - remaining), &moved);
    // Clamped because remaining is unsigned: a reported count above it would wrap round to a huge
    // value and carry the loop past the buffer.
    remaining -= moved < remaining ? moved : remaining;
    if (result == Err_Block) {
      if (moved == 0) Thread_Yield();  // nothing ready yet: give the CPU away
    } else if (result != Err_None) {
      break;
    }
  }
  // Set after a failure as well, so the caller learns how much was moved before it.
  if (count != nullptr) *count = n - remaining;
  return result;
}

// Whether the bytes stored so far end with the delimiter.
bool iends_with(uint32_t stored, const uint8_t *buffer, uint32_t length, const uint8_t *delimiter) {
  // The length test must come first; with fewer bytes stored than the delimiter has, the pointer
  // would fall before the buffer.
  return stored >= length && std::memcmp(buffer + stored - length, delimiter, length) == 0;
}

}  // namespace

extern "C" {

// The creator holds the first reference and gives it up with Stream_Delete.
FWSDK_API void Stream_Init(StreamType tag, const StreamMethodTable *methods, Stream *stream) {
  stream->type = tag;
  stream->reference_count = 1;
  stream->methods = methods;
}

FWSDK_API Stream *Stream_Reference(Stream *stream) {
  if (stream != nullptr) ++stream->reference_count;
  return stream;
}

// Drops one reference; the kind's own routine runs when none is left. After one Stream_Reference
// on a new stream, the first call leaves the count at 1 and the second frees.
FWSDK_API void Stream_Delete(Stream *stream) {
  if (stream == nullptr) return;
  if (--stream->reference_count <= 0 && stream->methods != nullptr &&
      stream->methods->delete_stream != nullptr)
    stream->methods->delete_stream(stream);
}

// count must not be NULL here, unlike in Stream_ReadSync. It is zeroed first, so a method that
// fails without setting it reports no bytes.
FWSDK_API Err Stream_Read(Stream *stream, uint32_t n, void *buffer, uint32_t *count) {
  *count = 0;
  return stream->methods->read(stream, n, buffer, count);
}

FWSDK_API Err Stream_Write(Stream *stream, uint32_t n, const void *buffer, uint32_t *count) {
  *count = 0;
  return stream->methods->write(stream, n, buffer, count);
}

FWSDK_API int Stream_ReadAvail(Stream *stream) {
  if (stream == nullptr || stream->methods->read_available == nullptr) return -1;
  return stream->methods->read_available(stream);
}

FWSDK_API Stream *Stream_GetType(Stream *stream, StreamType tag) {
  return stream != nullptr && stream->type == tag ? stream : nullptr;
}

// Filters supply find_type_below as their routine, which calls back here for the next stream; the
// search thus descends until a type matches, a stream has no find_type or the chain ends.
FWSDK_API Stream *Stream_FindType(Stream *stream, StreamType tag) {
  if (stream == nullptr) return nullptr;
  if (stream->type == tag) return stream;
  if (stream->methods->find_type == nullptr) return nullptr;
  return stream->methods->find_type(stream, tag);
}

FWSDK_API Err Stream_ReadSync(Stream *stream, uint32_t n, void *buffer, uint32_t *count) {
  return irepeat(Stream_Read, stream, n, static_cast<uint8_t *>(buffer), count);
}

FWSDK_API Err Stream_WriteSync(Stream *stream, uint32_t n, const void *buffer, uint32_t *count) {
  return irepeat(Stream_Write, stream, n, static_cast<const uint8_t *>(buffer), count);
}

// Formatting uses up args: the caller must not read from the list again without restarting it, and
// still has to call va_end.
FWSDK_API Err Stream_VWriteF(Stream *stream, const char *format, va_list args) {
  return iwrite_formatted(stream, false, format, args);
}

FWSDK_API Err Stream_WriteF(Stream *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  Err result = iwrite_formatted(stream, false, format, args);
  va_end(args);
  return result;
}

FWSDK_API Err Stream_VWriteFLine(Stream *stream, const char *format, va_list args) {
  return iwrite_formatted(stream, true, format, args);
}

FWSDK_API Err Stream_WriteFLine(Stream *stream, const char *format, ...) {
  va_list args;
  va_start(args, format);
  Err result = iwrite_formatted(stream, true, format, args);
  va_end(args);
  return result;
}

// Reads single bytes so that nothing beyond the delimiter is taken from the stream. The delimiter
// stays in the buffer and is counted: for CR LF and the input "a\r\r\nb", 4 bytes are stored and
// "b" is left for the next read.
FWSDK_API Err Stream_ReadTo(Stream *stream, uint32_t delimiter_length, const void *delimiter,
                            uint32_t buffer_size, void *buffer, uint32_t *count) {
  if (count != nullptr) *count = 0;
  if (delimiter_length == 0) return Err_None;
  if (delimiter_length > buffer_size) return Err_Exceed;
  const auto *wanted = static_cast<const uint8_t *>(delimiter);
  auto *bytes = static_cast<uint8_t *>(buffer);
  uint32_t stored = 0;
  Err result = Err_Exceed;
  // Comparing the tail after every byte lets a byte that breaks a partial
  // match begin a new one.
  while (stored < buffer_size) {
    uint32_t moved = 0;
    result = Stream_ReadSync(stream, 1, bytes + stored, &moved);
    if (result != Err_None) break;
    stored += moved;
    if (iends_with(stored, bytes, delimiter_length, wanted)) break;
    // Reset for the loop condition: if the buffer is now full, the loop ends with Err_Exceed,
    // while a match leaves by the break above with Err_None.
    result = Err_Exceed;
  }
  if (count != nullptr) *count = stored;
  return result;
}

FWSDK_API Err Stream_ReadLine(Stream *stream, uint32_t buffer_size, char *buffer,
                              uint32_t *length) {
  if (length != nullptr) *length = 0;
  if (buffer_size == 0) return Err_Exceed;
  uint32_t stored = 0;
  Err result = Stream_ReadTo(stream, 1, "\n", buffer_size, buffer, &stored);
  // Noted before trimming, so a last line made up of line-end characters alone still counts as
  // read.
  const bool read_some = stored > 0;
  // Stream_ReadTo may fill the whole buffer, so the last byte gives way to the NUL. With size 4,
  // "abc\n" loses just its LF and yields "abc".
  if (stored > buffer_size - 1) stored = buffer_size - 1;
  while (stored > 0 && (buffer[stored - 1] == '\r' || buffer[stored - 1] == '\n')) --stored;
  buffer[stored] = '\0';
  if (length != nullptr) *length = stored;
  // A last line without LF is a success; the end is reported by the next call, which reads
  // nothing.
  if (result == Err_Ended && read_some) return Err_None;
  return result;
}

}  // extern "C"
