// The HTTP dialect of the maker's transfer servers: the server is known by
// its Server header, logs in through a HEAD probe, may sit behind a WebSEAL
// junction whose path prefix is learnt once, and takes commands as special
// paths ("/~/", "/?X", "/?C", "/?ascii", "/?image") and headers
// (Passwd-Change, Account-Status, Features, Sync-Request).
#include <fwsdk/Base64.h>
#include <fwsdk/File.h>
#include <fwsdk/HTTPc.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>
#include <fwsdk/URL.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "net/http_internal.h"

namespace {

using namespace fwsdk;

// The path probed when no better one is known: for the first login, a ping, the server check, and
// the current directory when none is set or its probe fails.
constexpr const char *kRootCommand = "/~/";
// One hour for one probe response, counted over repeated reads and not for each read.
constexpr int kProbeWaitSeconds = 3600;
constexpr int kMakerServer = 1;
constexpr int kOtherServer = 0;
// Only this value lets iclassify_server decide; the other two are final there.
constexpr int kUnknownServer = -1;
// The result of a digest the server gave in another size; outside the Err
// table.
constexpr Err kBadDigest = 23;

// Ignores case and counts a match at index 0, hence the test for >= 0 and not for > 0.
bool icontains(const char *text, const char *word) {
  return String_FindString(-1, text, -1, word, String_IgnoreCase) >= 0;
}

// Decides once for each connection object. A response without a Server header leaves the kind
// unknown, so a later one can still settle it.
void iclassify_server(HTTPc *c) {
  if (c->server_kind != kUnknownServer || (c->presence & http_bit(HTTPAttribute_Server)) == 0)
    return;
  const char *server = c->response_text[HTTPAttribute_Server];
  // Tested before the names below, because only this branch turns on junction_mode, which
  // ilearn_junction and the directory listing depend on.
  if (icontains(server, "WebSEAL")) {
    c->server_kind = kMakerServer;
    c->junction_mode = true;
  } else if (icontains(server, "Zelvane") || icontains(server, "Ferrowyn")) {
    c->server_kind = kMakerServer;
  } else {
    c->server_kind = kOtherServer;
  }
}

// The final path of a probe: the target (its path when it was a full URL),
// decoded, without the listing mark "?L" on the maker's servers. Only an
// escaped target (a Location) is unescaped: a caller's path is decoded
// already, and the path of a parsed URL too.
void ifinal_path(HTTPc *c, const char *target, bool escaped, char *final) {
  char path[URL_TEXT_SIZE];
  String_CopyMax(target, sizeof path, path);
  if (http_is_url(path)) {
    URLData *data = nullptr;
    if (URL_NewData(path, &data) == Err_None) {
      // The path is copied out before data is deleted, since data->path is reached through it. A
      // URL without a path stands for the root.
      String_CopyMax(data->path != nullptr ? data->path : "/", sizeof path, path);
      Memory_Delete(data);
    }
  } else if (escaped) {
    URL_Unescape(path, path);
  }
  // Cuts the last two characters, so "/docs/?L" becomes "/docs/". A server whose kind is still
  // unknown is treated like the maker's here.
  if (c->server_kind != kOtherServer && String_FindEndInsensitive(path, "?L") >= 0)
    path[std::strlen(path) - 2] = '\0';
  // Copies without a size, so final must have room for URL_TEXT_SIZE characters.
  if (final != nullptr) std::strcpy(final, path);
}

// Takes the prefix from the first Sync-Request header seen in junction mode and keeps it. Trailing
// slashes go, so "/web/" is kept as "/web". A bare "/" shrinks to an empty text, which counts as
// not learnt, and the next successful probe tries again.
void ilearn_junction(HTTPc *c) {
  if (!c->junction_mode || c->junction[0] != '\0' ||
      (c->presence & http_bit(HTTPAttribute_SyncRequest)) == 0)
    return;
  String_CopyMax(c->response_text[HTTPAttribute_SyncRequest], sizeof c->junction, c->junction);
  size_t length = std::strlen(c->junction);
  while (length > 0 && c->junction[length - 1] == '/') c->junction[--length] = '\0';
}

// A timeout of a single read is not a failure: the read is repeated until an answer, another
// error, a stop request or the overall limit. The stop and the limit are looked at only after a
// timed-out read, so the wait can run over the limit by the length of one read.
Err iread_probe_response(HTTPc *c, ServerReply *reply) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    Err result = http_read_response(c, true, -1, true, reply);
    if (result != Err_Timeout) return result;
    if (http_stopped(c)) return Err_Cancel;
    if (std::chrono::steady_clock::now() - start >= std::chrono::seconds(kProbeWaitSeconds))
      return Err_Timeout;
  }
}

