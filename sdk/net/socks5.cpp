// SOCKS5 client exchanges (RFC 1928, with the user/password sub-negotiation
// of RFC 1929) on a socket already connected to the proxy.
#include <fwsdk/OS.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/Sock.h>
#include <fwsdk/Stream.h>

#include <cstring>

#include "net/socket_internal.h"

namespace {

using fwsdk::SocksState;

// Runs the proxy handshake in synchronous steps: offer login methods, log in when the proxy picks
// user/password, send one request, read one reply. CONNECT and BIND share this path through
// iSOCKS_Open and iSOCKS_Request. SOCKS_Connect and SOCKS_Listen hand out a SocksState only when
// every step succeeded and free it otherwise. A BIND brings two replies: SOCKS_Listen or
// SOCKS_Rebind reads the first and sets kSocksBindPending, then SOCKS_Accept reads the second,
// which names the peer. A state borrows the socket's stream and never deletes it.
constexpr unsigned char kVersion = 5;
constexpr unsigned char kMethodNone = 0;
constexpr unsigned char kMethodUserPassword = 2;
constexpr unsigned char kMethodRefused = 0xFF;
constexpr unsigned char kCommandConnect = 1;
constexpr unsigned char kCommandBind = 2;
constexpr unsigned char kAddressIPv4 = 1;
constexpr unsigned char kAddressName = 3;
constexpr unsigned char kAddressIPv6 = 4;
constexpr size_t kMaxField = 255;  // one length byte

// A short read becomes Err_Ended, so after Err_None the callers may use all n bytes.
Err iSOCKS_ReadAll(Stream *stream, uint32_t n, void *buffer) {
  uint32_t got = 0;
  Err result = Stream_ReadSync(stream, n, buffer, &got);
  if (result == Err_None && got < n) result = Err_Ended;
  return result;
}

Err iSOCKS_WriteAll(Stream *stream, uint32_t n, const void *data) {
  uint32_t sent = 0;
  Err result = Stream_WriteSync(stream, n, data, &sent);
  if (result == Err_None && sent < n) result = Err_Ended;
  return result;
}

// The volatile pointer makes the compiler keep these stores; a plain memset on a buffer that is
// not read again may be dropped.
void iSOCKS_Wipe(size_t n, void *secret) {
  volatile unsigned char *bytes = static_cast<volatile unsigned char *>(secret);
  while (n-- > 0) *bytes++ = 0;
}

Err iSOCKS_FromReply(unsigned char code) {
  switch (code) {
    case 0:
      return Err_None;
    case 1:
      return Err_Fail;  // general failure
    case 2:
      return Err_Invalid;  // not allowed by the ruleset
    case 3:
      return Err_System;  // network unreachable
    case 4:
      return Err_NotFound;  // host unreachable
    case 5:
      return Err_NoAccess;  // connection refused
    case 6:
      return Err_Timeout;  // TTL expired
    case 7:                // command not supported
    case 8:
      return Err_Unsupported;  // address type not supported
    default:
      return Err_Fail;
  }
}

// The user/password sub-negotiation with the credentials of slot 2. The
// request is built whole before anything is sent; the texts are refused,
// never cut, when they do not fit their length bytes.
Err iSOCKS_Authenticate(Proxy *proxy, Stream *stream) {
  char user[PROXY_USER_SIZE] = {};
  char password[PROXY_USER_SIZE] = {};
  Proxy_GetUser(proxy, Proxy_SlotSOCKS, user, password);
  size_t user_length = std::strlen(user);
  size_t password_length = std::strlen(password);
  Err result = Err_None;
  // A version byte, two length bytes and two texts of at most 255 bytes: 3 + 510 = 513 bytes.
  unsigned char request[3 + 2 * kMaxField];
  if (user_length == 0 || password_length == 0 || user_length > kMaxField ||
      password_length > kMaxField) {
    result = Err_Invalid;
  } else {
    // User "bob" with password "pw" becomes 1, 3, b, o, b, 2, p, w: 8 bytes.
    size_t at = 0;
    request[at++] = 1;
    request[at++] = static_cast<unsigned char>(user_length);
    std::memcpy(request + at, user, user_length);
    at += user_length;
    request[at++] = static_cast<unsigned char>(password_length);
    std::memcpy(request + at, password, password_length);
    at += password_length;
    result = iSOCKS_WriteAll(stream, static_cast<uint32_t>(at), request);
  }
  // Done before the result is looked at, so the password and its copy in the request are erased
  // after a refused or failed send too.
  iSOCKS_Wipe(sizeof password, password);
  iSOCKS_Wipe(sizeof request, request);
  if (result != Err_None) return result;
  unsigned char answer[2];
  result = iSOCKS_ReadAll(stream, sizeof answer, answer);
  if (result != Err_None) return result;
  if (answer[0] >= 2) return Err_Unsupported;
  return answer[1] == 0 ? Err_None : Err_NoAccess;
}

// Offers "no authentication" and "user/password" and follows the choice.
Err iSOCKS_Negotiate(Proxy *proxy, Stream *stream) {
  // The second byte is the number of methods that follow it.
  static const unsigned char kOffer[] = {kVersion, 2, kMethodNone, kMethodUserPassword};
  Err result = iSOCKS_WriteAll(stream, sizeof kOffer, kOffer);
  if (result != Err_None) return result;
  unsigned char choice[2];
  result = iSOCKS_ReadAll(stream, sizeof choice, choice);
  if (result != Err_None) return result;
  if (choice[0] > kVersion || choice[1] == kMethodRefused) return Err_Unsupported;
  if (choice[1] == kMethodNone) return Err_None;
  if (choice[1] == kMethodUserPassword) return iSOCKS_Authenticate(proxy, stream);
  return Err_Unsupported;
}

// Reads one reply whole, whatever its address type, into the state; the
// result is the reply code's.
Err iSOCKS_ReadReply(SocksState *state) {
  // Five bytes can be read before the reply's length is known. The fourth is the address type; the
  // fifth is the first address byte or, for a name, the length of the name.
  unsigned char head[5];
  Err result = iSOCKS_ReadAll(state->stream, sizeof head, head);
  if (result != Err_None) return result;
  if (head[0] > kVersion) return Err_Unsupported;
  // The rest after the fifth byte: the address left and the port.
  unsigned char rest[kMaxField + 2];
  uint32_t rest_length = 0;
  switch (head[3]) {
    case kAddressIPv4:
      // One of the four address bytes is already in head, which leaves three and the port.
      rest_length = 3 + 2;
      break;
    case kAddressName:
      // A name of 11 bytes leaves 11 + 2 = 13; the longest, 255, leaves 257, exactly the size of
      // rest.
      rest_length = head[4] + 2u;
      break;
    case kAddressIPv6:
      rest_length = 15 + 2;
      break;
    default:
      return Err_Invalid;
  }
  // The reply is read to its end even when its code reports a failure, so no address bytes are
  // left to be taken for the next reply.
  result = iSOCKS_ReadAll(state->stream, rest_length, rest);
  if (result != Err_None) return result;
  if (head[3] == kAddressIPv4) {
    unsigned char address[4] = {head[4], rest[0], rest[1], rest[2]};
    std::memcpy(&state->address, address, sizeof address);
  } else {
    // A name or an IPv6 address has no place in the 4-byte address.
    state->address = 0xFFFFFFFFu;
  }
  // The port is the last two bytes whatever the address type. Address and port both keep the
  // wire's byte order: port 1080 is stored as the bytes 4, 56.
  std::memcpy(&state->port, rest + rest_length - 2, sizeof state->port);
  return iSOCKS_FromReply(head[1]);
}

// Sends a CONNECT or BIND request for host (by name; NULL is 0.0.0.0) and
// port and reads the reply.
Err iSOCKS_Request(SocksState *state, unsigned char command, const char *host, int port) {
  // Beyond this range the two byte casts below would lose bits and ask for another port.
  if (port < 0 || port > 65535) return Err_Invalid;
  unsigned char request[4 + 1 + kMaxField + 2];
  size_t at = 0;
  request[at++] = kVersion;
  request[at++] = command;
  request[at++] = 0;
  if (host != nullptr) {
    size_t length = std::strlen(host);
    // An empty host is an error and not a second way to say NULL; SOCKS_Connect relies on this.
    if (length == 0) return Err_Invalid;
    if (length > kMaxField) return Err_Exceed;
    request[at++] = kAddressName;
    request[at++] = static_cast<unsigned char>(length);
    std::memcpy(request + at, host, length);
    at += length;
  } else {
    request[at++] = kAddressIPv4;
    for (int i = 0; i < 4; ++i) request[at++] = 0;
  }
  // High byte first: port 443 goes out as 1, 187.
  request[at++] = static_cast<unsigned char>(port >> 8);
  request[at++] = static_cast<unsigned char>(port & 0xFF);
  Err result = iSOCKS_WriteAll(state->stream, static_cast<uint32_t>(at), request);
  if (result != Err_None) return result;
  return iSOCKS_ReadReply(state);
}

// A new state on the socket's stream (with a BIND target when target_port
// is 0 or more), the method negotiated and the login done.
Err iSOCKS_Open(Proxy *proxy, Sock *sock, const char *target_host, int target_port,
                SocksState **out) {
  *out = nullptr;
  // Zeroed memory gives an empty target_host and no flags, which the code below and
  // iSOCKS_BindHost build on.
  auto *state = static_cast<SocksState *>(Memory_NewZero(sizeof(SocksState)));
  if (state == nullptr) return Err_Memory;
  state->stream = Sock_GetStream(sock);
  // Port 0 counts as a target; -1 marks a state without one.
  state->target_port = target_port >= 0 ? target_port : -1;
  if (target_port >= 0) state->flags |= fwsdk::kSocksTarget;
  if (target_host != nullptr) {
    // A text as long as the array is refused too, since strcpy also writes the NUL.
    if (std::strlen(target_host) >= sizeof state->target_host) {
      Memory_Delete(state);
      return Err_Exceed;
    }
    std::strcpy(state->target_host, target_host);
  }
  Err result = iSOCKS_Negotiate(proxy, state->stream);
  if (result != Err_None) {
    Memory_Delete(state);
    return result;
  }
  *out = state;
  return Err_None;
}

const char *iSOCKS_BindHost(const SocksState *state) {
  return state->target_host[0] != '\0' ? state->target_host : nullptr;
}

}  // namespace

