// Inside the HTTP client: the connection record, the body layers pushed on
// its stream, and the steps shared by the request, form and dialect code.
#pragma once

#include <fwsdk/File.h>
#include <fwsdk/HTTPc.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/ServerReply.h>
#include <fwsdk/Sock.h>
#include <fwsdk/Stream.h>

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace fwsdk {

constexpr int kHTTPIdCount = 32;              // ids 1 to 31
constexpr uint32_t kHTTPLineSize = 8192 + 1;  // header lines up to 8 KiB
constexpr uint32_t kHTTPStatusLineSize = 1024 + 1;
constexpr int kHTTPMaxRedirects = 5;
constexpr uint64_t kHTTPOpenEnd = UINT64_MAX;
// A body of at most this many unread bytes is read away so that the
// connection can carry the next request; a longer one closes it.
constexpr uint64_t kHTTPDrainLimit = 65536;

constexpr uint32_t http_bit(int id) { return 1u << id; }

// Where the next response body ends.
enum class BodyEnd {
  None,     // no body (HEAD, 204, 304, CONNECT)
  Length,   // Content-length bytes
  Chunked,  // the chunked layer finds its end
  Close     // the server closes the connection after it
};

}  // namespace fwsdk

struct HTTPShare;
namespace fwsdk {
struct HTTPBody;
}

struct HTTPc {
  Stream *base;           // buffered socket stream, NULL when disconnected
  Sock *socket;           // the socket under base, for stops from other threads
  fwsdk::HTTPBody *body;  // the layer on top of base while a body is read, or NULL
  int port;
  Proxy *proxy;
  bool through_proxy;  // the socket goes to the proxy of slot 0
  bool plain_proxy;    // the proxy refused the tunnel: absolute targets
  bool reusable;       // the last response lets the connection carry another

  // Request attributes.
  uint32_t request_mask;
  char request_text[fwsdk::kHTTPIdCount][HTTP_FIELD_SIZE];
  HTTPRange range;
  HTTPRange content_range;
  uint64_t content_length;
  char http_version[HTTP_FIELD_SIZE];

  // Response attributes.
  uint32_t presence;
  uint64_t response_length;
  HTTPRange response_range;
  uint64_t response_total;
  char response_version[8];
  char response_text[fwsdk::kHTTPIdCount][HTTP_FIELD_SIZE];
  Time date;
  Time last_modified;
  int transfer_encoding;

  char cookie[HTTP_FIELD_SIZE];
  char boundary[HTTP_FIELD_SIZE];

  // The maker's servers.
  int server_kind;  // -1 unknown, 0 other, 1 the maker's
  bool junction_mode;
  char junction[HTTP_FIELD_SIZE];
  char *sync_text;
  char user[64];
  char password[64];
  bool has_login;  // user and password held
  bool logged_in;
  char current_directory[512];
  int text_mode;

  char *message;
  int stop;  // atomic word
  int explore;
  int owners;  // atomic word
  std::recursive_mutex *mutex;
  File *transcript;
  Pipe pump;
  HTTPShare *share;
  char host[256];
};

// One record per connection in the process-wide ring.
struct HTTPShare {
  HTTPc *connection;
  ServerReply login_reply;
  char user[80];
  char password[80];
  int references;
  HTTPShare *next;
};

namespace fwsdk {

// Holds the connection mutex (when there is one) for a scope.
class HTTPLock {
 public:
  explicit HTTPLock(HTTPc *connection) : mutex_(connection->mutex) {
    if (mutex_ != nullptr) mutex_->lock();
  }
  ~HTTPLock() {
    if (mutex_ != nullptr) mutex_->unlock();
  }
  HTTPLock(const HTTPLock &) = delete;
  HTTPLock &operator=(const HTTPLock &) = delete;