// 21 for an expired account (or none named), 22 for a locked one.
Err iaccount_status(HTTPc *c) {
  const char *status = c->response_text[HTTPAttribute_AccountStatus];
  if ((c->presence & http_bit(HTTPAttribute_AccountStatus)) == 0 || status[0] == '\0' ||
      String_CompareInsensitive(status, "expired") == 0)
    return Err_AccountExpired;
  return Err_AccountLocked;
}

Err ibasic(HTTPc *c, const char *user, const char *password) {
  char value[HTTP_FIELD_SIZE + 8];
  fwsdk::http_basic_credentials("basic", user, password, value, sizeof value);
  return http_set_text(c, HTTPAttribute_Authorization, value);
}

void icommand_headers(HTTPc *c) {
  HTTPc_SetAttribute(c, HTTPAttribute_UserAgent, 0, nullptr);
  http_set_text(c, HTTPAttribute_Accept, "*/*");
}

// Tests for null before reading the kind. An unknown kind is refused as well, because no probe is
// made here: the server must have been classified by an earlier request.
Err ineed_maker(HTTPc *c) {
  if (c == nullptr) return Err_Parameter;
  return c->server_kind == kMakerServer ? Err_None : Err_Unsupported;
}

// Both lengths are checked before anything is written, so Err_Exceed leaves the stored login as it
// was. Null for both clears the login.
Err istore_login(HTTPc *c, const char *user, const char *password) {
  if ((user != nullptr && std::strlen(user) >= sizeof c->user) ||
      (password != nullptr && std::strlen(password) >= sizeof c->password))
    return Err_Exceed;
  http_share_set_user(c, user, password);
  String_CopyMax(user != nullptr ? user : "", sizeof c->user, c->user);
  String_CopyMax(password != nullptr ? password : "", sizeof c->password, c->password);
  // An empty password still makes a login, an empty or null user does not. http_probe reads this
  // flag before it tries to log in again after a 401.
  c->has_login = user != nullptr && password != nullptr && user[0] != '\0';
  return Err_None;
}

Err ilogged_in(HTTPc *c, const ServerReply *reply) {
  c->logged_in = true;
  http_share_save_login(c, reply);
  return Err_None;
}

}  // namespace

