// POSIX socket services of the socket layer: the translation of errno and
// resolver errors into the WinSock error numbers the SDK maps to its codes,
// the per-socket wake descriptor, and the one bounded wait every blocking
// socket call goes through.
#pragma once

#include <cstdint>

namespace fwplat {

// WinSock error number that corresponds to an errno value (0 for 0; an
// errno with no counterpart gives 10000 + errno, which maps to Fail).
uint32_t winsock_error_from_errno(int errno_value);

// WinSock error number that corresponds to a getaddrinfo result (0 for 0).
// EAI_SYSTEM takes the errno of the failed call.
uint32_t winsock_error_from_resolver(int resolver_result, int errno_value);

// A descriptor that another thread can signal to end a wait on a socket
// without closing the socket's own descriptor. -1 when none can be made.
int wake_open();
void wake_signal(int wake_fd);
// Takes a pending signal back, so the next wait blocks again.
void wake_clear(int wake_fd);
void wake_close(int wake_fd);

// Results of wait_socket besides a WinSock error number.
enum WaitResult : int {
  kWaitReady = 0,
  kWaitTimeout = -1,  // nothing happened within the time-out
  kWaitWoken = -2,    // the wake descriptor was signalled
  kWaitClosed = -3,   // the socket descriptor is not open
};

// Waits until fd is readable (or writable, with for_write), at most
// timeout_ms milliseconds, or until wake_fd (may be -1) is signalled. A
// socket in error gives its pending WinSock error number (> 0); an error
// number of 0 counts as ready. Interrupted polls continue with the time
// left.
int wait_socket(int fd, int wake_fd, bool for_write, uint64_t timeout_ms);

}  // namespace fwplat
