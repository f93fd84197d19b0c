// HTTP requests and responses: the request line and headers, the status
// line and header block of a response, the request loop that follows
// redirects on the same server and logs in again after a 401, and GET,
// POST and PUT.
#include <fwsdk/Error.h>
#include <fwsdk/HTTPc.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>
#include <fwsdk/URL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/http_internal.h"
#include "net/url_internal.h"

namespace {

using namespace fwsdk;

// Turns a target and the attributes set on a connection into one HTTP exchange. GET goes through
// http_request_loop, whose rounds each build a target, send a request and read its response until
// an answer stands. POST and PUT are split: a start call sends the head and hands out the
// connection's stream, the caller writes the body, and an end call flushes it and reads the
// response. Both paths share http_send_request and http_read_response, and their state lies in the
// HTTPc record: the request mask, the presence bits, the message text and the body layer. A layer
// left by one response must be released before the next request is written.
constexpr int kMaxHeaderLines = 256;
constexpr size_t kMaxVersionLength = 16;  // "HTTP/1.1" and its like
constexpr uint32_t kMessageLineSize = 8192 + 1;
// A message text is the short answer of a server command; more than this
// is no such answer and is not kept.
constexpr size_t kMessageLimit = 1u << 20;

// Cuts the end in place but only moves the pointer at the front, so the result may lie inside the
// buffer; a caller that needs the text at the buffer's start has to move it, as http_read_line
// does.
const char *itrim(char *text) {
  while (*text == ' ' || *text == '\t') ++text;
  size_t length = std::strlen(text);
  while (length > 0 && std::strchr(" \t\r\n", text[length - 1]) != nullptr) --length;
  text[length] = '\0';
  return text;
}

// Appends a line to the heap message text, lines joined with CR LF.
bool iappend_message(HTTPc *c, const char *line) {
  size_t used = c->message != nullptr ? std::strlen(c->message) : 0;
  // The 2 is the CR LF between lines. With "ab" held and "cd" added, used is 2, add is 4 and 7
  // bytes are allocated, the last for the NUL. On a false return the text held so far stays as it
  // was.
  size_t add = std::strlen(line) + (c->message != nullptr ? 2 : 0);
  if (used + add > kMessageLimit) return false;
  auto *grown = static_cast<char *>(Memory_New(used + add + 1));
  if (grown == nullptr) return false;
  if (c->message != nullptr) {
    std::memcpy(grown, c->message, used);
    std::memcpy(grown + used, "\r\n", 2);
    used += 2;
  }
  std::strcpy(grown + used, line);
  Memory_Delete(c->message);
  c->message = grown;
  return true;
}

void iread_message(HTTPc *c) {
  char line[kMessageLineSize];
  for (;;) {
    Err result = http_read_line(c, http_stream(c), sizeof line, line, true);
    // An overlong line still leaves text in the buffer and is kept. The loop ends at an empty
    // line, any other read error or a refused append, and what was gathered until then remains the
    // message.
    if (result != Err_None && result != Err_Exceed) break;
    if (line[0] == '\0' && result == Err_None) break;
    if (!iappend_message(c, line)) break;
  }
}

// Status line: a first token holding "HTTP/", the code, the reason.
Err iparse_status(HTTPc *c, char *line, ServerReply *reply) {
  // The line is cut at the first blank for the search only, so that "HTTP/" in the reason text
  // cannot count. "HTTP/1.1 404 Not Found" gives version "1.1", code 404, class '4' and text "Not
  // Found".
  char *token_end = line + std::strcspn(line, " \t");
  char saved = *token_end;
  *token_end = '\0';
  const char *version = std::strstr(line, "HTTP/");
  *token_end = saved;
  if (version == nullptr) return Err_Invalid;
  String_CopyMax(version + 5, static_cast<int>(sizeof c->response_version), c->response_version);
  // The rest of the line is back in place when the version is copied, so the copy can hold "1.1
  // 404"; this cuts it to "1.1", the form http_read_response compares with.
  c->response_version[std::strcspn(c->response_version, " \t")] = '\0';
  char *p = token_end;
  while (*p == ' ' || *p == '\t') ++p;
  // strtol would also take a sign, so the code has to start with a digit.
  if (*p < '0' || *p > '9') return Err_Invalid;
  char *after = nullptr;
  long code = std::strtol(p, &after, 10);
  if (code < 100 || code > 999) return Err_Invalid;
  reply->reply_code = static_cast<int>(code);
  // The class is a character, not a number: 201 gives '2', which is what HTTPc_EndPut tests.
  reply->reply_class = static_cast<int>(code / 100) + '0';
  String_CopyMax(itrim(after), SERVER_REPLY_TEXT_SIZE, reply->text);
  return Err_None;
}

// Maps a failed read or flush to the caller's result. A missing connection and an ended one both
// become Err_Ended, and a timeout is the one result that leaves the connection open.
Err ifail_read(HTTPc *c, Err result) {
  if (result == Err_NotInited || result == Err_Ended) {
    http_disconnect(c);
    return Err_Ended;
  }
  if (result != Err_Timeout) http_disconnect(c);
  return result;
}

bool iresponse_says(HTTPc *c, int id, const char *word) {
  // The presence bit comes first: http_read_response clears the bits for a new response but not
  // the texts, so a text alone may date from an earlier one.
  return (c->presence & http_bit(id)) != 0 &&
         String_CompareInsensitive(c->response_text[id], word) == 0;
}

// Where the body of this response ends.
BodyEnd ibody_end(HTTPc *c, bool head, int code, uint64_t *length) {
  *length = 0;
  // This test precedes the headers because the answer to a HEAD may state the Content-length of a
  // body that is not sent; waiting for it would hang. Chunked in turn goes before Content-length,
  // so a response with both is read by its chunks and *length stays 0.
  if (head || code < 200 || code == 204 || code == 304) return BodyEnd::None;
  if ((c->presence & http_bit(HTTPAttribute_TransferEncoding)) != 0 &&
      c->transfer_encoding == HTTPTransferEncoding_Chunked)
    return BodyEnd::Chunked;
  if ((c->presence & http_bit(HTTPAttribute_ContentLength)) != 0) {
    *length = c->response_length;
    return BodyEnd::Length;
  }
  return BodyEnd::Close;
}

// A URL or a path as the target of a request: a full URL gives its host
// to the Host header (unless that is set) and is reduced to its path.
Err iresolve_target(HTTPc *c, const char *url, char *out) {
  if (url == nullptr) return Err_Invalid;
  if (!http_is_url(url)) {
    // String_CopyMax returns the full length of the source, so a result equal to the size already
    // means that the text with its NUL did not fit.
    if (String_CopyMax(url, URL_TEXT_SIZE, out) >= URL_TEXT_SIZE) return Err_Exceed;
    return Err_None;
  }
  Err result = http_refuse_secure(url);
  if (result != Err_None) return result;
  URLData *data = nullptr;
  result = URL_NewData(url, &data);
  if (result != Err_None) return result;
  if ((c->request_mask & http_bit(HTTPAttribute_Host)) == 0 && data->host != nullptr)
    result = HTTPc_SetStringAttribute(c, HTTPAttribute_Host, data->host);
  const char *path = data->path != nullptr ? data->path : "/";
  if (result == Err_None && String_CopyMax(path, URL_TEXT_SIZE, out) >= URL_TEXT_SIZE)
    result = Err_Exceed;
  // path may point into data, so data is freed only after the copy.
  Memory_Delete(data);
  return result;
}

// A response header in the transcript, secrets masked.
void ilog_response_header(HTTPc *c, const char *line) {
  const char *colon = std::strchr(line, ':');
  if (colon == nullptr) {
    http_log(c, "<== ", line);
    return;
  }
  char name[64];
  // Only the copy used for the transcript is cut, to 63 characters; line itself stays whole
  // because http_store_header parses it next.
  size_t length = std::min(static_cast<size_t>(colon - line), sizeof name - 1);
  std::memcpy(name, line, length);
  name[length] = '\0';
  const char *value = colon + 1;
  while (*value == ' ' || *value == '\t') ++value;
  http_log_header(c, "<== ", itrim(name), value);
}

bool iis_method(const char *method, const char *name) { return std::strcmp(method, name) == 0; }

}  // namespace

