// The transfer entry's life: creation, the poll, start, stop and retry
// policy, the queue order and completion. The worker's thread and its
// progress methods are TransferWorker's.
#include "queue/transfer_entry.h"
#include "queue/manager_document.h"

#include <fwsdk/Error.h>
#include <fwsdk/File.h>
#include <fwsdk/Schedule.h>
#include <fwsdk/Time.h>

#include <utility>

#include "core/client_paths.h"
#include "core/durable_files.h"
#include "core/request_rules.h"
#include "queue/status_file.h"
#include "res/string_ids.h"
#include "res/string_table.h"

namespace fwc {

namespace {

// Reasons the user must resolve: no retry unless forced.
bool needs_user(int reason) {
  return reason == QRTClientReason_IsFolder || reason == QRTClientReason_Agent18 ||
         reason == QRTClientReason_Agent19 || reason == QRTClientReason_DiskFull ||
         reason == QRTClientReason_NoDestinationFolder;
}

// Reason 4 has no name of the SDK's: the engine never sets it, an agent may.
constexpr QRTClientReason kAgentReason4 = 4;

// Reasons that retry the whole entry rather than move to its next file.
bool retries_whole_entry(int reason) {
  switch (reason) {
    case kAgentReason4:
    case QRTClientReason_NoServer:
    case QRTClientReason_TurnedAway:
    case QRTClientReason_BadAddress:
    case QRTClientReason_Timeout:
    case QRTClientReason_NoRemoteFolder:
    case QRTClientReason_ConnectionEnded:
    case QRTClientReason_NeedCredentials:
    case QRTClientReason_PasswordExpired:
      return true;
    default:
      return false;
  }
}

bool has_wildcard(const std::string &text) {
  size_t slash = text.find_last_of("/\\");
  std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
  return last.find_first_of("*?") != std::string::npos;
}

}  // namespace

TransferEntryRef::TransferEntryRef(CTransferEntry *entry) : entry_(entry) {
  if (entry_) entry_->AddRef();
}

TransferEntryRef::~TransferEntryRef() {
  if (entry_) entry_->Release();
}

CTransferEntry::CTransferEntry(CMorvexDoc &host, TransferClientCalls &calls)
    : host_(host), calls_(calls) {
  ensure_mutexes();
}

void CTransferEntry::ensure_mutexes() {
  if (data_mutex_ == nullptr) data_mutex_ = Mutex_New();
  if (client_mutex_ == nullptr) client_mutex_ = Mutex_New();
}

CTransferEntry::~CTransferEntry() {
  // The last reference is gone, so no worker runs any more (a worker holds
  // one while it runs): the client is closed at once. The cache file stays.
  if (client_ != nullptr) {
    Mutex_Enter(client_mutex_);
    QRTClient *client = std::exchange(client_, nullptr);
    calls_.Close(client);
    Mutex_Exit(client_mutex_);
  }
  worker_.CloseHandle();
  Mutex_Enter(data_mutex_);
  if (schedule_ != nullptr) Schedule_Delete(std::exchange(schedule_, nullptr));
  Mutex_Exit(data_mutex_);
  Mutex_Delete(data_mutex_);
  Mutex_Delete(client_mutex_);
}

CTransferEntry *CTransferEntry::AddRef() {
  references_.fetch_add(1, std::memory_order_relaxed);
  return this;
}

void CTransferEntry::Release() {
  if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

int CTransferEntry::state() {
  EntryLock lock(data_mutex_);
  return state_;
}

void CTransferEntry::set_state(int state) {
  EntryLock lock(data_mutex_);
  state_ = state;
}

int CTransferEntry::kind() {
  EntryLock lock(data_mutex_);
  return kind_;
}

std::string CTransferEntry::failure_cause() {
  EntryLock lock(data_mutex_);
  return failure_cause_;
}

void CTransferEntry::set_failure_cause(const char *text) {
  EntryLock lock(data_mutex_);
  failure_cause_ = text != nullptr ? text : "";
}

float CTransferEntry::throughput() {
  EntryLock lock(data_mutex_);
  return progress().throughput;
}

void CTransferEntry::stage(int bits) {
  EntryLock lock(data_mutex_);
  progress().bits |= bits;
}

void CTransferEntry::StageKind(int kind, bool moved, bool record) {
  EntryLock lock(data_mutex_);
  progress().kind = kind;
  progress().bits |=
      kStagedKind | (moved ? kStagedMovedToCompleted : 0) | (record ? kStagedRecord : 0);
}

void CTransferEntry::StageReason(int reason) {
  EntryLock lock(data_mutex_);
  progress().reason = reason;
  progress().bits |= kStagedReason | kStagedRecord;
}

void CTransferEntry::WriteStatusFile(int code) {
  if (status_file_flag_ && !status_file_.empty())
    fwc::WriteStatusFile(status_file_, host_.RequestStatusCode(*this, code));
}

// ---- Creation ----

Err CTransferEntry::begin_create(const std::vector<std::string> &files,
                                 const std::string &status_file, bool remove_on_error) {
  if (files.size() > 1) {
    Err result = files_.SetFileList(files);
    if (result != 0) return result;
  }
  status_file_ = status_file;
  remove_on_error_ = remove_on_error;
  return 0;
}

Err CTransferEntry::refuse_client(Err result, const char *shown) {
  // The address is shown with its password masked.
  if (!host_.IsHidden())
    host_.ShowMessage(
        FormatResString(kIdsInvalidFile, MaskURLPassword(shown ? shown : "").c_str()));
  WriteStatusFile(0);
  Error("QRTClient_New() fails. Cannot create new client object.");
  return result;
}

void CTransferEntry::settle_new(QRTClient *client, int kind, const std::string &cache_path,
                                bool move, bool remove_parent, uint32_t priority,
                                const Schedule *schedule) {
  client_ = client;
  calls_.SetMove(client_, move, remove_parent);
  cache_path_ = cache_path;
  priority_ = priority;
  {
    EntryLock lock(data_mutex_);
    kind_ = kind;
    state_ = kStateWaiting;
  }
  SetSchedule(schedule, false);
  RefreshNames();
  WriteCache();
}

Err CTransferEntry::CreateDownload(const std::string &cache_path, const ReceiveRequest &request,
                                   uint32_t priority) {
  // An entry of several files starts with the first.
  const char *source = request.files.size() > 1 ? request.files.front().c_str() : request.source;
  const char *local_destination = request.local_destination;
  Err result = begin_create(request.files, request.status_file, request.remove_on_error);
  if (result != 0) return result;
  std::string local = local_destination ? DosPathToFileName(local_destination) : "";
  QRTClient *client = nullptr;
  result =
      calls_.NewDownload(source, local_destination ? local.c_str() : nullptr, worker_.context(),
                         &TransferWorker::kMethods, request.refuse_duplicate ? 1 : 0, &client);
  if (result == Err_Exists) {
    if (!host_.IsHidden())
      host_.ShowMessage(
          FormatResString(kIdsAlreadyInList, MaskURLPassword(source ? source : "").c_str()));
    return Err_Cancel;
  }
  if (result != 0) return refuse_client(result, source);
  destination_name_.clear();
  settle_new(client, kKindReceive, cache_path, request.move, request.remove_parent, priority,
             request.schedule);
  return 0;
}

Err CTransferEntry::CreateUpload(const std::string &cache_path, const SendRequest &request,
                                 uint32_t priority) {
  const char *local = request.files.size() > 1 ? request.files.front().c_str() : request.local;
  const char *destination_url = request.destination_url;
  Err result = begin_create(request.files, request.status_file, request.remove_on_error);
  if (result != 0) return result;
  std::string sdk_local = local ? DosPathToFileName(local) : "";
  QRTClient *client = nullptr;
  result = calls_.NewUpload(sdk_local.c_str(), destination_url, worker_.context(),
                            &TransferWorker::kMethods, &client);
  if (result != 0) return refuse_client(result, destination_url);
  destination_name_ = calls_.FileName(client);
  settle_new(client, kKindSend, cache_path, request.move, request.remove_parent, priority,
             request.schedule);
  return 0;
}

// ---- The worker thread ----

bool CTransferEntry::MoreFilesFollow() {
  EntryLock lock(data_mutex_);
  return !files_.IsLastFile();
}

namespace {

// A parked group is committed once it holds this many files, once the
// file after it has taken this long (a large file, a slow server), or once
// its first file has waited this long.
constexpr size_t kParkedGroup = 32;
constexpr std::chrono::milliseconds kSlowFile(200);
constexpr std::chrono::milliseconds kParkedWait(1000);

}  // namespace

void CTransferEntry::ChooseDeferredPlacement() {
  bool defer = false;
  {
    EntryLock lock(data_mutex_);
    defer = kind_ == kKindReceive && !files_.IsLastFile();
  }
  calls_.SetDeferredPlacement(client_, defer ? 1 : 0);
}

bool CTransferEntry::ParkedFilesDue() const {
  if (parked_.empty()) return false;
  const auto now = std::chrono::steady_clock::now();
  return parked_.size() >= kParkedGroup || now - parked_.back().finished >= kSlowFile ||
         now - parked_.front().finished >= kParkedWait;
}

bool CTransferEntry::CommitParkedFiles() {
  if (parked_.empty()) return true;
  std::vector<ParkedFile> files = std::move(parked_);
  parked_.clear();
  // The data first: each file's write-out began as it ended, so the syncs
  // after the first find little left to wait for.
  std::vector<bool> good(files.size());
  for (size_t i = 0; i < files.size(); ++i)
    good[i] = SyncFileData(NativeOfSdkPath(files[i].working));
  // Then the record that says they are checked, synced before any of them
  // takes its name: read back after a power loss, it finds each file whole
  // under its working name or already named, never fetched a second time.
  // A file whose data could not be synced is fetched again.
  // A file refused here counts as a failed attempt: it waits for the retry
  // round, or has failed for good once its attempts are used up.
  bool all_good = true;
  const unsigned retry_count = calls_.RetryCount();
  auto refuse = [&](const ParkedFile &file) {
    all_good = false;
    const uint32_t tried = files_.AttemptsAt(file.index);
    const bool again = tried < retry_count;
    files_.MarkFile(file.index, again ? kStateWaiting : kStateError);
    files_.SetAttemptsAt(file.index, again ? tried + 1 : tried);
    if (file.counted) files_.UncountFileDone();
  };
  {
    EntryLock lock(data_mutex_);
    for (size_t i = 0; i < files.size(); ++i) {
      if (good[i])
        files_.MarkFile(files[i].index, kStateChecked);
      else
        refuse(files[i]);
    }
    progress().bits |= kStagedRecord;
  }
  if (!WriteCache(CacheSync::kAlways)) {
    // Nothing says they are checked: named now, a power loss could have
    // them fetched again beside themselves. They wait for the retry round.
    EntryLock lock(data_mutex_);
    for (size_t i = 0; i < files.size(); ++i)
      if (good[i]) refuse(files[i]);
    return false;
  }
  const bool receive = kind() == kKindReceive;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!good[i]) continue;
    std::string placed;
    Err result = calls_.PlaceWorkingFile(client_, files[i].working, files[i].destination, &placed);
    {
      EntryLock lock(data_mutex_);
      if (result != 0) {
        Error("%s: %s", files[i].destination.c_str(), Error_ToString(result));
        refuse(files[i]);
        continue;
      }
      files_.MarkFile(files[i].index, kStateDone);
      progress().bits |= kStagedRecord;
    }
    if (receive) host_.CountReceivedFile();
    host_.PushCompletedFile(files[i].url, placed);
  }
  return all_good;
}

