// The body layers of an HTTP connection: while a response body is read, a
// layer on top of the socket stream ends it where it ends, so a caller's
// pump stops at the end of the body instead of waiting for more bytes that
// a kept-alive connection never sends. The chunked layer ('chst') decodes
// a chunked body; the counted layer ('htbd') delivers Content-length
// bytes, or everything up to the close when the length is not known.
//
// Both end with 9 only where the body really ends: after the closing chunk
// (and its trailers), after Content-length bytes, or at the close of a body
// that has no length. A connection that ends earlier gives 6 (a broken
// connection), so no pump and no reader takes a cut body for a whole one.
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>
#include <fwsdk/String.h>

#include <algorithm>
#include <cstring>

#include "net/http_internal.h"

namespace fwsdk {

// Chunk states: a chunk-size line next, a CR LF and a chunk-size line next,
// or (above 0) bytes left in the chunk; and the end after the last chunk.
constexpr int64_t kChunkSizeLine = -1;
constexpr int64_t kChunkEnd = 0;
constexpr int64_t kChunkDone = -2;
constexpr uint32_t kChunkLineSize = 4096 + 1;
constexpr int kMaxTrailerLines = 100;
// What a read gives once the connection ended inside the body.
constexpr Err kBodyCutShort = Err_NotInited;

struct HTTPBody {
  Stream header;
  Stream *below;  // the connection's base stream (not owned)
  HTTPc *connection;
  BodyEnd end;
  int64_t chunk;  // chunked: the chunk state
  uint64_t left;  // counted: bytes still to come
  bool finished;  // the whole body has been delivered
  Err failure;    // a read that failed leaves the body unusable
};

}  // namespace fwsdk

namespace {

using fwsdk::BodyEnd;
using fwsdk::HTTPBody;

constexpr StreamType kChunkedType = FWSDK_TAG('c', 'h', 's', 't');
constexpr StreamType kCountedType = FWSDK_TAG('h', 't', 'b', 'd');

HTTPBody *ibody(Stream *stream) { return reinterpret_cast<HTTPBody *>(stream); }

// The end of the connection below before the body's own end is a failure.
Err icut_short(Err result) { return result == Err_Ended ? fwsdk::kBodyCutShort : result; }

void idelete(Stream *stream) { Memory_Delete(stream); }

int ihex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A chunk-size line: hexadecimal digits before any ';' extension, at most
// eight of them (so the size fits 32 bits unsigned). 19 for anything else.
Err iparse_chunk_size(char *line, int64_t *size) {
  line[std::strcspn(line, ";")] = '\0';
  char *start = line;
  while (*start == ' ' || *start == '\t' || *start == '\r' || *start == '\n') ++start;
  size_t length = std::strlen(start);
  while (length > 0 && std::strchr(" \t\r\n", start[length - 1]) != nullptr) --length;
  if (length == 0 || length > 8) return Err_Syntax;
  uint64_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    int digit = ihex(start[i]);
    if (digit < 0) return Err_Syntax;
    value = value * 16 + static_cast<uint64_t>(digit);
  }
  *size = static_cast<int64_t>(value);
  return Err_None;
}

// The next chunk-size line (after the CR LF that ends a chunk when
// after_chunk); at the last chunk the trailer lines are read and thrown
// away: they never replace the response's own headers.
Err inext_chunk(HTTPBody *body, bool after_chunk) {
  if (after_chunk) {
    char crlf[2];
    uint32_t got = 0;
    Err result = Stream_ReadSync(body->below, 2, crlf, &got);
    if (result != Err_None) return icut_short(result);
    if (crlf[0] != '\r' || crlf[1] != '\n') return Err_Syntax;
  }
  char line[fwsdk::kChunkLineSize];
  Err result = fwsdk::http_read_line(body->connection, body->below, sizeof line, line, false);
  if (result == Err_Exceed) return Err_Syntax;
  if (result != Err_None) return icut_short(result);
  int64_t size = 0;
  result = iparse_chunk_size(line, &size);
  if (result != Err_None) return result;
  if (size == 0) {
    // The closing chunk came: the data is whole. A connection that ends
    // among the trailers cannot carry another request, nothing more.
    result = fwsdk::http_skip_header_block(body->connection, body->below);
    if (result == Err_Ended)
      body->connection->reusable = false;
    else if (result != Err_None)
      return result;
    body->chunk = fwsdk::kChunkDone;
    body->finished = true;
    return Err_None;
  }
  body->chunk = size;
  return Err_None;
}

