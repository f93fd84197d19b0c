// The Proxy record: three slots, the enabled word and the exclusion list,
// shared by reference between the threads that connect. One mutex per
// record guards every field; the reference count is atomic so that a
// reference can be dropped without the lock.
#include <fwsdk/OS.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/String.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "foundation/scramble_internal.h"
#include "net/proxy_internal.h"
#include "net/proxy_record.h"

namespace {

using fwsdk::ProxyRecordSlot;

// Decides whether a connection goes straight to its host or through the proxy server of a slot,
// and keeps the settings behind that choice. Setters measure and check their texts first and take
// the lock only to store them, so a refused call leaves the record as it was. Both routing calls
// rest on iProxy_Route, whose result points into the record and therefore needs the lock for as
// long as it is read. Passwords are scrambled before they are stored and unscrambled only after
// they have been copied out.
bool iProxy_ValidSlot(int slot) { return slot >= 0 && slot < Proxy_SlotCount; }

// Characters that separate the host fragments of the exclusion list.
constexpr char kExclusionSeparators[] = ",; \n\t";

// Caller holds the lock.
bool iProxy_Excluded(const Proxy *proxy, const char *host) {
  // A null host matches no token, so a slot with a server still routes it through the proxy.
  if (host == nullptr) return false;
  const char *cursor = proxy->exclusions;
  while (*cursor != '\0') {
    size_t skip = std::strspn(cursor, kExclusionSeparators);
    cursor += skip;
    size_t length = std::strcspn(cursor, kExclusionSeparators);
    // Only separators were left, as after the last token of "corp, "; stopping here keeps an empty
    // token from being searched for.
    if (length == 0) break;
    if (String_FindString(-1, host, static_cast<int>(length), cursor, String_IgnoreCase) >= 0)
      return true;
    cursor += length;
  }
  return false;
}

// Caller holds the lock: the slot whose server the connection goes to, or
// nullptr for a direct connection.
const ProxyRecordSlot *iProxy_Route(const Proxy *proxy, int slot, const char *host) {
  // The slot number must be checked before it indexes the array below.
  if (proxy == nullptr || !iProxy_ValidSlot(slot) || proxy->enabled == 0) return nullptr;
  const ProxyRecordSlot &entry = proxy->slots[slot];
  if (entry.server[0] == '\0' || iProxy_Excluded(proxy, host)) return nullptr;
  return &entry;
}

}  // namespace

namespace fwsdk {

Err proxy_route(Proxy *proxy, int slot, const char *host, int port, size_t host_size,
                char *connect_host, int *connect_port, int *via_proxy) {
  std::unique_lock<std::mutex> hold;
  // A null proxy has no mutex to take and means a direct connection. Otherwise the lock is held
  // until return, because target may point at the slot's server text until the copy is done.
  if (proxy != nullptr) hold = std::unique_lock<std::mutex>(proxy->lock);
  const ProxyRecordSlot *entry = iProxy_Route(proxy, slot, host);
  const char *target = entry != nullptr ? entry->server : (host != nullptr ? host : "");
  size_t length = std::strlen(target);
  *via_proxy = 0;
  if (host_size == 0) return Err_Exceed;
  // The NUL needs a byte too: a host of 16 characters fits only from host_size 17 on.
  // *connect_port is left untouched on this path.
  if (length >= host_size) {
    connect_host[0] = '\0';
    return Err_Exceed;
  }
  std::memcpy(connect_host, target, length + 1);
  *connect_port = entry != nullptr ? entry->port : port;
  *via_proxy = entry != nullptr ? 1 : 0;
  return Err_None;
}

int proxy_is_excluded(Proxy *proxy, const char *host) {
  if (proxy == nullptr) return 0;
  std::lock_guard<std::mutex> hold(proxy->lock);
  return iProxy_Excluded(proxy, host) ? 1 : 0;
}

}  // namespace fwsdk

