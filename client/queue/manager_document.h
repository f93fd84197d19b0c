// The Manager document: owns every transfer entry of the program, loads
// the saved ones from the per-user cache folder when it opens, creates the
// entries of every request, removes and purges them, keeps the autostart
// entry in line with the queue and hands finished transfers to the
// explorer windows. A plain class: its views observe it.
#pragma once

#include <fwsdk/Base.h>
#include <fwsdk/QRTClient.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "queue/transfer_entry.h"

struct Schedule;

namespace fwc {

// View hints: kHintNone rebuilds the list, kHintChanged redraws the rows
// already shown, the others add or remove rows.
enum DocumentHint : int {
  kHintNone = 0,
  kHintChanged = 1,
  kHintAdded = 2,
  kHintRemoved = 4,
  kHintClear = 8,
};

class DocumentObserver {
 public:
  virtual ~DocumentObserver() = default;
  // entry may be null (the whole list changed).
  virtual void OnDocumentUpdate(int hint, CTransferEntry *entry) = 0;
  // An entry's poll published changes (the bits it took).
  virtual void OnEntryChanged(CTransferEntry &entry, int bits) = 0;
};

// The windows and the application around the document.
class ManagerShell {
 public:
  virtual ~ManagerShell() = default;
  virtual bool IsHidden() = 0;
  virtual bool ShowProgressOption() = 0;  // /Progress
  virtual bool DayLogEnabled() = 0;
  // Any thread.
  virtual bool IsQueuePaused() = 0;
  virtual void ClearQueuePause() = 0;
  // Any thread: queues the message for the user-interface thread.
  virtual void PostWorkerMessage(int message, TransferEntryRef entry) = 0;
  virtual bool PumpEvents() = 0;
  virtual void AddStopInProgress(int delta) = 0;
  virtual void ShowMessage(const std::string &text) = 0;
  virtual void ShowProgressWindow() = 0;
  // The entry the progress window shows (null: none) and the change of it;
  // on the user-interface thread.
  virtual CTransferEntry *ProgressEntry() = 0;
  virtual void SetProgressEntry(CTransferEntry *entry) = 0;
  virtual void UpdateProgressCounts() = 0;
  // Closes the information windows of the entry.
  virtual void CloseFileInfo(CTransferEntry &entry) = 0;
  // Shows the list of the kind (kKindReceive or kKindSend) when the
  // Manager's list selector is on another.
  virtual void SelectList(int kind) = 0;
  // Any thread: asks for a queue pass as soon as the user-interface thread
  // is free, without waiting for it; the timer's passes go on as before.
  virtual void RequestQueuePass() = 0;
};

class CMorvexDoc : public TransferEntryHost {
 public:
  CMorvexDoc(ManagerShell &shell, TransferClientCalls &calls = SdkTransferClientCalls());
  ~CMorvexDoc() override;

  void AddObserver(DocumentObserver *observer);
  void RemoveObserver(DocumentObserver *observer);
  void UpdateAllViews(int hint, CTransferEntry *entry);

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
  void UpdateRunAtStartup();

  // The list holds one reference to each entry; on the user-interface thread.
  const std::vector<CTransferEntry *> &entries() const { return entries_; }
  // Entries whose removal waits for their worker to end: polled until then.
  void PollRetiringEntries();
  size_t retiring_count() const { return retiring_.size(); }

  // Explorer windows (not owned).
  void AddExplorer(void *window);
  void RemoveExplorer(void *window);
  size_t GetExplorerCount() const;
  bool PopCompletedFile(std::string *first, std::string *second);

  const std::string &cache_folder() const { return cache_folder_; }
  TransferClientCalls &calls() { return calls_; }
  int received_count() const { return received_.load(); }
  void reset_received_count() { received_ = 0; }
  void set_open_url_flag(bool on) { open_url_flag_ = on; }
  // Whether the explore request queue has nothing left to do.
  bool ExploreQueueEmpty() const { return true; }

  // TransferEntryHost.
  bool IsHidden() override { return shell_.IsHidden(); }
  bool IsQueuePaused() override { return shell_.IsQueuePaused(); }
  void ClearQueuePause() override { shell_.ClearQueuePause(); }
  void PostWorkerMessage(int message, TransferEntryRef entry) override {
    shell_.PostWorkerMessage(message, std::move(entry));
  }
  void WorkerEnded() override;
  // From now on the end of a worker asks the shell for nothing: the shell
  // is about to go while workers may still be left to finish.
  void StopQueuePassRequests();
  bool PumpEvents() override { return shell_.PumpEvents(); }
  void AddStopInProgress(int delta) override { shell_.AddStopInProgress(delta); }
  void PushCompletedFile(const std::string &url, const std::string &local) override;
  void CountReceivedFile() override { received_.fetch_add(1); }
  void EntryChanged(CTransferEntry &entry, int bits) override;
  void ShowMessage(const std::string &text) override { shell_.ShowMessage(text); }
  bool DayLogEnabled() override { return shell_.DayLogEnabled(); }
  CTransferEntry *GetDayLogEntry(const Time *date, int kind) override;
  bool ExpandFolderTransfer(const std::string &url, const std::string &local,
                            CTransferEntry &entry) override;
  void QueueRepeat(CTransferEntry &entry, const Schedule *schedule) override;

 private:
  Err new_cache_path(std::string *path);
  void release_all();
  void added(CTransferEntry *entry, int list_kind, bool update_views);

  ManagerShell &shell_;
  TransferClientCalls &calls_;
  std::vector<CTransferEntry *> entries_;
  std::vector<CTransferEntry *> retiring_;
  std::vector<DocumentObserver *> observers_;
  std::vector<void *> explorers_;
  std::mutex completed_mutex_;  // guards completed_
  std::deque<std::string> completed_;
  std::atomic<int> received_{0};
  std::mutex pass_requests_mutex_;  // guards pass_requests_
  bool pass_requests_ = true;
  std::atomic<size_t> explorer_count_{0};
  std::string cache_folder_;  // SDK path
  bool open_url_flag_ = false;
};

}  // namespace fwc
