// Name resolution, connecting (directly or through the SOCKS proxy),
// binding, listening and accepting.
#include <fwsdk/Error.h>
#include <fwsdk/OS.h>
#include <fwsdk/Sock.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "net/proxy_internal.h"
#include "net/socket_internal.h"
#include "platform/socket_wait.h"

namespace {

// Makes outgoing connections and takes incoming ones over IPv4, either straight through the
// socket's descriptor or by a SOCKS exchange on a connection to the proxy. Both ways connect
// through sock_connect_direct; proxy_route decides whether it is given the target or the proxy
// server. A listener served by the proxy holds a state in socks, which sends Sock_Accept down its
// own path, and Sock_FlagBindPending tells that path whether a BIND is already waiting for its
// peer. System calls on a socket's descriptor are made inside a SockCall, so a close from another
// thread waits for them to leave.
constexpr int kDefaultBacklog = 5;

// The errno is noted before it is translated, so sock_take_errno can still give the system's own
// reason after the caller has received only the SDK's code.
Err iSock_FromErrno(const char *where, const char *what, int errno_value) {
  fwsdk::sock_note_errno(errno_value);
  return WinOSError_FromSocket(where, what, fwplat::winsock_error_from_errno(errno_value));
}

// Has to pass before iSock_Address narrows the port to 16 bits, where 70000 would wrap to 4464.
bool iSock_ValidPort(int port) { return port >= 0 && port <= 65535; }

// The IPv4 address (network order) of host: a dotted address as it stands,
// else the first address the resolver gives. The automatic dial-up runs
// first; its result does not matter here.
Err iSock_Resolve(const char *host, uint32_t *address) {
  fwsdk::sock_auto_dial();
  if (host == nullptr) return Err_Invalid;
  in_addr dotted;
  if (::inet_aton(host, &dotted) != 0) {
    *address = dotted.s_addr;
    return Err_None;
  }
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  // Asking for IPv4 only is what allows the result to be read as a sockaddr_in below.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  int looked_up = ::getaddrinfo(host, nullptr, &hints, &found);
  if (looked_up != 0 || found == nullptr) {
    // A lookup that succeeds without an entry counts as EAI_NONAME. errno goes along because
    // EAI_SYSTEM leaves the real cause there.
    Err result = WinOSError_FromSocket(
        "iSock_Resolve", "getaddrinfo",
        fwplat::winsock_error_from_resolver(looked_up != 0 ? looked_up : EAI_NONAME, errno));
    if (found != nullptr) ::freeaddrinfo(found);
    // A failure must not come back as Err_None, or the caller would go on with an address that was
    // not set.
    return result != Err_None ? result : Err_Invalid;
  }
  *address = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(found);
  return Err_None;
}

sockaddr_in iSock_Address(uint32_t address, int port) {
  sockaddr_in name;
  std::memset(&name, 0, sizeof name);
  name.sin_family = AF_INET;
  name.sin_addr.s_addr = address;
  name.sin_port = htons(static_cast<uint16_t>(port));
  return name;
}

// Either out pointer may be NULL. Both values stay in network order, so port 80 reads as 0x5000 on
// a little-endian machine.
Err iSock_Name(Sock *sock, bool peer, uint32_t *address, uint16_t *port) {
  if (sock == nullptr) return Err_Invalid;
  fwsdk::SockCall call(sock);
  if (call.fd() < 0) return Err_Cancel;
  sockaddr_in name;
  socklen_t length = sizeof name;
  std::memset(&name, 0, sizeof name);
  int got = peer ? ::getpeername(call.fd(), reinterpret_cast<sockaddr *>(&name), &length)
                 : ::getsockname(call.fd(), reinterpret_cast<sockaddr *>(&name), &length);
  if (got != 0)
    return iSock_FromErrno(peer ? "Sock_GetPeerName" : "Sock_GetSockName",
                           peer ? "getpeername" : "getsockname", errno);
  if (address != nullptr) *address = name.sin_addr.s_addr;
  if (port != nullptr) *port = name.sin_port;
  return Err_None;
}

// Binds a socket that is not bound yet to port on any local address, so
// that it listens where asked; a socket already bound (by Sock_Bind) keeps
// its address and port.
Err iSock_BindUnbound(Sock *sock, int port) {
  if (!iSock_ValidPort(port)) return Err_Invalid;
  uint16_t bound = 0;
  Err result = iSock_Name(sock, false, nullptr, &bound);
  if (result != Err_None) return result;
  // An unbound socket reports port 0, which is the same in either byte order, so no conversion is
  // needed.
  if (bound != 0) return Err_None;
  return Sock_Bind(sock, nullptr, port);
}

// Connects the socket to the SOCKS server of slot 2; 16 when the socket has
// no Proxy or the slot no server.
Err iSock_ConnectSOCKSServer(Sock *sock) {
  const char *server = nullptr;
  int port = 0;
  // This only tests that the slot has a server; the name and port used for connecting come from
  // the copy below.
  if (sock->proxy == nullptr || Proxy_GetAddress(sock->proxy, Proxy_SlotSOCKS, &server, &port) == 0)
    return Err_Retry;
  char copy[PROXY_SERVER_SIZE];
  int copy_port = 0;
  int via = 0;
  // The copy is taken under the record's lock; "" as host routes to the slot.
  Err result =
      fwsdk::proxy_route(sock->proxy, Proxy_SlotSOCKS, "", 0, sizeof copy, copy, &copy_port, &via);
  if (result != Err_None) return result;
  if (via == 0) return Err_Retry;
  return fwsdk::sock_connect_direct(sock, copy, copy_port);
}

// Accepts through the SOCKS proxy: the proxy connection of the listener
// becomes the data connection of the new socket.
Err iSock_AcceptSOCKS(Sock *listener, Sock **out) {
  // A socket connected outwards through the proxy has a socks state as well, so the state alone
  // does not make it a listener.
  if ((listener->flags & Sock_FlagListenSOCKS) == 0) return Err_NotInited;
  Err result = Err_None;
  // The first accept finds the BIND made by Sock_Listen still pending. After a successful accept
  // the listener holds the unused descriptor it got in the swap below, so the next one must
  // connect to the proxy and bind again.
  if ((listener->flags & Sock_FlagBindPending) == 0) {
    result = iSock_ConnectSOCKSServer(listener);
    if (result == Err_None)
      result = fwsdk::SOCKS_Rebind(listener->socks, listener->proxy, listener);
    if (result != Err_None) return result;
    // If creating the record below fails, the mark stays, and the next accept goes on with this
    // same BIND.
    listener->flags |= Sock_FlagBindPending;
  }
  Sock *accepted = nullptr;
  result = Sock_NewCreate(&accepted);
  if (result != Err_None) return result;
  fwsdk::SocksState *state = nullptr;
  result = fwsdk::SOCKS_Accept(listener->socks, &state);
  // One BIND brings one peer, so the mark goes before the result is looked at.
  listener->flags &= ~static_cast<uint32_t>(Sock_FlagBindPending);
  if (result != Err_None) {
    Sock_Delete(accepted);
    return result;
  }
  {
    std::scoped_lock lock(listener->guard, accepted->guard);
    // With 7 in the listener and 9 in the new record, the accepted socket ends with 7, on which
    // the peer's data arrives, and the listener keeps 9 for its next connection to the proxy.
    int handle = accepted->handle;
    accepted->handle = listener->handle;
    listener->handle = handle;
    std::swap(accepted->carried, listener->carried);  // the proxy exchange went through it
    // What the peer sent right behind the proxy's reply was received ahead
    // on the listener: it is the start of the accepted connection's data.
    std::swap(accepted->ahead, listener->ahead);
    std::swap(accepted->ahead_start, listener->ahead_start);
    std::swap(accepted->ahead_end, listener->ahead_end);
  }
  // The proxy connection now belongs to the accepted record, so the state has to name that
  // record's stream.
  state->stream = Sock_GetStream(accepted);
  accepted->socks = state;
  accepted->read_timeout = listener->read_timeout;
  accepted->write_timeout = listener->write_timeout;
  *out = accepted;
  return Err_None;
}

}  // namespace

