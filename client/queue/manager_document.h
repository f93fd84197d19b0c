// The Manager document: owns every transfer entry of the program, loads
// the saved ones from the per-user cache folder when it opens, creates the
// entries of every request, removes and purges them, keeps the autostart
// entry in line with the queue and tells its observers (queue_events.h)
// what changed. A plain class, inside the transfer queue.
#pragma once

#include <fwsdk/Base.h>
#include <fwsdk/QRTClient.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "queue/folder_expansion.h"
#include "queue/queue_events.h"
#include "queue/transfer_entry.h"

struct Schedule;

namespace fwc {

class TransferQueue;

class CMorvexDoc {
 public:
  // The queue owns the document; windows, options and the pause are its.
  CMorvexDoc(TransferQueue &queue, TransferClientCalls &calls = SdkTransferClientCalls());
  ~CMorvexDoc();

  // Observers (not owned) hear every event until they are removed.
  void AddObserver(QueueObserver *observer);
  void RemoveObserver(QueueObserver *observer);
  // What the entries show changed (entry null: any of them), or entries
  // left the list (entry null: several); on the user-interface thread.
  void NotifyEntryChanged(CTransferEntry *entry, int bits);
  void NotifyEntryRemoved(CTransferEntry *entry);
  // Hands the completed files reported since the last call to the
  // observers; on the user-interface thread (each queue pass calls it).
  void DeliverCompletedFiles();

  // Loads the saved entries; the purge counts of this start (-1 none, 0 all,
  // else days). False when the cache folder cannot be found or made.
  bool OnNewDocument(int delete_sent_days = -1, int delete_received_days = -1);

  // local_destination: native path, null for the download folder.
  // out_client, when given, gets the new entry's client (null on failure).
  Err CreateReceiveEntry(const ReceiveRequest &request, QRTClient **out_client = nullptr);
  Err CreateSendEntry(const SendRequest &request, QRTClient **out_client = nullptr);
  bool RemoveEntry(CTransferEntry *entry, bool update_views);
  void DeleteCompletedEntries(int kind, int days);
  uint32_t CountPendingFiles(int kind_mask, int state);
  // Installs or removes the autostart entry as the Startup setting and the
  // pending files say; while held, only notes that this is due.
  void UpdateRunAtStartup();
  // Holds (calls nest) keep UpdateRunAtStartup from touching the entry; the
  // last release brings it in line once when an update came meanwhile. A
  // start holds it from the Manager's first showing, when the list has no
  // pending file yet, until its own request is on the list: the entry left
  // by the last run is then neither removed nor written anew.
  void HoldRunAtStartup();
  void ReleaseRunAtStartup();

  // The list holds one reference to each entry; on the user-interface thread.
  const std::vector<CTransferEntry *> &entries() const { return entries_; }
  // Entries whose removal waits for their worker to end: polled until then.
  void PollRetiringEntries();
  size_t retiring_count() const { return retiring_.size(); }

  const std::string &cache_folder() const { return cache_folder_; }
  TransferClientCalls &calls() { return calls_; }
  int received_count() const { return received_.load(); }
  void reset_received_count() { received_ = 0; }
  void set_open_url_flag(bool on) { open_url_flag_ = on; }
  // Where folder transfers go (not owned; null: nowhere, they run as
  // single files); whether it has nothing left to do; its start (quiet
  // while the program runs hidden).
  void set_folder_expander(FolderExpander *expander) { expander_ = expander; }
  FolderExpander *folder_expander() const { return expander_; }
  bool ExploreQueueEmpty() const;
  // A folder transfer's folder could not be opened or listed.
  bool ExpansionFailed() const;
  // The state code an entry writes into its status file. The entries of
  // one folder request (a batch per folder) share its status file, which
  // speaks for the whole request: DONE only once every file of it is in
  // place, ERROR from the first file that failed for good.
  int RequestStatusCode(CTransferEntry &writer, int code);
  void StartExploreQueue();

  // What the entries ask of the program around them. The calls marked "any
  // thread" are made by workers; all others on the user-interface thread.
  bool IsHidden();
  // Any thread: the user paused the queue from the progress window.
  bool IsQueuePaused();
  void ClearQueuePause();
  // Any thread: a worker whose file is done may go on with the next file
  // of its entry itself: the queue is not paused, no exit is being asked
  // or made, and the windows do not go.
  bool NextFileMayStart();
  // Any thread: hands a worker's request for the user to the
  // user-interface thread (never runs it on the calling thread).
  void PostWorkerMessage(int message, TransferEntryRef entry);
  // Worker thread: its run has ended. Asks for a queue pass without
  // waiting for it, so that the end is seen before the next tick.
  void WorkerEnded();
  // From now on workers ask the windows for nothing (no queue pass at their
  // end, no request for the user): the windows are about to go while
  // workers may still be left to finish.
  void StopQueuePassRequests();
  // Handles the user-interface events that wait; false once the program
  // quits.
  bool PumpEvents();
  void AddStopInProgress(int delta);
  // Any thread: a file of the transfer of url is complete (local: the
  // local file as written, SDK or native form); the observers hear of it at the next queue pass
  // (the worker's end asks for one; a timer's tick comes within its interval).
  void PushCompletedFile(const std::string &url, const std::string &local);
  // A transfer changed the password of its URL's user: the observers hear
  // of it at once.
  void PasswordChanged(const std::string &url, const std::string &new_password);
  void CountReceivedFile() { received_.fetch_add(1); }
  void ShowMessage(const std::string &text);
  // The day log: whether it is on, and the day-log entry of a date.
  bool DayLogEnabled();
  CTransferEntry *GetDayLogEntry(const Time *date, int kind);
  // A folder or wildcard transfer handed to the folder expander with the
  // entry's status file, flags and schedule (local: native path, or an SDK
  // path); false when it could not be handed over. The caller starts the
  // expander.
  bool ExpandFolderTransfer(const std::string &url, const std::string &local,
                            CTransferEntry &entry);
  // A repeating schedule queues the next run as a new entry.
  void QueueRepeat(CTransferEntry &entry, const Schedule *schedule);

 private:
  Err new_cache_path(std::string *path);
  void release_all();
  void added(CTransferEntry *entry, int list_kind, bool update_views);
  template <typename Event> void notify(Event &&event);

  TransferQueue &queue_;
  TransferClientCalls &calls_;
  std::vector<CTransferEntry *> entries_;
  std::vector<CTransferEntry *> retiring_;
  std::vector<QueueObserver *> observers_;
  std::mutex completed_mutex_;  // guards completed_
  // Completed files not yet handed to the observers.
  std::deque<CompletedFile> completed_;
  std::atomic<int> received_{0};
  std::mutex pass_requests_mutex_;  // guards pass_requests_
  bool pass_requests_ = true;       // workers may reach the windows
  std::string cache_folder_;        // SDK path
  bool open_url_flag_ = false;
  int run_at_startup_holds_ = 0;
  bool run_at_startup_due_ = false;  // an update came while held
  FolderExpander *expander_ = nullptr;
  std::set<std::string> failed_status_files_;  // status files a failure was written to
};

}  // namespace fwc