namespace fwsdk {

// Sends HEAD requests until one gives a final answer, going round again for a dropped exchange, a
// renewed login or a redirect. Only code 200 gives Err_None from the end of the loop. Any other
// code, such as 204 or 404, becomes Err_NotFound with the code kept in the reply, which is why
// some callers accept Err_NotFound and look at reply_code.
Err http_probe(HTTPc *c, const HTTPRange *range, const char *path, bool retry, char *final,
               ServerReply *out) {
  ServerReply local{};
  ServerReply *reply = out != nullptr ? out : &local;
  // Callers in the exported functions already hold this lock, so it has to allow nesting.
  HTTPLock hold(c);
  // Taken before the first round, so every round is prepared from the mask the caller left and not
  // from one changed by an earlier round.
  const uint32_t mask = c->request_mask;
  char target[URL_TEXT_SIZE];
  if (path == nullptr) return Err_Invalid;
  // A path that does not fit is refused, since a shortened one would probe a different resource.
  if (String_CopyMax(path, sizeof target, target) >= static_cast<int>(sizeof target))
    return Err_Exceed;
  bool restarted = false;
  // Allows one new login for each probe. Without it, a server that accepts the login but keeps
  // answering 401 would hold the loop forever.
  bool logged_in_again = false;
  bool escaped = false;  // the target is a Location the server sent
  int redirects = 0;
  for (;;) {
    Err result = http_next_round(c, mask);
    if (result != Err_None) return result;
    char built[URL_TEXT_SIZE];
    result = http_build_target(c, target, escaped, built);
    if (result != Err_None) return result;
    // Set inside the loop, after the round is prepared, so that a restart or a redirected request
    // carries the range too.
    if (range != nullptr) HTTPc_SetAttribute(c, HTTPAttribute_Range, sizeof *range, range);
    result = http_send_request(c, "HEAD", built, "HTTP/1.1", retry);
    if (result == Err_None) result = iread_probe_response(c, reply);
    // The same target is sent once more after Err_Ended. A second one, even after a redirect in
    // between, goes back to the caller.
    if (result == Err_Ended && !restarted) {
      restarted = true;
      continue;
    }
    if (result != Err_None) return result;
    iclassify_server(c);
    // The login probe passes retry as false, so a 401 met while logging in does not start another
    // login. If the new login fails, control falls through and the 401 is returned as
    // Err_NotFound.
    if (reply->reply_code == 401 && retry && c->has_login && !logged_in_again) {
      logged_in_again = true;
      ServerReply login{};
      if (http_login_again(c, &login) == Err_None && login.reply_code == 200) continue;
    } else if (reply->reply_code == 302 && (c->presence & http_bit(HTTPAttribute_Location)) != 0) {
      result = http_redirect(c, path, &redirects, target);
      // Here final is left untouched and the reply code is not 200 in spite of Err_None. Callers
      // that read final therefore empty it first.
      if (result == Err_Ended) return Err_None;  // another server: the 302 is the answer
      if (result != Err_None) return result;
      escaped = true;
      continue;
    }
    if (http_stopped(c)) return Err_Cancel;
    ifinal_path(c, target, escaped, final);
    // Only a successful answer may teach the junction, so an error page cannot fix a prefix for
    // the rest of the connection.
    if (reply->reply_code == 200) ilearn_junction(c);
    return reply->reply_code == 200 ? Err_None : Err_NotFound;
  }
}

// Takes no lock and does not test c, unlike the exported functions.
Err http_logout(HTTPc *c) {
  icommand_headers(c);
  return http_request_loop(c, "GET", "/?X", 1, false, nullptr, nullptr);
}

}  // namespace fwsdk