namespace fwsdk {

Err http_redirect(HTTPc *c, const char *original, int *redirects, char *next) {
  // Counted before the test: with a limit of 5, five redirects are followed and the sixth returns
  // Err_NotFound. The caller must have checked that a Location is present, since its text is read
  // here without a look at the presence bit.
  if (++*redirects > kHTTPMaxRedirects) {
    Error("HTTPc: more than %d redirects for %.200s", kHTTPMaxRedirects, original);
    return Err_NotFound;
  }
  const char *location = c->response_text[HTTPAttribute_Location];
  Err result = http_refuse_secure(location);
  if (result != Err_None) return result;
  URLData *data = nullptr;
  if (!c->plain_proxy && http_is_url(location) && URL_NewData(location, &data) == Err_None &&
      data->path != nullptr) {
    bool same = data->host != nullptr && String_CompareInsensitive(data->host, c->host) == 0 &&
                data->port == c->port;
    Memory_Delete(data);
    // Cleared so that the Memory_Delete after the block, needed when the URL parsed but had no
    // path, does not free it twice.
    data = nullptr;
    if (!same) return Err_Ended;
    // The path as the Location spells it, escaped: where the URL parser
    // found it, at the first '/' after the authority.
    location = std::strchr(location + url_authority_offset(location), '/');
  }
  Memory_Delete(data);
  if (String_CopyMax(location, URL_TEXT_SIZE, next) >= URL_TEXT_SIZE) return Err_Exceed;
  return Err_None;
}

}  // namespace fwsdk