namespace fwsdk {

Err sock_connect_direct(Sock *sock, const char *host, int port) {
  if (!iSock_ValidPort(port)) return Err_Invalid;
  uint32_t address = 0;
  Err result = iSock_Resolve(host, &address);
  if (result != Err_None) return result;
  if (address == INADDR_NONE) return Err_Invalid;
  // Entered only after the lookup, so a close from another thread need not wait for a slow
  // resolver.
  SockCall call(sock);
  if (call.fd() < 0) return Err_Cancel;
  sockaddr_in name = iSock_Address(address, port);
  if (::connect(call.fd(), reinterpret_cast<const sockaddr *>(&name), sizeof name) == 0)
    return Err_None;
  // An interrupted connect goes on in the background just like one in progress, so EINTR leads to
  // the same wait.
  if (errno != EINPROGRESS && errno != EINTR)
    return iSock_FromErrno("iSock_Connect", "connect", errno);
  // The connection completes in the background; the wait is bounded and
  // can be ended by a close from another thread.
  result = sock_wait(sock, call.fd(), true, sock->write_timeout);
  if (result != Err_None) return result;
  // Being writable only means that the attempt has ended. SO_ERROR tells how: 0 when connected,
  // else an errno such as ECONNREFUSED.
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(call.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  return iSock_FromErrno("iSock_Connect", "connect", error);
}

}  // namespace fwsdk

extern "C" {

FWSDK_API Err Sock_Connect(Sock *sock, const char *host, int port) {
  if (sock == nullptr || host == nullptr) return Err_Invalid;
  char connect_host[PROXY_SERVER_SIZE];
  int connect_port = 0;
  int via_proxy = 0;
  // connect_host receives the target or the proxy's server, and via_proxy tells which. host and
  // port stay as given for the SOCKS request below.
  Err result = fwsdk::proxy_route(sock->proxy, Proxy_SlotSOCKS, host, port, sizeof connect_host,
                                  connect_host, &connect_port, &via_proxy);
  if (result != Err_None) return result;
  result = fwsdk::sock_connect_direct(sock, connect_host, connect_port);
  if (result != Err_None || via_proxy == 0) return result;
  fwsdk::SocksState *state = nullptr;
  result = fwsdk::SOCKS_Connect(sock->proxy, sock, host, port, &state);
  if (result != Err_None) {
    // The descriptor is still connected to the proxy, not to host; shutting it down keeps later
    // writes from reaching the proxy as if it were the target.
    Sock_Shutdown(sock, Sock_ShutdownBoth);
    return result;
  }
  sock->socks = state;
  return Err_None;
}

FWSDK_API Err Sock_Bind(Sock *sock, const char *name, int port) {
  if (sock == nullptr || !iSock_ValidPort(port)) return Err_Invalid;
  uint32_t address = htonl(INADDR_ANY);
  if (name != nullptr && port != 0) {
    Err result = iSock_Resolve(name, &address);
    if (result != Err_None) return result;
  } else if (name != nullptr) {
    std::memcpy(&address, name, sizeof address);  // four raw address bytes
  }
  fwsdk::SockCall call(sock);
  if (call.fd() < 0) return Err_Cancel;
  sockaddr_in local = iSock_Address(address, port);
  if (::bind(call.fd(), reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0)
    return iSock_FromErrno("Sock_Bind", "bind", errno);
  return Err_None;
}

FWSDK_API Err Sock_SetupListen(Sock *sock, int port, int through_socks) {
  if (sock == nullptr) return Err_Invalid;
  if (through_socks == 1) sock->flags |= Sock_FlagListenSOCKS;
  {
    fwsdk::SockCall call(sock);
    if (call.fd() < 0) return Err_Cancel;
    int on = 1;
    // The option has to be on before the bind inside Sock_Listen. It lets the port be bound again
    // while old connections linger in TIME_WAIT.
    if (::setsockopt(call.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
      return iSock_FromErrno("Sock_SetupListen", "setsockopt", errno);
  }
  return Sock_Listen(sock, nullptr, port, 0);
}

FWSDK_API Err Sock_Listen(Sock *sock, const char *host, int port, int backlog) {
  if (sock == nullptr) return Err_Invalid;
  // Unlike in iSock_Resolve, a failed dial-up ends the call.
  Err result = fwsdk::sock_auto_dial();
  if (result != Err_None) return result;
  if ((sock->flags & Sock_FlagListenSOCKS) != 0) {
    if (sock->proxy != nullptr &&
        Proxy_GetAddress(sock->proxy, Proxy_SlotSOCKS, nullptr, nullptr) != 0) {
      // The proxy listens in place of this socket, so neither bind nor listen is called; host and
      // port go into the BIND request.
      result = iSock_ConnectSOCKSServer(sock);
      fwsdk::SocksState *state = nullptr;
      if (result == Err_None) result = fwsdk::SOCKS_Listen(sock->proxy, sock, host, port, &state);
      if (result != Err_None) return result;
      sock->socks = state;
      sock->flags |= Sock_FlagBindPending;
      return Err_None;
    }
    // With no SOCKS server to use, the socket listens by itself and stops counting as a proxy
    // listener.
    sock->flags &= ~static_cast<uint32_t>(Sock_FlagListenSOCKS);
  }
  // With port 0 an unbound socket goes straight to listen, and the system picks a free port.
  if (port != 0) {
    result = iSock_BindUnbound(sock, port);
    if (result != Err_None) return result;
  }
  fwsdk::SockCall call(sock);
  if (call.fd() < 0) return Err_Cancel;
  // A backlog of 0 stands for the default, 5.
  if (::listen(call.fd(), backlog != 0 ? backlog : kDefaultBacklog) != 0)
    return iSock_FromErrno("Sock_Listen", "listen", errno);
  return Err_None;
}

FWSDK_API Err Sock_Accept(Sock *listener, Sock **sock) {
  if (sock == nullptr) return Err_Invalid;
  *sock = nullptr;
  if (listener == nullptr) return Err_Invalid;
  if (listener->socks != nullptr) return iSock_AcceptSOCKS(listener, sock);
  // Held through the whole loop, so the descriptor cannot be closed and its number reused between
  // the wait and accept4.
  fwsdk::SockCall call(listener);
  if (call.fd() < 0) return Err_Cancel;
  int handle = -1;
  for (;;) {
    Err result = fwsdk::sock_wait(listener, call.fd(), false, listener->read_timeout);
    if (result != Err_None) return result;
    // On Linux the new descriptor does not inherit non-blocking mode from the listener, so it is
    // asked for here.
    handle = ::accept4(call.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (handle >= 0) break;
    // The waiting connection can be gone by the time accept4 runs. These errors start another
    // wait, with the full read time-out again.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
      return iSock_FromErrno("Sock_Accept", "accept", errno);
  }
  Sock *accepted = nullptr;
  // A failed wrap leaves the descriptor with this function, which has to close it.
  Err result = fwsdk::sock_wrap(handle, &accepted);
  if (result != Err_None) {
    ::close(handle);
    return result;
  }
  accepted->read_timeout = listener->read_timeout;
  accepted->write_timeout = listener->write_timeout;
  *sock = accepted;
  return Err_None;
}

FWSDK_API Err Sock_AcceptBuffer(Sock *listener, int kind, Sock **sock) {
  Err result = Sock_Accept(listener, sock);
  if (result == Err_None) result = Sock_NewBuffer(*sock, kind, 0, sock);
  // sock can still be NULL here, since Sock_Accept reports that as an error, so it is tested
  // before it is read.
  if (result != Err_None && sock != nullptr && *sock != nullptr) {
    Sock_Delete(*sock);
    *sock = nullptr;
  }
  return result;
}

FWSDK_API Err Sock_OpenConnectBuffer(int kind, const char *host, int port, Sock **sock) {
  if (sock == nullptr) return Err_Invalid;
  Err result = Sock_NewCreate(sock);
  if (result != Err_None) return result;
  result = Sock_NewBuffer(*sock, kind, 0, sock);
  // The buffer is put on before connecting, so the connection is made on the record that the
  // caller receives. A NULL host is refused by Sock_Connect and the record is then deleted.
  if (result == Err_None) result = Sock_Connect(*sock, host, port);
  if (result != Err_None) {
    Sock_Delete(*sock);
    *sock = nullptr;
  }
  return result;
}

FWSDK_API Err Sock_OpenConnect(const char *host, int port, Sock **sock) {
  return Sock_OpenConnectBuffer(0, host, port, sock);
}

FWSDK_API Err Sock_OpenListen(int port, int through_socks, Sock **sock) {
  if (sock == nullptr) return Err_Invalid;
  Err result = Sock_NewCreate(sock);
  if (result != Err_None) return result;
  result = Sock_SetupListen(*sock, port, through_socks);
  if (result != Err_None) {
    Sock_Delete(*sock);
    *sock = nullptr;
  }
  return result;
}

FWSDK_API Err Sock_GetSockName(Sock *sock, uint32_t *address, uint16_t *port) {
  return iSock_Name(sock, false, address, port);
}

FWSDK_API Err Sock_GetPeerName(Sock *sock, uint32_t *address, uint16_t *port) {
  // getpeername would give the proxy's address here, so the answer comes from the SOCKS state
  // instead.
  if (sock != nullptr && sock->socks != nullptr) {
    fwsdk::SOCKS_GetPeerName(sock->socks, address, port);
    return Err_None;
  }
  return iSock_Name(sock, true, address, port);
}

}  // extern "C"