extern "C" {

// The result of the probe is ignored because only the classification matters. If the kind stays
// unknown the answer is 0, and the next call probes again.
FWSDK_API int HTTPc_IsZelvaneServer(HTTPc *c) {
  if (c == nullptr) return 0;
  HTTPLock hold(c);
  if (c->server_kind == kUnknownServer)
    http_probe(c, nullptr, kRootCommand, false, nullptr, nullptr);
  return c->server_kind == kMakerServer;
}

// Works in up to two steps: a HEAD probe that carries the credentials, then, if the maker's server
// answers 401, a GET of the path the probe ended on. Code 200 in either step completes the login
// and 202 reports an account problem.
FWSDK_API Err HTTPc_Login(HTTPc *c, const char *user, const char *password, ServerReply *out) {
  if (c == nullptr) return Err_Parameter;
  ServerReply local{};
  ServerReply *reply = out != nullptr ? out : &local;
  HTTPLock hold(c);
  if (c->server_kind == kOtherServer) {
    // An ordinary web server has no login of its own: its credentials go
    // with the requests as basic authentication (after a 401, the request
    // loop logs in again here and repeats the request with them).
    if (user == nullptr || user[0] == '\0') return Err_None;
    Err result = istore_login(c, user, password);
    return result != Err_None ? result : ibasic(c, user, password);
  }
  // An existing login that is shared answers at once, without a request and before the new user
  // and password are stored.
  if (c->logged_in && http_share_login(c, reply)) return Err_None;
  Err result = istore_login(c, user, password);
  if (result != Err_None) return result;
  icommand_headers(c);
  http_set_text(c, HTTPAttribute_Connection, "Keep-Alive");
  if (user != nullptr && user[0] != '\0') {
    result = ibasic(c, user, password);
    if (result != Err_None) return result;
  }
  // Starts from the path an earlier login ended on, which saves going through the same redirects
  // again.
  const char *probe_path = c->sync_text != nullptr ? c->sync_text : kRootCommand;
  char final[URL_TEXT_SIZE];
  final[0] = '\0';
  result = http_probe(c, nullptr, probe_path, false, final, reply);
  if (result != Err_None && result != Err_NotFound) return result;
  // An empty final means that the probe ended without a path of its own, so the remembered one
  // stays.
  if (final[0] != '\0' && (c->sync_text == nullptr || std::strcmp(final, c->sync_text) != 0)) {
    // Duplicated before the old text is freed, so a failed allocation keeps the old path. After
    // this point probe_path may refer to freed text and must not be used.
    char *copy = String_Duplicate(final);
    if (copy != nullptr) {
      Memory_Delete(c->sync_text);
      c->sync_text = copy;
    }
  }
  if (reply->reply_code == 200) return ilogged_in(c, reply);
  if (reply->reply_code == 202) return iaccount_status(c);
  // Reached with a code other than 200 and 202. A server that is still unknown after the probe is
  // settled as an ordinary one, its stored login is dropped, and the call succeeds because there
  // is nothing to log in to.
  if (c->server_kind != kMakerServer) {
    c->server_kind = kOtherServer;
    istore_login(c, nullptr, nullptr);
    return Err_None;
  }
  // Only a 401 with a full user and password is worth the second step; other codes would not
  // change with a GET.
  if (reply->reply_code != 401 || user == nullptr || password == nullptr || user[0] == '\0')
    return Err_NoAccess;
  icommand_headers(c);
  result = http_request_loop(c, "GET", c->sync_text != nullptr ? c->sync_text : kRootCommand, 1,
                             false, reply, nullptr);
  if (result != Err_None) return result;
  if (reply->reply_code == 202) return iaccount_status(c);
  if (reply->reply_code == 200) return ilogged_in(c, reply);
  return Err_NoAccess;
}

FWSDK_API Err HTTPc_ChangePassword(HTTPc *c, const char *user, const char *old_password,
                                   const char *new_password, ServerReply *out) {
  if (c == nullptr || user == nullptr || old_password == nullptr || new_password == nullptr ||
      user[0] == '\0' || old_password[0] == '\0' || new_password[0] == '\0')
    return Err_Parameter;
  // The limits are those of the stored login, so the new password is known to fit before the
  // server is asked to change it.
  if (std::strlen(user) >= sizeof c->user || std::strlen(old_password) >= sizeof c->password ||
      std::strlen(new_password) >= sizeof c->password)
    return Err_Exceed;
  ServerReply local{};
  ServerReply *reply = out != nullptr ? out : &local;
  HTTPLock hold(c);
  icommand_headers(c);
  Err result = ibasic(c, user, c->password);
  if (result != Err_None) return result;
  // Room for three base64 texts of 88 characters, which is what 64 to 66 bytes encode to, plus two
  // spaces and the end mark. Larger user or password fields would need a larger buffer.
  char change[3 * 88 + 3];
  size_t used = 0;
  // The order is user, old, new. Base64 contains no space, so the separators stay clear even when
  // a part has spaces: "joe", "old" and "new" give "am9l b2xk bmV3".
  for (const char *part : {user, old_password, new_password}) {
    if (used > 0) change[used++] = ' ';
    used += Base64_FromData(std::strlen(part), part, '=', change + used);
  }
  result = http_set_text(c, HTTPAttribute_PasswdChange, change);
  if (result != Err_None) return result;
  result = http_request_loop(c, "GET", "/?C", 1, false, reply, nullptr);
  if (result != Err_None) return result;
  if (reply->reply_code == 202) return iaccount_status(c);
  if (reply->reply_code != 200) return Err_Fail;
  // Stored only after the server has answered 200, so a refused change leaves the previous login
  // in place.
  return istore_login(c, user, new_password);
}

// Err_NotFound here can still mean a live server, for instance one that answers 401, because the
// probe reports success only for 200.
FWSDK_API Err HTTPc_Ping(HTTPc *c) {
  if (c == nullptr) return Err_Parameter;
  HTTPLock hold(c);
  if (c->base == nullptr) return Err_Invalid;
  return http_probe(c, nullptr, kRootCommand, false, nullptr, nullptr);
}

FWSDK_API Err HTTPc_GetCookie(HTTPc *c, char *out) {
  if (c == nullptr || out == nullptr) return Err_Parameter;
  HTTPLock hold(c);
  // Copies the whole field and not just the text, so out must be as large as c->cookie.
  std::memcpy(out, c->cookie, sizeof c->cookie);
  return Err_None;
}

// Null clears the cookie. Text that is too long or holds control characters, such as line breaks,
// is refused before the old cookie is touched.
FWSDK_API Err HTTPc_SetCookie(HTTPc *c, const char *text) {
  if (c == nullptr) return Err_Parameter;
  const char *value = text != nullptr ? text : "";
  size_t length = std::strlen(value);
  if (length >= sizeof c->cookie) return Err_Exceed;
  if (http_has_control(value, length)) return Err_Invalid;
  HTTPLock hold(c);
  std::memcpy(c->cookie, value, length + 1);
  return Err_None;
}

// Mode 1 asks for text transfer and any other value for image transfer. The Features header of an
// earlier response must contain "ASC", so a request has to come first.
FWSDK_API Err HTTPc_FileType(HTTPc *c, int mode, ServerReply *out) {
  if (c == nullptr) return Err_Parameter;
  ServerReply local{};
  ServerReply *reply = out != nullptr ? out : &local;
  HTTPLock hold(c);
  if ((c->presence & http_bit(HTTPAttribute_Features)) == 0 ||
      !icontains(c->response_text[HTTPAttribute_Features], "ASC"))
    return Err_Unsupported;
  Err result = http_probe(c, nullptr, mode == 1 ? "/?ascii" : "/?image", false, nullptr, reply);
  if (result != Err_None && result != Err_NotFound) return result;
  // Success is 204, which http_probe reports as Err_NotFound; that is why this error is let
  // through above. Even a 200 counts as not supported and resets text_mode.
  if (reply->reply_code == 204) {
    c->text_mode = mode == 1 ? 1 : 0;
    return Err_None;
  }
  c->text_mode = 0;
  return Err_Unsupported;
}

// Asks for the digest up to twice, going round again when the header is absent or has the wrong
// size, while a failed probe ends the call at once. The final error follows the last attempt: a
// wrong size and then no header gives Err_Unsupported.
FWSDK_API Err HTTPc_RetrieveDigest(HTTPc *c, uint64_t offset, uint64_t length, const char *path,
                                   uint32_t *digest_length, void *digest, ServerReply *reply) {
  Err result = ineed_maker(c);
  if (result != Err_None) return result;
  if (path == nullptr || digest == nullptr) return Err_Parameter;
  if (digest_length != nullptr) *digest_length = 0;
  HTTPLock hold(c);
  // Holds two positions, not a position and a length: offset 100 with length 50 gives {100, 150}.
  const HTTPRange range = {offset, offset + length};
  bool had_digest = false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    result = http_probe(c, &range, path, true, nullptr, reply);
    if (result != Err_None) return result;
    had_digest = (c->presence & http_bit(HTTPAttribute_ContentMD5)) != 0;
    if (!had_digest) continue;
    const char *text = c->response_text[HTTPAttribute_ContentMD5];
    uint8_t decoded[HTTP_FIELD_SIZE];
    size_t n = Base64_ToData(std::strlen(text), text, decoded);
    // Set before the size is checked, so with kBadDigest the caller can see how many bytes came.
    if (digest_length != nullptr) *digest_length = static_cast<uint32_t>(n);
    // An MD5 digest has 16 bytes. Only then is digest written, and it must have room for them.
    if (n == 16) {
      std::memcpy(digest, decoded, 16);
      return Err_None;
    }
  }
  return had_digest ? kBadDigest : Err_Unsupported;
}

