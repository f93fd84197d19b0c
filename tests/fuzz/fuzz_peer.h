// For fuzz targets whose reader takes a socket: a connected socket pair
// whose far end has already sent the input and shut its sending side, so
// the SDK's socket reads exactly those bytes and then the end. What the SDK
// writes stays in the far end's receive buffer until the pair is closed.
#pragma once

#include <fwsdk/Sock.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "net/socket_internal.h"

namespace fwfuzz {

class ScriptedPeer {
 public:
  ScriptedPeer(const uint8_t *data, size_t size) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    far_ = fds[1];
    size_t sent = 0;
    while (sent < size) {
      ssize_t n = ::send(far_, data + sent, size - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::shutdown(far_, SHUT_WR);
    if (fwsdk::sock_wrap(fds[0], &sock_) != Err_None) {
      ::close(fds[0]);
      sock_ = nullptr;
      return;
    }
    Sock_SetTimeouts(sock_, 2000, 2000);
  }
  ~ScriptedPeer() {
    if (sock_ != nullptr) Sock_Delete(sock_);
    if (far_ >= 0) ::close(far_);
  }
  ScriptedPeer(const ScriptedPeer &) = delete;
  ScriptedPeer &operator=(const ScriptedPeer &) = delete;

  Sock *sock() const { return sock_; }
  // Hands the socket to an owner that deletes it (a Telnet channel).
  Sock *release() {
    Sock *sock = sock_;
    sock_ = nullptr;
    return sock;
  }

 private:
  Sock *sock_ = nullptr;
  int far_ = -1;
};

}  // namespace fwfuzz
