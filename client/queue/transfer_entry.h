// One transfer of the desktop program: a row of the Manager's lists, one
// SDK transfer client with its schedule, and while it runs one worker
// thread that steps the client (TransferWorker). The user-interface thread
// owns the entry; the worker only stages what the SDK reports (a store and
// a bit under the data mutex), and the user-interface thread publishes it
// in Poll. An entry of several files keeps them in its MultiFileTable.
//
// A worker holds a reference to its entry for as long as it runs, and the
// client is closed or deleted only once no worker runs: a stop that waited
// its bounded time leaves the worker to finish, and the action deferred to
// its end runs in the first Poll after it.
#pragma once

#include <fwsdk/Base.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/Thread.h>
#include <fwsdk/Time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "queue/multi_file_table.h"
#include "queue/transfer_client_calls.h"
#include "queue/transfer_request.h"
#include "queue/transfer_state.h"
#include "queue/transfer_worker.h"

struct Schedule;

namespace fwc {

// The current time as the SDK keeps it.
inline Time TimeNow() {
  Time t;
  Time_Get(&t);
  return t;
}

enum TransferKind : int {
  kKindReceive = 1,
  kKindSend = 2,
  kKindReceived = 4,
  kKindSent = 8,
  kKindDayLog = 12,
};

// What Poll does once the worker has ended.
enum DeferredAction : int {
  kDeferNothing = 0,
  kDeferCloseClient = 1,
  kDeferClose = 2,  // close the entry for good: the client and its files
  kDeferBackToWaiting = 3,
  kDeferRetryOrFail = 4,
};

// Messages a worker posts when a transfer needs the user.
enum WorkerMessage : int {
  kMsgVisitWebPage = 33010,
  kMsgCompressedFile = 33013,
  kMsgLowDiskSpace = 33014,
  kMsgSourceIsFolder = 33015,
  kMsgNoDestinationFolder = 33016,
  kMsgNeedCredentials = 33017,
  kMsgPasswordExpired = 33018,
};

// Results of Start, Stop and RetryOrFail besides Err codes.
constexpr int kStartHandedOver = 9;  // a folder went to the explorer queue
constexpr int kStopStillRunning = 15;
constexpr int kRetryNothingDone = 1;
constexpr int kRetryFailedForGood = 10;

class CTransferEntry;

// A counted reference to an entry; what crosses from a worker to the
// user-interface thread.
class TransferEntryRef {
 public:
  TransferEntryRef() = default;
  explicit TransferEntryRef(CTransferEntry *entry);  // adds a reference
  TransferEntryRef(const TransferEntryRef &other) : TransferEntryRef(other.entry_) {}
  TransferEntryRef(TransferEntryRef &&other) noexcept
      : entry_(std::exchange(other.entry_, nullptr)) {}
  TransferEntryRef &operator=(TransferEntryRef other) noexcept {
    std::swap(entry_, other.entry_);
    return *this;
  }
  ~TransferEntryRef();
  // Takes over a reference the caller already holds.
  static TransferEntryRef Adopt(CTransferEntry *entry) {
    TransferEntryRef ref;
    ref.entry_ = entry;
    return ref;
  }
  CTransferEntry *get() const { return entry_; }
  CTransferEntry *operator->() const { return entry_; }
  CTransferEntry &operator*() const { return *entry_; }
  explicit operator bool() const { return entry_ != nullptr; }

 private:
  CTransferEntry *entry_ = nullptr;
};

// The Manager document that holds the entry; what the entry asks of the
// program around it goes through it.
class CMorvexDoc;

class CTransferEntry {
 public:
  CTransferEntry(CMorvexDoc &host, TransferClientCalls &calls = SdkTransferClientCalls());
  CTransferEntry(const CTransferEntry &) = delete;
  CTransferEntry &operator=(const CTransferEntry &) = delete;

  CTransferEntry *AddRef();
  void Release();

  // Creation. name_list: with multi, zero-separated names ending with one
  // more zero byte. Local paths are native paths.
  // request.update_views is the document's: these two do not read it.
  Err CreateDownload(const std::string &cache_path, const ReceiveRequest &request,
                     uint32_t priority);
  Err CreateUpload(const std::string &cache_path, const SendRequest &request, uint32_t priority);