Err iread_chunked(Stream *stream, uint32_t n, void *buffer, uint32_t *count) {
  HTTPBody *body = ibody(stream);
  auto *bytes = static_cast<uint8_t *>(buffer);
  uint32_t delivered = 0;
  Err result = body->failure;
  while (result == Err_None && delivered < n && !body->finished) {
    if (body->chunk == fwsdk::kChunkEnd || body->chunk == fwsdk::kChunkSizeLine) {
      result = inext_chunk(body, body->chunk == fwsdk::kChunkEnd);
      continue;
    }
    uint32_t want = static_cast<uint32_t>(
        std::min<uint64_t>(static_cast<uint64_t>(body->chunk), n - delivered));
    uint32_t got = 0;
    result = Stream_Read(body->below, want, bytes + delivered, &got);
    got = std::min(got, want);
    delivered += got;
    body->chunk -= got;
    if (result == Err_Ended) result = fwsdk::kBodyCutShort;  // inside a chunk
    if (result == Err_Block) result = Err_None;
  }
  if (result != Err_None) body->failure = result;
  *count = delivered;
  if (delivered > 0) return Err_None;
  return body->finished ? Err_Ended : result;
}

Err iread_counted(Stream *stream, uint32_t n, void *buffer, uint32_t *count) {
  HTTPBody *body = ibody(stream);
  *count = 0;
  if (body->failure != Err_None) return body->failure;
  if (body->finished) return Err_Ended;
  uint32_t want = n;
  if (body->end == BodyEnd::Length) want = static_cast<uint32_t>(std::min<uint64_t>(n, body->left));
  uint32_t got = 0;
  Err result = Stream_Read(body->below, want, buffer, &got);
  got = std::min(got, want);
  *count = got;
  if (body->end == BodyEnd::Length) {
    body->left -= got;
    if (body->left == 0) body->finished = true;
  }
  if (result == Err_Ended && body->end == BodyEnd::Close) {
    body->finished = true;
  } else if (result == Err_Ended && body->finished) {
    // The last bytes came with the close.
  } else if (result != Err_None && result != Err_Block) {
    result = icut_short(result);  // shorter than announced
    body->failure = result;
  }
  return got > 0 ? Err_None : result;
}

int iread_available(Stream *stream) {
  HTTPBody *body = ibody(stream);
  if (body->finished) return 0;
  int below = Stream_ReadAvail(body->below);
  if (body->end == BodyEnd::Length && below > 0)
    below = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(below), body->left));
  return below;
}

Err iwrite(Stream *stream, uint32_t n, const void *buffer, uint32_t *count) {
  return Stream_Write(ibody(stream)->below, n, buffer, count);
}

Stream *ifind_type(Stream *stream, StreamType tag) {
  return Stream_FindType(ibody(stream)->below, tag);
}

const StreamMethodTable kChunkedMethods = {idelete, iread_chunked, nullptr, iwrite, ifind_type};
const StreamMethodTable kCountedMethods = {idelete, iread_counted, iread_available, iwrite,
                                           ifind_type};

void ifree_body(HTTPc *c) {
  if (c->body != nullptr) Stream_Delete(&c->body->header);
  c->body = nullptr;
}

}  // namespace

namespace fwsdk {

Stream *http_stream(HTTPc *c) { return c->body != nullptr ? &c->body->header : c->base; }

Err http_push_body(HTTPc *c, BodyEnd end, uint64_t length) {
  ifree_body(c);
  if (c->base == nullptr) return Err_NotInited;
  auto *body = static_cast<HTTPBody *>(Memory_NewZero(sizeof(HTTPBody)));
  if (body == nullptr) return Err_Memory;
  Stream_Init(end == BodyEnd::Chunked ? kChunkedType : kCountedType,
              end == BodyEnd::Chunked ? &kChunkedMethods : &kCountedMethods, &body->header);
  body->below = c->base;
  body->connection = c;
  body->end = end == BodyEnd::None ? BodyEnd::Length : end;
  body->chunk = kChunkSizeLine;
  body->left = end == BodyEnd::None ? 0 : length;
  body->finished = body->end == BodyEnd::Length && body->left == 0;
  body->failure = Err_None;
  c->body = body;
  if (end == BodyEnd::Close) c->reusable = false;
  return Err_None;
}

bool http_body_finished(HTTPc *c) {
  return c->body == nullptr || (c->body->finished && c->body->failure == Err_None);
}

void http_release_body(HTTPc *c) {
  if (c->body != nullptr && !http_body_finished(c) && c->body->failure == Err_None &&
      c->body->end != BodyEnd::Close &&
      (c->body->end == BodyEnd::Chunked || c->body->left <= kHTTPDrainLimit)) {
    // A short rest is read away; a long one costs less as a new connection.
    Pipe pipe = {&c->body->header, nullptr};
    uint64_t drained = 0;
    Pipe_Pump64(&pipe, kHTTPDrainLimit, &drained);
  }
  bool clean = http_body_finished(c);
  ifree_body(c);
  if (!clean || !c->reusable) http_disconnect(c);
}

Err http_skip_header_block(HTTPc *c, Stream *stream) {
  char line[kHTTPLineSize];
  for (int lines = 0; lines <= kMaxTrailerLines; ++lines) {
    Err result = http_read_line(c, stream, sizeof line, line, true);
    if (result != Err_None) return result;
    if (line[0] == '\0') return Err_None;
  }
  return Err_Syntax;
}

void http_free_body(HTTPc *c) { ifree_body(c); }

}  // namespace fwsdk
