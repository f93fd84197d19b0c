// Pieces shared by the stream kinds of the SDK.
#pragma once

#include <fwsdk/Stream.h>

#include <cstddef>
#include <cstdint>

namespace fwsdk {

// Every filter kind of this module begins its record with this: the header,
// then the stream below. Unlinking a filter from the middle of a chain walks
// these links.
struct FilterStream {
  Stream header;
  Stream *below;
};

// True for the filter kinds laid out as FilterStream.
bool is_filter_stream(const Stream *stream);

// Finds the filter of the kind down *top's chain and unlinks it: the link
// that named it (the caller's pointer or the filter above's below) then
// names the filter's stream below. 8 when absent; 4 when a stream of an
// unknown layout lies above it. *filter gets the unlinked filter.
Err unlink_filter(Stream **top, StreamType tag, FilterStream **filter);

// unlink_filter, then free_kept_below frees the unlinked filter without
// dropping the stream that was below it.
Err remove_filter(Stream **top, StreamType tag, void (*free_kept_below)(FilterStream *));

// The find-type routine of every filter: forwards the search below.
Stream *find_type_below(Stream *stream, StreamType tag);
// The read-available routine of the filters that report the stream below's.
int read_available_below(Stream *stream);
// below's read-available count plus bytes the filter holds itself.
int read_available_plus(Stream *below, uint64_t held);

// Whether the line-end filter delivers an inserted CR before this byte.
inline bool crlf_inserts_cr(uint8_t previous, uint8_t byte) {
  return byte == '\n' && previous != '\r';
}

// Line-end conversion as the 'asci' filter delivers it: every LF whose
// previous character is not CR comes out as CR LF. The CR of such a pair is
// one output byte on its own (the previous character then becomes CR), so
// the output may end between the pair and the LF follows next time.
// Converts from source until n bytes are consumed or room output bytes were
// produced; destination NULL only counts. previous is updated.
void crlf_convert(uint8_t &previous, const uint8_t *source, size_t n, uint8_t *destination,
                  size_t room, size_t &consumed, size_t &produced);

// Read-ahead of the serializer on a memory stream: it copies front bytes
// without taking them, serves its reads from the copy and afterwards takes
// exactly the bytes it used. The generation changes whenever front bytes are
// taken, so an unchanged generation proves the copy still matches the front.
bool is_memory_stream(const Stream *stream);
uint64_t memory_stream_generation(Stream *memory);
// Copies up to n front bytes into buffer (*copied of them), taking none;
// *generation gets the current generation. 15 when the lock is not had.
Err memory_stream_peek(Stream *memory, uint32_t n, void *buffer, uint32_t *copied,
                       uint64_t *generation);
// Takes n front bytes (at most all) as a read would, without copying them;
// *generation gets the generation afterwards.
Err memory_stream_consume(Stream *memory, uint32_t n, uint64_t *generation);

// The character a line-end filter starts with ("nothing seen yet").
constexpr uint8_t kCrlfNoPrevious = 0xFF;

}  // namespace fwsdk
