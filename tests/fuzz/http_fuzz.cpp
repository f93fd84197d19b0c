// Fuzz target: what an HTTP server sends on a kept-alive connection. Up to
// four responses are read in a row from a memory stream standing in for the
// socket: the status line and header block, then the body through the
// counted or the chunked layer to its end, as a download reads it. A body
// layer must never hand out more bytes than there are.
#include <fwsdk/HTTPc.h>
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>

#include <cstring>

#include "fuzz/fuzz_target.h"
#include "net/http_internal.h"

namespace {

// The connection record as the client opens it, without a socket.
HTTPc *new_connection(Stream *base) {
  auto *c = static_cast<HTTPc *>(Memory_NewZero(sizeof(HTTPc)));
  if (c == nullptr) return nullptr;
  std::strcpy(c->host, "files.example");
  c->port = 80;
  c->server_kind = -1;
  c->owners = 1;
  c->reusable = true;
  std::strcpy(c->http_version, "HTTP/1.1");
  c->base = base;
  return c;
}

void free_connection(HTTPc *c) {
  fwsdk::http_disconnect(c);
  Memory_Delete(c->message);
  Memory_Delete(c->sync_text);
  Memory_Delete(c);
}

}  // namespace

FUZZ_TARGET(http) {
  const fwfuzz::Input input{data, size};
  const int choice = input.choice(4);
  Stream *base = MemoryStream_New(static_cast<uint32_t>(input.rest_size()), input.rest());
  if (base == nullptr) return 0;
  HTTPc *c = new_connection(base);
  if (c == nullptr) {
    Stream_Delete(base);
    return 0;
  }
  const bool head = choice == 3;
  const int body_mode = choice == 1 ? 1 : choice == 2 ? -1 : 0;
  for (int round = 0; round < 4 && c->base != nullptr; ++round) {
    ServerReply reply{};
    if (fwsdk::http_read_response(c, false, body_mode, head, &reply) != Err_None) break;
    FUZZ_CHECK(std::memchr(reply.text, '\0', sizeof reply.text) != nullptr);
    Stream *body = fwsdk::http_stream(c);
    uint64_t total = 0;
    char buffer[512];
    for (int reads = 0; reads < 10000; ++reads) {
      uint32_t got = 0;
      Err result = Stream_Read(body, sizeof buffer, buffer, &got);
      FUZZ_CHECK(got <= sizeof buffer);
      total += got;
      if (result != Err_None || got == 0) break;
    }
    FUZZ_CHECK(total <= input.rest_size());
    fwsdk::http_release_body(c);
    if (!c->reusable) break;
  }
  free_connection(c);
  return 0;
}
