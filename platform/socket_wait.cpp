// errno and resolver translation, wake descriptors and the bounded socket
// wait.
#include "platform/socket_wait.h"

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>

namespace fwplat {

// Translates errno and resolver results into Winsock error numbers, and waits for a socket with a
// deadline that another thread can cut short through an eventfd. wait_socket returns one int that
// holds either a kWait code or a translated error number. A wake stays signalled until wake_clear
// drains it, because wait_socket only looks at it; a waiter that skips wake_clear is woken at once
// on its next wait.
uint32_t winsock_error_from_errno(int errno_value) {
  switch (errno_value) {
    case 0:
      return 0;
    case EINTR:
      return 10004;
    case EBADF:
    case ENOTSOCK:
      return 10038;  // not (or no longer) a socket
    case EACCES:
      return 10013;
    case EFAULT:
      return 10014;
    case EINVAL:
      return 10022;
    case EMFILE:
    case ENFILE:
      return 10024;
    case EAGAIN:
      return 10035;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
      return 10035;
#endif
    case EINPROGRESS:
      return 10036;
    case EALREADY:
      return 10037;
    case EMSGSIZE:
      return 10040;
    case EOPNOTSUPP:
      return 10045;
    case EAFNOSUPPORT:
      return 10047;
    case EADDRINUSE:
      return 10048;
    case EADDRNOTAVAIL:
      return 10049;
    case ENETDOWN:
      return 10050;
    case ENETUNREACH:
      return 10051;
    case ENETRESET:
      return 10052;
    case ECONNABORTED:
      return 10053;
    case ECONNRESET:
    case EPIPE:
      return 10054;  // sending to a peer that is gone
    case ENOBUFS:
    case ENOMEM:
      return 10055;
    case EISCONN:
      return 10056;
    case ENOTCONN:
      return 10057;
    case ESHUTDOWN:
      return 10058;
    case ETIMEDOUT:
      return 10060;
    case ECONNREFUSED:
      return 10061;
    case EHOSTDOWN:
      return 10064;
    case EHOSTUNREACH:
      return 10065;
    default:
      // An unlisted errno is kept recognisable by its offset: EPERM, 1 on Linux, becomes 10001.
      return 10000u + static_cast<uint32_t>(errno_value);
  }
}

uint32_t winsock_error_from_resolver(int resolver_result, int errno_value) {
  switch (resolver_result) {
    case 0:
      return 0;
    case EAI_NONAME:
      return 11001;  // host not found
    case EAI_AGAIN:
      return 11002;  // try again
#ifdef EAI_NODATA
    case EAI_NODATA:
      return 11004;  // the name has no address
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
      return 11004;
#endif
    case EAI_MEMORY:
      return 10055;
    case EAI_SYSTEM:
      // The resolver left the real cause in errno, so the caller has to save errno before another
      // call changes it.
      return winsock_error_from_errno(errno_value);
    default:
      return 11003;  // non-recoverable
  }
}

// Non-blocking, so that wake_clear returns at once when nothing was signalled. On failure this
// gives -1, which the other wake functions ignore and wait_socket takes as having no wake
// descriptor.
int wake_open() { return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

void wake_signal(int wake_fd) {
  if (wake_fd < 0) return;
  uint64_t one = 1;
  // A full counter still reads as signalled, so a failed write loses nothing.
  ssize_t written = ::write(wake_fd, &one, sizeof one);
  (void)written;
}

void wake_clear(int wake_fd) {
  if (wake_fd < 0) return;
  uint64_t value = 0;
  // One read resets the whole counter, so three signals before it count as a single wake.
  ssize_t got = ::read(wake_fd, &value, sizeof value);
  (void)got;
}

void wake_close(int wake_fd) {
  if (wake_fd >= 0) ::close(wake_fd);
}

namespace {

int pending_error(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  // Reading SO_ERROR also clears it, so the error can be fetched only once.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  return static_cast<int>(winsock_error_from_errno(error));
}

}  // namespace

int wait_socket(int fd, int wake_fd, bool for_write, uint64_t timeout_ms) {
  if (fd < 0) return kWaitClosed;
  using Clock = std::chrono::steady_clock;
  // Fixed once before the loop, so retries after EINTR do not lengthen the wait.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    pollfd fds[2] = {{fd, static_cast<short>(for_write ? POLLOUT : POLLIN), 0},
                     {wake_fd, POLLIN, 0}};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Clamped at 0 because a negative time-out makes poll wait for ever; a wait beyond INT_MAX
    // milliseconds is done in several rounds.
    int wait_ms = left.count() <= 0        ? 0
                  : left.count() > INT_MAX ? INT_MAX
                                           : static_cast<int>(left.count());
    int ready = ::poll(fds, wake_fd >= 0 ? 2 : 1, wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return static_cast<int>(winsock_error_from_errno(errno));
    }
    // Tested first, so a wake wins over a socket that is ready too.
    if (wake_fd >= 0 && (fds[1].revents & POLLIN) != 0) return kWaitWoken;
    if ((fds[0].revents & POLLNVAL) != 0) return kWaitClosed;
    if ((fds[0].revents & POLLERR) != 0) {
      int error = pending_error(fd);
      return error != 0 ? error : kWaitReady;
    }
    if (fds[0].revents != 0) return kWaitReady;  // data, room or hang-up
    if (ready == 0 && wait_ms == 0) return kWaitTimeout;
    if (Clock::now() >= deadline) return kWaitTimeout;
  }
}

}  // namespace fwplat
