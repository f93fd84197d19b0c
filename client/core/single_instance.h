// One running instance per user. The instance folder is private to the
// user (mode 0700, owned by them, never a link); the first instance holds
// an flock lock on "instance.lock" in it for its whole life and listens on
// the Unix socket "instance.sock" beside it. A later start connects, hands
// its request over as frames and ends. Both sides check the other's user
// id (SO_PEERCRED): a process of another user can neither hand requests to
// the running instance nor pose as one.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "core/handover.h"

namespace fwc {

// The process at the other end of a connected Unix socket runs as owner.
bool SocketPeerIsUser(int fd, uid_t owner);

// $XDG_RUNTIME_DIR/<name>, else $TMPDIR/<name>-<uid>, else /tmp/<name>-<uid>.
std::string DefaultInstanceFolder(const std::string &application);

// Makes the folder (mode 0700) when it is missing and checks it: a real
// folder, owned by owner, with no access for group or others. 0, or an Err
// with *problem saying what is wrong.
int PrepareInstanceFolder(const std::string &folder, uid_t owner, std::string *problem);

// The instance lock, held from a successful TryAcquire until destruction
// or Release.
class InstanceLock {
 public:
  InstanceLock() = default;
  InstanceLock(const InstanceLock &) = delete;
  InstanceLock &operator=(const InstanceLock &) = delete;
  ~InstanceLock() { Release(); }

  // True when this process now holds the lock (also when it already did);
  // false while another process holds it or when the lock file cannot be
  // opened (*error is then non-zero).
  bool TryAcquire(const std::string &folder, int *error = nullptr);
  // Tries again every 100 ms until the time-out.
  bool AcquireWithin(const std::string &folder, unsigned timeout_ms);
  bool held() const { return fd_ >= 0; }
  void Release();

 private:
  int fd_ = -1;
};

// The running instance's end of the socket. Every frame of a connection is
// given to the handler on the server's thread, in order; the handler's
// result goes back in an acknowledgement frame.
class InstanceServer {
 public:
  using Handler = std::function<int(const HandoverMessage &)>;

  InstanceServer() = default;
  InstanceServer(const InstanceServer &) = delete;
  InstanceServer &operator=(const InstanceServer &) = delete;
  ~InstanceServer() { Stop(); }

  // Binds the socket in the folder (replacing a stale one: the caller holds
  // the instance lock) and starts serving. 0 or an Err.
  int Start(const std::string &folder, uid_t owner, Handler handler);
  // Stops serving and removes the socket.
  void Stop();

 private:
  void serve();
  void serve_connection(int fd);

  int listen_fd_ = -1;
  int wake_fd_ = -1;
  uid_t owner_ = 0;
  std::string socket_path_;
  Handler handler_;
  std::thread thread_;
};

// A later start's end: connects to the running instance, waits for each
// frame's acknowledgement.
class InstanceClient {
 public:
  InstanceClient() = default;
  InstanceClient(const InstanceClient &) = delete;
  InstanceClient &operator=(const InstanceClient &) = delete;
  ~InstanceClient() { Close(); }

  // Connects within the time-out (the running instance may still be
  // starting). 0; Err_NoAccess when the listener belongs to another user;
  // another Err when nothing listens.
  int Connect(const std::string &folder, uid_t owner, unsigned timeout_ms);
  // Sends a frame and waits up to the time-out for its acknowledgement. 0
  // with the handler's result in *result, or an Err.
  int Send(const HandoverMessage &message, unsigned timeout_ms, int *result = nullptr);
  void Close();

 private:
  int fd_ = -1;
  FrameReader reader_;
};

}  // namespace fwc
