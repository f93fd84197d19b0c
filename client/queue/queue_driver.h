// The transfer queue driver: one pass every 500 ms on the user-interface
// thread polls every entry to receive or send, settles entries that failed,
// finished or broke, and starts the entry that goes first in queue order
// when it is ready, so that at most one transfer runs. A ready entry that
// goes before the running transfer pauses it and starts in its place.
//
// Also the answers to the requests a worker posts when a transfer needs
// the user. The queue's windows show what the driver decides.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "queue/manager_document.h"

namespace fwc {

class QueueWindows;
class TransferQueue;

class TransferQueueDriver {
 public:
  static constexpr int kTimerId = 5001;
  static constexpr unsigned kIntervalMs = 500;
  static constexpr uint64_t kProgressLingerMs = 5000;

  TransferQueueDriver(CMorvexDoc &document, TransferQueue &queue);

  // One pass (the timer's tick). A pass that is already running (a nested
  // event loop inside a stop or a message box) makes this call return at
  // once.
  void OnTimer();
  // A worker's request, on the user-interface thread.
  void OnWorkerMessage(int message, TransferEntryRef entry);

  bool paused() const { return paused_.load(); }
  void set_paused(bool on) { paused_ = on; }
  bool exit_in_progress() const { return exit_in_progress_; }
  void set_exit_in_progress(bool on) { exit_in_progress_ = on; }
  int stops_in_progress() const { return stops_in_progress_.load(); }
  void AddStopInProgress(int delta) { stops_in_progress_ += delta; }
  bool IsTransferRunning();
  // The exit confirmation: true when the program may exit now. While a
  // transfer runs, or one is due within half an hour, the user is warned;
  // exiting stops the running transfers and reschedules them 30 seconds
  // on. From the call on the queue starts nothing, unless the user stays.
  bool ConfirmExit();
  int passes() const { return passes_; }
  // A request from outside was queued or refused: the program that ends
  // when nothing is left may end from now on (also when nothing was
  // queued).
  void NoteRequestSettled(bool refused) {
    pending_seen_ = true;
    if (refused) failed_ = true;
  }
  // A request from outside was taken and is handled a moment later (+1),
  // or has now been handled (-1). While one is on its way the program
  // that ends when nothing is left does not end: the list may hold
  // nothing pending only because the request is not in it yet.
  void NoteRequestUnderway(int delta) { requests_underway_ += delta; }
  // A request of this run was refused, a transfer started in this run
  // failed for good (or broke), or a folder to transfer could not be read.
  bool failed() const;
  void NoteFailure() { failed_ = true; }

 private:
  // What settling the entries found, for the rest of the pass.
  struct PassScan {
    bool any_pending = false;    // an entry to receive or send not failed for good
    bool ready_found = false;    // an entry is ready (or became ready again)
    bool retry_waiting = false;  // a candidate waits for a retry
    bool removed = false;        // a broken entry was removed
    bool completed = false;      // an entry completed in this pass
    TransferEntryRef running;    // the transfer running, first in queue order
    TransferEntryRef best;       // the candidate that goes first in queue order
    // The pass works on its own references, held to its end: entries may
    // leave the list, and completions may add entries, while it runs.
    std::vector<TransferEntryRef> entries;
  };

  void pass();
  // Polls every entry to receive or send, settles those that broke, failed
  // or finished, and finds the running transfer and the best candidate.
  PassScan settle_entries();
  void settle_entry(TransferEntryRef &entry, PassScan &scan);
  // Hides the progress window (or leaves it with the counts) once the
  // queue has been idle for the linger delay.
  void delay_progress_hide(const PassScan &scan, const TransferEntryRef &progress);
  // Starts the best candidate when it is ready, pausing the running
  // transfer; an entry handed over (folder or wildcard) completes at once.
  void start_next(PassScan &scan, bool was_running);
  // The progress window's entry, the tray tip and the end of the program.
  void finish_pass(const PassScan &scan, const TransferEntryRef &progress);

  CMorvexDoc &document_;
  TransferQueue &queue_;
  QueueWindows &windows_;
  std::atomic<bool> paused_{false};
  std::atomic<int> stops_in_progress_{0};
  bool in_pass_ = false;
  std::atomic<bool> exit_in_progress_{false};  // read by workers too
  bool busy_at_last_tick_ = false;
  uint64_t hide_deadline_ = 0;
  bool pending_seen_ = false;
  int requests_underway_ = 0;
  bool failed_ = false;
  // Entries started in this run: only their failures are this run's (an
  // entry that failed in an earlier run stays in the list as it was).
  std::set<const CTransferEntry *> started_;
  bool login_prompt_open_ = false;
  int passes_ = 0;
};

// Only an http(s) address from a server is opened for the user to visit.
bool IsWebPageURL(const std::string &url);

}  // namespace fwc
