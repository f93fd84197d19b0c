/*
 * Keeps the program's transfers as reference-counted entries, each backed by a file in a per-user
 * cache folder. A start reads those files back, dropping unreadable and purged ones; later
 * requests create an entry, fill it and pass it to added(), which lists it and asks for a queue
 * pass. Removal takes an entry off the list at once but parks it while its worker still runs. The
 * lists have no lock and belong to the user-interface thread. Workers come in through a few calls
 * guarded by two mutexes, one for finished files and one for access to the windows.
 */
#include "queue/manager_document.h"

#include <fwsdk/Error.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/Schedule.h>
#include <fwsdk/Startup.h>
#include <fwsdk/Time.h>
#include <fwsdk/URL.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "core/client_paths.h"
#include "core/profile_settings.h"
#include "queue/transfer_queue.h"
#include "res/string_ids.h"

namespace fwc {

namespace {

// New cache files are named with this prefix and OnNewDocument recognises them by it, so changing
// it would make the next start pass over every entry saved before.
constexpr const char *kEntryPrefix = "qrtEntry";

Time now() {
  Time t;
  Time_Get(&t);
  return t;
}

// The start of the day (days - 1) days ago in local time; zero for 0 days.
Time purge_cut_off(int days) {
  // Zero doubles as the mark for "no limit": completed_before answers true for it whatever the
  // completion time, so 0 days selects every completed entry.
  if (days == 0) return Time{0, 0};
  TimeData today;
  Time current = now();
  Time_ToData(&current, &today);
  today.hour = today.minute = today.second = today.millisecond = 0;
  Time midnight;
  Time_FromData(&today, &midnight);
  // Today counts as the first day. With days = 1 the added and subtracted 86400 cancel and the
  // cut-off is last midnight; with days = 7 it lies 6 * 86400 seconds before that. The sum is
  // signed 64-bit so that a large day count cannot wrap around.
  int64_t seconds = static_cast<int64_t>(midnight.seconds) + 86400 - int64_t{days} * 86400;
  return Time{static_cast<uint32_t>(std::max<int64_t>(seconds, 0)), 0};
}

bool completed_before(CTransferEntry &entry, const Time &cut_off) {
  if (cut_off.seconds == 0 && cut_off.milliseconds == 0) return true;
  return Time_Compare(&entry.completion_time(), &cut_off) < 0;
}

// Compares without regard to case, so "QRTENTRY12" matches as well. The casts to unsigned char are
// needed because tolower is undefined for negative values, which a plain char can hold for
// non-ASCII bytes.
bool starts_with_entry_prefix(const std::string &name) {
  std::string prefix = kEntryPrefix;
  if (name.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

}  // namespace

CMorvexDoc::CMorvexDoc(TransferQueue &queue, TransferClientCalls &calls)
    : queue_(queue), calls_(calls) {}

CMorvexDoc::~CMorvexDoc() {
  // The expander's requests hold entries: it is gone (or unplugged) by now.
  release_all();
  // Retiring entries have left entries_ but kept the reference it held, so release_all does not
  // reach them and they are released here.
  for (CTransferEntry *entry : retiring_) entry->Release();
  retiring_.clear();
}

void CMorvexDoc::release_all() {
  for (CTransferEntry *entry : entries_) entry->Release();
  entries_.clear();
}

void CMorvexDoc::AddObserver(QueueObserver *observer) { observers_.push_back(observer); }

void CMorvexDoc::RemoveObserver(QueueObserver *observer) { std::erase(observers_, observer); }

// Walks the copy but looks each observer up in the live list before the call. One removed by an
// earlier observer is thus not called any more, and one added meanwhile hears only the next event.
template <typename Event> void CMorvexDoc::notify(Event &&event) {
  // A copy: an observer may come or go while it hears the event.
  const std::vector<QueueObserver *> observers = observers_;
  for (QueueObserver *observer : observers)
    if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
      event(*observer);
}

void CMorvexDoc::NotifyEntryChanged(CTransferEntry *entry, int bits) {
  notify([&](QueueObserver &observer) { observer.OnEntryChanged(entry, bits); });
}

void CMorvexDoc::NotifyEntryRemoved(CTransferEntry *entry) {
  notify([&](QueueObserver &observer) { observer.OnEntryRemoved(entry); });
}

void CMorvexDoc::PasswordChanged(const std::string &url, const std::string &new_password) {
  notify([&](QueueObserver &observer) { observer.OnPasswordChanged(url, new_password); });
}

// Reopens the document from disk: finds the user's folder, drops the entries held so far, then
// loads, discards or purges file by file. A negative day count turns the purge off for that kind.
// The zero cut-off it gets here is not used, as the purge test checks the count again.
bool CMorvexDoc::OnNewDocument(int delete_sent_days, int delete_received_days) {
  Time sent_cut_off = delete_sent_days >= 0 ? purge_cut_off(delete_sent_days) : Time{0, 0};
  Time received_cut_off =
      delete_received_days >= 0 ? purge_cut_off(delete_received_days) : Time{0, 0};
  char folder[OS_TEXT_BUFFER_SIZE];
  if (Directory_GetSystem(SystemDirectory_Cache, folder) != 0) {
    Error("Directory_GetSystem(cache) fails");
    return false;
  }
  char joined[OS_TEXT_BUFFER_SIZE];
  int is_file = 0;
  // On success the user's folder replaces the system cache path in the buffer "folder". A plain
  // file of that name counts as failure, since no entry could be stored in it.
  if (File_CatDir(folder, OS_GetUserName(), joined) != 0 ||
      Directory_Find(joined, 1, &is_file, folder) != 0 || is_file) {
    Error("Cannot find or create user cache directory");
    return false;
  }
  cache_folder_ = folder;
  release_all();

  DirectoryList *list = nullptr;
  // The names are gathered before anything is loaded, because the loop below deletes files and
  // must not do so while the directory listing is open.
  std::vector<std::string> names;
  if (Directory_StartList(cache_folder_.c_str(), DirectoryListMode_Name, &list) == 0) {
    char name[OS_TEXT_BUFFER_SIZE];
    while (Directory_IterateList(list, name) == 0) names.emplace_back(name);
    Directory_EndList(list);
  }
  std::sort(names.begin(), names.end());
  // The journals the entries of the folder may have.
  std::set<std::string> journals;
  // Needs a pass of its own: '.' sorts before letters, so the main loop meets a dot-named journal
  // before the entry it belongs to and could not yet tell whether that entry exists.
  for (const std::string &name : names)
    if (starts_with_entry_prefix(name))
      journals.insert(CTransferEntry::JournalOf(cache_folder_ + "/" + name));
  for (const std::string &name : names) {
    std::string path = cache_folder_ + "/" + name;
    if (name.size() > 1 && name[0] == '.' && starts_with_entry_prefix(name.substr(1))) {
      // A write that never reached its rename: the entry's own file holds
      // the last whole record. A journal is read by its entry, and goes
      // with an entry that is gone.
      if (CTransferEntry::IsWriteLeftover(name)) {
        File_Unlink(path.c_str());
      } else if (journals.count(path) == 0) {
        File_Unlink(path.c_str());
      }
      continue;
    }
    if (!starts_with_entry_prefix(name)) continue;
    auto *entry = new CTransferEntry(*this, calls_);
    Err result = entry->LoadFromCache(path);
    // Running out of memory says nothing about the file, so it stays on disk and loading stops
    // with the entries read so far. Any other error means the record cannot be used, and the file
    // goes together with its journal.
    if (result == Err_Memory) {
      entry->Release();
      Error("Out of memory for transfer entries.");
      break;
    }
    if (result != 0) {
      entry->Release();
      File_Unlink(path.c_str());
      File_Unlink(CTransferEntry::JournalOf(path).c_str());
      continue;
    }
    int kind = entry->kind();
    // Only kinds sent and received can be purged, each by its own cut-off; transfers still to be
    // done are kept however old they are.
    bool purge =
        (kind == kKindSent && delete_sent_days >= 0 && completed_before(*entry, sent_cut_off)) ||
        (kind == kKindReceived && delete_received_days >= 0 &&
         completed_before(*entry, received_cut_off));
    if (purge) {
      entry->Close(false);
      entry->Release();
      continue;
    }
    entries_.push_back(entry);
  }
  return true;
}

// Leaves *path untouched on failure, so callers must check the result before using it.
Err CMorvexDoc::new_cache_path(std::string *path) {
  char out[OS_TEXT_BUFFER_SIZE];
  Err result = File_UniquifyName(cache_folder_.c_str(), kEntryPrefix, nullptr, out);
  if (result == 0) *path = out;
  return result;
}

Err CMorvexDoc::CreateReceiveEntry(const ReceiveRequest &request, QRTClient **out_client) {
  if (out_client) *out_client = nullptr;
  std::string path;
  Err result = new_cache_path(&path);
  if (result != 0) return result;
  auto *entry = new CTransferEntry(*this, calls_);
  // The flag is cleared as it is read, so it marks just the next receive entry, even when creating
  // that entry fails further down.
  entry->set_opened_by_url(std::exchange(open_url_flag_, false));
  result = entry->CreateDownload(path, request, 500);
  if (result != 0) {
    entry->Release();
    return result;
  }
  // A file bound for the download folder goes where the user says when the
  // preferences ask for its location (never while hidden: nobody answers).
  if (request.local_destination == nullptr && request.files.size() < 2 && !IsHidden() &&
      TransferPreferenceOn(&QRTPrefs::ask_download_location)) {
    std::optional<std::string> name = AskReceivePlace(queue_.windows(), *entry);
    if (!name) {
      entry->Close(false);
      entry->Release();
      return Err_Cancel;
    }
    entry->SetDestinationName(*name);
  }
  if (out_client) *out_client = entry->client();
  added(entry, kKindReceive, request.update_views);
  return 0;
}

// Follows the same path as CreateReceiveEntry without the question about a place. Until added()
// runs, this method owns the reference and must release it on failure.
Err CMorvexDoc::CreateSendEntry(const SendRequest &request, QRTClient **out_client) {
  if (out_client) *out_client = nullptr;
  std::string path;
  Err result = new_cache_path(&path);
  if (result != 0) return result;
  auto *entry = new CTransferEntry(*this, calls_);
  result = entry->CreateUpload(path, request, 500);
  if (result != 0) {
    Error("Could not create send entry.");
    entry->Release();
    return result;
  }
  if (out_client) *out_client = entry->client();
  added(entry, kKindSend, request.update_views);
  return 0;
}

// Takes over the caller's reference. The entry is listed first because UpdateRunAtStartup counts
// the pending files from entries_ and would otherwise miss the new ones.
void CMorvexDoc::added(CTransferEntry *entry, int list_kind, bool update_views) {
  entries_.push_back(entry);
  // A pause belongs to the entry the progress window shows; with none
  // shown (the paused entry was removed) nothing would ever lift it and the
  // new entry would wait for good.
  if (queue_.progress_entry() == nullptr) queue_.set_paused(false);
  UpdateRunAtStartup();
  // The new entry is shown: the Manager switches to its list.
  queue_.windows().SelectList(list_kind);
  if (update_views) notify([&](QueueObserver &observer) { observer.OnEntryAdded(*entry); });
  queue_.windows().UpdateProgressCounts();
  // A new entry is taken up by the next pass, not a tick later.
  queue_.windows().RequestQueuePass();
}

bool CMorvexDoc::RemoveEntry(CTransferEntry *entry, bool update_views) {
  // Keeps the entry alive to the end of the method: the list's reference may be released below,
  // yet NotifyEntryRemoved still passes the pointer on.
  TransferEntryRef hold(entry);
  if (queue_.progress_entry() == entry) queue_.set_progress_entry(nullptr);
  auto at = std::find(entries_.begin(), entries_.end(), entry);
  if (at == entries_.end()) return false;
  // The entry stays listed while CloseFileInfo runs. Should that lead back here for the same
  // entry, the mark set below ends the inner call before anything is done twice.
  if (entry->being_removed()) return true;
  entry->set_being_removed();
  queue_.windows().CloseFileInfo(*entry);
  entries_.erase(at);
  // The list's reference is either moved to retiring_ or given up, never both. PollRetiringEntries
  // releases a moved one later.
  if (entry->Close(true) == kStopStillRunning) {
    // Its worker still runs: the entry is closed for good once it ends.
    retiring_.push_back(entry);
  } else {
    entry->Release();
  }
  UpdateRunAtStartup();
  if (update_views) NotifyEntryRemoved(entry);
  queue_.windows().UpdateProgressCounts();
  return true;
}

void CMorvexDoc::PollRetiringEntries() {
  for (size_t i = 0; i < retiring_.size();) {
    CTransferEntry *entry = retiring_[i];
    entry->Poll();
    // Both must hold, worker ended and client gone, before the last reference kept here is
    // released. The index stays put after an erase because the next entry has moved into that
    // slot.
    if (!entry->has_worker() && entry->client() == nullptr) {
      retiring_.erase(retiring_.begin() + static_cast<long>(i));
      entry->Release();
    } else {
      ++i;
    }
  }
}

void CMorvexDoc::DeleteCompletedEntries(int kind, int days) {
  Time cut_off = purge_cut_off(days);
  bool removed = false;
  // RemoveEntry erases from entries_, which invalidates the running loop, so the scan starts over
  // after each removal. The removals are silent, and one event with a null entry tells the views
  // at the end that several have gone.
  for (bool again = true; again;) {
    again = false;
    for (CTransferEntry *entry : entries_) {
      if (entry->kind() == kind && completed_before(*entry, cut_off)) {
        RemoveEntry(entry, false);
        removed = again = true;
        break;
      }
    }
  }
  if (removed) NotifyEntryRemoved(nullptr);
}

uint32_t CMorvexDoc::CountPendingFiles(int kind_mask, int state) {
  uint32_t count = 0;
  for (CTransferEntry *entry : entries_) {
    // Kinds are single bits, so a mask such as kKindReceive | kKindSend selects both lists at
    // once.
    if ((entry->kind() & kind_mask) == 0) continue;
    // State -1 stands for everything not yet done: an entry of 5 files with 2 done adds 3. Other
    // values count the files in exactly that state.
    count += state == -1 ? entry->CountFiles(-1) - entry->CountFiles(kStateDone)
                         : entry->CountFiles(state);
  }
  return count;
}

void CMorvexDoc::HoldRunAtStartup() { ++run_at_startup_holds_; }

void CMorvexDoc::ReleaseRunAtStartup() {
  // A release without a hold is ignored. With two holds the first release only lowers the count to
  // 1; the second reaches 0 and runs the update, if one was asked for meanwhile. The count is
  // already 0 by then, so that update acts instead of being noted again.
  if (run_at_startup_holds_ == 0 || --run_at_startup_holds_ > 0 || !run_at_startup_due_) return;
  run_at_startup_due_ = false;
  UpdateRunAtStartup();
}

void CMorvexDoc::UpdateRunAtStartup() {
  if (run_at_startup_holds_ > 0) {
    run_at_startup_due_ = true;
    return;
  }
  // Mode 0 removes the entry, 2 installs it even with an empty queue, and 1, the default, installs
  // it only while files are pending. With any other value neither branch is taken and the entry
  // stays as it is.
  int mode = GetProfileIntById(kIdsSectionApplication, kIdsEntryStartup, 1);
  bool pending = CountPendingFiles(kKindReceive | kKindSend, -1) != 0;
  if (mode == 0 || (mode == 1 && !pending))
    Startup_UninstallSelf();
  else if (mode == 1 || mode == 2)
    Startup_InstallSelf();
}

bool CMorvexDoc::IsHidden() { return queue_.options().hidden; }
bool CMorvexDoc::IsQueuePaused() { return queue_.paused(); }
void CMorvexDoc::ClearQueuePause() { queue_.set_paused(false); }
bool CMorvexDoc::PumpEvents() { return queue_.windows().PumpEvents(); }
void CMorvexDoc::AddStopInProgress(int delta) { queue_.driver().AddStopInProgress(delta); }
void CMorvexDoc::ShowMessage(const std::string &text) { queue_.ShowMessage(text); }
bool CMorvexDoc::DayLogEnabled() { return queue_.options().day_log; }

void CMorvexDoc::PostWorkerMessage(int message, TransferEntryRef entry) {
  // The lock is held across the call into the windows, not just for reading the flag.
  // StopQueuePassRequests therefore waits for a call under way, and once it returns no worker gets
  // through here or in WorkerEnded.
  std::lock_guard<std::mutex> lock(pass_requests_mutex_);
  if (pass_requests_) queue_.windows().PostWorkerMessage(message, std::move(entry));
}

bool CMorvexDoc::NextFileMayStart() {
  if (queue_.paused() || queue_.driver().exit_in_progress()) return false;
  std::lock_guard<std::mutex> lock(pass_requests_mutex_);
  return pass_requests_;
}

void CMorvexDoc::WorkerEnded() {
  std::lock_guard<std::mutex> lock(pass_requests_mutex_);
  if (pass_requests_) queue_.windows().RequestQueuePass();
}

void CMorvexDoc::StopQueuePassRequests() {
  std::lock_guard<std::mutex> lock(pass_requests_mutex_);
  pass_requests_ = false;
}

// Upload URLs are reported under the plain scheme of the same server: substr(colon) starts at
// "://", so for an FTP upload the result is "ftp" followed by "://host/path". Files of other
// protocols, and those without a local path, are dropped.
void CMorvexDoc::PushCompletedFile(const std::string &url, const std::string &local) {
  if (local.empty()) return;
  CompletedFile file;
  ProtocolType type = URL_GetProtocolType(url.c_str());
  switch (type) {
    case ProtocolType_HTTP:
    case ProtocolType_HTTPS:
    case ProtocolType_FTP:
      file.url = url;
      break;
    case ProtocolType_HTTPUpload:
    case ProtocolType_HTTPSUpload:
    case ProtocolType_FTPUpload: {
      size_t colon = url.find("://");
      if (colon == std::string::npos) return;
      const char *scheme = type == ProtocolType_HTTPUpload    ? "http"
                           : type == ProtocolType_HTTPSUpload ? "https"
                                                              : "ftp";
      file.upload = true;
      file.url = scheme + url.substr(colon);
      break;
    }
    default:
      return;
  }
  // The path itself, never a URL made of it: a name with '%' or '#' in it
  // would name another file once parsed.
  file.local_path = NativeOfLocalPath(local);
  std::lock_guard<std::mutex> lock(completed_mutex_);
  completed_.push_back(std::move(file));
}

void CMorvexDoc::DeliverCompletedFiles() {
  std::deque<CompletedFile> completed;
  {
    std::lock_guard<std::mutex> lock(completed_mutex_);
    // Swapping empties the shared queue in one step and frees the lock before any observer runs.
    // An observer may then take its time or cause another file to be pushed without blocking; such
    // a file waits for the next call.
    completed.swap(completed_);
  }
  for (const CompletedFile &file : completed)
    notify([&](QueueObserver &observer) { observer.OnFileCompleted(file); });
}

// Looks for the entry by calendar day, not by time, so all moments of one day share it; a null or
// zero date means today. A new entry goes straight into entries_ and not through added(), so no
// list is switched, no observer told and no queue pass requested.
CTransferEntry *CMorvexDoc::GetDayLogEntry(const Time *date, int kind) {
  Time wanted = (date == nullptr || date->seconds == 0) ? now() : *date;
  TimeData want;
  Time_ToData(&wanted, &want);
  for (CTransferEntry *entry : entries_) {
    if (!entry->is_day_log()) continue;
    TimeData have;
    Time_ToData(&entry->day_log_date(), &have);
    if (have.year == want.year && have.month == want.month && have.day == want.day) return entry;
  }
  std::string path;
  if (new_cache_path(&path) != 0) return nullptr;
  auto *entry = new CTransferEntry(*this, calls_);
  if (entry->InitDayLog(path, kind) != 0) {
    entry->Release();
    return nullptr;
  }
  entries_.push_back(entry);
  return entry;
}

bool CMorvexDoc::ExpandFolderTransfer(const std::string &url, const std::string &local_given,
                                      CTransferEntry &entry) {
  if (expander_ == nullptr || url.empty() || local_given.empty()) return false;
  // An SDK path ("/C|/...") is taken to its native form; one trailing
  // separator goes.
  std::string local = local_given;
  if (local.size() > 2 && local[0] == '/' && local[2] == '|') {
    char native[OS_TEXT_BUFFER_SIZE];
    if (local.size() < sizeof native && WinOSFile_FileNameToDOSName(local.c_str(), native) == 0)
      local = native;
  }
  // "/home/a/" becomes "/home/a", while a lone "/" is kept because it would become empty.
  if (local.size() > 1 && local.back() == '/') local.pop_back();
  std::string copy = url;
  URLData data;
  if (copy.size() >= OS_TEXT_BUFFER_SIZE || URL_ToData(copy.data(), &data) != 0) return true;
  // This is a copy owned here. The expander is only lent it through transfer.schedule, and it is
  // deleted as soon as ExpandFolder returns.
  Schedule *schedule = entry.DuplicateSchedule();
  // The entry runs now: a schedule with nothing left to occur (its only
  // event has passed and was dropped) would hold the folder's files for
  // ever; they go now, without one.
  if (schedule != nullptr) {
    Time now = TimeNow(), next, never;
    Schedule_NextEventTime(schedule, &now, &next);
    Time_Infinite(&never);
    if (Time_Compare(&next, &never) == 0) {
      Schedule_Delete(schedule);
      schedule = nullptr;
    }
  }
  FolderTransfer transfer;
  switch (URL_GetProtocolType(url.c_str())) {
    case ProtocolType_HTTPUpload:
    case ProtocolType_HTTPSUpload:
    case ProtocolType_FTPUpload:
      transfer.send = true;
      break;
    default:
      break;
  }
  transfer.url = url;
  transfer.local = local;
  transfer.status_file = entry.status_file();
  transfer.remove_on_error = entry.remove_on_error();
  transfer.schedule = schedule;
  transfer.move = entry.calls().IsMove(entry.client()) != 0;
  // The reference keeps the entry alive for as long as the expander holds the transfer.
  transfer.entry = TransferEntryRef(&entry);
  expander_->ExpandFolder(transfer);
  if (schedule != nullptr) Schedule_Delete(schedule);
  return true;
}

bool CMorvexDoc::ExploreQueueEmpty() const {
  return expander_ == nullptr || expander_->ExpansionIdle();
}

bool CMorvexDoc::ExpansionFailed() const {
  return expander_ != nullptr && expander_->AnyExpansionFailed();
}

// Suppose two batches share a status file. When the first is done while the second is still of
// kind send or receive, its DONE is turned into kStateTransferring; the second then writes DONE
// itself. If either has failed, the answer is kStateError.
int CMorvexDoc::RequestStatusCode(CTransferEntry &writer, int code) {
  const std::string &path = writer.status_file();
  // A failure stays the request's word also once its entry has left the
  // list (removed on error): an entry that writes ERROR in state 6 has
  // failed for good (a retry has moved it on to waiting first).
  if ((code == kStateError && writer.state() == kStateError) || code == kStateNone)
    failed_status_files_.insert(path);
  bool failed = failed_status_files_.count(path) != 0 ||
                (code == kStateDone && writer.CountFiles(kStateError) > 0);
  bool unfinished = false;
  for (CTransferEntry *entry : entries_) {
    // The writer is left out because its own state was judged above; still counted as unfinished,
    // it could keep its own DONE from being written.
    if (entry == &writer || !entry->status_file_flag() || entry->status_file() != path) continue;
    if (entry->state() == kStateError || entry->CountFiles(kStateError) > 0)
      failed = true;
    else if ((entry->kind() & (kKindReceive | kKindSend)) != 0)
      unfinished = true;
  }
  if (expander_ != nullptr) {
    if (expander_->StatusFileFailed(path)) failed = true;
    if (expander_->HasStatusFile(path)) unfinished = true;
  }
  // Failure is tested before unfinished work, so an error shows at once even while other batches
  // run. kStateNone is recorded as a failure above but is itself written unchanged.
  if (failed && code != kStateNone) return kStateError;
  if (code == kStateDone && unfinished) return kStateTransferring;
  return code;
}

void CMorvexDoc::StartExploreQueue() {
  if (expander_ != nullptr) expander_->StartExpanding(IsHidden());
}

void CMorvexDoc::QueueRepeat(CTransferEntry &entry, const Schedule *schedule) {
  std::string status = entry.status_file();
  bool move = entry.calls().IsMove(entry.client()) != 0;
  // Both the open and the completed kind are tested, as the entry may already have changed from
  // send to sent when its repeat is queued.
  if (entry.kind() == kKindSend || entry.kind() == kKindSent) {
    // The request holds bare pointers into these strings, so they must outlive the create call.
    std::string url = entry.GetSourceURL();
    std::string local = entry.GetLocalPath();
    SendRequest request;
    request.destination_url = url.c_str();
    request.local = local.c_str();
    if (entry.IsMultiFile()) request.files = entry.file_names();
    request.status_file = status;
    request.remove_on_error = entry.remove_on_error();
    request.schedule = schedule;
    request.move = move;
    CreateSendEntry(request);
  } else {
    std::string source = entry.GetSourceURL();
    std::string local = entry.GetLocalPath();
    ReceiveRequest request;
    request.source = source.c_str();
    if (entry.IsMultiFile()) request.files = entry.file_names();
    request.status_file = status;
    request.remove_on_error = entry.remove_on_error();
    // Giving the old local path also means that CreateReceiveEntry does not ask the user for a
    // place again on each repeat.
    request.local_destination = local.c_str();
    request.schedule = schedule;
    request.move = move;
    CreateReceiveEntry(request);
  }
}

}  // namespace fwc
