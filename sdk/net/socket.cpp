// The socket record as a stream: creation, the close that waits for calls
// inside the descriptor, reads and writes with bounded waits, socket
// options, the global Proxy and the mapping of socket errors.
#include <fwsdk/Error.h>
#include <fwsdk/OS.h>
#include <fwsdk/Sock.h>

#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "net/socket_internal.h"
#include "platform/socket_wait.h"

namespace {

static_assert(std::is_standard_layout<Sock>::value, "the record must begin with its stream");

// How long a close waits for a call of another thread to leave the socket
// after waking it, and how long a graceful close waits for the peer's end.
constexpr auto kCloseWait = std::chrono::milliseconds(2000);
constexpr uint64_t kDrainMs = 1000;

std::atomic<int> socket_count{0};

std::mutex global_proxy_lock;  // guards global_proxy
Proxy *global_proxy = nullptr;

Err iSock_Read(Stream *stream, uint32_t count, void *buffer, uint32_t *done);
Err iSock_Write(Stream *stream, uint32_t count, const void *data, uint32_t *done);

void iSock_DeleteStream(Stream *stream) { Sock_Delete(reinterpret_cast<Sock *>(stream)); }

int iSock_ReadAvailable(Stream *stream) {
  uint32_t available = Sock_ReadAvail(reinterpret_cast<Sock *>(stream));
  return available > INT_MAX ? INT_MAX : static_cast<int>(available);
}

const StreamMethodTable kSockMethods = {iSock_DeleteStream, iSock_Read, iSock_ReadAvailable,
                                        iSock_Write, nullptr};

Time iSock_TimeFromMs(uint32_t ms) { return Time{ms / 1000, ms % 1000}; }

uint64_t iSock_MsFromTime(Time time) {
  return static_cast<uint64_t>(time.seconds) * 1000 + time.milliseconds;
}

Err iSock_FromErrno(const char *where, const char *what, int errno_value) {
  fwsdk::sock_note_errno(errno_value);
  return WinOSError_FromSocket(where, what, fwplat::winsock_error_from_errno(errno_value));
}

// A new record around handle (may be -1), counted, with the default
// time-outs and the global Proxy.
Err iSock_Allocate(int handle, Sock **out) {
  *out = nullptr;
  void *block = Memory_New(sizeof(Sock));
  if (block == nullptr) return Err_Memory;
  int wake = fwplat::wake_open();
  if (wake < 0) {
    Err result = iSock_FromErrno("Sock_NewCreate", "eventfd", errno);
    Memory_Delete(block);
    return result;
  }
  Sock *sock = new (block) Sock;
  Stream_Init(SOCK_STREAM_TYPE, &kSockMethods, &sock->stream);
  sock->handle = handle;
  sock->wake = wake;
  sock->read_timeout = iSock_TimeFromMs(SOCK_DEFAULT_TIMEOUT_MS);
  sock->write_timeout = iSock_TimeFromMs(SOCK_DEFAULT_TIMEOUT_MS);
  sock->flags = 0;
  sock->socks = nullptr;
  {
    std::lock_guard<std::mutex> lock(global_proxy_lock);
    sock->proxy = Proxy_Reference(global_proxy);
  }
  sock->async = false;
  sock->failed = false;
  sock->carried = false;
  sock->ahead = nullptr;
  sock->ahead_start = sock->ahead_end = 0;
  sock->readable = false;
  sock->woken.store(false);
  sock->calls = 0;
  sock->closing = false;
  sock->close_deferred = false;
  sock->orphaned = false;
  ++socket_count;
  *out = sock;
  return Err_None;
}

void iSock_Free(Sock *sock) {
  fwplat::wake_close(sock->wake);
  Memory_Delete(sock->ahead);
  sock->~Sock();
  Memory_Delete(sock);
}

// Ends the descriptor. An abortive close resets the connection at once; a
// graceful one sends the end of the data after everything written, reads
// what the peer still sends until its own end (bounded), then closes, so
// no reset can destroy data the peer has not yet read. A descriptor that
// never carried a byte (a listener, a connection that was never used) has
// nothing to lose and closes at once: waiting for the end of a peer that
// keeps its side open would only stall the caller.
void iSock_CloseDescriptor(int fd, bool abortive, bool carried) {
  if (fd < 0) return;
  if (abortive) {
    linger option = {1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &option, sizeof option);
  } else if (carried && ::shutdown(fd, SHUT_WR) == 0) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kDrainMs);
    char discard[4096];
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      if (fwplat::wait_socket(fd, -1, false, static_cast<uint64_t>(left.count())) !=
          fwplat::kWaitReady)
        break;
      ssize_t got = ::recv(fd, discard, sizeof discard, 0);
      if (got == 0) break;
      if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
    }
  }
  ::close(fd);
}

