/*
 * Keeps one instance per user by a file lock and passes later requests to it over a Unix socket.
 * The holder of the lock runs a server thread that takes one connection at a time, gives its
 * frames to a handler and answers them with acknowledgements. A client connects, sends a frame and
 * waits for that answer. Both ends share the frame reader loop and the peer check. The folder
 * should be prepared and the lock held before the server starts, since starting removes whatever
 * socket file is there.
 */
#include "core/single_instance.h"

#include <fcntl.h>
#include <fwsdk/Error.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace fwc {

// The kernel supplies the credentials, so the peer cannot choose them. A failed lookup counts as a
// different user.
bool SocketPeerIsUser(int fd, uid_t owner) {
  ucred credentials;
  socklen_t size = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
         credentials.uid == owner;
}

namespace {

constexpr const char *kLockName = "/instance.lock";
constexpr const char *kSocketName = "/instance.sock";
// A connection that sends nothing for this long is dropped.
constexpr int kConnectionIdleMs = 10000;

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative time-out as "wait for ever"; a passed deadline must
// make it return at once.
int remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

bool socket_address(const std::string &path, sockaddr_un *address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  // The terminating zero has to fit as well, so a path exactly as long as sun_path is refused
  // rather than cut to a different name.
  if (path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool send_all(int fd, const std::string &bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a peer that has gone into an error return; without it SIGPIPE could end
    // the process. A send may take only part of the bytes, hence the loop.
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Reads until the reader holds a frame, the peer closes, or the deadline.
std::optional<HandoverMessage> read_frame(int fd, FrameReader &reader, int wake_fd,
                                          Clock::time_point deadline) {
  for (;;) {
    // The reader is asked before the socket: one recv can bring several frames, and polling first
    // would leave the second waiting for bytes that may not come.
    if (auto message = reader.Next()) return message;
    if (reader.failed()) return std::nullopt;
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    // With no wake descriptor (-1, the client's case) only the first entry is polled.
    int n = ::poll(fds, wake_fd >= 0 ? 2 : 1, remaining_ms(deadline));
    if (n < 0 && errno == EINTR) continue;
    // Time-out, poll error and wake-up all end the read without a message; a wake-up wins even
    // when data is waiting.
    if (n <= 0 || (wake_fd >= 0 && (fds[1].revents & POLLIN))) return std::nullopt;
    char buffer[4096];
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    reader.Append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace

std::string DefaultInstanceFolder(const std::string &application) {
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  // Only absolute paths are accepted, so the folder does not depend on the current folder. With
  // "/run/user/1000" and "app" the result is "/run/user/1000/app"; with neither variable usable it
  // is "/tmp/app-1000", the user id keeping users apart in a shared place.
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/" + application;
  const char *temporary = std::getenv("TMPDIR");
  std::string base = temporary && temporary[0] == '/' ? temporary : "/tmp";
  return base + "/" + application + "-" + std::to_string(::geteuid());
}

int PrepareInstanceFolder(const std::string &folder, uid_t owner, std::string *problem) {
  // An existing folder is no error here, but it has to pass the same checks below as a new one.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    *problem = folder + " cannot be made: " + std::strerror(errno);
    return Error_FromErrno(errno);
  }
  struct stat st;
  // lstat looks at the name itself, so a symbolic link fails the folder test even when it points
  // to a good folder.
  if (::lstat(folder.c_str(), &st) != 0) {
    *problem = folder + ": " + std::strerror(errno);
    return Error_FromErrno(errno);
  }
  if (!S_ISDIR(st.st_mode)) {
    *problem = folder + " is not a folder";
    return Err_NoAccess;
  }
  if (st.st_uid != owner) {
    *problem = folder + " belongs to another user";
    return Err_NoAccess;
  }
  // Any group or other bit refuses the folder: mode 0750 leaves 050 after the mask and is reported
  // as "750".
  if ((st.st_mode & 077) != 0) {
    *problem = folder + " is open to other users (mode " + std::to_string((st.st_mode >> 6) & 7) +
               std::to_string((st.st_mode >> 3) & 7) + std::to_string(st.st_mode & 7) + ")";
    return Err_NoAccess;
  }
  return 0;
}

bool InstanceLock::TryAcquire(const std::string &folder, int *error) {
  if (error) *error = 0;
  if (fd_ >= 0) return true;
  // O_CLOEXEC matters for the lock: a program started from here would otherwise inherit the
  // descriptor and keep the lock alive after this process ends.
  int fd = ::open((folder + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (error) *error = Error_FromErrno(errno);
    return false;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // A lock held elsewhere leaves *error at 0; that is how AcquireWithin tells "busy, try again"
    // from a failure that waiting won't cure.
    if (errno != EWOULDBLOCK && error) *error = Error_FromErrno(errno);
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool InstanceLock::AcquireWithin(const std::string &folder, unsigned timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int error = 0;
    if (TryAcquire(folder, &error)) return true;
    // Tested after the attempt, so a time-out of 0 still tries once.
    if (error != 0 || Clock::now() >= deadline) return false;
    ::usleep(100 * 1000);
  }
}

void InstanceLock::Release() {
  if (fd_ < 0) return;
  ::close(fd_);  // closing the only descriptor lets the lock go
  fd_ = -1;
}

int InstanceServer::Start(const std::string &folder, uid_t owner, Handler handler) {
  if (listen_fd_ >= 0) return Err_Inited;
  socket_path_ = folder + kSocketName;
  sockaddr_un address;
  if (!socket_address(socket_path_, &address)) return Err_Exceed;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Error_FromErrno(errno);
  ::unlink(socket_path_.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      ::chmod(socket_path_.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
    // Saved first, because close and unlink may overwrite errno.
    int error = errno;
    ::close(fd);
    ::unlink(socket_path_.c_str());
    return Error_FromErrno(error);
  }
  wake_fd_ = ::eventfd(0, EFD_CLOEXEC);
  if (wake_fd_ < 0) {
    int error = errno;
    ::close(fd);
    ::unlink(socket_path_.c_str());
    return Error_FromErrno(error);
  }
  // The members are set before the thread starts, since serve() reads them without a lock.
  listen_fd_ = fd;
  owner_ = owner;
  handler_ = std::move(handler);
  thread_ = std::thread([this] { serve(); });
  return 0;
}

// Waits for a running handler to return, so it must not be called from the handler, where the
// thread would be joining itself.
void InstanceServer::Stop() {
  if (listen_fd_ < 0) return;
  uint64_t one = 1;
  // The count is never read back, so the eventfd stays readable: it ends a wait inside a
  // connection and then the accept loop too.
  if (::write(wake_fd_, &one, sizeof one) < 0) {
    // The eventfd cannot be full after one write; nothing else to do.
  }
  // Joined before the descriptors are closed, as the thread still polls them until it returns.
  if (thread_.joinable()) thread_.join();
  ::close(listen_fd_);
  ::close(wake_fd_);
  listen_fd_ = wake_fd_ = -1;
  ::unlink(socket_path_.c_str());
}

void InstanceServer::serve() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    int n = ::poll(fds, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (fds[1].revents & POLLIN)) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (SocketPeerIsUser(fd, owner_)) {
      // Served to its end before the next accept; other clients wait in the listen queue
      // meanwhile.
      serve_connection(fd);
    } else {
      Error("Instance request from another user refused");
    }
    ::close(fd);
  }
}

void InstanceServer::serve_connection(int fd) {
  FrameReader reader;
  for (;;) {
    // Renewed for each frame, so a connection may last longer than 10 seconds as long as its next
    // frame is complete in time. Time spent in the handler does not count.
    auto deadline = Clock::now() + std::chrono::milliseconds(kConnectionIdleMs);
    std::optional<HandoverMessage> message = read_frame(fd, reader, wake_fd_, deadline);
    if (!message) {
      if (reader.failed()) Error("Malformed instance request dropped");
      return;
    }
    // Acknowledgements only travel from server to client; one arriving here ends the connection.
    if (message->kind == FrameKind::kAck) return;
    HandoverMessage ack;
    ack.kind = FrameKind::kAck;
    ack.number = handler_(*message);
    if (!send_all(fd, EncodeFrame(ack))) return;
  }
}

int InstanceClient::Connect(const std::string &folder, uid_t owner, unsigned timeout_ms) {
  Close();
  sockaddr_un address;
  if (!socket_address(folder + kSocketName, &address)) return Err_Exceed;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Error_FromErrno(errno);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
      if (!SocketPeerIsUser(fd, owner)) {
        ::close(fd);
        return Err_NoAccess;
      }
      fd_ = fd;
      // A fresh reader, so that bytes left from an earlier connection are not taken for the start
      // of a frame.
      reader_ = FrameReader();
      return 0;
    }
    int error = errno;
    ::close(fd);
    // A missing socket file, a refusal or EAGAIN may pass while the other instance is starting, so
    // these are retried every 50 ms with a new socket. Other errors return at once.
    if ((error != ENOENT && error != ECONNREFUSED && error != EAGAIN) || Clock::now() >= deadline)
      return Error_FromErrno(error);
    ::usleep(50 * 1000);
  }
}

int InstanceClient::Send(const HandoverMessage &message, unsigned timeout_ms, int *result) {
  if (fd_ < 0) return Err_NotInited;
  std::string frame = EncodeFrame(message);
  if (frame.empty()) return Err_Exceed;
  if (!send_all(fd_, frame)) return Err_Fail;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  std::optional<HandoverMessage> ack = read_frame(fd_, reader_, -1, deadline);
  // Err_Timeout also covers a connection closed early and a reply of another kind, so it does not
  // prove that the handler did not run.
  if (!ack || ack->kind != FrameKind::kAck) return Err_Timeout;
  if (result) *result = ack->number;
  return 0;
}

void InstanceClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace fwc