 private:
  std::recursive_mutex *mutex_;
};

// ---- http_connection.cpp ----
Err http_connect(HTTPc *c);
void http_disconnect(HTTPc *c);
bool http_stopped(HTTPc *c);
// Transcript lines: prefix and text, CR LF.
void http_log(HTTPc *c, const char *prefix, const char *text);
// The same for a header, its value masked when it carries a secret.
void http_log_header(HTTPc *c, const char *prefix, const char *name, const char *value);
// Basic credentials: scheme word, a blank and the Base64 form of
// "user:password" into out (at least HTTP_FIELD_SIZE + 8 bytes).
void http_basic_credentials(const char *scheme, const char *user, const char *password, char *out,
                            size_t size);
// Proxy user and password of slot 0 as "Basic <base64>" into out; false
// when the slot has no user and password.
bool http_proxy_authorization(HTTPc *c, char *out, size_t size);
void http_share_save_login(HTTPc *c, const ServerReply *reply);
bool http_share_login(HTTPc *c, ServerReply *reply);
void http_share_set_user(HTTPc *c, const char *user, const char *password);

// ---- http_attributes.cpp ----
bool http_has_control(const char *text, size_t length);
// Writes the request headers considered for the next request to the
// connection's stream and clears the request mask.
Err http_write_headers(HTTPc *c);
// Stores one response header line ("name: value"); 4 for a line without
// ':', 10 for a value that must not be cut and does not fit.
Err http_store_header(HTTPc *c, const char *line);
const char *http_user_agent(char *out);
// Sets a text attribute without the checks of the exported setter.
Err http_set_text(HTTPc *c, int id, const char *text);

// ---- http_chunked.cpp ----
// The top of the connection's stream: the body layer or the base.
Stream *http_stream(HTTPc *c);
// Pushes a body layer over base for a body that ends as told.
Err http_push_body(HTTPc *c, BodyEnd end, uint64_t length);
// Before the next request: drops a finished body layer, reads away a short
// rest, or disconnects.
void http_release_body(HTTPc *c);
// Reads trailer or header lines up to the empty line, throwing them away.
Err http_skip_header_block(HTTPc *c, Stream *stream);
bool http_body_finished(HTTPc *c);
void http_free_body(HTTPc *c);

// ---- http_request.cpp ----
// Builds the target of a request: plain-proxy absolute form, junction
// prefix, escaped (url_target_append; escaped tells that target is already
// escaped text, as a Location is; a URL always is). 17 for https URLs, 10
// when it does not fit, 4 for line breaks.
Err http_build_target(HTTPc *c, const char *target, bool escaped, char *out);
Err http_send_request(HTTPc *c, const char *method, const char *target, const char *version,
                      bool may_reopen);
// body_mode: 0 leave the body, 1 read it as message text, -1 read it as
// message text when bytes are already waiting.
Err http_read_response(HTTPc *c, bool close_allowed, int body_mode, bool head, ServerReply *reply);
Err http_request_loop(HTTPc *c, const char *method, const char *target, int body_mode, bool retry,
                      ServerReply *reply, Stream **body);
// The next target after a 302, escaped text as the Location spells it: 0
// with next (1,024 bytes) to follow, 9
// (Ended) when the Location names another server (the 302 is the answer),
// 8 once more than kHTTPMaxRedirects redirects were counted in *redirects.
Err http_redirect(HTTPc *c, const char *original, int *redirects, char *next);
// The start of each round of a request loop: 14 once the connection is
// stopped; else the last body released and the call's request headers
// (mask) restored.
Err http_next_round(HTTPc *c, uint32_t mask);
// Logs in again with the user and password the connection holds.
Err http_login_again(HTTPc *c, ServerReply *login);
Err http_read_line(HTTPc *c, Stream *stream, uint32_t size, char *buffer, bool log);
// A URL text: its scheme is known. 17 (reported) for https schemes.
bool http_is_url(const char *text);
Err http_refuse_secure(const char *text);

// ---- http_dialect.cpp ----
// The HEAD probe: range may be NULL, final (1,024 bytes) may be NULL.
Err http_probe(HTTPc *c, const HTTPRange *range, const char *path, bool retry, char *final,
               ServerReply *reply);
Err http_logout(HTTPc *c);

}  // namespace fwsdk