// Takes what a close releases out of the record; the guard is held and no
// call is inside.
struct Released {
  int fd = -1;
  bool abortive = false;
  bool carried = false;
  fwsdk::SocksState *socks = nullptr;
  Proxy *proxy = nullptr;
};

Released iSock_Release(Sock *sock, bool abortive) {
  Released released;
  released.fd = sock->handle;
  released.abortive = abortive || sock->failed;
  released.carried = sock->carried;
  released.socks = sock->socks;
  released.proxy = sock->proxy;
  sock->handle = -1;
  sock->socks = nullptr;
  sock->proxy = nullptr;
  sock->flags = 0;
  sock->closing = false;
  sock->close_deferred = false;
  sock->failed = false;
  sock->carried = false;
  // Bytes received ahead belong to the connection that ends here.
  sock->ahead_start = sock->ahead_end = 0;
  sock->readable = false;
  sock->woken.store(false);
  fwplat::wake_clear(sock->wake);
  return released;
}

void iSock_Finish(const Released &released) {
  iSock_CloseDescriptor(released.fd, released.abortive, released.carried);
  fwsdk::SOCKS_FreeState(released.socks);
  Proxy_Delete(released.proxy);
}

void iSock_Trace(const char *name, const Sock *sock, uint32_t count, const void *buffer,
                 uint32_t done, Err result) {
  Trace_Print("%s(%" PRIu32 ", %" PRIu32 ", 0x%.8" PRIXPTR ") == %" PRIu32 ", -> %s", name,
              static_cast<uint32_t>(sock->handle), count, reinterpret_cast<uintptr_t>(buffer), done,
              Error_ToString(result));
}

// Bytes the kernel holds for the descriptor.
uint32_t iSock_Pending(int fd) {
  int available = 0;
  if (::ioctl(fd, FIONREAD, &available) != 0 || available < 0) return 0;
  return static_cast<uint32_t>(available);
}

// Hands out up to count bytes received ahead; how many.
uint32_t iSock_TakeAhead(Sock *sock, unsigned char *out, uint32_t count) {
  uint32_t n = std::min(count, fwsdk::sock_ahead(sock));
  if (n == 0) return 0;
  std::memcpy(out, sock->ahead + sock->ahead_start, n);
  sock->ahead_start += n;
  if (sock->ahead_start == sock->ahead_end) sock->ahead_start = sock->ahead_end = 0;
  return n;
}

// One recv. A small read receives whatever is there, up to the read-ahead
// size, and keeps what the caller did not ask for (nothing is kept before
// the call); a large one receives straight into the caller's buffer.
// *delivered: the bytes that went to out.
ssize_t iSock_Receive(Sock *sock, int fd, unsigned char *out, uint32_t count, uint32_t *delivered) {
  *delivered = 0;
  if (count < fwsdk::kReadAheadSize && sock->ahead == nullptr)
    sock->ahead = static_cast<uint8_t *>(Memory_New(fwsdk::kReadAheadSize));
  if (count < fwsdk::kReadAheadSize && sock->ahead != nullptr) {
    ssize_t n = ::recv(fd, sock->ahead, fwsdk::kReadAheadSize, 0);
    if (n > 0) {
      sock->ahead_start = 0;
      sock->ahead_end = static_cast<uint32_t>(n);
      *delivered = iSock_TakeAhead(sock, out, count);
    }
    return n;
  }
  ssize_t n = ::recv(fd, out, count, 0);
  if (n > 0) *delivered = static_cast<uint32_t>(n);
  return n;
}