void CTransferEntry::resolve_checked_files() {
  std::vector<uint32_t> checked;
  {
    EntryLock lock(data_mutex_);
    checked = files_.FilesIn(kStateChecked);
  }
  if (checked.empty() || client_ == nullptr) return;
  for (uint32_t index : checked) {
    std::string url, working, destination, placed;
    {
      EntryLock lock(data_mutex_);
      url = files_.FileNameAt(index);
    }
    // A checked file whose working file is gone took its name already:
    // only a rename takes the working name away once the data is synced.
    bool named = calls_.WorkingFileFor(client_, url, &working, &destination) == 0 &&
                 (!File_Exists(working.c_str(), nullptr) ||
                  calls_.PlaceWorkingFile(client_, working, destination, &placed) == 0);
    EntryLock lock(data_mutex_);
    if (named) {
      files_.MarkFile(index, kStateDone);
    } else {
      files_.MarkFile(index, kStateReady);
      files_.UncountFileDone();
    }
  }
  MarkChanged();
}

bool CTransferEntry::FileFinished(bool checked_synced) {
  bool last = true;
  {
    EntryLock lock(data_mutex_);
    if (password_change_pending_) password_change_completed_ = true;
    last = files_.IsLastFile();
    failure_cause_.clear();
  }
  // Everything read from the client comes before the state says done: from
  // then on the user-interface thread may work on the client.
  std::string url = calls_.SourceURL(client_);
  std::string local = calls_.LocalFilePath(client_);
  // A file the client left unplaced joins the parked group; it takes its
  // name when the group is committed.
  std::string working, destination;
  const bool parked = calls_.TakeParkedFile(client_, &working, &destination) == 0;
  if (parked) {
    uint32_t index = 0;
    {
      EntryLock lock(data_mutex_);
      index = files_.current_file();
    }
    parked_.push_back({index, false, std::chrono::steady_clock::now(), std::move(working),
                       std::move(destination), url});
  } else {
    // The files parked before this one are named first: the record of this
    // file's end (done) vouches for them too.
    CommitParkedFiles();
    // The file is in place: its record is saved and synced now, not at the
    // next poll, so neither a program killed meanwhile nor a power loss
    // fetches the file again. A file that other files of its batch follow
    // had the record that says it is checked synced before it took its
    // name: read back, that record finds the file in place and finishes it,
    // so its completion is saved with the next file's changes (by the
    // poll, or the next file's own checked record) rather than in a write
    // of its own.
    if (!checked_synced || last) WriteCache(CacheSync::kAlways);
  }
  const int kind_now = kind();
  if (kind_now == kKindReceive && !parked) host_.CountReceivedFile();
  const int completed_kind = kind_now == kKindReceive ? kKindReceived
                             : kind_now == kKindSend  ? kKindSent
                                                      : 0;
  // The worker goes on with the next file only where the queue pass would
  // start it at once: a paused queue, an exit, a later time or a file
  // waiting for its retry round leave the entry to the queue pass. A stop
  // being made stops the entry at its next file, this one kept done.
  const bool may_start = !last && host_.NextFileMayStart() && !worker_.StopSignalled();
  auto goes_on = [&] {
    const bool stopping = state_ == kStateStopping;
    return !last && !scheduled_later_ && files_.ReadyFileFollows() &&
           (stopping || (may_start && state_ == kStateTransferring));
  };
  // A parked file the worker does not go on from is named before the state
  // says done (the queue pass then finishes it as any other file); one that
  // cannot be named ends the entry as failed.
  // The decision is taken once for a parked file: a file left parked is
  // always followed by the next one, whose end (or the worker's) names it.
  bool current_refused = false, parked_goes_on = false;
  if (parked) {
    {
      EntryLock lock(data_mutex_);
      parked_goes_on = goes_on();
    }
    if (!parked_goes_on) {
      CommitParkedFiles();
      {
        EntryLock lock(data_mutex_);
        const FileRecord *record = files_.CurrentRecord();
        current_refused = record == nullptr || record->state != kStateDone;
      }
      // Named, the file is done as far as the client's record goes too.
      if (!current_refused) calls_.MarkTransferAsDone(client_);
    }
  }
  bool advanced = false;
  std::string next_name;
  {
    EntryLock lock(data_mutex_);
    progress().bits |= kStagedRecord;
    const bool go_on = parked ? parked_goes_on : goes_on();
    advanced = go_on && files_.MarkCurrentFile(parked ? kStateParked : kStateDone);
    if (advanced) {
      files_.CountFileDone();
      if (parked) parked_.back().counted = true;
      files_.SelectNextFile();
      const FileRecord *record = files_.CurrentRecord();
      attempts_ = record != nullptr ? record->attempts : 0;
      next_name = files_.FileNameAt(files_.current_file());
      progress().staged.done = 0;
      progress().staged.total = ~0ull;
      progress().bits |= kStagedDone | kStagedTotal;
    } else if (current_refused) {
      failure_cause_ = "Can't move file to \"" + NativeOfSdkPath(local) + "\"...";
      state_ = kStateError;
    } else {
      // The last file moves the entry to its completed list in the same
      // step as the state that says done: a queue pass that took the kind
      // alone passed the entry over from then on as completed, and its
      // completion (the last file's count, the status file) never came.
      if (last && completed_kind != 0) StageKind(completed_kind, true, true);
      state_ = kStateDone;
      completion_time_ = TimeNow();
    }
  }
  // A parked file was reported as it took its name.
  if (!parked) host_.PushCompletedFile(url, local);
  if (!advanced) return false;
  // The state still says transferring (or stopping, which waits for this
  // worker): the client is the worker's.
  Mutex_Enter(client_mutex_);
  reset_client_for(next_name);
  std::string file_name = calls_.FileName(client_);
  std::string transfer_name = calls_.TransferName(client_);
  Mutex_Exit(client_mutex_);
  ChooseDeferredPlacement();
  if (ParkedFilesDue()) CommitParkedFiles();
  // The names are the user-interface thread's: Poll takes them over.
  EntryLock lock(data_mutex_);
  progress().file_name = std::move(file_name);
  progress().transfer_name = std::move(transfer_name);
  progress().bits |= kStagedNames | kStagedRecord;
  return state_ == kStateTransferring;
}