namespace {

// Sends the head of a POST or PUT and hands out the stream for its body.
Err istart_upload(HTTPc *c, const char *method, const char *url, const char *version,
                  Stream **stream) {
  if (stream != nullptr) *stream = nullptr;
  if (c == nullptr || stream == nullptr) return Err_Parameter;
  HTTPLock hold(c);
  // Unread bytes of the last response would otherwise be taken for the start of the next one.
  http_release_body(c);
  char target[URL_TEXT_SIZE];
  char built[URL_TEXT_SIZE];
  Err result = iresolve_target(c, url, target);
  if (result == Err_None && iis_method(method, "PUT"))
    result = http_set_text(c, HTTPAttribute_ContentType, "text/plain");
  if (result == Err_None) result = http_build_target(c, target, false, built);
  if (result == Err_None)
    result = http_send_request(c, method, built, version != nullptr ? version : "HTTP/1.1", true);
  // The stream stays the connection's own. It is buffered, so body bytes may not have left until
  // iend_upload flushes them.
  if (result == Err_None) *stream = c->base;
  return result;
}

Err iend_upload(HTTPc *c, int body_mode, ServerReply *reply) {
  if (c->base == nullptr) return Err_NotInited;
  Err result = BufferStream_Flush(c->base);
  if (result != Err_None) return ifail_read(c, result);
  return http_read_response(c, true, body_mode, false, reply);
}

}  // namespace