Err iSock_Read(Stream *stream, uint32_t count, void *buffer, uint32_t *done) {
  Sock *sock = reinterpret_cast<Sock *>(stream);
  *done = 0;
  fwsdk::SockCall call(sock);
  if (call.fd() < 0) {
    iSock_Trace("iSock_Read", sock, count, buffer, 0, Err_Cancel);
    return Err_Cancel;
  }
  auto *bytes = static_cast<unsigned char *>(buffer);
  uint32_t got = 0;
  Err result = Err_None;
  // After a wait that found the descriptor readable, the first receive
  // needs no wait of its own; should it find nothing, the loop waits.
  bool waited = std::exchange(sock->readable, false);
  if (fwsdk::sock_ahead(sock) > 0) {
    // A woken socket refuses the bytes ahead just as its wait would.
    if (sock->woken.load())
      result = Err_Cancel;
    else
      got = iSock_TakeAhead(sock, bytes, count);
  }
  while (result == Err_None && got < count) {
    if (got > 0) {
      // A short read is a success once nothing more is ready.
      if (iSock_Pending(call.fd()) == 0) break;
    } else if (waited) {
      waited = false;
      // A woken socket ends the read as its wait would.
      if (sock->woken.load()) {
        result = Err_Cancel;
        break;
      }
    } else {
      result = fwsdk::sock_wait(sock, call.fd(), false, sock->read_timeout);
      if (result != Err_None) break;
    }
    uint32_t delivered = 0;
    ssize_t n = iSock_Receive(sock, call.fd(), bytes + got, count - got, &delivered);
    if (n > 0) {
      got += delivered;
      continue;
    }
    if (n == 0) {
      result = Err_Ended;  // the peer closed
      break;
    }
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    result = iSock_FromErrno("iSock_Read", "recv", errno);
    if (result == Err_None) result = Err_Ended;
    break;
  }
  *done = got;
  if (got > 0) sock->carried = true;
  if (result != Err_None && result != Err_Ended) sock->failed = true;
  if (result != Err_None || got < count)
    iSock_Trace("iSock_Read", sock, count, buffer, got, result);
  return result;
}

Err iSock_Write(Stream *stream, uint32_t count, const void *data, uint32_t *done) {
  Sock *sock = reinterpret_cast<Sock *>(stream);
  *done = 0;
  fwsdk::SockCall call(sock);
  const bool urgent = (sock->flags & Sock_FlagOutOfBand) != 0;
  sock->flags &= ~static_cast<uint32_t>(Sock_FlagOutOfBand);
  if (call.fd() < 0) {
    iSock_Trace("iSock_Write", sock, count, data, 0, Err_Cancel);
    return Err_Cancel;
  }
  const auto *bytes = static_cast<const unsigned char *>(data);
  const int send_flags = MSG_NOSIGNAL | (urgent ? MSG_OOB : 0);
  uint32_t sent = 0;
  bool waited = false;
  Err result = Err_None;
  while (sent < count) {
    ssize_t n = ::send(call.fd(), bytes + sent, count - sent, send_flags);
    if (n > 0) {
      sent += static_cast<uint32_t>(n);
      continue;
    }
    int error = n < 0 ? errno : 0;
    if (error == EINTR) continue;
    // A blocking socket waits for room as long as the peer takes data; the
    // wait stands for the blocking send.
    bool full = error == EAGAIN || error == EWOULDBLOCK;
    if (waited && !(full && !sock->async)) {
      result = iSock_FromErrno("iSock_Write", "send", error);
      if (result == Err_None) result = Err_Ended;
      break;
    }
    waited = true;
    result = fwsdk::sock_wait(sock, call.fd(), true, sock->write_timeout);
    if (result != Err_None) break;
  }
  *done = sent;
  if (sent > 0) sock->carried = true;
  if (result != Err_None && result != Err_Ended) sock->failed = true;
  if (result != Err_None || sent < count)
    iSock_Trace("iSock_Write", sock, count, data, sent, result);
  return result;
}