// ---- The user-interface thread ----

void CTransferEntry::run_deferred(int action) {
  switch (action) {
    case kDeferCloseClient:
      CloseClient(true);
      break;
    case kDeferClose:
      Close(true);
      break;
    case kDeferBackToWaiting: {
      EntryLock lock(data_mutex_);
      // A transfer that completed while it was being stopped stays done.
      if (state_ == kStateStoppedByUser || state_ == kStateStopping) {
        state_ = kStateWaiting;
        progress().bits |= kStagedRecord;
      }
      break;
    }
    case kDeferRetryOrFail:
      RetryOrFail(false, true);
      break;
    default:
      break;
  }
}

int CTransferEntry::Poll() {
  if (client_ == nullptr || state() == kStateNone) {
    // A close deferred to the worker's end still has to run.
    if (worker_.running() && worker_.Ended()) {
      worker_.CloseHandle();
      run_deferred(std::exchange(deferred_action_, kDeferNothing));
    }
    return client_ == nullptr ? 0 : state();
  }
  {
    EntryLock lock(data_mutex_);
    if (state_ == kStateWaiting) {
      scheduled_later_ = IsScheduledLater(schedule_);
      if (!scheduled_later_) state_ = kStateReady;
    }
  }
  // Whether the worker has ended is asked before its staged values are
  // taken: then everything it staged is taken with them, and the action
  // deferred to its end (the retry policy) judges the reason it ended on.
  const bool worker_ended = worker_.running() && worker_.Ended();
  int bits;
  int published_state;
  bool password_done = false;
  {
    EntryLock lock(data_mutex_);
    bits = progress().Publish();
    if (bits & kStagedKind) kind_ = progress().kind;
    if (bits & kStagedReason) last_error_ = progress().reason;
    if (bits & kStagedNames) {
      file_name_ = std::move(progress().file_name);
      transfer_name_ = std::move(progress().transfer_name);
    }
    password_done = password_change_completed_;
    password_change_completed_ = false;
    // The worker stages its reason before it sets the state it ended in:
    // the state answered is the one read with the values taken, never a
    // later one whose reason is still staged.
    published_state = state_;
  }
  if (worker_ended) {
    worker_.CloseHandle();
    run_deferred(std::exchange(deferred_action_, kDeferNothing));
    if (client_ == nullptr) return 0;
    published_state = state();
  }
  if (password_done) {
    // Whoever keeps passwords of the server hears the new one (the explore
    // profiles); the passwords are not kept beyond the transfer that
    // changed them.
    host_.PasswordChanged(GetSourceURL(), new_password_);
    password_change_pending_ = false;
    old_password_.clear();
    new_password_.clear();
  }
  if (bits & kStagedRecord) WriteCache();
  if (bits != 0) host_.NotifyEntryChanged(this, bits);
  if ((bits & kStagedInfo) && uses_day_log_) {
    CTransferEntry *day_log = host_.GetDayLogEntry(&completion_time_, kKindDayLog);
    if (day_log != nullptr && day_log->client_ != nullptr) calls_.InfoChanged(day_log->client_);
  }
  return published_state;
}