namespace fwsdk {

// The state gets no BIND target, so SOCKS_Accept refuses it. A NULL host is passed on as an empty
// text to be refused, because NULL would ask for 0.0.0.0. *state is written only on success.
Err SOCKS_Connect(Proxy *proxy, Sock *sock, const char *host, int port, SocksState **state) {
  SocksState *made = nullptr;
  Err result = iSOCKS_Open(proxy, sock, nullptr, -1, &made);
  if (result != Err_None) return result;
  result = iSOCKS_Request(made, kCommandConnect, host != nullptr ? host : "", port);
  if (result != Err_None) {
    SOCKS_FreeState(made);
    return result;
  }
  *state = made;
  return Err_None;
}

// The host is kept in the state and read back from there, so SOCKS_Rebind can repeat the BIND
// without being told it again.
Err SOCKS_Listen(Proxy *proxy, Sock *sock, const char *host, int port, SocksState **state) {
  SocksState *made = nullptr;
  Err result = iSOCKS_Open(proxy, sock, host, port, &made);
  if (result != Err_None) return result;
  result = iSOCKS_Request(made, kCommandBind, iSOCKS_BindHost(made), port);
  if (result != Err_None) {
    SOCKS_FreeState(made);
    return result;
  }
  made->flags |= kSocksBindPending;
  *state = made;
  return Err_None;
}

// Repeats the stored BIND on another socket, login included. The state stays the caller's on
// failure, with its stream already switched to the new socket.
Err SOCKS_Rebind(SocksState *state, Proxy *proxy, Sock *sock) {
  if (state == nullptr) return Err_Invalid;
  state->stream = Sock_GetStream(sock);
  Err result = iSOCKS_Negotiate(proxy, state->stream);
  if (result == Err_None)
    result = iSOCKS_Request(state, kCommandBind, iSOCKS_BindHost(state), state->target_port);
  if (result == Err_None) state->flags |= kSocksBindPending;
  return result;
}

// Waits for the second BIND reply and returns the peer in a state of its own; the listener stays
// with the caller.
Err SOCKS_Accept(SocksState *listener, SocksState **state) {
  *state = nullptr;
  if (listener == nullptr || (listener->flags & kSocksTarget) == 0) return Err_Invalid;
  if ((listener->flags & kSocksBindPending) == 0) return Err_NotInited;
  Err result = iSOCKS_ReadReply(listener);
  // Cleared on failure as well: each BIND allows one attempt to read the second reply, and the
  // next needs SOCKS_Rebind first.
  listener->flags &= ~kSocksBindPending;
  if (result != Err_None) return result;
  auto *made = static_cast<SocksState *>(Memory_NewZero(sizeof(SocksState)));
  if (made == nullptr) return Err_Memory;
  // The second reply has replaced the listener's own address and port with the peer's. The new
  // state holds just these, with no stream and no flags.
  made->address = listener->address;
  made->port = listener->port;
  made->target_port = -1;
  *state = made;
  return Err_None;
}

// Either output may be NULL. The address is 0xFFFFFFFF when the proxy answered with a name or an
// IPv6 address.
void SOCKS_GetPeerName(const SocksState *state, uint32_t *address, uint16_t *port) {
  if (address != nullptr) *address = state->address;
  if (port != nullptr) *port = state->port;
}

void SOCKS_FreeState(SocksState *state) {
  if (state != nullptr) Memory_Delete(state);
}

}  // namespace fwsdk
