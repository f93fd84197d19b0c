// The transfer entry's schedule, its moves through its table of several
// files (MultiFileTable), its status texts and accessors; all on the
// user-interface thread, the schedule under the data mutex.
#include <fwsdk/Error.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Schedule.h>
#include <fwsdk/Time.h>

#include "core/client_paths.h"
#include "core/formatting.h"
#include "queue/manager_document.h"
#include "queue/transfer_entry.h"
#include "res/string_ids.h"
#include "res/string_table.h"

namespace fwc {

namespace {

Schedule *schedule_at(const Time &time) {
  Schedule *schedule = Schedule_New();
  if (schedule == nullptr) return nullptr;
  ScheduleEvent event;
  if (ScheduleEvent_SetAbsolute(&time, &event) != 0 ||
      Schedule_AddEvent(schedule, nullptr, &event) != 0) {
    Schedule_Delete(schedule);
    return nullptr;
  }
  return schedule;
}

}  // namespace

// ---- Scheduling ----

bool CTransferEntry::IsScheduledLater(Schedule *schedule) {
  if (schedule == nullptr) return false;
  Time clean, next;
  Schedule_GetCleanTime(schedule, &clean);
  Schedule_NextEventTime(schedule, &clean, &next);
  Time current = TimeNow();
  return Time_Compare(&next, &current) > 0;
}

Time CTransferEntry::GetNextScheduledTime(Schedule *schedule, const Time &clean_time) {
  Time next{0, 0};
  if (schedule != nullptr) Schedule_NextEventTime(schedule, &clean_time, &next);
  return next;
}

bool CTransferEntry::scheduled_later() {
  EntryLock lock(data_mutex_);
  return scheduled_later_;
}

Schedule *CTransferEntry::DuplicateSchedule() {
  EntryLock lock(data_mutex_);
  return schedule_ ? Schedule_Duplicate(schedule_) : nullptr;
}

Err CTransferEntry::TransferNow() {
  Err result;
  {
    EntryLock lock(data_mutex_);
    host_.ClearQueuePause();
    if (schedule_ == nullptr) schedule_ = Schedule_New();
    if (schedule_ == nullptr) return Err_Memory;
    Time current = TimeNow();
    ScheduleEvent event;
    ScheduleEvent_SetAbsolute(&current, &event);
    result = Schedule_AddEvent(schedule_, nullptr, &event);
    Schedule_Reset(schedule_);
    scheduled_later_ = IsScheduledLater(schedule_);
  }
  common_tail(true);
  return result;
}

void CTransferEntry::SetSchedule(const Schedule *schedule, bool resume_if_stopped) {
  {
    EntryLock lock(data_mutex_);
    if (schedule_ != nullptr) Schedule_Delete(schedule_);
    // One "now" for the event and the clean time: an absolute event seen
    // from a later time could no longer occur.
    Time current = TimeNow();
    schedule_ = schedule ? Schedule_Duplicate(schedule) : schedule_at(current);
    clean_time_ = current;
    if (schedule_ != nullptr) {
      Time next;
      Schedule_NextEventTime(schedule_, &clean_time_, &next);
    }
    scheduled_later_ = IsScheduledLater(schedule_);
  }
  common_tail(resume_if_stopped);
}

void CTransferEntry::SetNextTime(const Time &time, bool resume_if_stopped) {
  {
    EntryLock lock(data_mutex_);
    if (schedule_ != nullptr) {
      Schedule_SetNextEventTime(schedule_, &time);
    } else {
      schedule_ = schedule_at(time);
      if (schedule_ == nullptr) return;
      Time next;
      Schedule_NextEventTime(schedule_, &time, &next);
    }
    scheduled_later_ = IsScheduledLater(schedule_);
  }
  common_tail(resume_if_stopped);
}

void CTransferEntry::common_tail(bool resume_if_stopped) {
  int s = state();
  if (scheduled_later() && (s == kStateWaiting || s == kStateReady || s == kStateTransferring)) {
    if (s == kStateReady) set_state(kStateWaiting);
    if (s == kStateTransferring) Pause(true);
  } else if (resume_if_stopped && s == kStateStoppedByUser) {
    // A stopped entry given a later time waits for it; resuming through
    // "transfer now" would start it at once and lose the postponement.
    if (scheduled_later()) {
      set_state(kStateWaiting);
      worker_.set_message_arrived(false);
      MarkChanged();
    } else {
      Resume();
    }
  } else if (resume_if_stopped && s == kStateError) {
    RetryOrFail(true, false);
  } else {
    MarkChanged();
  }
}

// ---- Several files ----

bool CTransferEntry::LoadCurrentFile() {
  const FileRecord *record = files_.CurrentRecord();
  if (record == nullptr) return false;
  set_state(static_cast<int>(record->state));
  attempts_ = record->attempts;
  reset_client_for(files_.FileNameAt(files_.current_file()));
  RefreshNames();
  progress().shown.done = 0;
  progress().shown.total = ~0ull;
  return true;
}

void CTransferEntry::reset_client_for(const std::string &name) {
  // Uploads name local files: the client takes them as SDK paths.
  bool upload = kind() == kKindSend;
  calls_.ResetForNextTransfer(client_, upload ? DosPathToFileName(name).c_str() : name.c_str());
}

bool CTransferEntry::AdvanceToNextFile() {
  switch (files_.SelectNextFile()) {
    case MultiFileTable::NextFile::kNone:
      return false;
    case MultiFileTable::NextFile::kReady:
      break;
    case MultiFileTable::NextFile::kRetryRound: {
      // Only files waiting for a retry were left: the entry waits for the
      // retry delay and starts with the last of them.
      Time next;
      Time start = TimeNow();
      Time_Add(&start, static_cast<int>(calls_.RetryDelayMinutes() * 60), 0, &next);
      SetNextTime(next, false);
      break;
    }
  }
  return LoadCurrentFile();
}

bool CTransferEntry::FileDone(uint32_t state) {
  if (!files_.MarkCurrentFile(state)) return false;
  files_.CountFileDone();
  return AdvanceToNextFile();
}

uint32_t CTransferEntry::CountFiles(int state) {
  // The worker moves the table on from file to file while it runs.
  EntryLock lock(data_mutex_);
  return files_.CountFiles(state, state_);
}

// ---- Texts and accessors ----

std::string CTransferEntry::GetStatusText(bool short_form) {
  if (client_ == nullptr) return LoadResString(kIdsStatusIdle);
  unsigned long attempt = attempts_ + 1;
  // The client's message names files in the SDK's path form; the user sees them
  // as the system names them.
  const std::string message = NativePathsInText(shown_message());
  // After a failure the cause stands beside the attempt count: in
  // parentheses on one line, on a line of its own in the long form.
  const std::string cause = NativePathsInText(failure_cause());
  auto with_cause = [&](std::string text) {
    if (cause.empty()) return text;
    return short_form ? text + " (" + cause + ")" : text + "\n" + cause;
  };
  switch (state()) {
    case kStateWaiting:
      return attempts_ == 0 ? LoadResString(kIdsWaitingInQueue)
                            : with_cause(FormatResString(kIdsWaitingForAttempt, attempt));
    case kStateReady:
      return attempts_ == 0 ? LoadResString(kIdsReadyForTransfer)
                            : with_cause(FormatResString(kIdsReadyForAttempt, attempt));
    case kStateTransferring:
      if (short_form)
        return attempts_ == 0 ? FormatResString(kIdsActive, message.c_str())
                              : FormatResString(kIdsActiveAttempt, attempt, message.c_str());
      return attempts_ == 0
                 ? FormatResString(kIdsTransferringFile, message.c_str())
                 : FormatResString(kIdsTransferringFileAttempt, attempt, message.c_str());
    case kStateStopping:
      return LoadResString(CanResume() ? 318 : 317);
    case kStateStoppedByUser:
      return LoadResString(kIdsStoppedByUser);
    case kStateError:
      if (attempts_ < calls_.RetryCount())
        return with_cause(LoadResString(short_form ? kIdsError : kIdsUnableToTransfer));
      return with_cause(
          LoadResString(short_form ? kIdsNoMoreRetries : kIdsUnableToTransferNoRetries));
    case kStateDone: {
      Time done;
      {
        EntryLock lock(data_mutex_);
        done = completion_time_;
      }
      return FormatResString(kIdsCompletedOn,
                             FormatDateTime(done, nullptr, nullptr, false).c_str());
    }
    default:
      return message;
  }
}

std::string CTransferEntry::GetDisplayName(bool file_name_only) const {
  if (!transfer_name_.empty() && transfer_name_ != file_name_ && !file_name_only)
    return transfer_name_ + " (" + file_name_ + ")";
  return file_name_;
}

std::string CTransferEntry::GetDestinationName() const {
  return destination_name_.empty() ? file_name_ : destination_name_;
}

// The client mutex: a worker that goes on to the next file resets the
// client under it.
std::string CTransferEntry::GetSourceURL() {
  Mutex_Enter(client_mutex_);
  std::string url = calls_.SourceURL(client_);
  Mutex_Exit(client_mutex_);
  return url;
}

std::string CTransferEntry::GetLocalPath() {
  Mutex_Enter(client_mutex_);
  std::string path = calls_.LocalFilePath(client_);
  Mutex_Exit(client_mutex_);
  return NativeOfSdkPath(path);
}

void CTransferEntry::SetLocalPath(const std::string &native_path) {
  calls_.SetLocalFilePath(client_, DosPathToFileName(native_path).c_str());
  MarkChanged();
}

void CTransferEntry::SetDestinationName(const std::string &text) {
  destination_name_ = text;
  MarkChanged();
}

std::string CTransferEntry::GetServerName() { return calls_.ServerName(client_); }
std::string CTransferEntry::GetUser() { return calls_.User(client_); }

Err CTransferEntry::SetUser(const char *user, const char *password) {
  return calls_.SetUser(client_, user, password);
}

Err CTransferEntry::SetPasswordChange(const char *user, const char *old_password,
                                      const char *new_password) {
  password_change_pending_ = true;
  old_password_ = old_password ? old_password : "";
  new_password_ = new_password ? new_password : "";
  return calls_.ChangePassword(client_, user, old_password, new_password);
}

bool CTransferEntry::IsActive() {
  int s = state();
  return s == kStateWaiting || s == kStateReady || s == kStateTransferring;
}

bool CTransferEntry::RetryPending() {
  return client_ != nullptr && state() == kStateError && attempts_ < calls_.RetryCount();
}

bool CTransferEntry::IsRetrying() {
  int s = state();
  return attempts_ > 0 && (s == kStateWaiting || s == kStateReady);
}

bool CTransferEntry::CanResume() {
  if (client_ == nullptr) return false;
  // A running worker owns the client: what it told of the server stands.
  if (worker_.running()) return server_resumes_.load();
  return calls_.ServerSupportsResume(client_) == 1;
}

void CTransferEntry::GetProgress(uint64_t *done, uint64_t *total) const {
  *done = worker_.progress().shown.done;
  *total = worker_.progress().shown.total;
}

Err CTransferEntry::AddInfo(const char *text) {
  if (uses_day_log_) {
    CTransferEntry *day_log = host_.GetDayLogEntry(&completion_time_, kKindDayLog);
    if (day_log != nullptr && day_log->client_ != nullptr)
      return calls_.AddInfo(day_log->client_, text);
  }
  return calls_.AddInfo(client_, text);
}

void CTransferEntry::RefreshNames() {
  if (day_log_entry_) {
    transfer_name_ = file_name_;
    type_name_.clear();
    return;
  }
  file_name_ = calls_.FileName(client_);
  transfer_name_ = calls_.TransferName(client_);
}

}  // namespace fwc
