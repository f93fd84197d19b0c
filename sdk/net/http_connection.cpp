// HTTP connections: opening (directly, through a CONNECT tunnel or to a
// proxy that takes absolute URLs), the share ring of connections handed out
// by HTTPc_OpenSingle, transcripts, and closing.
#include <fwsdk/Base64.h>
#include <fwsdk/Error.h>
#include <fwsdk/HTTPc.h>
#include <fwsdk/OS.h>
#include <fwsdk/Sock.h>
#include <fwsdk/String.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "net/http_internal.h"
#include "net/proxy_internal.h"
#include "net/socket_internal.h"
#include "net/telnet_internal.h"

namespace {

using namespace fwsdk;

// Reads come through a buffer (headers and chunk lines are read a byte at a
// time from it; large body reads pass straight to the socket); request
// heads are gathered in a block and sent in one go.
constexpr uint32_t kReadBufferSize = 16384;
constexpr int32_t kWriteBlockSize = 16384;
constexpr int kSecurePort = 443;

// The ring of open connections.
std::mutex ring_lock;  // guards ring_head, every record's links and the owner counts
HTTPShare *ring_head = nullptr;

// A stop from another thread wakes the socket a connection waits on; the
// socket may come and go meanwhile.
std::mutex socket_lock;  // guards every connection's socket field

void iset_socket(HTTPc *c, Sock *sock) {
  std::lock_guard<std::mutex> hold(socket_lock);
  c->socket = sock;
}

void iring_add(HTTPShare *share) {
  std::lock_guard<std::mutex> hold(ring_lock);
  if (ring_head == nullptr) {
    share->next = share;
    ring_head = share;
  } else {
    share->next = ring_head->next;
    ring_head->next = share;
  }
}

void iring_remove(HTTPShare *share) {
  if (ring_head == nullptr) return;
  HTTPShare *previous = ring_head;
  while (previous->next != share) {
    previous = previous->next;
    if (previous == ring_head) return;  // not in the ring
  }
  if (previous == share) {
    ring_head = nullptr;
  } else {
    previous->next = share->next;
    if (ring_head == share) ring_head = previous;
  }
  share->next = nullptr;
}

Err icopy_login(const char *text, char *field, size_t size) {
  field[0] = '\0';
  if (text == nullptr) return Err_None;
  if (std::strlen(text) >= size) return Err_Exceed;
  std::strcpy(field, text);
  return Err_None;
}

void ifree_connection(HTTPc *c) {
  http_disconnect(c);
  if (c->share != nullptr) {
    {
      std::lock_guard<std::mutex> hold(ring_lock);
      iring_remove(c->share);
    }
    Memory_Delete(c->share);
  }
  Memory_Delete(c->message);
  Memory_Delete(c->sync_text);
  if (c->transcript != nullptr) File_Close(c->transcript);
  delete c->mutex;
  Proxy_Delete(c->proxy);
  Memory_Delete(c);
}

void iopen_transcript(HTTPc *c) {
  if (!HTTPc_IsLogEnabled()) return;
  char path[1024];
  if (transcript_path(c->host, c->port, HTTPc_IsThreadIDInLogNameEnabled() != 0, path) != Err_None)
    return;
  transcript_open(path, true, &c->transcript);
}

// The system's receive buffer is kept: a small fixed one would throttle
// every large download. The socket is known to stops before it connects, so
// a stop also ends a connect that waits for an answer.
Err isocket(HTTPc *c, const char *host, int port) {
  Sock *sock = nullptr;
  Err result = Sock_NewCreate(&sock);
  if (result != Err_None) return result;
  iset_socket(c, sock);
  // A stop that came before the socket was known woke nothing.
  result = http_stopped(c) ? Err_Cancel : Sock_Connect(sock, host, port);
  Stream *stream = Sock_GetStream(sock);
  if (result == Err_None) result = BufferStream_New(kReadBufferSize, kWriteBlockSize, &stream);
  if (result != Err_None) {
    iset_socket(c, nullptr);
    Sock_Delete(sock);
    return result;
  }
  c->base = stream;
  c->reusable = true;
  return Err_None;
}

// The tunnel request carries only its own headers: never the site's
// Authorization or cookies, which are for the server behind the proxy.
Err iconnect_tunnel(HTTPc *c, ServerReply *reply) {
  char line[512];
  std::snprintf(line, sizeof line, "CONNECT %s:%d HTTP/1.1", c->host, c->port);
  http_log(c, "==> ", line);
  Err result = Stream_WriteFLine(c->base, "%s", line);
  char host[300];
  std::snprintf(host, sizeof host, "%s:%d", c->host, c->port);
  char agent[HTTP_USER_AGENT_SIZE];
  char credentials[HTTP_FIELD_SIZE];
  const char *headers[][2] = {
      {"Host", host},
      {"User-Agent", http_user_agent(agent)},
      {"Proxy-Connection", "Keep-Alive"},
      {"Proxy-Authorization",
       http_proxy_authorization(c, credentials, sizeof credentials) ? credentials : nullptr},
  };
  for (const auto &header : headers) {
    if (result != Err_None) break;
    if (header[1] == nullptr) continue;
    http_log_header(c, "==> ", header[0], header[1]);
    result = Stream_WriteFLine(c->base, "%s: %s", header[0], header[1]);
  }
  if (result == Err_None) result = Stream_WriteSync(c->base, 2, "\r\n", nullptr);
  if (result == Err_None) result = BufferStream_Flush(c->base);
  http_log(c, "==> ", "");
  if (result != Err_None) return result;
  return http_read_response(c, false, -1, true, reply);
}

}  // namespace