namespace fwsdk {

bool http_is_url(const char *text) {
  return text != nullptr && std::strstr(text, "://") != nullptr &&
         URL_GetProtocolType(text) != ProtocolType_Unknown;
}

Err http_refuse_secure(const char *text) {
  if (!http_is_url(text)) return Err_None;
  ProtocolType type = URL_GetProtocolType(text);
  if (type != ProtocolType_HTTPS && type != ProtocolType_HTTPSUpload) return Err_None;
  Error("HTTPc: %.64s... needs a security layer, which this SDK does not have; not sent", text);
  return Err_Unsupported;
}

Err http_read_line(HTTPc *c, Stream *stream, uint32_t size, char *buffer, bool log) {
  if (stream == nullptr) return Err_NotInited;
  uint32_t length = 0;
  Err result = Stream_ReadLine(stream, size, buffer, &length);
  // Err_Exceed passes on with the buffer filled, and the caller decides: iread_message keeps the
  // text, while http_read_response gives up. After any other error the buffer is empty.
  if (result != Err_None && result != Err_Exceed) {
    buffer[0] = '\0';
    return result;
  }
  const char *trimmed = itrim(buffer);
  // The two ranges overlap, hence memmove; the 1 takes the NUL along. A line of blanks only comes
  // out empty and so ends a header block.
  if (trimmed != buffer) std::memmove(buffer, trimmed, std::strlen(trimmed) + 1);
  if (log) http_log(c, "<== ", buffer);
  return result;
}

Err http_next_round(HTTPc *c, uint32_t mask) {
  if (http_stopped(c)) return Err_Cancel;
  http_release_body(c);
  // Plain assignment, so bits that the previous round added, such as that of the proxy connection
  // header, are dropped as well.
  c->request_mask = mask;
  return Err_None;
}

Err http_login_again(HTTPc *c, ServerReply *login) {
  // Copies: the login stores what it is given into the same fields.
  char user[sizeof c->user];
  char password[sizeof c->password];
  std::strcpy(user, c->user);
  std::strcpy(password, c->password);
  c->logged_in = false;
  return HTTPc_Login(c, user, password, login);
}

Err http_build_target(HTTPc *c, const char *target, bool escaped, char *out) {
  out[0] = '\0';
  if (http_has_control(target, std::strlen(target))) return Err_Invalid;
  Err result = http_refuse_secure(target);
  if (result != Err_None) return result;
  bool url = http_is_url(target);
  const char *junction = !url && c->junction[0] != '\0' && String_FindStart(target, c->junction) < 0
                             ? c->junction
                             : "";
  char text[URL_TEXT_SIZE];
  size_t length = 0;
  text[0] = '\0';
  if (c->plain_proxy && !url) {
    int written = std::snprintf(text, sizeof text, "http://%s:%d", c->host, c->port);
    if (written < 0 || static_cast<size_t>(written) >= sizeof text) return Err_Exceed;
    length = static_cast<size_t>(written);
  }
  // The junction prefix is the server's own escaped text, and so is a URL.
  if (!url_target_append(junction, true, text, sizeof text, &length) ||
      !url_target_append(target, escaped || url, text, sizeof text, &length))
    return Err_Exceed;
  std::memcpy(out, text, length + 1);
  return Err_None;
}

Err http_send_request(HTTPc *c, const char *method, const char *target, const char *version,
                      bool may_reopen) {
  // http_write_headers clears the mask, so it is saved here and put back for each attempt; without
  // that a second attempt would go out without the caller's headers.
  uint32_t mask = c->request_mask;
  if (http_has_control(version, std::strlen(version))) return Err_Invalid;
  if (std::strlen(version) > kMaxVersionLength) return Err_Exceed;
  for (int attempt = 0;; ++attempt) {
    c->request_mask = mask;
    if (c->base == nullptr) {
      Err result = http_connect(c);
      if (result != Err_None) {
        http_disconnect(c);
        return result;
      }
    }
    // Offered as long as no junction is known. It has to follow the mask reset above, which would
    // drop its bit.
    if (c->junction_mode && c->junction[0] == '\0' && c->sync_text != nullptr)
      http_set_text(c, HTTPAttribute_SyncRequest, c->sync_text);
    // The extra 64 bytes hold the method, two blanks and a version of at most 16 bytes; for "POST"
    // that is 22.
    char line[URL_TEXT_SIZE + 64];
    std::snprintf(line, sizeof line, "%s %s %s", method, target, version);
    http_log(c, "==> ", line);
    Err result = Stream_WriteFLine(c->base, "%s", line);
    if (result == Err_None) result = http_write_headers(c);
    if (result == Err_None) result = Stream_WriteSync(c->base, 2, "\r\n", nullptr);
    // A connection the server has closed may show only when the buffer is flushed. Flushing here
    // lets the head be sent again on a new connection before the caller has written any of the
    // body.
    if (result == Err_None) result = BufferStream_Flush(c->base);
    http_log(c, "==> ", "");
    if (result == Err_None) return Err_None;
    http_disconnect(c);
    // At most two attempts, the second only after a lost connection; http_disconnect has left no
    // base, so the loop connects anew.
    if (!may_reopen || attempt > 0 || (result != Err_NotInited && result != Err_Ended))
      return result;
  }
}

Err http_read_response(HTTPc *c, bool close_allowed, int body_mode, bool head, ServerReply *out) {
  ServerReply local{};
  ServerReply *reply = out != nullptr ? out : &local;
  Memory_Delete(c->message);
  c->message = nullptr;
  http_free_body(c);
  if (c->base == nullptr) return Err_Ended;
  char line[kHTTPLineSize];
  Err result = Err_None;
  // Stray empty lines after an earlier body are no status line.
  for (int blank = 0; blank < 4; ++blank) {
    // Up to three empty lines are skipped; a fourth goes to iparse_status, which finds no "HTTP/"
    // in it and returns Err_Invalid.
    result = http_read_line(c, c->base, kHTTPStatusLineSize, line, true);
    if (result != Err_None || line[0] != '\0') break;
  }
  if (result != Err_None) return ifail_read(c, result);
  result = iparse_status(c, line, reply);
  if (result != Err_None) {
    http_disconnect(c);
    return result;
  }
  // Only the features bit outlives a response; the others must be earned by this one's headers, or
  // an old Content-length could set the end of the new body.
  c->presence &= http_bit(HTTPAttribute_Features);
  c->presence |= http_bit(HTTPAttribute_HTTPVersion);
  c->transfer_encoding = -1;
  // The empty line ends the header block, whatever the Content-type says.
  for (int lines = 0;; ++lines) {
    // The empty line counts too: 255 header lines and the empty one pass, while a 256th header
    // line leads to Err_Exceed.
    if (lines == kMaxHeaderLines) {
      http_disconnect(c);
      return Err_Exceed;
    }
    // Not logged by the read, since ilog_response_header writes the line with secrets masked.
    result = http_read_line(c, c->base, sizeof line, line, false);
    if (result != Err_None) return ifail_read(c, result);
    if (line[0] == '\0') break;
    ilog_response_header(c, line);
    result = http_store_header(c, line);
    if (result != Err_None) {
      http_disconnect(c);
      return result;
    }
  }
  http_log(c, "<== ", "");
  // Version 1.0 connections last only with "keep-alive", later ones unless the server says
  // "close".
  c->reusable = !c->plain_proxy && !iresponse_says(c, HTTPAttribute_Connection, "close") &&
                (std::strcmp(c->response_version, "1.0") != 0 ||
                 iresponse_says(c, HTTPAttribute_Connection, "keep-alive"));
  uint64_t length = 0;
  BodyEnd end = ibody_end(c, head, reply->reply_code, &length);
  result = http_push_body(c, end, length);
  if (result != Err_None) return result;
  // Mode -1 reads only when bytes are already waiting, so a server that sends no text cannot block
  // the call; mode 1 waits for them.
  if (body_mode == 1 ||
      (body_mode == -1 && !http_body_finished(c) && Stream_ReadAvail(c->base) > 0))
    iread_message(c);
  // A body still to be read keeps the connection until the next request.
  if (close_allowed && !c->reusable && http_body_finished(c)) http_disconnect(c);
  return Err_None;
}

Err http_request_loop(HTTPc *c, const char *method, const char *target, int body_mode, bool retry,
                      ServerReply *out, Stream **body) {
  ServerReply local{};
  ServerReply *reply = out != nullptr ? out : &local;
  if (body != nullptr) *body = nullptr;
  HTTPLock hold(c);
  // Saved once for all rounds. One retry, one new login and five redirects can each cause another
  // round, so there are at most eight.
  const uint32_t mask = c->request_mask;
  char next[URL_TEXT_SIZE];
  if (String_CopyMax(target, sizeof next, next) >= static_cast<int>(sizeof next)) return Err_Exceed;
  bool retried = false;
  bool logged_in_again = false;
  bool escaped = false;  // the target is a Location the server sent
  int redirects = 0;
  for (;;) {
    Err result = http_next_round(c, mask);
    if (result != Err_None) return result;
    if (c->plain_proxy) http_set_text(c, HTTPAttribute_ProxyConnection, "Keep-Alive");
    char built[URL_TEXT_SIZE];
    result = http_build_target(c, next, escaped, built);
    if (result != Err_None) return result;
    result = http_send_request(c, method, built, "HTTP/1.1", true);
    if (result == Err_None)
      result = http_read_response(c, false, body_mode, iis_method(method, "HEAD"), reply);
    if (result != Err_None) {
      // These three results would come back the same on a new connection, so a retry is spent only
      // on other failures.
      if (!retry || retried || result == Err_Unsupported || result == Err_Exceed ||
          result == Err_Invalid)
        return result;
      retried = true;
      http_disconnect(c);
      continue;
    }
    if (reply->reply_code == 401 && c->has_login) {
      // A second 401 after the new login ends the loop with Err_NoAccess. Without a held login a
      // 401 is not handled here and reaches the caller as an ordinary answer with Err_None.
      if (!retry || logged_in_again) return Err_NoAccess;
      logged_in_again = true;
      http_disconnect(c);
      ServerReply login{};
      http_login_again(c, &login);  // its result is not used: the request tells
      continue;
    }
    // Other 3xx codes, and a 302 without a Location, are handed to the caller as the answer.
    if (reply->reply_code == 302 && (c->presence & http_bit(HTTPAttribute_Location)) != 0) {
      result = http_redirect(c, target, &redirects, next);
      if (result == Err_Ended) break;  // another server: the 302 is the answer
      if (result != Err_None) return result;
      // From now on next holds the server's own escaped text; escaping it again would change its
      // percent signs.
      escaped = true;
      continue;
    }
    break;
  }
  if (body != nullptr) *body = http_stream(c);
  return Err_None;
}

}  // namespace fwsdk