int CTransferEntry::Start() {
  if (client_ != nullptr && host_.DayLogEnabled()) {
    CTransferEntry *day_log = host_.GetDayLogEntry(&completion_time_, kKindDayLog);
    if (day_log != nullptr && day_log->client_ != nullptr) {
      calls_.SetInfoFileName(client_, calls_.InfoFileName(day_log->client_).c_str());
      uses_day_log_ = true;
    } else {
      uses_day_log_ = false;
    }
  }
  if (client_ != nullptr) {
    int k = kind();
    bool folder = false;
    std::string url = calls_.SourceURL(client_);
    std::string local = GetLocalPath();
    if (k == kKindSend) {
      int is_directory = 0;
      std::string sdk_local = calls_.LocalFilePath(client_);
      folder =
          has_wildcard(local) || (File_Exists(sdk_local.c_str(), &is_directory) && is_directory);
    } else if (k == kKindReceive) {
      // A folder from Open URL is for browsing: its worker finds that it is
      // a folder and the queue opens it in an explorer window.
      folder = (!opened_by_url_ && !url.empty() && url.back() == '/') || has_wildcard(url);
      if (folder) {
        while (!local.empty() && (local.back() == '\\' || local.back() == '/')) local.pop_back();
        size_t cut = local.find_last_of("\\/");
        if (cut != std::string::npos) local.resize(cut);
      }
    }
    if (folder && host_.ExpandFolderTransfer(url, local, *this)) {
      host_.StartExploreQueue();
      if (FileDone(kStateDone)) return 0;
      status_file_flag_ = false;
      set_state(kStateDone);
      return kStartHandedOver;
    }
  }
  if (client_ == nullptr) return Err_Invalid;
  if (worker_.TakeStop()) {
    if (worker_.running()) {
      // An old stop is still pending on a worker that has not ended: it is
      // signalled again and given a bounded time; a worker that still runs
      // is left to finish and no second one is started on the client.
      worker_.SignalStop();
      worker_.StopClient();
      if (!worker_.WaitBounded()) return 0;
      worker_.CloseHandle();
      run_deferred(std::exchange(deferred_action_, kDeferNothing));
      if (client_ == nullptr) return Err_Invalid;
    }
  } else if (worker_.running()) {
    return 0;  // already running
  }
  if (!worker_.Start()) return 0;
  WriteStatusFile(kStateTransferring);
  return 0;
}