namespace fwsdk {

void http_log(HTTPc *c, const char *prefix, const char *text) {
  if (c->transcript == nullptr) return;
  Stream_WriteFLine(File_GetStream(c->transcript), "%s%s", prefix, text);
}

void http_log_header(HTTPc *c, const char *prefix, const char *name, const char *value) {
  static const char *const kSecret[] = {"Authorization", "Proxy-Authorization", "Passwd-Change",
                                        "Cookie", "Set-Cookie"};
  if (c->transcript == nullptr) return;
  for (const char *secret : kSecret)
    if (String_CompareInsensitive(name, secret) == 0) value = "-----";
  Stream_WriteFLine(File_GetStream(c->transcript), "%s%s: %s", prefix, name, value);
}

void http_basic_credentials(const char *scheme, const char *user, const char *password, char *out,
                            size_t size) {
  // User and password fields hold at most 63 characters each, so the pair
  // and its Base64 form fit these buffers.
  char pair[2 * PROXY_USER_SIZE + 2];
  std::snprintf(pair, sizeof pair, "%s:%s", user != nullptr ? user : "",
                password != nullptr ? password : "");
  char encoded[HTTP_FIELD_SIZE];
  Base64_FromData(std::strlen(pair), pair, '=', encoded);
  std::snprintf(out, size, "%s %s", scheme, encoded);
}

bool http_proxy_authorization(HTTPc *c, char *out, size_t size) {
  char user[PROXY_USER_SIZE];
  char password[PROXY_USER_SIZE];
  user[0] = password[0] = '\0';
  if (c->proxy == nullptr || Proxy_GetUser(c->proxy, Proxy_SlotHTTP, user, password) != Err_None ||
      user[0] == '\0' || password[0] == '\0')
    return false;
  http_basic_credentials("Basic", user, password, out, size);
  return true;
}

bool http_stopped(HTTPc *c) { return __atomic_load_n(&c->stop, __ATOMIC_ACQUIRE) != 0; }

void http_disconnect(HTTPc *c) {
  http_free_body(c);
  if (c->base != nullptr) {
    // Every request is answered before the client lets a connection go, so
    // there is nothing left for the server to read: shutting both ways first
    // spares the wait for the end of a server that keeps connections open.
    Sock *sock = Sock_FromStream(c->base);
    if (sock != nullptr) Sock_Shutdown(sock, Sock_ShutdownBoth);
    iset_socket(c, nullptr);
    Stream_Delete(c->base);  // the buffer filter drops the socket below it
    c->base = nullptr;
  }
}

Err http_connect(HTTPc *c) {
  http_disconnect(c);
  for (int attempt = 0; attempt < 2; ++attempt) {
    char host[PROXY_SERVER_SIZE];
    int port = c->port;
    int via_proxy = 0;
    Err result = proxy_route(c->proxy, Proxy_SlotHTTP, c->host, c->port, sizeof host, host, &port,
                             &via_proxy);
    if (result != Err_None) return result;
    c->through_proxy = via_proxy != 0;
    if (!c->through_proxy) c->plain_proxy = false;
    if (c->through_proxy) {
      char note[PROXY_SERVER_SIZE + 64];
      std::snprintf(note, sizeof note, "Connecting through Proxy: %s %d", host, port);
      http_log(c, "==> ", note);
    }
    result = isocket(c, host, port);
    if (result != Err_None) return result;
    if (!c->through_proxy || c->plain_proxy) return Err_None;

    ServerReply reply{};
    result = iconnect_tunnel(c, &reply);
    if (result != Err_None) {
      http_disconnect(c);
      return result;
    }
    http_free_body(c);
    if (reply.reply_class == '2') {
      // The proxy's own answer (often HTTP/1.0) says nothing of the site's
      // connection behind it.
      c->reusable = true;
      return Err_None;
    }
    http_disconnect(c);
    if (reply.reply_class == '5') {
      // The proxy will not tunnel: send it absolute URLs instead.
      c->plain_proxy = true;
      continue;
    }
    Error("HTTPc: the proxy refused the tunnel to %s:%d: %d %s", c->host, c->port, reply.reply_code,
          reply.text);
    // 407, or 401 from proxies that answer wrong credentials so: no access.
    return reply.reply_code == 407 || reply.reply_code == 401 ? Err_NoAccess : Err_Fail;
  }
  return Err_Fail;
}

void http_share_save_login(HTTPc *c, const ServerReply *reply) {
  std::lock_guard<std::mutex> hold(ring_lock);
  if (c->share != nullptr && reply != nullptr) c->share->login_reply = *reply;
}

bool http_share_login(HTTPc *c, ServerReply *reply) {
  std::lock_guard<std::mutex> hold(ring_lock);
  if (c->share == nullptr) return false;
  if (reply != nullptr) *reply = c->share->login_reply;
  return true;
}

void http_share_set_user(HTTPc *c, const char *user, const char *password) {
  std::lock_guard<std::mutex> hold(ring_lock);
  if (c->share == nullptr) return;
  String_CopyMax(user != nullptr ? user : "", sizeof c->share->user, c->share->user);
  String_CopyMax(password != nullptr ? password : "", sizeof c->share->password,
                 c->share->password);
}

}  // namespace fwsdk

