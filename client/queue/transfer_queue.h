// The transfer queue: the one object between the windows and the transfer
// entries. It owns the Manager document (the entries, loaded from and saved
// to the cache folder) and the queue driver (the passes that start, settle
// and prompt), takes every new transfer as a request struct through Add,
// whoever makes it (the command line, a drop, a dialog, the explorer), and
// shows and asks through the one QueueWindows interface. What changed goes
// to the observers (queue_events.h): the Manager's views, the Explore
// windows, the explore profile store.
#pragma once

#include <fwsdk/Base.h>
#include <fwsdk/QRTPrefs.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "queue/manager_document.h"
#include "queue/queue_driver.h"
#include "queue/queue_events.h"
#include "queue/queue_windows.h"
#include "queue/transfer_request.h"

struct Schedule;

namespace fwc {

struct CommandLineOptions;
struct TransferPlan;

// What the program's start gave the queue.
// A flag the user-interface thread may change while workers read it.
class SharedFlag {
 public:
  SharedFlag(bool on = false) : on_(on) {}  // NOLINT: used as a bool
  SharedFlag(const SharedFlag &other) : on_(other.on_.load()) {}
  SharedFlag &operator=(const SharedFlag &other) {
    on_.store(other.on_.load());
    return *this;
  }
  SharedFlag &operator=(bool on) {
    on_.store(on);
    return *this;
  }
  operator bool() const { return on_.load(); }  // NOLINT: used as a bool

 private:
  std::atomic<bool> on_;
};

struct QueueOptions {
  SharedFlag hidden;            // -hidden: no window shows by itself
  bool show_progress = false;   // -Progress: the progress window shows even when hidden
  bool quit_when_done = false;  // -quitWhenDone
  bool day_log = false;         // the day log of completed transfers is on
  int delete_sent_days = -1;    // purges of this start (-1 none, 0 all, else days)
  int delete_received_days = -1;
};
QueueOptions QueueOptionsOf(const CommandLineOptions &options, int day_log);

class TransferQueue {
 public:
  TransferQueue(QueueWindows &windows, QueueOptions options,
                TransferClientCalls &calls = SdkTransferClientCalls());
  // Stops the transfers still running and waits a bounded time for them;
  // a worker still running then keeps the document alive for itself.
  ~TransferQueue();
  TransferQueue(const TransferQueue &) = delete;
  TransferQueue &operator=(const TransferQueue &) = delete;

  // Loads the saved entries; false when the cache folder cannot be found
  // or made.
  bool Open();
  // Arms the timer and asks for the first pass.
  void Start();

  // A new transfer; client, when given, gets its SDK client. With
  // ask_schedule the user edits its schedule first: Cancel creates nothing
  // and answers Err_Cancel.
  Err Add(const ReceiveRequest &request, QRTClient **client = nullptr);
  Err Add(const SendRequest &request, QRTClient **client = nullptr);
  bool Remove(CTransferEntry *entry) { return document_->RemoveEntry(entry, true); }

  // Where folder transfers go, plugged in at start (null: nowhere); not
  // owned, unplugged before it goes.
  void SetFolderExpander(FolderExpander *expander) { document_->set_folder_expander(expander); }

  // The queue's events, on the user-interface thread, until removed.
  void AddObserver(QueueObserver *observer) { document_->AddObserver(observer); }
  void RemoveObserver(QueueObserver *observer) { document_->RemoveObserver(observer); }

  // A URL the user typed into Open URL: refused when it cannot be parsed,
  // an upload URL goes to Send Files, a folder URL (one ending with '/')
  // opens in an explorer window (queued like a file only when that fails),
  // any other URL is received into the download folder.
  enum class OpenedURL { kInvalid, kSend, kQueued, kNotQueued, kExplored };
  OpenedURL OpenURL(const std::string &url);
  void DeleteCompleted(int kind, int days) { document_->DeleteCompletedEntries(kind, days); }

  // The timer's pass and a worker's request, on the user-interface thread.
  void OnTimer() { driver_->OnTimer(); }
  void OnWorkerMessage(int message, TransferEntryRef entry) {
    driver_->OnWorkerMessage(message, std::move(entry));
  }

  CMorvexDoc &document() { return *document_; }
  TransferQueueDriver &driver() { return *driver_; }
  QueueWindows &windows() { return windows_; }
  QueueOptions &options() { return options_; }
  // A later start's request replaced the program's command-line options:
  // whether the run is hidden and shows the progress window for new
  // transfers follow them. A run told to end when its work is done still
  // ends so: the start that asked for it may be waiting for that end.
  void FollowCommandLine(const CommandLineOptions &options);

  // The entry the progress window shows (null: none); the queue holds a
  // reference to it.
  CTransferEntry *progress_entry() const { return progress_.get(); }
  void set_progress_entry(CTransferEntry *entry);

  // The user paused the queue from the progress window; any thread.
  bool paused() const { return driver_->paused(); }
  void set_paused(bool on) { driver_->set_paused(on); }

  // A message for the user: shown, or written to the debug output when the
  // program runs hidden.
  void ShowMessage(const std::string &text);

 private:
  // The request's schedule, or the one the user edits: false on Cancel.
  template <typename Request> bool schedule_of(const Request &request, Schedule **edited);

  QueueWindows &windows_;
  QueueOptions options_;
  std::unique_ptr<CMorvexDoc> document_;
  std::unique_ptr<TransferQueueDriver> driver_;
  TransferEntryRef progress_;
};

// A transfer the command line or a later start asked for, as a request to
// the queue: the plan's local path (an SDK path) in native form, the
// one-shot options (status file, remove on error, move) and the schedule.
// ask_schedule: the schedule mode asks the user (always, or as the
// ask-for-schedule preference says).
Err AddPlannedTransfer(TransferQueue &queue, const TransferPlan &plan,
                       const CommandLineOptions &options, const Schedule *schedule,
                       bool ask_schedule = false);
// Whether a flag of the transfer preferences is on.
bool TransferPreferenceOn(int32_t QRTPrefs::*flag);
// Whether a request of the schedule mode asks for a schedule: 0 never, 1
// always, 2 as the ask-for-schedule preference says.
bool AsksForSchedule(int schedule_mode);
// Asks the user where a received entry's file goes (the "Receive File and
// Save As" prompt, started at the entry's name in the folder of its local
// path) and gives the entry that place. The chosen name, or nothing when
// the user cancelled or the entry's place cannot be changed.
std::optional<std::string> AskReceivePlace(QueueWindows &windows, CTransferEntry &entry);

}  // namespace fwc