int CTransferEntry::Stop(bool wait, bool user_text, int deferred_action) {
  if (client_ == nullptr) return 0;
  {
    EntryLock lock(data_mutex_);
    if (state_ != kStateWaiting && state_ != kStateReady && state_ != kStateTransferring) return 0;
    state_ = kStateStopping;
  }
  calls_.StoppingConnection(client_);
  if (user_text) calls_.AddInfo(client_, "Being stopped by user.");
  WriteStatusFile(kStateStopping);
  host_.AddStopInProgress(1);
  calls_.CloseAllPreservedConnections();
  deferred_action_ = kDeferNothing;
  if (worker_.running()) {
    worker_.set_message_arrived(true);
    worker_.SignalStop();
    deferred_action_ = deferred_action;
    if (!wait) {
      host_.AddStopInProgress(-1);
      return kStopStillRunning;
    }
    if (!worker_.WaitForEnd(host_)) {
      // No thread can be killed safely: the worker sees the stop at its
      // next step and ends; the deferred action runs in the Poll after.
      host_.AddStopInProgress(-1);
      return kStopStillRunning;
    }
    worker_.CloseHandle();
    // The caller finishes its own step; an action that another call made
    // from the event loop deferred meanwhile (a close) runs now.
    int pending = std::exchange(deferred_action_, kDeferNothing);
    if (pending != deferred_action && pending != kDeferNothing) {
      host_.AddStopInProgress(-1);
      run_deferred(pending);
      return 0;
    }
  }
  {
    EntryLock lock(data_mutex_);
    // A transfer that completed while being stopped stays done.
    if (state_ == kStateStopping) {
      state_ = kStateStoppedByUser;
      progress().ClearEstimates();
    }
    // The worker has ended: what it last counted is what arrived, and no
    // time remains to be estimated; shown at once, as the queue may be
    // paused and poll nothing.
    progress().ShowStagedProgress();
    progress().bits |= kStagedRecord;
  }
  host_.AddStopInProgress(-1);
  return 0;
}

