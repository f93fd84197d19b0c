// Outside requests on their way to transfers: the command line of this
// start, requests forwarded by later starts, and URLs from browsers. The
// decisions are plain code; the windows and the Manager document behind
// RequestTarget carry them out.
#pragma once

#include <fwsdk/Base.h>

#include <deque>
#include <functional>
#include <string>

#include "core/command_line.h"
#include "core/handover.h"
#include "core/request_rules.h"

struct Schedule;

namespace fwc {

class RequestTarget {
 public:
  virtual ~RequestTarget() = default;
  // Brings the visible main window to the front; see the window layer.
  virtual void ActivateMainWindow(bool bring_progress, bool show_progress_if_none) = 0;
  virtual void HideMainWindow() = 0;
  virtual void ShowMainWindowIfHidden() = 0;
  virtual void ShowProgressWindow() = 0;
  // The Send Files dialog for a local file URL; false when cancelled.
  virtual bool RunSendFilesDialog(const std::string &file_url, std::string *destination) = 0;
  // Queues the transfer (the Manager document's receive and send entries,
  // or its Send Files dialog for an upload without a local file).
  virtual Err CreateTransfer(const TransferPlan &plan, const CommandLineOptions &options,
                             Schedule *schedule, int schedule_mode) = 0;
  virtual void ShowWarning(const std::string &text) = 0;
  virtual void OpenExploreProfile(const std::string &name) = 0;
  // An Internet Shortcut file given to the program: its document opens
  // (an empty view) and its URL is opened as Open URL opens one.
  virtual void OpenUrlShortcut(const std::string &path) { (void)path; }
  virtual void DeleteCompletedEntries(bool received, int days) = 0;
  virtual void Quit() = 0;
  virtual void Uninstall() = 0;
  virtual void RunSoftwareUpdate() = 0;
  virtual void ApplyPreferenceOptions(CommandLineOptions &options) = 0;
  // A later start's request replaced the command-line options.
  virtual void CommandLineReplaced(const CommandLineOptions &options) { (void)options; }
  // Posts a call of HandlePendingURL, which hands the oldest pending URL
  // to the engine.
  virtual void PostPendingURL() = 0;
  // A request from the command line, a later start or a browser has been
  // carried out (queued) or refused: nothing of it waits any more.
  virtual void RequestSettled(bool refused) { (void)refused; }
};

class RequestDispatcher {
 public:
  RequestDispatcher(RequestTarget &target, CommandLineOptions &options)
      : target_(target), options_(options) {}

  // The add-transfer path: source and destination URLs (either may be
  // null); flags bit 0 asks for a schedule always.
  Err HandleTransferRequest(const char *source, const char *destination, int flags);
  void HandleCommandArgument(const std::string &text);
  // 0 nothing to do, 1 an upload URL, 2 a download posted as pending URL.
  int CheckProtocolURL(const std::string &url);
  void OpenProtocolURL(const std::string &url, int mode);
  // The oldest pending URL to the engine; one per posted call.
  void HandlePendingURL();
  bool HasPendingURL() const { return !pending_urls_.empty(); }
  // How a frame from a later start went, for its acknowledgement: 0 when
  // it was carried out (a request queued, or one with nothing to queue),
  // else the error that refused it. Called once, on the user-interface
  // thread: within HandleForwarded, or, for a URL it passed on to a posted
  // call, once that call has handed the URL to the engine.
  using ForwardedAnswer = std::function<void(int result)>;
  // A frame from a later start; its answer goes back to it.
  void HandleForwarded(const HandoverMessage &message, ForwardedAnswer answer);

  // The dispatcher the engine's add-transfer callback reaches.
  static void SetCurrent(RequestDispatcher *dispatcher);
  static Err AddTransferCallback(const char *source, const char *destination, int flags,
                                 void **out);

 private:
  void handle_shell_command_of_request();
  // The frames other than a request: their result.
  int handle_other_frame(const HandoverMessage &message);
  // The request is carried out or refused: the target hears of it, and so
  // does the later start that handed it over.
  void settle(Err result);
  // from_request: the command line or a later start gives the URL, not a
  // browser. A URL ending with '/' is then taken as well (a browser is
  // answered 0 for it and shows the folder itself), and one that cannot
  // be parsed settles the request as refused.
  int check_protocol_url(const std::string &url, bool from_request);
  void queue_pending_url(const std::string &url, ForwardedAnswer answer);

  RequestTarget &target_;
  CommandLineOptions &options_;
  // URLs waiting for their posted call, oldest first: requests handed over
  // in a burst each keep their own.
  struct PendingURL {
    std::string url;
    ForwardedAnswer answer;  // set for the URL of a request handed over
  };
  std::deque<PendingURL> pending_urls_;
  // The answer owed to the later start whose request is being handled.
  ForwardedAnswer answer_;
};

}  // namespace fwc
