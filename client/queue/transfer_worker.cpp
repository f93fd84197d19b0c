// The worker of a transfer entry: its thread, the client's progress methods
// (worker thread) and the stop wait (user-interface thread).
#include "queue/transfer_worker.h"
#include "queue/manager_document.h"

#include <fwsdk/Thread.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "queue/transfer_entry.h"

namespace fwc {

int TransferProgress::Publish() {
  int taken = std::exchange(bits, 0);
  if (taken & kStagedSize) shown.size = staged.size;
  if (taken & kStagedMessage) shown.message = staged.message;
  if (taken & kStagedDone) shown.done = staged.done;
  if (taken & kStagedTotal) shown.total = staged.total;
  if (taken & kStagedSeconds) shown.seconds = staged.seconds;
  return taken;
}

void TransferProgress::ShowStagedProgress() {
  if (bits & kStagedDone) shown.done = staged.done;
  if (bits & kStagedTotal) shown.total = staged.total;
  if (bits & kStagedSize) shown.size = staged.size;
  if (bits & kStagedSeconds) shown.seconds = staged.seconds;
}

void TransferProgress::ClearEstimates() {
  staged.seconds = -1;
  throughput = -1.0f;
  bits |= kStagedSeconds | kStagedThroughput;
}

const QRTClientMethods TransferWorker::kMethods = {
    &TransferWorker::OnMessage,       &TransferWorker::OnProgress,   &TransferWorker::OnSize,
    &TransferWorker::OnTimeRemaining, &TransferWorker::OnThroughput, &TransferWorker::OnInfoChanged,
    &TransferWorker::IsStopRequested,
};

// ---- Progress methods (worker thread) ----

void TransferWorker::OnMessage(void *context, const char *text) {
  auto *worker = static_cast<TransferWorker *>(context);
  std::string message = text ? text : "";
  std::replace(message.begin(), message.end(), '\t', ' ');
  EntryLock lock(worker->entry_.data_mutex_);
  worker->progress_.staged.message = std::move(message);
  worker->progress_.bits |= kStagedMessage;
  worker->message_arrived_ = 1;
}

void TransferWorker::OnProgress(void *context, uint64_t done, uint64_t total) {
  auto *worker = static_cast<TransferWorker *>(context);
  EntryLock lock(worker->entry_.data_mutex_);
  worker->progress_.staged.done = done;
  worker->progress_.staged.total = total;
  worker->progress_.bits |= kStagedDone | kStagedTotal;
  ++worker->progress_.reports;
}

void TransferWorker::OnSize(void *context, uint64_t size) {
  auto *worker = static_cast<TransferWorker *>(context);
  EntryLock lock(worker->entry_.data_mutex_);
  worker->progress_.staged.size = size;
  worker->progress_.bits |= kStagedSize;
}

void TransferWorker::OnTimeRemaining(void *context, int32_t seconds) {
  auto *worker = static_cast<TransferWorker *>(context);
  EntryLock lock(worker->entry_.data_mutex_);
  worker->progress_.staged.seconds = seconds;
  worker->progress_.bits |= kStagedSeconds;
}

void TransferWorker::OnThroughput(void *context, float bytes_per_second) {
  auto *worker = static_cast<TransferWorker *>(context);
  EntryLock lock(worker->entry_.data_mutex_);
  worker->progress_.throughput = bytes_per_second;
  worker->progress_.bits |= kStagedThroughput;
}

void TransferWorker::OnInfoChanged(void *context) {
  static_cast<TransferWorker *>(context)->entry_.stage(kStagedInfo);
}

int TransferWorker::IsStopRequested(void *context) {
  return static_cast<TransferWorker *>(context)->entry_.host_.IsQueuePaused() ? 1 : 0;
}

// ---- The thread ----

bool TransferWorker::all_data_arrived() {
  EntryLock lock(entry_.data_mutex_);
  const TransferProgress::Values &staged = progress_.staged;
  return staged.total != ~0ull && staged.done == staged.total;
}

uint32_t TransferWorker::progress_reports() {
  EntryLock lock(entry_.data_mutex_);
  return progress_.reports;
}

bool TransferWorker::Start() {
  message_arrived_ = 0;
  entry_.AddRef();  // the worker's own reference
  thread_ = StartWorkerThread(&TransferWorker::ThreadProc, &entry_, 0, false);
  if (thread_ == nullptr) {
    entry_.Release();
    return false;
  }
  return true;
}

unsigned long TransferWorker::ThreadProc(void *parameter) {
  // Start gave the worker its own reference; it is dropped when Run ends.
  TransferEntryRef entry = TransferEntryRef::Adopt(static_cast<CTransferEntry *>(parameter));
  entry->worker_.Run();
  entry->host_.WorkerEnded();
  return 0;
}

void TransferWorker::StopClient() {
  Mutex_Enter(entry_.client_mutex_);
  if (entry_.client_ != nullptr) entry_.calls_.Stop(entry_.client_);
  Mutex_Exit(entry_.client_mutex_);
}

void TransferWorker::stop_client_here() {
  // On the worker, which owns the client and runs no step now: the client
  // keeps a stop that comes between steps for its next step, which would
  // end the next attempt (after a Resume or Restart) as stopped, a failure
  // waiting for the retry delay. One call carries the stop out at once.
  Mutex_Enter(entry_.client_mutex_);
  if (entry_.client_ != nullptr) {
    entry_.calls_.Stop(entry_.client_);
    entry_.calls_.Idle(entry_.client_);
  }
  Mutex_Exit(entry_.client_mutex_);
}

void TransferWorker::Run() {
  CTransferEntry &e = entry_;
  if (e.client_ == nullptr) {
    e.set_state(kStateError);
    return;
  }
  {
    EntryLock lock(e.data_mutex_);
    // A stop that came before the worker ran leaves the state as it set it.
    if (e.state_ != kStateStopping) e.state_ = kStateTransferring;
    progress_.bits |= kStagedRecord;
  }
  e.server_resumes_ = e.calls_.ServerSupportsResume(e.client_) == 1;
  e.ChooseDeferredPlacement();
  bool error_seen = false, stopped_here = false;
  // Whether the record of the current file was saved since its data last
  // moved (see the changed result below), and synced.
  bool checked_saved = false, checked_synced = false;
  while (e.state() == kStateTransferring) {
    if (stop_event_.exchange(false)) {
      // Files parked before the stop are whole: they take their names while
      // the entry is still the worker's.
      e.CommitParkedFiles();
      e.set_state(kStateStopping);
      message_arrived_ = 1;
      stop_client_here();
      EntryLock lock(e.data_mutex_);
      e.state_ = kStateStoppedByUser;
      progress_.ClearEstimates();
      progress_.bits |= kStagedRecord;
      stopped_here = true;
      break;
    }
    // Files parked for a while take their names even while a long file
    // goes on.
    if (e.ParkedFilesDue()) e.CommitParkedFiles();
    const bool whole_before_step = all_data_arrived();
    const uint32_t reports_before_step = progress_reports();
    QRTClientIdleResult result = e.calls_.Idle(e.client_);
    e.server_resumes_ = e.calls_.ServerSupportsResume(e.client_) == 1;
    // A step that reported progress moved data: the record saved after
    // the data was whole no longer says where the file stands.
    if (progress_reports() != reports_before_step) checked_saved = checked_synced = false;
    switch (result) {
      case QRTClientIdleResult_Changed:
        e.MarkChanged();
        // Once every byte is here, the first change of the record after
        // the data stopped moving is saved at once rather than at the next
        // poll: that record says the data is whole and checked, and is on
        // the disk before the file takes its final name, so a program
        // killed meanwhile never fetches the file again. The step that
        // received the last bytes is not saved here: its record still has
        // the check ahead, and read back it restarts the file just as the
        // record before it does. Nor are the changes after the checked one
        // (the file took its name, the agents were told): read back, the
        // checked record finds the file in place just the same. The last
        // file of the entry has the completion's own write, synced, follow
        // at once; a file that others of its batch follow has its checked
        // record synced instead, and no write of its own for the completion
        // (see FileFinished): one record a file.
        // A file whose sync and name are left to the entry has no checked
        // record of its own: its group's record says it (FileFinished).
        if (!checked_saved && whole_before_step && all_data_arrived() &&
            progress_reports() == reports_before_step && !e.calls_.PlacementDeferred(e.client_)) {
          const bool others_follow = e.MoreFilesFollow();
          checked_saved = e.WriteCache(others_follow ? CTransferEntry::CacheSync::kAlways
                                                     : CTransferEntry::CacheSync::kNone);
          checked_synced = checked_saved && others_follow;
        }
        break;
      case QRTClientIdleResult_Failed:
      case QRTClientIdleResult_Stopped: {
        e.CommitParkedFiles();
        if (result == QRTClientIdleResult_Failed)
          e.set_failure_cause(e.calls_.MessageText(e.client_));
        EntryLock lock(e.data_mutex_);
        if (e.state_ == kStateTransferring) e.state_ = kStateError;
        progress_.bits |= kStagedRecord;
        break;
      }
      case QRTClientIdleResult_Ended: {
        e.CommitParkedFiles();
        int reason = e.calls_.GetError(e.client_);
        e.StageReason(reason);
        e.set_failure_cause(e.calls_.MessageText(e.client_));
        int message = 0;
        bool goes_on = false;
        switch (reason) {
          case QRTClientReason_IsFolder:
            message = kMsgSourceIsFolder;
            break;
          case QRTClientReason_Agent18:
            message = kMsgVisitWebPage;
            goes_on = true;
            break;
          case QRTClientReason_Agent19:
            message = kMsgCompressedFile;
            goes_on = true;
            break;
          case QRTClientReason_DiskFull:
            message = kMsgLowDiskSpace;
            break;
          case QRTClientReason_Redirected:
            e.calls_.ResetForNextTransfer(e.client_, nullptr);
            goes_on = true;
            break;
          case QRTClientReason_NoDestinationFolder:
            message = kMsgNoDestinationFolder;
            break;
          case QRTClientReason_NeedCredentials:
            message = kMsgNeedCredentials;
            break;
          case QRTClientReason_PasswordExpired:
            message = kMsgPasswordExpired;
            break;
          default:
            break;
        }
        // A hidden program asks nothing, but a folder given as the source
        // still becomes the transfer of its files: without that message the
        // entry would fail and the program end as if it had received them.
        if (message != 0 && (!e.host_.IsHidden() || message == kMsgSourceIsFolder))
          e.host_.PostWorkerMessage(message, TransferEntryRef(&e));
        if (!goes_on) {
          EntryLock lock(e.data_mutex_);
          if (e.state_ == kStateTransferring) e.state_ = kStateError;
        }
        error_seen = true;
        break;
      }
      case QRTClientIdleResult_Complete:
        // The worker goes on with the entry's next file itself where it
        // can: no thread ends and none starts between two files.
        // What an earlier file of the run met is behind it now.
        if (e.FileFinished(checked_synced)) error_seen = false;
        checked_saved = checked_synced = false;
        e.MarkChanged();
        break;
      default:
        break;
    }
  }
  if (!stopped_here && (error_seen || e.state() == kStateStopping)) stop_client_here();
  // A stop the user-interface thread set waits for this worker: files
  // parked until then take their names before it ends.
  e.CommitParkedFiles();
}

// ---- The stop wait (user-interface thread) ----

bool TransferWorker::Ended() { return thread_ == nullptr || WaitWorkerThread(thread_, nullptr, 0); }

bool TransferWorker::WaitBounded() { return WaitWorkerThread(thread_, nullptr, stop_wait_ms_); }

bool TransferWorker::WaitForEnd(CMorvexDoc &host) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(stop_wait_ms_);
  bool quitting = false;
  while (!Ended()) {
    Thread_Yield();
    if (!host.PumpEvents()) {
      quitting = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  if (quitting && !Ended()) WaitBounded();
  return Ended();
}

}  // namespace fwc