int CTransferEntry::Pause(bool wait) {
  if (client_ == nullptr || !IsActive()) return kRetryNothingDone;
  int result = Stop(wait, false, kDeferBackToWaiting);
  if (result != 0) return result;
  EntryLock lock(data_mutex_);
  if (state_ == kStateStoppedByUser) {
    state_ = kStateWaiting;
    progress().bits |= kStagedRecord;
  }
  return 0;
}

int CTransferEntry::Resume() {
  if (client_ == nullptr || state() != kStateStoppedByUser) return kRetryNothingDone;
  set_state(kStateWaiting);
  worker_.set_message_arrived(false);
  MarkChanged();
  return TransferNow();
}

int CTransferEntry::CloseClient(bool wait) {
  int result = Stop(wait, false, kDeferCloseClient);
  if (result != 0 || !worker_.Ended()) return result != 0 ? result : kStopStillRunning;
  worker_.CloseHandle();
  Mutex_Enter(client_mutex_);
  QRTClient *client = std::exchange(client_, nullptr);
  if (client != nullptr) calls_.Close(client);
  Mutex_Exit(client_mutex_);
  deferred_action_ = kDeferNothing;
  set_state(kStateNone);
  return 0;
}

int CTransferEntry::Close(bool wait) {
  if (client_ != nullptr) {
    int result = Stop(wait, false, kDeferClose);
    if (result != 0) return result;
    if (!worker_.Ended()) {
      deferred_action_ = kDeferClose;
      return kStopStillRunning;
    }
  }
  finish_close();
  return 0;
}