extern "C" {

FWSDK_API Err HTTPc_Open(Proxy *proxy, const char *host, int port, const char *user,
                         const char *password, const char *path, HTTPc **connection) {
  if (connection == nullptr) return Err_Parameter;
  *connection = nullptr;
  if (host == nullptr || host[0] == '\0' || port <= 0 || port > 65535) return Err_Invalid;
  if (port == kSecurePort) {
    Error("HTTPc_Open: %s:%d needs a security layer, which this SDK does not have", host, port);
    return Err_Unsupported;
  }
  if (std::strlen(host) >= sizeof(HTTPc::host)) return Err_Exceed;
  if (http_has_control(host, std::strlen(host))) return Err_Invalid;
  auto *c = static_cast<HTTPc *>(Memory_NewZero(sizeof(HTTPc)));
  if (c == nullptr) return Err_Memory;
  std::strcpy(c->host, host);
  c->port = port;
  c->proxy = Proxy_Reference(proxy);
  c->server_kind = -1;
  c->owners = 1;
  c->reusable = true;
  std::strcpy(c->http_version, "HTTP/1.1");
  Err result = icopy_login(user, c->user, sizeof c->user);
  if (result == Err_None) result = icopy_login(password, c->password, sizeof c->password);
  c->has_login = user != nullptr && password != nullptr && user[0] != '\0';
  if (result == Err_None && path != nullptr) {
    c->sync_text = String_Duplicate(path);
    if (c->sync_text == nullptr) result = Err_Memory;
  }
  if (result == Err_None) {
    c->share = static_cast<HTTPShare *>(Memory_NewZero(sizeof(HTTPShare)));
    if (c->share == nullptr) result = Err_Memory;
  }
  if (result != Err_None) {
    ifree_connection(c);
    return result;
  }
  c->share->connection = c;
  if (user != nullptr && password != nullptr) http_share_set_user(c, user, password);
  iopen_transcript(c);
  result = http_connect(c);
  if (result == Err_None) result = HTTPc_SetStringAttribute(c, HTTPAttribute_Host, host);
  if (result != Err_None) {
    ifree_connection(c);
    return result;
  }
  c->request_mask = 0;  // the Host value is written with every request anyway
  iring_add(c->share);
  *connection = c;
  return Err_None;
}

FWSDK_API Err HTTPc_OpenSingle(Proxy *proxy, const char *host, int port, const char *user,
                               const char *password, const char *path, HTTPc **connection) {
  if (connection == nullptr) return Err_Parameter;
  *connection = nullptr;
  if (host != nullptr && user != nullptr && password != nullptr) {
    HTTPc *found = nullptr;
    std::recursive_mutex *busy = nullptr;
    {
      std::lock_guard<std::mutex> hold(ring_lock);
      HTTPShare *share = ring_head;
      while (share != nullptr) {
        HTTPc *c = share->connection;
        if (String_CompareInsensitive(c->host, host) == 0 && c->port == port &&
            std::strcmp(share->user, user) == 0 && std::strcmp(share->password, password) == 0) {
          found = c;
          break;
        }
        share = share->next;
        if (share == ring_head) break;
      }
      if (found != nullptr) {
        ++found->owners;
        if (found->mutex == nullptr)
          found->mutex = new (std::nothrow) std::recursive_mutex;
        else
          busy = found->mutex;
      }
    }
    if (found != nullptr) {
      if (busy != nullptr) {  // let a call in progress end first
        busy->lock();
        busy->unlock();
      }
      *connection = found;
      return Err_None;
    }
  }
  return HTTPc_Open(proxy, host, port, user, password, path, connection);
}

FWSDK_API Err HTTPc_ReOpen(HTTPc *c) {
  if (c == nullptr) return Err_Parameter;
  HTTPLock hold(c);
  Err result = http_connect(c);
  if (result != Err_None) http_disconnect(c);
  return result;
}

FWSDK_API Err HTTPc_CloseStream(HTTPc *c) {
  if (c == nullptr) return Err_Parameter;
  HTTPLock hold(c);
  http_disconnect(c);
  return Err_None;
}

FWSDK_API HTTPc *HTTPc_Reference(HTTPc *c) {
  if (c == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(ring_lock);
  ++c->owners;
  return c;
}

FWSDK_API Err HTTPc_Close(HTTPc *c) {
  if (c == nullptr) return Err_Parameter;
  {
    std::lock_guard<std::mutex> hold(ring_lock);
    if (--c->owners > 0) return Err_None;
    // Out of the ring before anyone can find it again.
    if (c->share != nullptr) iring_remove(c->share);
  }
  if (c->logged_in && c->server_kind == 1 && c->cookie[0] != '\0') http_logout(c);
  ifree_connection(c);
  return Err_None;
}

FWSDK_API Err HTTPc_GetPeerName(HTTPc *c, uint32_t *address, uint16_t *port) {
  if (c == nullptr) return Err_Parameter;
  HTTPLock hold(c);
  Sock *sock = c->base != nullptr ? Sock_FromStream(c->base) : nullptr;
  if (sock == nullptr) return Err_Invalid;
  return Sock_GetPeerName(sock, address, port);
}

FWSDK_API void HTTPc_SetUseByExplore(HTTPc *c, int flag) {
  if (c != nullptr) __atomic_store_n(&c->explore, flag, __ATOMIC_RELEASE);
}

FWSDK_API int HTTPc_IsBeingUsedByExplore(HTTPc *c) {
  return c != nullptr ? __atomic_load_n(&c->explore, __ATOMIC_ACQUIRE) : 0;
}

FWSDK_API int HTTPc_IsBeingUsedByTransfer(HTTPc *c) {
  if (c == nullptr) return 0;
  std::lock_guard<std::mutex> hold(ring_lock);
  return !(HTTPc_IsBeingUsedByExplore(c) && c->owners < 2);
}

FWSDK_API int HTTPc_StoppingConnection(HTTPc *c) {
  if (c == nullptr) return 0;
  {
    std::lock_guard<std::mutex> hold(ring_lock);
    if (HTTPc_IsBeingUsedByExplore(c) && c->owners >= 2) return 1;
  }
  __atomic_store_n(&c->stop, 1, __ATOMIC_RELEASE);
  // The call that waits on the socket ends now, not at its time-out.
  std::lock_guard<std::mutex> hold(socket_lock);
  fwsdk::sock_interrupt(c->socket);
  return 0;
}

}  // extern "C"