Err iSock_Select(Sock *sock, bool for_write, Time timeout) {
  if (sock == nullptr) return Err_Invalid;
  fwsdk::SockCall call(sock);
  if (call.fd() < 0) return Err_Cancel;
  // Bytes received ahead are readable now.
  if (!for_write && fwsdk::sock_ahead(sock) > 0) return sock->woken.load() ? Err_Cancel : Err_None;
  Err result = fwsdk::sock_wait(sock, call.fd(), for_write, timeout);
  if (!for_write) sock->readable = result == Err_None;
  return result;
}

thread_local int last_socket_errno = 0;

}  // namespace

namespace fwsdk {

void sock_note_errno(int errno_value) {
  if (errno_value != 0) last_socket_errno = errno_value;
}

int sock_take_errno() { return std::exchange(last_socket_errno, 0); }

}  // namespace fwsdk

namespace fwsdk {

SockCall::SockCall(Sock *sock) : sock_(sock), fd_(-1) {
  std::lock_guard<std::mutex> lock(sock->guard);
  if (sock->closing || sock->handle < 0) return;
  ++sock->calls;
  fd_ = sock->handle;
}

SockCall::~SockCall() {
  if (fd_ < 0) return;
  Released released;
  bool free_record = false;
  {
    std::lock_guard<std::mutex> lock(sock_->guard);
    if (--sock_->calls > 0) return;
    sock_->idle.notify_all();
    // A close that gave up waiting left the descriptor to the last call;
    // a delete that gave up left the record too.
    if (sock_->close_deferred) released = iSock_Release(sock_, true);
    free_record = sock_->orphaned;
  }
  iSock_Finish(released);
  if (free_record) iSock_Free(sock_);
}

Err sock_wait(Sock *sock, int fd, bool for_write, Time timeout) {
  int waited = fwplat::wait_socket(fd, sock->wake, for_write, iSock_MsFromTime(timeout));
  switch (waited) {
    case fwplat::kWaitReady:
      return Err_None;
    case fwplat::kWaitTimeout:
      return Err_Timeout;
    case fwplat::kWaitWoken:
    case fwplat::kWaitClosed:
      return Err_Cancel;
    default: {
      // The wait gives the socket's error in the Windows numbering; the
      // errno it came from keeps the system's words for it (a number of its
      // own first: 10000 + errno stands only for the errno without one).
      const auto code = static_cast<uint32_t>(waited);
      int from = 0;
      for (int e = 1; e < 256 && from == 0; ++e) {
        uint32_t mapped = fwplat::winsock_error_from_errno(e);
        if (mapped == code && mapped != 10000u + static_cast<uint32_t>(e)) from = e;
      }
      if (from == 0 && code > 10000u && code < 10256u) from = static_cast<int>(code - 10000u);
      sock_note_errno(from);
      Err result = WinOSError_FromSocket("Sock_Select", "poll", static_cast<uint32_t>(waited));
      return result;
    }
  }
}

void sock_interrupt(Sock *sock) {
  // The signal stays until the close takes it back, so a wait that starts
  // after this returns ends too.
  if (sock == nullptr) return;
  sock->woken.store(true);
  fwplat::wake_signal(sock->wake);
}

int sock_count() { return socket_count.load(); }

Err Socket_Init() {
  Proxy *old = nullptr;
  {
    std::lock_guard<std::mutex> lock(global_proxy_lock);
    old = global_proxy;
    global_proxy = nullptr;
  }
  Proxy_Delete(old);
  sock_reset_dial_state();
  RemoteAccess_Reset();
  return Err_None;
}

void Socket_Exit() {
  if (socket_count.exchange(0) != 0) Sock_CloseRemoteAccess();
}

}  // namespace fwsdk