void CTransferEntry::finish_close() {
  worker_.CloseHandle();
  if (client_ != nullptr) {
    Mutex_Enter(client_mutex_);
    QRTClient *client = std::exchange(client_, nullptr);
    // The shared day-log file must outlive this entry's client.
    if (uses_day_log_) calls_.SetInfoFileName(client, "");
    calls_.Delete(client);
    Mutex_Exit(client_mutex_);
  }
  deferred_action_ = kDeferNothing;
  {
    EntryLock lock(data_mutex_);
    state_ = kStateNone;
    kind_ = 0;
  }
  if (!cache_path_.empty()) {
    File_Unlink(cache_path_.c_str());
    std::lock_guard<std::mutex> lock(cache_write_mutex_);
    journal_may_exist_ = true;
    remove_journal();
  }
  cache_path_.clear();
}

int CTransferEntry::RetryOrFail(bool force, bool reschedule) {
  if (client_ == nullptr) return kRetryNothingDone;
  if (worker_.running() && !worker_.Ended()) {
    // The worker that failed is still ending its attempt: the policy runs
    // in the poll after it, never on the client under it.
    deferred_action_ = kDeferRetryOrFail;
    return kStopStillRunning;
  }
  int result = Stop(false, false, kDeferRetryOrFail);
  if (result != 0) return result;
  if (!force && needs_user(last_error_)) {
    // Hidden, nobody can be asked: the entry fails for good rather than
    // wait for an answer that never comes.
    if (!host_.IsHidden()) return kRetryNothingDone;
    set_state(kStateError);
    return kRetryFailedForGood;
  }
  int s = state();
  if (s != kStateWaiting && s != kStateReady && s != kStateTransferring &&
      s != kStateStoppedByUser && s != kStateError)
    return kRetryNothingDone;
  unsigned retry_count = calls_.RetryCount();
  unsigned delay_minutes = calls_.RetryDelayMinutes();
  auto next_file = [&](uint32_t file_state) {
    files_.MarkCurrentFile(file_state);
    files_.SetCurrentAttempts(attempts_);
    if (!AdvanceToNextFile()) return false;
    StageReason(QRTClientReason_None);
    return true;
  };
  if (force) {
    attempts_ = 0;
  } else if (attempts_ >= retry_count) {
    if (retries_whole_entry(last_error_) || !IsMultiFile() || !next_file(kStateError)) {
      set_state(kStateError);
      return kRetryFailedForGood;
    }
    return 0;
  } else {
    attempts_ += 1;
  }
  if (!retries_whole_entry(last_error_) && IsMultiFile() && next_file(kStateWaiting)) return 0;
  if (reschedule) {
    Time next;
    Time start = TimeNow();
    Time_Add(&start, static_cast<int>(delay_minutes * 60), 0, &next);
    SetNextTime(next, false);
  }
  set_state(kStateWaiting);
  StageReason(QRTClientReason_None);
  calls_.ResetForNextTransfer(client_, nullptr);
  return 0;
}