FWSDK_API Err HTTPc_FileSize(HTTPc *c, const char *path, int64_t *size, ServerReply *reply) {
  // Set before the argument checks, so *size is -1 after every failure.
  if (size != nullptr) *size = -1;
  if (c == nullptr || path == nullptr || size == nullptr) return Err_Parameter;
  HTTPLock hold(c);
  // The Content-length of an error page is no file size.
  Err result = http_probe(c, nullptr, path, true, nullptr, reply);
  if (result != Err_None) return result;
  int64_t length = HTTPc_GetContentLength(c);
  // A negative length means that the response gave none, which differs from an empty file with
  // length 0.
  if (length < 0) return Err_Unsupported;
  *size = length;
  return Err_None;
}

// A folder is recognised by two signs together: no content length, and a final path that is empty
// or ends in a slash. "/docs" redirected to "/docs/" without a length gives 1, while a file of
// length 0 gives 0.
FWSDK_API Err HTTPc_IsDirectory(HTTPc *c, const char *path, int *is_folder, ServerReply *reply) {
  if (is_folder != nullptr) *is_folder = 0;
  if (c == nullptr || path == nullptr || is_folder == nullptr) return Err_Parameter;
  HTTPLock hold(c);
  char final[URL_TEXT_SIZE];
  final[0] = '\0';
  Err result = http_probe(c, nullptr, path, true, final, reply);
  // One more probe is made before the path is reported as not found.
  if (result == Err_NotFound) result = http_probe(c, nullptr, path, true, final, reply);
  if (result != Err_None) return result;
  size_t length = std::strlen(final);
  *is_folder = HTTPc_GetContentLength(c) < 0 && (length == 0 || final[length - 1] == '/');
  return Err_None;
}