  int Poll();
  int Start();
  int Stop(bool wait, bool user_text, int deferred_action);
  int Pause(bool wait);
  int Resume();
  int CloseClient(bool wait);
  int Close(bool wait);
  int RetryOrFail(bool force, bool reschedule);
  // True when a goes before b in the queue: a has a client and b has none,
  // or both have one and a's queue key is the smaller.
  static bool GoesBefore(CTransferEntry *a, CTransferEntry *b);
  // A strict order key: smaller goes first. Entries that GoesBefore cannot
  // tell apart get equal keys.
  struct QueueKey {
    int group;         // 0 transferring, stopping or ready; 1 other; 2 no client
    int64_t priority;  // negated priority in group 0, else 0
    int state_rank;
    uint64_t next_time;
    bool operator<(const QueueKey &o) const {
      if (group != o.group) return group < o.group;
      if (priority != o.priority) return priority < o.priority;
      if (state_rank != o.state_rank) return state_rank < o.state_rank;
      return next_time < o.next_time;
    }
  };
  QueueKey GetQueueKey();
  // When the entry is next due: its schedule's next event after the clean
  // time, now when it has none.
  Time NextScheduledTime();
  void Complete(bool refresh_moved);
  // Writes the code to the entry's status file (while the status-file flag
  // is set); the entry's state is set_state's.
  void WriteStatusFile(int code);

  // Scheduling.
  static bool IsScheduledLater(Schedule *schedule);
  static Time GetNextScheduledTime(Schedule *schedule, const Time &clean_time);
  Err TransferNow();
  void SetSchedule(const Schedule *schedule, bool resume_if_stopped);
  void SetNextTime(const Time &time, bool resume_if_stopped);
  bool scheduled_later();
  Schedule *DuplicateSchedule();

  // The files of a multi-file entry, and what the Manager and the document
  // read of them.
  const MultiFileTable &files() const { return files_; }
  bool IsMultiFile() const { return files_.IsMultiFile(); }
  uint32_t file_count() const { return files_.file_count(); }
  const std::vector<char> &names() const { return files_.names(); }
  std::vector<std::string> file_names() const { return files_.FileNames(); }
  // The files in a state (-1: all); an entry of one file counts itself.
  uint32_t CountFiles(int state);

  // The worker: whether it has a thread, and how long a stop waits for it.
  bool has_worker() const { return worker_.running(); }
  void set_stop_wait_ms(unsigned ms) { worker_.set_stop_wait_ms(ms); }

  // Texts and accessors.
  std::string GetStatusText(bool short_form);
  std::string GetDisplayName(bool file_name_only) const;
  std::string GetDestinationName() const;
  std::string GetSourceURL();
  std::string GetLocalPath();  // native path
  void SetLocalPath(const std::string &native_path);
  void SetDestinationName(const std::string &text);
  std::string GetServerName();
  std::string GetUser();
  Err SetUser(const char *user, const char *password);
  Err SetPasswordChange(const char *user, const char *old_password, const char *new_password);
  bool IsActive();
  bool IsRetrying();
  // Whether the client's server resumes transfers; while a worker runs, as
  // its client last told it.
  bool CanResume();
  void GetProgress(uint64_t *done, uint64_t *total) const;
  Err AddInfo(const char *text);
  // Marks the current file done (a folder handed to the explore request
  // queue); true when a next file of the entry was taken up.
  bool MarkCurrentFileDone() { return FileDone(kStateDone); }
  void RefreshNames();

  // Cache file and day log. Without sync the new record replaces the old one
  // just as whole, but is not forced to the disk first: enough against a
  // killed program, for the writes that come often. By state, the records
  // of a new entry, of a transfer about to start and of its end are synced;
  // always, also the record of a file of the entry just put in place.
  enum class CacheSync { kNone, kByState, kAlways };
  // Whether the file holds the record now (written, or unchanged since
  // the last write that succeeded).
  bool WriteCache(CacheSync sync = CacheSync::kByState);
  // The journal beside a cache file, in the same path form; whether a name
  // in the cache folder is a cache file's write that never reached its
  // rename.
  static std::string JournalOf(const std::string &cache_path);
  static bool IsWriteLeftover(const std::string &name);
  Err ReadCache();
  Err LoadFromCache(const std::string &path);
  Err InitDayLog(const std::string &path, int kind);
  void SetDayLogTitle();