extern "C" {

FWSDK_API Proxy *Proxy_New(void) {
  void *block = Memory_NewZero(sizeof(Proxy));
  if (block == nullptr) return nullptr;
  // The mutex and the atomic counter need their constructors run, which zeroed memory alone does
  // not do.
  return new (block) Proxy();
}

FWSDK_API Proxy *Proxy_Reference(Proxy *proxy) {
  // Relaxed order is enough, since the caller already holds a reference that keeps the record
  // alive.
  if (proxy != nullptr) proxy->extra_references.fetch_add(1, std::memory_order_relaxed);
  return proxy;
}

FWSDK_API void Proxy_Delete(Proxy *proxy) {
  if (proxy == nullptr) return;
  // fetch_sub gives the value before the subtraction. After one Proxy_Reference the counter is 1:
  // the first delete sees 1 and returns, the second sees 0 and frees. The acquire-release order
  // makes what other threads did before dropping their references visible to the thread that
  // frees.
  if (proxy->extra_references.fetch_sub(1, std::memory_order_acq_rel) > 0) return;
  // The passwords are scrambled, but leave nothing of them in freed memory.
  explicit_bzero(proxy->slots, sizeof proxy->slots);
  // The record was built in place in a Memory_NewZero block, so it is destroyed by hand and the
  // block returned separately.
  proxy->~Proxy();
  Memory_Delete(proxy);
}

FWSDK_API int Proxy_SetEnabled(Proxy *proxy, int flag) {
  if (proxy == nullptr) return flag;
  std::lock_guard<std::mutex> hold(proxy->lock);
  // The word is kept as given, not reduced to 0 or 1; routing treats every nonzero value as
  // enabled.
  proxy->enabled = flag;
  return flag;
}

FWSDK_API int Proxy_IsEnabled(Proxy *proxy) {
  if (proxy == nullptr) return 0;
  std::lock_guard<std::mutex> hold(proxy->lock);
  return proxy->enabled;
}

FWSDK_API Err Proxy_SetServer(Proxy *proxy, int slot, const char *server, int port) {
  if (proxy == nullptr || !iProxy_ValidSlot(slot)) return Err_None;
  if (server == nullptr) server = "";
  size_t length = std::strlen(server);
  if (length >= PROXY_SERVER_SIZE) return Err_Exceed;
  // An empty server with port 0 unsets the slot. A named server needs a port from 1 to 65535, so
  // "proxy.test" with port 0 is refused.
  bool cleared = length == 0 && port == 0;
  if (!cleared && (port < 1 || port > 65535)) return Err_Invalid;
  std::lock_guard<std::mutex> hold(proxy->lock);
  ProxyRecordSlot &entry = proxy->slots[slot];
  std::memcpy(entry.server, server, length + 1);
  entry.port = port;
  return Err_None;
}

FWSDK_API Err Proxy_SetExclusions(Proxy *proxy, const char *text) {
  if (proxy == nullptr) return Err_None;
  if (text == nullptr) text = "";
  size_t length = std::strlen(text);
  if (length >= PROXY_EXCLUSIONS_SIZE) return Err_Exceed;
  std::lock_guard<std::mutex> hold(proxy->lock);
  // The new list replaces the old one entirely; a null or empty text removes all exclusions.
  std::memcpy(proxy->exclusions, text, length + 1);
  return Err_None;
}

FWSDK_API Err Proxy_SetUser(Proxy *proxy, int slot, const char *user, const char *password) {
  if (proxy == nullptr || !iProxy_ValidSlot(slot)) return Err_None;
  if (user == nullptr) user = "";
  if (password == nullptr) password = "";
  size_t user_length = std::strlen(user);
  size_t password_length = std::strlen(password);
  // The plain password is held to the user name's size because Proxy_GetUser unscrambles it into a
  // buffer of PROXY_USER_SIZE bytes.
  if (user_length >= PROXY_USER_SIZE || password_length >= PROXY_USER_SIZE) return Err_Exceed;
  // Scrambled outside the lock: the standard key may have to be read first.
  char scrambled[PROXY_PASSWORD_SIZE];
  int scrambled_length =
      fwsdk::standard_key_crypt(password, password_length, scrambled, sizeof scrambled);
  if (scrambled_length < 0) return -scrambled_length;
  std::lock_guard<std::mutex> hold(proxy->lock);
  ProxyRecordSlot &entry = proxy->slots[slot];
  std::memcpy(entry.user, user, user_length + 1);
  // The extra byte is the terminating NUL, which Proxy_GetUser relies on to find the scrambled
  // length.
  std::memcpy(entry.password, scrambled, static_cast<size_t>(scrambled_length) + 1);
  return Err_None;
}

FWSDK_API Err Proxy_GetUser(Proxy *proxy, int slot, char *user, char *password) {
  if (proxy == nullptr || !iProxy_ValidSlot(slot)) return Err_None;
  char scrambled[PROXY_PASSWORD_SIZE];
  {
    // Both texts are copied under one lock, so the name and password belong to the same
    // Proxy_SetUser call; the unscrambling waits until the lock is released.
    std::lock_guard<std::mutex> hold(proxy->lock);
    const ProxyRecordSlot &entry = proxy->slots[slot];
    if (user != nullptr) String_CopyMax(entry.user, PROXY_USER_SIZE, user);
    String_CopyMax(entry.password, PROXY_PASSWORD_SIZE, scrambled);
  }
  Err result = Err_None;
  if (password != nullptr) {
    int length =
        fwsdk::standard_key_decrypt(scrambled, std::strlen(scrambled), password, PROXY_USER_SIZE);
    // The helper reports failure as a negated error code. The user name has already been delivered
    // by then.
    if (length < 0) result = -length;
  }
  return result;
}

FWSDK_API int Proxy_GetFlags(Proxy *proxy, int slot) {
  if (proxy == nullptr || !iProxy_ValidSlot(slot)) return 0;
  std::lock_guard<std::mutex> hold(proxy->lock);
  return proxy->slots[slot].flags;
}

FWSDK_API void Proxy_SetFlags(Proxy *proxy, int slot, int flags) {
  if (proxy == nullptr || !iProxy_ValidSlot(slot)) return;
  std::lock_guard<std::mutex> hold(proxy->lock);
  proxy->slots[slot].flags = flags;
}

FWSDK_API int Proxy_GetAddress(Proxy *proxy, int slot, const char **server, int *port) {
  if (proxy == nullptr || !iProxy_ValidSlot(slot)) return 0;
  std::lock_guard<std::mutex> hold(proxy->lock);
  const ProxyRecordSlot &entry = proxy->slots[slot];
  bool has_server = entry.server[0] != '\0';
  // For an unset slot *server keeps the caller's value, while *port is written regardless.
  if (has_server && server != nullptr) *server = entry.server;
  if (port != nullptr) *port = entry.port;
  // The exclusion list plays no part here. A disabled proxy still hands out its address but
  // returns 0.
  if (proxy->enabled != 0 && !has_server) return 0;
  return proxy->enabled;
}

FWSDK_API int Proxy_CheckAddress(Proxy *proxy, int slot, const char *host, int port,
                                 const char **connect_host, int *connect_port) {
  std::unique_lock<std::mutex> hold;
  if (proxy != nullptr) hold = std::unique_lock<std::mutex>(proxy->lock);
  const ProxyRecordSlot *entry = iProxy_Route(proxy, slot, host);
  // Nothing is allocated: the result is either the slot's own text or the very pointer passed as
  // host.
  if (connect_host != nullptr) *connect_host = entry != nullptr ? entry->server : host;
  if (connect_port != nullptr) *connect_port = entry != nullptr ? entry->port : port;
  return entry != nullptr ? 1 : 0;
}

FWSDK_API int Proxy_UsesHTTP(Proxy *proxy, int slot, const char *host) {
  if (proxy == nullptr || (slot != Proxy_SlotHTTP && slot != Proxy_SlotFTP)) return 0;
  std::lock_guard<std::mutex> hold(proxy->lock);
  if (proxy->enabled == 0 || iProxy_Excluded(proxy, host)) return 0;
  const ProxyRecordSlot &http = proxy->slots[Proxy_SlotHTTP];
  const ProxyRecordSlot &entry = proxy->slots[slot];
  // Without an HTTP proxy there is nothing to fetch through.
  if (http.server[0] == '\0') return 0;
  // The HTTP slot compares equal to itself. The FTP slot qualifies only with the same server and
  // port: with HTTP on port 8080, an FTP entry for that server on 2121 gives 0. The comparison is
  // case-sensitive.
  return std::strcmp(entry.server, http.server) == 0 && entry.port == http.port ? 1 : 0;
}

}  // extern "C"