extern "C" {

FWSDK_API Err HTTPc_Get(HTTPc *c, const char *url, ServerReply *reply, Stream **body) {
  if (body != nullptr) *body = nullptr;
  if (c == nullptr) return Err_Parameter;
  HTTPLock hold(c);
  char target[URL_TEXT_SIZE];
  // Has to come before the loop: a Host taken from the URL is then part of the mask that the loop
  // restores in each round.
  Err result = iresolve_target(c, url, target);
  if (result != Err_None) return result;
  return http_request_loop(c, "GET", target, 0, true, reply, body);
}

// The head has been sent by the time this returns, so Content-length and other request headers
// must be set before the call.
FWSDK_API Err HTTPc_StartPost(HTTPc *c, const char *url, Stream **stream) {
  return istart_upload(c, "POST", url, "HTTP/1.1", stream);
}

FWSDK_API Err HTTPc_StartPostWithHTTPVersion(HTTPc *c, const char *url, const char *version,
                                             Stream **stream) {
  return istart_upload(c, "POST", url, version, stream);
}

FWSDK_API Err HTTPc_EndPost(HTTPc *c, ServerReply *reply, Stream **body) {
  if (body != nullptr) *body = nullptr;
  if (c == nullptr) return Err_Parameter;
  HTTPLock hold(c);
  // The status is not judged: a 500 also returns Err_None, and redirects and 401 are not followed,
  // so the caller has to look at the reply.
  Err result = iend_upload(c, -1, reply);
  if (result == Err_None && body != nullptr) *body = http_stream(c);
  return result;
}

FWSDK_API Err HTTPc_Post(HTTPc *c, const char *url, uint64_t count, Stream *source, uint64_t *sent,
                         ServerReply *reply, Stream **body) {
  if (sent != nullptr) *sent = 0;
  if (body != nullptr) *body = nullptr;
  if (c == nullptr || (source == nullptr && count > 0)) return Err_Parameter;
  // Held from here to the end of HTTPc_EndPost, so no other thread can use the connection between
  // head, body and response; the calls inside lock again, which the recursive mutex allows.
  HTTPLock hold(c);
  Err result = HTTPc_SetContentLength(c, count);
  Stream *stream = nullptr;
  if (result == Err_None) result = HTTPc_StartPost(c, url, &stream);
  if (result != Err_None) return result;
  uint64_t copied = 0;
  if (count > 0) {
    c->pump = Pipe{source, stream};
    result = Pipe_Pump64(&c->pump, count, &copied);
    c->pump = Pipe{};
  }
  // Set on failure too. With count 100 and a source that ends after 60 bytes, *sent is 60 and the
  // result Err_Ended. The bytes were handed to the buffered stream, which does not prove that the
  // server has them.
  if (sent != nullptr) *sent = copied;
  if (result == Err_None && copied != count) result = Err_Ended;
  if (result != Err_None) {
    // The server waits for bytes that will not come: the request is void.
    http_disconnect(c);
    return result;
  }
  return HTTPc_EndPost(c, reply, body);
}

FWSDK_API Err HTTPc_StartPut(HTTPc *c, const char *url, Stream **stream) {
  return istart_upload(c, "PUT", url, "HTTP/1.1", stream);
}

FWSDK_API Err HTTPc_EndPut(HTTPc *c, ServerReply *reply) {
  if (c == nullptr) return Err_Parameter;
  ServerReply local{};
  // The class is needed for the result even when the caller wants no reply.
  ServerReply *out = reply != nullptr ? reply : &local;
  HTTPLock hold(c);
  Err result = iend_upload(c, 1, out);
  if (result != Err_None) return result;
  // 201 Created and 204 No Content are how standard servers take a PUT.
  return out->reply_class == '2' ? Err_None : Err_Fail;
}

// Reads from the body layer while there is one, else from the base. The line comes back trimmed,
// so an empty line gives "" with Err_None and only the result tells it from the end.
FWSDK_API Err HTTPc_ReadOneLine(HTTPc *c, uint32_t size, char *buffer) {
  if (c == nullptr || buffer == nullptr || size == 0) return Err_Parameter;
  HTTPLock hold(c);
  buffer[0] = '\0';
  Stream *stream = http_stream(c);
  if (stream == nullptr) return Err_Invalid;
  return http_read_line(c, stream, size, buffer, true);
}

// The text belongs to the connection and is freed when the next response is read; copy it to keep
// it. NULL means that no message was kept.
FWSDK_API const char *HTTPc_GetMessageText(HTTPc *c) { return c != nullptr ? c->message : nullptr; }

}  // extern "C"