extern "C" {

FWSDK_API Err WinOSError_FromSocket(const char *, const char *, uint32_t error) {
  switch (error) {
    case 0:
      return Err_None;
    case 10004:  // interrupted
    case 10038:  // not a socket
      return Err_Cancel;
    case 10014:
      return Err_Invalid;
    case 10024:  // no descriptors
    case 10055:  // no buffer space
      return Err_Memory;
    case 10035:
      return Err_Block;
    case 10036:  // in progress
    case 11002:  // lookup to try again
      return Err_Retry;
    case 10037:
      return Err_Inited;
    case 10048:
      return Err_Exists;
    case 10050:  // network down
    case 10051:  // network unreachable
    case 11004:  // the name has no address
      return Err_System;
    case 10053:
      return Err_Ended;
    case 10054:  // reset
    case 10057:  // not connected
      return Err_NotInited;
    case 10060:
      return Err_Timeout;
    case 10061:
      return Err_NoAccess;
    case 11001:
      return Err_NotFound;
    case 10093:
      Error("WSA Not initialized!");
      return Err_Fail;
    default:
      return Err_Fail;
  }
}

FWSDK_API Err Sock_NewCreate(Sock **sock) {
  if (sock == nullptr) return Err_Invalid;
  *sock = nullptr;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return iSock_FromErrno("Sock_NewCreate", "socket", errno);
  Err result = iSock_Allocate(fd, sock);
  if (result != Err_None) ::close(fd);
  return result;
}

FWSDK_API int Sock_Delete(Sock *sock) {
  if (sock == nullptr) return socket_count.load();
  Sock_Close(sock);
  bool free_now = false;
  {
    std::lock_guard<std::mutex> lock(sock->guard);
    // A call that did not leave in time frees the record when it does.
    if (sock->calls == 0)
      free_now = true;
    else
      sock->orphaned = true;
  }
  if (free_now) iSock_Free(sock);
  int left = --socket_count;
  Sock_CloseRemoteAccess();
  return left;
}

FWSDK_API Err Sock_Close(Sock *sock) {
  if (sock == nullptr) return Err_None;
  Released released;
  {
    std::unique_lock<std::mutex> lock(sock->guard);
    if (sock->close_deferred) return Err_None;
    const bool interrupting = sock->calls > 0;
    if (interrupting) {
      sock->closing = true;
      sock->woken.store(true);
      fwplat::wake_signal(sock->wake);
      if (!sock->idle.wait_for(lock, kCloseWait, [sock] { return sock->calls == 0; })) {
        sock->close_deferred = true;
        return Err_None;
      }
    }
    released = iSock_Release(sock, interrupting);
  }
  iSock_Finish(released);
  return Err_None;
}

FWSDK_API Err Sock_NewBuffer(Sock *sock, int kind, int size, Sock **out) {
  if (out != nullptr) *out = sock;
  if (sock == nullptr) return Err_Invalid;
  if (kind == 0) return Err_None;
  int bytes = size != 0 ? size : kind == 1 ? 1024 : 4096;
  fwsdk::SockCall call(sock);
  if (call.fd() < 0) return Err_Cancel;
  if (::setsockopt(call.fd(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0)
    return iSock_FromErrno("Sock_NewBuffer", "setsockopt", errno);
  return Err_None;
}

FWSDK_API Err Sock_Read(Sock *sock, uint32_t count, void *buffer, uint32_t *done) {
  uint32_t ignored = 0;
  if (sock == nullptr) return Err_Invalid;
  return Stream_Read(&sock->stream, count, buffer, done != nullptr ? done : &ignored);
}

FWSDK_API Err Sock_Write(Sock *sock, uint32_t count, const void *data, uint32_t *done) {
  uint32_t ignored = 0;
  if (sock == nullptr) return Err_Invalid;
  return Stream_Write(&sock->stream, count, data, done != nullptr ? done : &ignored);
}

FWSDK_API uint32_t Sock_ReadAvail(Sock *sock) {
  if (sock == nullptr) return 0;
  fwsdk::SockCall call(sock);
  if (call.fd() < 0) return 0;
  uint64_t available = uint64_t{iSock_Pending(call.fd())} + fwsdk::sock_ahead(sock);
  return available > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(available);
}

FWSDK_API Err Sock_SelectRead(Sock *sock, Time timeout) {
  return iSock_Select(sock, false, timeout);
}

FWSDK_API Err Sock_SelectWrite(Sock *sock, Time timeout) {
  return iSock_Select(sock, true, timeout);
}

FWSDK_API Sock *Sock_OutOfBand(Sock *sock) {
  if (sock != nullptr) sock->flags |= Sock_FlagOutOfBand;
  return sock;
}

FWSDK_API Err Sock_Shutdown(Sock *sock, int how) {
  if (sock == nullptr) return Err_Fail;
  int direction = how == Sock_ShutdownReceive ? SHUT_RD
                  : how == Sock_ShutdownSend  ? SHUT_WR
                                              : SHUT_RDWR;
  fwsdk::SockCall call(sock);
  if (call.fd() < 0) return Err_Cancel;
  if (::shutdown(call.fd(), direction) != 0)
    return iSock_FromErrno("Sock_Shutdown", "shutdown", errno);
  return Err_None;
}

FWSDK_API Err Sock_SetTimeouts(Sock *sock, int32_t read_ms, int32_t write_ms) {
  if (sock == nullptr) return Err_Invalid;
  if (read_ms != -1) sock->read_timeout = iSock_TimeFromMs(static_cast<uint32_t>(read_ms));
  if (write_ms != -1) sock->write_timeout = iSock_TimeFromMs(static_cast<uint32_t>(write_ms));
  return Err_None;
}

FWSDK_API Err Sock_SetAsync(Sock *sock, int on) {
  if (sock == nullptr) return Err_Invalid;
  // The descriptor itself never blocks: every wait is a bounded poll. The
  // mode decides whether a write that finds no room waits on.
  sock->async = on == 1;
  return Err_None;
}

FWSDK_API Err Sock_SetLinger(Sock *sock, int seconds) {
  if (sock == nullptr) return Err_Invalid;
  fwsdk::SockCall call(sock);
  if (call.fd() < 0) return Err_Cancel;
  linger option = {seconds != 0 ? 1 : 0, seconds};
  if (::setsockopt(call.fd(), SOL_SOCKET, SO_LINGER, &option, sizeof option) != 0)
    return iSock_FromErrno("Sock_SetLinger", "setsockopt", errno);
  return Err_None;
}

FWSDK_API Err Sock_SetKeepAlive(Sock *, int) { return Err_Invalid; }

FWSDK_API int Sock_IsValid(Sock *sock) {
  if (sock == nullptr) return 0;
  std::lock_guard<std::mutex> lock(sock->guard);
  return sock->handle >= 0 && !sock->closing && !sock->close_deferred;
}

FWSDK_API int Sock_IsSOCKS(Sock *sock) { return sock != nullptr && sock->socks != nullptr; }

FWSDK_API int Sock_GetDescriptor(Sock *sock) { return sock != nullptr ? sock->handle : -1; }

FWSDK_API Stream *Sock_GetStream(Sock *sock) { return sock != nullptr ? &sock->stream : nullptr; }

FWSDK_API Sock *Sock_FromStream(Stream *stream) {
  return reinterpret_cast<Sock *>(Stream_FindType(stream, SOCK_STREAM_TYPE));
}

FWSDK_API Proxy *Sock_SetGlobalProxyData(Proxy *proxy) {
  Proxy *old = nullptr;
  {
    std::lock_guard<std::mutex> lock(global_proxy_lock);
    old = global_proxy;
    global_proxy = Proxy_Reference(proxy);
  }
  Proxy_Delete(old);
  return proxy;
}

FWSDK_API Err Sock_SetProxyData(Sock *sock, Proxy *proxy) {
  if (sock == nullptr) return Err_Invalid;
  if (sock->socks != nullptr) return Err_Locked;
  Proxy *old = sock->proxy;
  sock->proxy = Proxy_Reference(proxy);
  Proxy_Delete(old);
  return Err_None;
}

FWSDK_API Proxy *Sock_GetProxyData(Sock *sock) {
  return sock != nullptr ? Proxy_Reference(sock->proxy) : nullptr;
}

}  // extern "C"

namespace fwsdk {

// Used by the accept path: a record around an accepted descriptor.
Err sock_wrap(int handle, Sock **out) { return iSock_Allocate(handle, out); }

}  // namespace fwsdk
