// Inside the socket layer: the Sock record, the guard that keeps a
// descriptor open while a call is inside it, the SOCKS5 exchanges and the
// start-up and shutdown called by the SDK's own start-up.
#pragma once

#include <fwsdk/Proxy.h>
#include <fwsdk/Sock.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace fwsdk {

struct SocksState;

}  // namespace fwsdk

// One socket; it begins with its Stream header, so the record is the stream.
struct Sock {
  Stream stream;
  int handle;  // -1 when closed
  int wake;    // signalled to end a wait of a call inside the socket
  Time read_timeout;
  Time write_timeout;
  uint32_t flags;            // Sock_Flag*
  fwsdk::SocksState *socks;  // owned; NULL for a direct socket
  Proxy *proxy;              // counted reference or NULL
  bool async;                // reads and writes give 11 instead of waiting on
  bool failed;               // a read or write failed: the close is abortive
  bool carried;              // bytes went through the descriptor: the close drains
  // Bytes received ahead of small reads (a line read byte by byte), handed
  // out before anything new is received. Touched only inside a call on the
  // socket by the side that reads it (one thread at a time, as for every
  // stream), and by a close once no call is inside.
  uint8_t *ahead;        // kReadAheadSize bytes, made at the first small read; NULL before
  uint32_t ahead_start;  // first byte not yet handed out
  uint32_t ahead_end;    // end of the bytes received
  // A wait for reading just found the descriptor readable: the next read
  // receives at once instead of waiting a second time. Kept like the bytes
  // ahead, by the side that reads.
  bool readable;
  // The wake descriptor was signalled: a read served from the bytes ahead
  // ends as a wait would (14), without a call into the kernel.
  std::atomic<bool> woken;
  // Guards handle, calls, closing, close_deferred and orphaned.
  std::mutex guard;
  std::condition_variable idle;  // calls dropped to 0
  int calls;                     // calls inside the descriptor
  bool closing;                  // a close is waiting for the calls to leave
  bool close_deferred;           // the last call to leave closes
  bool orphaned;                 // the last call to leave frees the record
};

namespace fwsdk {

// Reads of fewer bytes than this receive up to this many at once and keep
// the rest for the next reads; larger reads go straight to the descriptor.
constexpr uint32_t kReadAheadSize = 4096;

// Bytes received ahead and not yet read.
inline uint32_t sock_ahead(const Sock *sock) { return sock->ahead_end - sock->ahead_start; }

// Marks a call inside the socket for its lifetime. fd() is the descriptor,
// or -1 when the socket is closed or being closed (the call then gives 14).
// A close from another thread waits until every such call has left.
class SockCall {
 public:
  explicit SockCall(Sock *sock);
  ~SockCall();
  SockCall(const SockCall &) = delete;
  SockCall &operator=(const SockCall &) = delete;
  int fd() const { return fd_; }

 private:
  Sock *sock_;
  int fd_;
};

// Waits until the socket is readable (writable) within timeout: 0 ready,
// 15 time-out, 14 woken by a close or closed, else the mapped socket error.
Err sock_wait(Sock *sock, int fd, bool for_write, Time timeout);

// Ends the wait of a call inside the socket at once (it gives 14), and
// every later wait too, until the socket is closed; the descriptor stays
// open. Safe from any thread while the record exists.
void sock_interrupt(Sock *sock);

// Connects the socket's descriptor to host:port directly (no proxy), the
// wait bounded by the write time-out.
Err sock_connect_direct(Sock *sock, const char *host, int port);

// A counted record around an accepted descriptor, with the default
// time-outs and the global Proxy.
Err sock_wrap(int handle, Sock **out);

// Runs the automatic dial-up when it is enabled.
Err sock_auto_dial();

// Switches dial-up off and forgets its marks.
void sock_reset_dial_state();

// Sockets allocated and not yet freed.
int sock_count();

// The errno of the last socket call of this thread that failed (0: none
// since it was last taken), so that a caller can say in the system's words
// why a connection failed or ended. Taking it clears it.
void sock_note_errno(int errno_value);
int sock_take_errno();

// The SOCKS state of a socket.
struct SocksState {
  uint32_t flags;    // 2 a BIND target is set; 4 the second BIND reply is to come
  Stream *stream;    // the proxy connection (the owning socket's stream)
  uint32_t address;  // network order; 255.255.255.255 when the proxy gave a name
  uint16_t port;     // network order
  int target_port;   // -1 none
  char target_host[256];
};

enum : uint32_t { kSocksTarget = 2, kSocksBindPending = 4 };

// SOCKS5 exchanges on a socket already connected to the proxy of slot 2 of
// proxy. On success *state is a new state for the socket; on failure none
// is left.
Err SOCKS_Connect(Proxy *proxy, Sock *sock, const char *host, int port, SocksState **state);
// BIND for host (NULL or "": 0.0.0.0) and port; the first reply is kept
// and the second marked pending.
Err SOCKS_Listen(Proxy *proxy, Sock *sock, const char *host, int port, SocksState **state);
// BIND again with the state's target on a socket newly connected to the
// proxy.
Err SOCKS_Rebind(SocksState *state, Proxy *proxy, Sock *sock);
// Reads the second BIND reply (the incoming peer) into a new state.
Err SOCKS_Accept(SocksState *listener, SocksState **state);
void SOCKS_GetPeerName(const SocksState *state, uint32_t *address, uint16_t *port);
void SOCKS_FreeState(SocksState *state);

// Start-up and shutdown of the socket layer, called by the SDK's start-up
// and shutdown. Socket_Init clears the global Proxy and the dial-up state;
// Socket_Exit uncounts sockets left over and hangs up an idle dial-up line.
Err Socket_Init();
void Socket_Exit();
// Forgets which dial-up service was found, so the first dial-up call after
// the next start looks again (called by Socket_Init).
void RemoteAccess_Reset();

}  // namespace fwsdk