  // Fields.
  int state();
  void set_state(int state);
  int kind();
  uint32_t priority() const { return priority_; }
  void set_priority(uint32_t priority) { priority_ = priority; }
  uint32_t attempts() const { return attempts_; }
  // The last attempt failed and the retry table gives it another; the next
  // queue pass schedules it.
  bool RetryPending();
  int last_error() const { return last_error_; }
  // Why the last failed attempt failed, in the server's or the system's
  // words ("" when it said nothing); shown beside the attempt count.
  std::string failure_cause();
  void set_failure_cause(const char *text);
  QRTClient *client() const { return client_; }
  TransferClientCalls &calls() { return calls_; }
  const std::string &cache_path() const { return cache_path_; }
  const std::string &status_file() const { return status_file_; }
  bool status_file_flag() const { return status_file_flag_; }
  void set_status_file_flag(bool on) { status_file_flag_ = on; }
  bool remove_on_error() const { return remove_on_error_; }
  bool is_day_log() const { return day_log_entry_; }
  bool uses_day_log() const { return uses_day_log_; }
  const Time &day_log_date() const { return day_log_date_; }
  const Time &completion_time() const { return completion_time_; }
  bool being_removed() const { return being_removed_; }
  void set_being_removed() { being_removed_ = true; }
  bool opened_by_url() const { return opened_by_url_; }
  void set_opened_by_url(bool on) { opened_by_url_ = on; }
  const std::string &file_name() const { return file_name_; }
  const std::string &shown_message() const { return worker_.progress().shown.message; }
  uint64_t shown_size() const { return worker_.progress().shown.size; }
  int32_t shown_seconds() const { return worker_.progress().shown.seconds; }
  float throughput();
  int deferred_action() const { return deferred_action_; }
  void MarkChanged() { stage(kStagedRecord); }
  // Stages a kind; a move to a completed list also sets 0x080.
  void StageKind(int kind, bool moved, bool record);
  void StageReason(int reason);

 private:
  // The worker runs the entry's side of a transfer on its thread.
  friend class TransferWorker;

  ~CTransferEntry();
  TransferProgress &progress() { return worker_.progress(); }
  void stage(int bits);
  // Worker thread: the client has completed the current file. The file is
  // recorded and reported done; then, when a next file of the entry is
  // ready and nothing asks the entry or the queue to stop, it becomes the
  // current file at once and the state stays transferring (true): the
  // worker goes on with it. A stop being made leaves the entry at that next
  // file, stopping. Otherwise the state says done and the queue pass takes
  // the entry on.
  // checked_synced: the record that says the file's data is whole and
  // checked was synced before the file took its name.
  bool FileFinished(bool checked_synced);
  // Worker thread: whether files of the entry's batch follow the current one.
  bool MoreFilesFollow();
  // Worker thread: a receive that more files of its batch follow leaves the
  // sync and the naming of its finished files to the entry, which does
  // both for a group of files at once (CommitParkedFiles).
  void ChooseDeferredPlacement();
  // Worker thread: whether the parked files are due to be committed (a
  // full group, a slow file after it, or its first file waiting long).
  bool ParkedFilesDue() const;
  // Worker thread: the parked files' data is synced, the record that says
  // they are checked saved and synced, and they take their names (then
  // done, counted and reported). A file whose data or name fails counts a
  // failed attempt: it waits for the retry round, or fails for good once
  // its attempts are used up (the current file: the entry fails). True
  // when every file was placed.
  bool CommitParkedFiles();
  // After a record was read: the files it says are checked take their
  // names (or are found named already); one whose name cannot be given is
  // fetched again.
  void resolve_checked_files();
  bool LoadCurrentFile();
  // Sets the client to transfer the file of the table's name next.
  void reset_client_for(const std::string &name);
  bool AdvanceToNextFile();
  bool FileDone(uint32_t state);
  void run_deferred(int action);
  void common_tail(bool resume_if_stopped);
  void ensure_mutexes();
  // The file table's part of a record: whole (a cache file), left out (a
  // change record of the journal, which carries the table's changes ahead
  // of the rest).
  enum class TableForm { kWhole, kLeftOut };
  Err traverse_cache(struct Traverse *traverse, uint32_t version,
                     TableForm table = TableForm::kWhole);
  // The whole cache record in memory, as WriteCache writes it, and the
  // state it holds (with the table left out: the rest of a change record);
  // records, when given, gets the table's records as written.
  Err serialize_cache(std::string *out, int *state, TableForm table = TableForm::kWhole,
                      std::vector<FileRecord> *records = nullptr);
  // The journal beside the cache file of a multi-file entry (its native
  // path): change records appended after the whole record, read back over
  // it. A change record's first part: the table's changes since the
  // journal base; records gets the table's records.
  std::string journal_path() const;
  Err serialize_changes(std::string *out, std::vector<FileRecord> *records);
  bool write_change(CacheSync sync);
  bool append_journal(const std::string &record, bool durable);
  void replay_journal();
  void remove_journal();
  void finish_close();
  Err begin_create(const std::vector<std::string> &files, const std::string &status_file,
                   bool remove_on_error);
  Err refuse_client(Err result, const char *shown);
  void settle_new(QRTClient *client, int kind, const std::string &cache_path, bool move,
                  bool remove_parent, uint32_t priority, const Schedule *schedule);

