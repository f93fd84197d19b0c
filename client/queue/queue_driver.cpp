#include "queue/queue_driver.h"

#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Time.h>
#include <fwsdk/URL.h>

#include <strings.h>

#include <vector>

#include "core/client_paths.h"
#include "core/formatting.h"
#include "queue/transfer_queue.h"
#include "res/string_ids.h"
#include "res/string_table.h"

namespace fwc {

namespace {

constexpr const char *kBrokenEntryText =
    "An error has occurred while trying to transfer\n%s\nto\n%s";

bool is_pending_kind(int kind) { return (kind & (kKindReceive | kKindSend)) != 0; }

// Whether the progress window's entry is stopping or stopped by the user.
bool is_stopping(const TransferEntryRef &progress) {
  if (!progress) return false;
  int s = progress->state();
  return s == kStateStopping || s == kStateStoppedByUser;
}

}  // namespace

bool IsWebPageURL(const std::string &url) {
  return strncasecmp(url.c_str(), "http://", 7) == 0 ||
         strncasecmp(url.c_str(), "https://", 8) == 0;
}

TransferQueueDriver::TransferQueueDriver(CMorvexDoc &document, TransferQueue &queue)
    : document_(document), queue_(queue), windows_(queue.windows()) {}

bool TransferQueueDriver::IsTransferRunning() {
  for (CTransferEntry *entry : document_.entries())
    if (is_pending_kind(entry->kind()) && entry->state() == kStateTransferring) return true;
  return false;
}

bool TransferQueueDriver::ConfirmExit() {
  exit_in_progress_ = true;
  if (IsTransferRunning()) {
    if (!windows_.AskExitWarning(LoadResString(kIdsExitWhileTransferring))) {
      exit_in_progress_ = false;
      return false;
    }
    // The running transfers resume on the next start, shortly after it.
    std::vector<TransferEntryRef> running;
    for (CTransferEntry *entry : document_.entries())
      if (is_pending_kind(entry->kind()) && entry->state() == kStateTransferring)
        running.emplace_back(entry);
    for (TransferEntryRef &entry : running) {
      entry->Stop(true, true, kDeferNothing);
      Time later = TimeNow();
      later.seconds += 30;
      entry->SetNextTime(later, true);
      entry->Poll();
    }
    return true;
  }
  bool ready = false;
  bool due = false;
  Time earliest{0, 0};
  for (CTransferEntry *entry : document_.entries()) {
    if (entry->kind() & (kKindReceived | kKindSent)) continue;
    int state = entry->state();
    // An attempt that just failed waits for the pass that schedules its
    // retry: it is due as surely as a waiting entry, and sooner.
    if (state == kStateReady || entry->RetryPending()) ready = true;
    if (state != kStateWaiting && state != kStateTransferring) continue;
    Time next = entry->NextScheduledTime();
    if (!due || Time_Compare(&next, &earliest) < 0) earliest = next;
    due = true;
  }
  if (!ready) {
    if (!due) return true;
    Time now = TimeNow();
    int64_t seconds = static_cast<int64_t>(earliest.seconds) - now.seconds + 30;
    if (seconds / 60 >= 30) return true;
  }
  if (windows_.AskExitWarning(LoadResString(kIdsExitWhileScheduled))) return true;
  exit_in_progress_ = false;
  return false;
}

void TransferQueueDriver::OnTimer() {
  // Completed files reach the observers whether or not the queue runs.
  document_.DeliverCompletedFiles();
  if (paused_) return;
  // The pass may run a nested event loop (a stop that waits, a message
  // box); a timer event handled there must not start a second pass.
  if (in_pass_) return;
  in_pass_ = true;
  windows_.KillQueueTimer();
  pass();
  in_pass_ = false;
  ++passes_;
}

bool TransferQueueDriver::failed() const { return failed_ || document_.ExpansionFailed(); }

void TransferQueueDriver::pass() {
  document_.PollRetiringEntries();
  bool was_running = IsTransferRunning();
  PassScan scan = settle_entries();
  TransferEntryRef progress(queue_.progress_entry());
  delay_progress_hide(scan, progress);
  start_next(scan, was_running);
  finish_pass(scan, progress);
}

TransferQueueDriver::PassScan TransferQueueDriver::settle_entries() {
  PassScan scan;
  for (CTransferEntry *entry : document_.entries()) scan.entries.emplace_back(entry);
  for (TransferEntryRef &entry : scan.entries) settle_entry(entry, scan);
  return scan;
}

void TransferQueueDriver::settle_entry(TransferEntryRef &entry, PassScan &scan) {
  if (!is_pending_kind(entry->kind())) {
    // An entry can reach its completed list in a pass that its worker is
    // still ending in: later passes poll it until they have closed the
    // worker's handle.
    if (entry->has_worker()) entry->Poll();
    return;
  }
  pending_seen_ = true;
  int state = entry->Poll();
  bool candidate = true;
  bool settled = false;  // failed for good: nothing more will happen to it
  switch (state) {
    case kStateNone: {
      if (!queue_.options().hidden)
        windows_.ShowError(FormatString(kBrokenEntryText, entry->GetSourceURL().c_str(),
                                        entry->GetLocalPath().c_str()));
      entry->WriteStatusFile(0);
      if (started_.count(entry.get()) != 0) failed_ = true;
      windows_.UpdateEntryRow(*entry);
      document_.RemoveEntry(entry.get(), true);
      scan.removed = true;
      candidate = false;
      entry->calls().CloseAllPreservedConnections();
      break;
    }
    case kStateError: {
      // A folder given as the source is no failure: the worker's message
      // hands it to the explore request queue.
      if (entry->last_error() == QRTClientReason_IsFolder) break;
      entry->calls().CloseAllPreservedConnections();
      int result = entry->RetryOrFail(false, true);
      entry->WriteStatusFile(kStateError);
      settled = result == kRetryFailedForGood;
      if (settled && started_.count(entry.get()) != 0) failed_ = true;
      if (settled && entry->remove_on_error()) {
        document_.RemoveEntry(entry.get(), true);
        candidate = false;
      }
      break;
    }
    case kStateDone:
      scan.completed = true;
      entry->Complete(true);
      if (entry->state() == kStateReady) {
        windows_.UpdateEntryRow(*entry);
        queue_.set_progress_entry(entry.get());
        scan.ready_found = true;
      } else {
        if (entry->uses_day_log()) document_.RemoveEntry(entry.get(), true);
        candidate = false;
      }
      break;
    case kStateTransferring:
      if (!scan.running || CTransferEntry::GoesBefore(entry.get(), scan.running.get()))
        scan.running = entry;
      break;
    case kStateReady:
      scan.ready_found = true;
      break;
    default:
      break;
  }
  if (!settled) scan.any_pending = true;
  if (!candidate) return;
  if (!scan.best || CTransferEntry::GoesBefore(entry.get(), scan.best.get())) scan.best = entry;
  if (entry->IsRetrying()) scan.retry_waiting = true;
}

void TransferQueueDriver::delay_progress_hide(const PassScan &scan,
                                              const TransferEntryRef &progress) {
  bool busy = scan.running || scan.ready_found || is_stopping(progress);
  if ((busy_at_last_tick_ || hide_deadline_ != 0) && !busy && !scan.retry_waiting &&
      !scan.removed) {
    uint64_t now = windows_.TickCount();
    if (hide_deadline_ == 0 && progress) hide_deadline_ = now + kProgressLingerMs;
    // A deadline set while the window still showed the finished entry holds
    // after the window lets the entry go: its completion stays in sight.
    if (hide_deadline_ == 0 || now > hide_deadline_) {
      windows_.ClearProgressFinalTexts();
      hide_deadline_ = 0;
      if (scan.any_pending)
        windows_.UpdateProgressCounts();
      else
        windows_.HideProgress();
    }
  }
  busy_at_last_tick_ = busy;
  if (!windows_.ProgressWindowExists() && hide_deadline_ != 0) {
    windows_.ClearProgressFinalTexts();
    hide_deadline_ = 0;
  }
}

void TransferQueueDriver::start_next(PassScan &scan, bool was_running) {
  TransferEntryRef &best = scan.best;
  if (best && best->state() == kStateReady && !exit_in_progress_) {
    if (scan.running && scan.running.get() != best.get()) scan.running->Pause(true);
    started_.insert(best.get());
    // Read before the start: a worker that starts owns the client, and one
    // whose first step fails drops the client's URL at once.
    const std::string source = best->GetSourceURL();
    int result = best->Start();
    if (result == kStartHandedOver && best->kind() == kKindReceive && !source.empty() &&
        source.back() == '/') {
      // A folder named with its '/' goes as the same folder named without
      // it goes once its worker finds it a folder: its entry names no file
      // and leaves no row of its own, the folder's files are the entries.
      document_.RemoveEntry(best.get(), true);
      best = TransferEntryRef();
    } else if (result == kStartHandedOver &&
               (best->kind() == kKindReceive || best->kind() == kKindSend)) {
      bool receive = best->kind() == kKindReceive;
      best->AddInfo(receive ? "Prepare for receiving folder or wildcard..."
                            : "Prepare for sending folder or wildcard...");
      best->StageKind(receive ? kKindReceived : kKindSent, true, true);
      windows_.UpdateEntryRow(*best);
      best->Complete(false);
      best->Poll();
      if (best->state() == kStateDone && best->uses_day_log())
        document_.RemoveEntry(best.get(), true);
      best = TransferEntryRef();
    }
    if (!was_running && best && !best->scheduled_later() &&
        (!queue_.options().hidden || queue_.options().show_progress))
      windows_.ShowProgress(false);
  }
  if (!best) {
    document_.reset_received_count();
    document_.calls().CloseAllPreservedConnections();
  }
  windows_.ArmQueueTimer();
}

void TransferQueueDriver::finish_pass(const PassScan &scan, const TransferEntryRef &progress) {
  const TransferEntryRef &best = scan.best;
  if (best && !exit_in_progress_ &&
      (best->state() == kStateReady || best->state() == kStateTransferring)) {
    queue_.set_progress_entry(best.get());
  } else if (!scan.running && !is_stopping(progress)) {
    queue_.set_progress_entry(nullptr);
  }
  if (scan.retry_waiting && !scan.ready_found && (!best || best->state() != kStateTransferring))
    windows_.UpdateProgressCounts();
  if (!scan.running || is_stopping(progress)) windows_.ResetTrayTip();
  if (!scan.any_pending && pending_seen_ && requests_underway_ == 0 &&
      document_.ExploreQueueEmpty() && queue_.options().quit_when_done)
    windows_.PostExit();
  // The entry completed here still counted as pending: the pass that can
  // end the program follows at once rather than a tick later.
  if (scan.completed && queue_.options().quit_when_done) windows_.RequestQueuePass();
}

void TransferQueueDriver::OnWorkerMessage(int message, TransferEntryRef entry) {
  if (!entry) return;
  switch (message) {
    case kMsgVisitWebPage: {
      std::string text =
          FormatResString(kIdsRegistrationDownload, entry->GetDisplayName(false).c_str());
      if (windows_.AskYesNo(text)) {
        std::string url = entry->GetSourceURL();
        // Only web pages are opened: a server cannot make the program run
        // or open anything else through this request.
        if (IsWebPageURL(url)) windows_.OpenWebPage(url);
      } else {
        document_.RemoveEntry(entry.get(), false);
        document_.NotifyEntryRemoved(nullptr);
      }
      break;
    }
    case kMsgCompressedFile:
      windows_.BringManagerToFront();
      windows_.ShowInformation(FormatResString(kIdsNotDecompressed, entry->file_name().c_str()),
                               LoadResString(kIdsAutomaticDecompression));
      break;
    case kMsgLowDiskSpace: {
      entry->Stop(true, false, kDeferNothing);
      Time now, next;
      Time_Get(&now);
      Time_Add(&now, 1800, 0, &next);
      entry->SetNextTime(next, true);
      entry->Poll();
      windows_.BringManagerToFront();
      std::string size = FormatSize(entry->shown_size(), nullptr, 0, true);
      std::string drive = GetDriveOrShareRoot(entry->GetLocalPath());
      windows_.ShowInformation(
          FormatResString(kIdsLowDiskSpaceFormat, entry->GetDisplayName(false).c_str(),
                          size.c_str(), drive.c_str(), 30),
          LoadResString(kIdsLowDiskSpace));
      break;
    }
    case kMsgSourceIsFolder: {
      // An Open URL folder is for browsing in an explorer window; the
      // entry goes.
      if (entry->opened_by_url()) {
        windows_.OpenURLInExplorer(entry->GetSourceURL());
        document_.RemoveEntry(entry.get(), true);
        break;
      }
      // The folder goes into the parent folder of the entry's destination.
      std::string local = entry->GetLocalPath();
      while (local.size() > 1 && local.back() == '/') local.pop_back();
      const size_t cut = local.rfind('/');
      local = cut == std::string::npos ? "" : local.substr(0, cut == 0 ? 1 : cut);
      if (!document_.ExpandFolderTransfer(entry->GetSourceURL(), local, *entry)) break;
      // The handed-over transfer writes the status file from now on.
      entry->set_status_file_flag(false);
      document_.StartExploreQueue();
      entry->set_state(kStateDone);
      if (!entry->MarkCurrentFileDone()) document_.RemoveEntry(entry.get(), true);
      break;
    }
    case kMsgNoDestinationFolder: {
      // The user may give the download another folder; it starts there.
      windows_.BringManagerToFront();
      const std::string local = DosPathToFileName(entry->GetLocalPath());
      const size_t slash = local.rfind('/');
      const std::string folder = slash == std::string::npos ? "" : local.substr(0, slash + 1);
      if (!windows_.AskMissingFolder(folder, entry->GetDisplayName(false))) break;
      if (!AskReceivePlace(windows_, *entry)) break;
      entry->Start();
      break;
    }
    case kMsgNeedCredentials: {
      if (login_prompt_open_) break;
      login_prompt_open_ = true;
      std::string user = entry->GetUser(), password;
      std::string text = FormatResString(kIdsNeedsCredentials, entry->GetServerName().c_str());
      if (windows_.AskCredentials(text, &user, &password)) {
        entry->SetUser(user.c_str(), password.c_str());
        entry->Start();
      } else {
        entry->Stop(false, false, kDeferNothing);
        entry->Poll();
      }
      login_prompt_open_ = false;
      break;
    }
    case kMsgPasswordExpired: {
      if (login_prompt_open_) break;
      login_prompt_open_ = true;
      std::string user = entry->GetUser(), old_password, new_password;
      const char *reply = entry->calls().MessageText(entry->client());
      std::string text =
          entry->GetServerName() + "\n" +
          ((reply && *reply) ? std::string(reply) : LoadResString(kIdsAccountExpired));
      if (windows_.AskNewPassword(text, &user, &old_password, &new_password)) {
        entry->SetPasswordChange(user.c_str(), old_password.c_str(), new_password.c_str());
        entry->Start();
      } else {
        entry->Stop(false, false, kDeferNothing);
        entry->Poll();
      }
      login_prompt_open_ = false;
      break;
    }
    default:
      break;
  }
}

}  // namespace fwc
