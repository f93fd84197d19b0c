// An FTP session made reachable from another thread while it is being
// opened, so that a wait for the server's greeting can be ended the way
// FTPc_CloseSocket ends every later wait of the session.
#pragma once

#include <fwsdk/FTPc.h>

#include <mutex>

namespace fwsdk {

class FtpOpenWatch {
 public:
  // The session a stop reaches; NULL: none.
  void set(FTPc *session);
  // FTPc_CloseSocket of the session set, when there is one.
  void interrupt();

 private:
  std::mutex lock_;  // guards session_: a stop may come from any thread
  FTPc *session_ = nullptr;
};

// While a scope lives, every FTP session its thread opens is set in the
// watch from the moment its control connection exists, before the greeting
// is read; a session that fails to open is taken out before it is freed.
// One that opens stays set until the watch is set again.
class FtpOpenWatchScope {
 public:
  explicit FtpOpenWatchScope(FtpOpenWatch *watch);
  ~FtpOpenWatchScope();
  FtpOpenWatchScope(const FtpOpenWatchScope &) = delete;
  FtpOpenWatchScope &operator=(const FtpOpenWatchScope &) = delete;

 private:
  FtpOpenWatch *outer_;
};

}  // namespace fwsdk