// Sends nothing: the path is only remembered, and a reply with code 200 is made up for the caller.
// Whether it exists shows when HTTPc_CurrentDirectory probes it.
FWSDK_API Err HTTPc_ChangeDirectory(HTTPc *c, const char *path, ServerReply *reply) {
  if (c == nullptr || path == nullptr) return Err_Parameter;
  HTTPLock hold(c);
  if (std::strlen(path) >= sizeof c->current_directory) return Err_Exceed;
  std::strcpy(c->current_directory, path);
  if (reply != nullptr) {
    reply->reply_class = '2';
    reply->reply_code = 200;
    reply->text[0] = '\0';
  }
  return Err_None;
}

// The answer is the path after redirects, so out needs URL_TEXT_SIZE characters. An ordinary
// server gets "/" without a request, and then reply is not filled.
FWSDK_API Err HTTPc_CurrentDirectory(HTTPc *c, char *out, ServerReply *reply) {
  if (c == nullptr || out == nullptr) return Err_Parameter;
  HTTPLock hold(c);
  if (c->server_kind != kMakerServer) {
    std::strcpy(out, "/");
    return Err_None;
  }
  if (c->current_directory[0] != '\0' &&
      http_probe(c, nullptr, c->current_directory, true, out, reply) == Err_None)
    return Err_None;
  return http_probe(c, nullptr, kRootCommand, true, out, reply);
}