  CMorvexDoc &host_;
  TransferClientCalls &calls_;
  std::atomic<int> references_{1};

  // Under the data mutex wherever a worker runs: the worker reads it when
  // a file ends and moves it on to the next file.
  MultiFileTable files_;

  bool status_file_flag_ = true;
  bool remove_on_error_ = false;
  bool day_log_entry_ = false;
  bool uses_day_log_ = false;
  Time day_log_date_{0, 0};
  bool being_removed_ = false;
  bool completion_handled_ = false;
  std::string status_file_;
  std::string cache_path_;
  int deferred_action_ = kDeferNothing;
  bool password_change_pending_ = false;
  bool password_change_completed_ = false;  // data mutex
  std::string old_password_, new_password_;
  std::string file_name_, transfer_name_, type_name_;
  bool scheduled_later_ = true;  // data mutex
  QRTClient *client_ = nullptr;
  int state_ = kStateNone;  // data mutex
  int kind_ = 0;            // data mutex
  uint32_t priority_ = 500;
  std::string destination_name_;
  uint32_t saved_at_ = 0;
  Schedule *schedule_ = nullptr;  // data mutex
  Mutex *data_mutex_ = nullptr;
  Mutex *client_mutex_ = nullptr;
  Time clean_time_{0, 0};
  std::atomic<uint32_t> attempts_{0};  // the worker sets it for the file it goes on with
  int last_error_ = 0;
  std::string failure_cause_;  // data mutex
  Time completion_time_{0, 0};
  std::mutex cache_write_mutex_;
  // The record as it was last written and the file it went to (cache write
  // mutex): an unchanged record is not written again.
  std::string written_record_, written_path_;
  // The journal (cache write mutex): the cache file's generation, which
  // its change records carry; the table as the journal last left it; the
  // table's layout then; the bytes of the cache file and of the journal;
  // whether change records may follow the cache file now; whether a
  // journal may be on the disk (until the first whole record has removed
  // any: one left by an entry of the same name would not be this one's);
  // whether its name is synced in its folder.
  uint32_t journal_generation_ = 0;
  std::vector<FileRecord> journal_base_;
  uint32_t journal_layout_ = 0;
  size_t record_bytes_ = 0, journal_bytes_ = 0;
  bool journal_ready_ = false, journal_may_exist_ = true, journal_named_ = false;
  // The rest of the record as the last write left it (cache write mutex).
  std::string written_rest_;
  bool opened_by_url_ = false;
  std::atomic<bool> server_resumes_{false};  // the worker's, for CanResume
  // The worker's: finished files whose data waits for the sync of their
  // group, with their table index (counted done when the table marks them
  // parked), when they ended, working file and destination (SDK paths) and
  // source.
  struct ParkedFile {
    uint32_t index;
    bool counted;
    std::chrono::steady_clock::time_point finished;
    std::string working, destination, url;
  };
  std::vector<ParkedFile> parked_;
  TransferWorker worker_{*this};
};

// The data mutex held for a scope.
class EntryLock {
 public:
  explicit EntryLock(Mutex *mutex) : mutex_(mutex) { Mutex_Enter(mutex_); }
  ~EntryLock() { Mutex_Exit(mutex_); }
  EntryLock(const EntryLock &) = delete;
  EntryLock &operator=(const EntryLock &) = delete;

 private:
  Mutex *mutex_;
};

}  // namespace fwc