namespace {

// Queue order. Transferring, stopping and ready entries compete by priority
// (larger first), so a ready entry of a larger priority goes before the
// running transfer; at equal priority the transfer goes first, then a stop,
// then the ready entry. All other states follow in the order stopped,
// failed, waiting, done, none. Within a rank the earlier next time wins.
int state_rank(int state) {
  switch (state) {
    case kStateTransferring:
      return 0;
    case kStateStopping:
      return 1;
    case kStateReady:
      return 2;
    case kStateStoppedByUser:
      return 3;
    case kStateError:
      return 4;
    case kStateWaiting:
      return 5;
    case kStateDone:
      return 6;
    default:
      return 7;
  }
}

}  // namespace

CTransferEntry::QueueKey CTransferEntry::GetQueueKey() {
  QueueKey key{};
  if (client_ == nullptr) {
    key.group = 2;
    return key;
  }
  int rank;
  {
    EntryLock lock(data_mutex_);
    rank = state_rank(state_);
  }
  Time next = NextScheduledTime();
  bool competing = rank <= state_rank(kStateReady);
  key.group = competing ? 0 : 1;
  key.priority = competing ? -static_cast<int64_t>(priority_) : 0;
  key.state_rank = rank;
  key.next_time = (static_cast<uint64_t>(next.seconds) << 10) | next.milliseconds;
  return key;
}

Time CTransferEntry::NextScheduledTime() {
  Time next;
  {
    EntryLock lock(data_mutex_);
    next = GetNextScheduledTime(schedule_, clean_time_);
  }
  if (next.seconds == 0 && next.milliseconds == 0) next = TimeNow();
  return next;
}

bool CTransferEntry::GoesBefore(CTransferEntry *a, CTransferEntry *b) {
  if (a == nullptr || a->client_ == nullptr) return false;
  if (b == nullptr || b->client_ == nullptr) return true;
  return a->GetQueueKey() < b->GetQueueKey();
}

void CTransferEntry::Complete(bool refresh_moved) {
  (void)refresh_moved;  // explorer windows refresh their own folders
  if (completion_handled_) return;
  if (FileDone(kStateDone)) return;
  completion_handled_ = true;
  completion_time_ = TimeNow();
  calls_.MarkTransferAsDone(client_);
  clean_time_ = completion_time_;
  Schedule *repeat = nullptr;
  {
    EntryLock lock(data_mutex_);
    if (schedule_ != nullptr) {
      Schedule_Tick(schedule_);
      Time next;
      Schedule_NextEventTime(schedule_, &clean_time_, &next);
      if (next.seconds == 0xFFFFFFFFu && next.milliseconds == 999) {
        Schedule_SetNextEventTime(schedule_, &clean_time_);
      } else {
        repeat = Schedule_Duplicate(schedule_);
      }
    }
  }
  if (repeat != nullptr) {
    host_.QueueRepeat(*this, repeat);
    Schedule_Delete(repeat);
  }
  // A server that sent no length never told the size: the file's size is
  // what arrived.
  TransferProgress::Values &shown = progress().shown;
  if (files_.file_count() == 0 && shown.size == ~0ull && shown.done != 0) shown.size = shown.done;
  MarkChanged();
  WriteStatusFile(kStateDone);
}

}  // namespace fwc