FWSDK_API Err HTTPc_GetDirectoryListStream(HTTPc *c, const char *path, int kind, Stream *stream,
                                           ServerReply *out) {
  (void)kind;
  Err result = ineed_maker(c);
  if (result != Err_None) return result;
  if (path == nullptr || stream == nullptr) return Err_Parameter;
  ServerReply local{};
  ServerReply *reply = out != nullptr ? out : &local;
  HTTPLock hold(c);
  size_t path_length = std::strlen(path);
  if (c->junction_mode && c->junction[0] != '\0' && path_length < std::strlen(c->junction)) {
    // Above the junction: its next path element appears as a folder.
    const char *below = c->junction + path_length;
    while (*below == '/') ++below;
    // With the junction "/web/app", the path "/" lists a folder "web" and the path "/web" lists
    // "app".
    char line[HTTP_FIELD_SIZE + 64];
    std::snprintf(line, sizeof line, "d--------- 0 Junction Junction 0 Jan 1  2000 %.*s\n",
                  static_cast<int>(std::strcspn(below, "/")), below);
    // No request was made, so the reply is filled in by hand.
    reply->reply_class = '2';
    reply->reply_code = 200;
    reply->text[0] = '\0';
    return Stream_WriteSync(stream, static_cast<uint32_t>(std::strlen(line)), line, nullptr);
  }
  char target[URL_TEXT_SIZE];
  while (path_length > 0 && path[path_length - 1] == '/') --path_length;
  // The 2 stands for the slash and the end mark. Trailing slashes are already off the length, so
  // "/docs//" and "/docs" both ask for "/docs/", and an empty path asks for "/".
  if (path_length + 2 > sizeof target) return Err_Exceed;
  std::memcpy(target, path, path_length);
  std::strcpy(target + path_length, "/");
  Stream *body = nullptr;
  result = http_request_loop(c, "GET", target, 0, true, reply, &body);
  if (result != Err_None) return result;
  if (reply->reply_code != 200) return Err_NoAccess;
  char line[1024];
  for (;;) {
    Err read = http_read_line(c, http_stream(c), sizeof line, line, true);
    // Err_Exceed is let through so that a line too long for the buffer does not end the listing.
    // An empty line does end it.
    if ((read != Err_None && read != Err_Exceed) || line[0] == '\0') break;
    // The line goes through "%s" because a percent sign in a file name would otherwise be read as
    // a format.
    result = Stream_WriteFLine(stream, "%s", line);
    if (result != Err_None) return result;
  }
  return Err_None;
}

FWSDK_API Err HTTPc_GetDirectoryList(HTTPc *c, const char *path, int kind, const char *file_path,
                                     ServerReply *reply) {
  if (c == nullptr || file_path == nullptr) return Err_Parameter;
  File *file = nullptr;
  Err result = File_Open(file_path, FileOpenMode_Write | FileOpenMode_Text, &file);
  if (result != Err_None) return result;
  result = HTTPc_GetDirectoryListStream(c, path, kind, File_GetStream(file), reply);
  // Closed whether or not the listing worked, and the result returned is that of the listing.
  File_Close(file);
  return result;
}

FWSDK_API Err HTTPc_DeleteFile(HTTPc *c, const char *path, ServerReply *reply) {
  Err result = ineed_maker(c);
  if (result != Err_None) return result;
  if (path == nullptr) return Err_Parameter;
  HTTPLock hold(c);
  char final[URL_TEXT_SIZE];
  final[0] = '\0';
  // The probe comes first to follow redirects, so DELETE goes to the path where the file was
  // found. The caller's path is used when the probe gave none, and a failed probe sends no DELETE.
  if (http_probe(c, nullptr, path, true, final, reply) == Err_None)
    http_request_loop(c, "DELETE", final[0] != '\0' ? final : path, 1, true, reply, nullptr);
  return Err_None;
}

}  // extern "C"
