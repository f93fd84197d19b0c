/*
 * Carries out explorer work (folder transfers, deletions, renames, listings) as requests that a
 * timer moves on step by step. The queueing methods put single-file transfers into entries_ and
 * other work into pending_; StartQueue then starts the timer. OnTimer runs one step of the head of
 * pending_, and once that list is empty it turns the remembered refresh_ folders into new
 * requests. When none of those remain, the file transfers are grouped and handed to the transfer
 * queue, and StopQueue ends the run. Cancel sets a flag that these loops test. The requests are
 * raw pointers owned by the list that holds them.
 */
#include "explorer/explore_queue.h"

#include "dialogs/send_files_list.h"

#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Schedule.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "core/client_paths.h"
#include "dialogs/folder_choice.h"
#include "explorer/explore_paths.h"
#include "explorer/explore_profile.h"
#include "queue/transfer_queue.h"
#include "res/string_table.h"

namespace fwc {

namespace {

// The status title of each kind (0: none).
constexpr int kKindTitles[kExploreKindCount] = {0,   0,   104, 103, 122, 120, 119, 102,
                                                118, 105, 0,   123, 124, 135, 153, 165};

// Tells a folder path from a folder plus mask: a text with '*' or '?' is split by the folder
// queueing methods.
bool holds_pattern(const std::string &text) {
  return text.find_first_of("*?") != std::string::npos;
}

// A range test, so it depends on the order of the enumeration's values from ProtocolType_HTTP to
// ProtocolType_HTTPSUpload.
bool is_http_type(ProtocolType type) {
  return type >= ProtocolType_HTTP && type <= ProtocolType_HTTPSUpload;
}

// stat follows symbolic links, so a link to a folder counts as a folder. An empty path or a
// failing stat gives false.
bool local_folder_exists(const std::string &path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Turns one batch into one request of the transfer queue. The first name is the request's main
// source; with two or more names, the full list including that first one goes along in files. An
// empty batch is refused with Err_Invalid before front() is used.
Err SubmitNames(TransferQueue &queue, const DropSubmission &submission) {
  const std::vector<std::string> &names = submission.names;
  if (names.empty()) return Err_Invalid;
  const bool multi = names.size() > 1;
  if (submission.send) {
    // Send names are SDK paths; entries take native ones.
    std::vector<std::string> native;
    for (const std::string &name : names) native.push_back(NativeOfSdkPath(name));
    std::string destination = submission.destination;
    // One file to a folder URL goes to the file of its name there; a
    // folder's files named by a wildcard go into the folder itself.
    if (!multi && IsFolderUrl(destination) && !HasWildcard(native.front())) {
      // The text after the last '/' is appended: "/home/a/b.txt" sent to a folder URL ending in
      // "dir/" gives "dir/b.txt". For a name without '/', npos + 1 wraps to 0 and the whole name
      // is appended.
      const std::string &file = native.front();
      destination += file.substr(file.rfind('/') + 1);
    }
    SendRequest request;
    request.destination_url = destination.c_str();
    request.local = native.front().c_str();
    if (multi) request.files = native;
    request.status_file = submission.status_file;
    request.remove_on_error = submission.remove_on_error;
    request.schedule = submission.schedule;
    request.move = submission.move;
    request.remove_parent = submission.remove_parent;
    return queue.Add(request);
  }
  // Kept in a named variable because the request takes a pointer into it, which must stay good
  // until Add returns. An empty destination is passed on as nullptr, not as an empty text.
  std::string folder = NativeOfSdkPath(submission.destination);
  ReceiveRequest request;
  request.source = names.front().c_str();
  if (multi) request.files = names;
  request.status_file = submission.status_file;
  request.remove_on_error = submission.remove_on_error;
  request.local_destination = folder.empty() ? nullptr : folder.c_str();
  request.schedule = submission.schedule;
  request.move = submission.move;
  request.remove_parent = submission.remove_parent;
  request.refuse_duplicate = submission.refuse_duplicate;
  return queue.Add(request);
}

// clock_ starts out as the wall clock in whole seconds, cut to 32 bits.
CExploreStatusDlg::CExploreStatusDlg(ExploreStatusWindow &window, ExploreWindows &windows,
                                     FolderBrowserCalls &calls)
    : window_(window),
      windows_(windows),
      calls_(calls),
      clock_([] { return static_cast<uint32_t>(std::time(nullptr)); }) {}

// has_current_ is cleared first so that free_all does not spare the request of a step; no
// run_next_request would come later to delete it.
CExploreStatusDlg::~CExploreStatusDlg() {
  has_current_ = false;
  free_all(pending_);
  free_all(entries_);
}

// The caller owns the result and has to put it into pending_ or entries_, whose clean-up deletes
// it.
ExploreRequest *CExploreStatusDlg::new_request(int32_t kind, const std::string &url,
                                               const std::string &target,
                                               const std::string &status_file,
                                               const std::string &mask) {
  return new ExploreRequest(calls_, kind, url, target, status_file, mask);
}

// Deletes the requests of one list, null entries included, but spares the one a step is working
// on. The test for pending_ comes before the iterator comparison because current_ belongs to that
// list, and iterators of different lists must not be compared.
void CExploreStatusDlg::free_all(std::list<ExploreRequest *> &list) {
  for (auto it = list.begin(); it != list.end();) {
    // A step still running keeps its request until it ends.
    if (has_current_ && &list == &pending_ && it == current_) {
      // Hands the deletion to run_next_request, which does it after the step has returned. The
      // node stays in the list until then, so current_ remains valid.
      remove_current_ = true;
      ++it;
      continue;
    }
    delete *it;
    it = list.erase(it);
  }
}

// Makes a pending request the next one OnTimer steps. A request that is first already, or not in
// the list, changes nothing.
void CExploreStatusDlg::move_to_head(ExploreRequest *request) {
  auto it = std::find(pending_.begin(), pending_.end(), request);
  if (it == pending_.begin() || it == pending_.end()) return;
  // splice keeps the node, so a step's iterator stays valid.
  pending_.splice(pending_.begin(), pending_, it);
}

// Err_Block from Sync is taken to mean that the browser still has an operation under way. No
// browser counts as not waiting.
bool CExploreStatusDlg::browser_waiting(FluxBrowser *browser) {
  return browser != nullptr && calls_.Sync(browser) == Err_Block;
}

// ---- Queueing ----

Err CExploreStatusDlg::QueueReceiveFolder(const std::string &url, const std::string &local_folder,
                                          const std::string &status_file, bool remove_on_error,
                                          const Schedule *schedule, bool move,
                                          CTransferEntry *entry) {
  // Both names are required; nothing is queued when either is empty.
  if (url.empty() || local_folder.empty()) return Err_Fail;
  std::string folder_url = url, mask;
  ExploreUrl parsed = ParseExploreUrl(url);
  // The pattern is looked for in the parsed path, so a '*' elsewhere in the URL, such as in a
  // password, does not split it. When split, the last element becomes the mask and the request is
  // made for the folder part.
  if (parsed.ok && holds_pattern(parsed.path)) {
    mask = UrlLastElement(url);
    folder_url = UrlFolderPart(url);
  }
  ExploreRequest *request =
      new_request(kExploreReceiveFolder, folder_url, local_folder, status_file, mask);
  request->remove_on_error = remove_on_error;
  request->move = move;
  request->copy_schedule(schedule);
  request->set_entry(entry);
  push_head(request);
  RememberServer(folder_url);
  std::string local_url;
  // A local folder that does not exist yet is not noted for a refresh.
  if (local_folder_exists(local_folder) && LocalPathToUrl(local_folder, &local_url))
    AddRefreshFolder(local_url);
  return 0;
}

Err CExploreStatusDlg::QueueSendFolder(const std::string &local_folder,
                                       const std::string &destination,
                                       const std::string &status_file, bool remove_on_error,
                                       const Schedule *schedule, bool move, CTransferEntry *entry) {
  // Nothing is queued for an empty folder or destination.
  if (local_folder.empty() || destination.empty()) return Err_Fail;
  std::string folder = local_folder, mask;
  const size_t slash = local_folder.rfind('/');
  if (holds_pattern(local_folder) && slash != std::string::npos) {
    folder = local_folder.substr(0, slash);
    if (folder.empty()) folder.assign(1, '/');
    mask = local_folder.substr(slash + 1);
  }
  // Runs after the split, because only a send without a mask is refused for HTTP; files picked by
  // a mask may still go. The reason is written to the entry when the caller gave one.
  if (mask.empty() && is_http_type(URL_GetProtocolType(destination.c_str()))) {
    // An HTTP server takes files, not folders.
    if (entry != nullptr) entry->AddInfo(FormatString("Cannot send %s", folder.c_str()).c_str());
    return Err_Unsupported;
  }
  ExploreRequest *request = new_request(kExploreSendFolder, folder, destination, status_file, mask);
  request->refresh_parent = true;
  request->remove_on_error = remove_on_error;
  request->move = move;
  request->copy_schedule(schedule);
  request->set_entry(entry);
  push_head(request);
  RememberServer(destination);
  return 0;
}

Err CExploreStatusDlg::QueueReceiveFile(const std::string &url, const std::string &local_folder,
                                        const std::string &status_file, bool remove_on_error,
                                        const Schedule *schedule, bool move) {
  return queue_entry_request(kExploreReceiveFile, url, local_folder, status_file, remove_on_error,
                             schedule, move);
}

// Here the request's url field holds the local file and its target the remote destination, the
// reverse of a receive. FlushEntryRequests converts them according to the kind.
Err CExploreStatusDlg::QueueSendFile(const std::string &local_file, const std::string &destination,
                                     const std::string &status_file, bool remove_on_error,
                                     const Schedule *schedule, bool move) {
  return queue_entry_request(kExploreSendFile, local_file, destination, status_file,
                             remove_on_error, schedule, move);
}

// Puts a single-file transfer into entries_, which is not stepped like pending_ but handed to the
// transfer queue once pending_ and refresh_ are used up. No server is remembered here, since the
// explorer's own browsers do not carry out the transfer.
Err CExploreStatusDlg::queue_entry_request(int32_t kind, const std::string &name,
                                           const std::string &destination,
                                           const std::string &status_file, bool remove_on_error,
                                           const Schedule *schedule, bool move) {
  if (name.empty() || destination.empty()) return Err_Fail;
  ExploreRequest *request = new_request(kind, name, destination, status_file);
  request->remove_on_error = remove_on_error;
  request->move = move;
  request->copy_schedule(schedule);
  // Appending keeps the order of the calls, so files queued one after another for the same
  // destination end up in one batch.
  entries_.push_back(request);
  return 0;
}

// Leaves the parent folder to the request's refresh_parent flag, where QueueDeleteFile notes the
// parent URL itself.
Err CExploreStatusDlg::QueueDeleteFolder(const std::string &url) {
  if (url.empty()) return Err_Fail;
  ExploreRequest *request = new_request(kExploreDeleteFolderTree, url);
  request->refresh_parent = true;
  push_head(request);
  return 0;
}

// The parent folder is noted for a refresh that waits until pending_ is empty. Since
// AddRefreshFolder drops duplicates, deleting ten files of one folder leaves one refresh.
Err CExploreStatusDlg::QueueDeleteFile(const std::string &url) {
  if (url.empty()) return Err_Fail;
  push_head(new_request(kExploreDeleteFile, url));
  AddRefreshFolder(UrlFolderPart(url));
  return 0;
}

// The request's target carries the new folder's name, not a destination URL.
Err CExploreStatusDlg::QueueNewFolder(const std::string &parent_url, const std::string &name) {
  if (parent_url.empty() || name.empty()) return Err_Fail;
  push_head(new_request(kExploreNewFolder, parent_url, name));
  return 0;
}

// The target carries the new name; the folder that holds the item is noted for a later refresh.
Err CExploreStatusDlg::QueueRename(const std::string &url, const std::string &new_name) {
  if (url.empty() || new_name.empty()) return Err_Fail;
  push_head(new_request(kExploreRename, url, new_name));
  AddRefreshFolder(UrlFolderPart(url));
  return 0;
}

// The command text travels in the request's target, where show_request_status also reads it for
// display.
Err CExploreStatusDlg::QueueSendCommand(const std::string &url, const std::string &command) {
  if (url.empty() || command.empty()) return Err_Fail;
  push_head(new_request(kExploreSendCommand, url, command));
  return 0;
}

// User, old and new password are packed into password_change rather than into target, which stays
// empty and so does not appear in the status lines.
Err CExploreStatusDlg::QueueChangePassword(const std::string &url, const std::string &user,
                                           const std::string &old_password,
                                           const std::string &new_password) {
  if (url.empty()) return Err_Fail;
  ExploreRequest *request = new_request(kExploreChangePassword, url);
  request->password_change = PasswordChangeBlock(user, old_password, new_password);
  push_head(request);
  return 0;
}

// Appended at the end, so requests already pending are served first. The target stays empty, which
// is what lets QueueRefresh and QueueListFolder find this request by its URL.
Err CExploreStatusDlg::QueueConnect(ExploreTree *tree, CExploreProfile *profile) {
  if (tree == nullptr || profile == nullptr || profile->url().empty()) return Err_Fail;
  ExploreRequest *request = new_request(kExploreConnect, profile->url());
  request->set_profile(profile);
  request->tree = tree;
  pending_.push_back(request);
  return 0;
}

// Avoids listing a folder twice. A refresh already pending for the URL is moved to the head
// instead of adding another, and a pending connect to the same URL can stand in for it. A URL that
// no window shows gives Err_NotFound.
Err CExploreStatusDlg::QueueRefresh(const std::string &url) {
  if (url.empty()) return Err_Fail;
  if (!IsUrlShown(url)) return Err_NotFound;
  if (ExploreRequest *refresh = FindRequest(kExploreRefresh, url, nullptr)) {
    move_to_head(refresh);
    if (browser_waiting(refresh->browser()))
      notify_folder_listing(refresh->browser(), url, true, true);
    return 0;
  }
  ExploreRequest *connect = FindRequest(kExploreConnect, url, nullptr);
  // A connect can serve as the refresh while it has no browser yet or its browser is still
  // working. Otherwise a separate refresh request is needed.
  if (connect != nullptr &&
      (connect->browser() == nullptr || browser_waiting(connect->browser()))) {
    move_to_head(connect);
    notify_folder_listing(connect->browser(), url, true, true);
    return 0;
  }
  push_head(new_request(kExploreRefresh, url));
  return 0;
}

// Works like QueueRefresh, but a pending refresh satisfies it as well as a pending listing, and
// the URL need not be shown in a window.
Err CExploreStatusDlg::QueueListFolder(const std::string &url_given) {
  if (url_given.empty()) return Err_Fail;
  std::string url = url_given;
  // Gives local folders one spelling, because FindRequest compares URLs exactly and would miss a
  // request that differs by the final slash.
  if (URL_GetProtocolType(url.c_str()) == ProtocolType_File && !IsFolderUrl(url)) url += '/';
  ExploreRequest *found = FindRequest(kExploreListFolder, url, nullptr);
  if (found == nullptr) found = FindRequest(kExploreRefresh, url, nullptr);
  if (found != nullptr) {
    move_to_head(found);
    if (browser_waiting(found->browser())) notify_folder_listing(found->browser(), url, true, true);
    return 0;
  }
  ExploreRequest *connect = FindRequest(kExploreConnect, url, nullptr);
  if (connect != nullptr &&
      (connect->browser() == nullptr || browser_waiting(connect->browser()))) {
    move_to_head(connect);
    notify_folder_listing(connect->browser(), url, true, false);
    return 0;
  }
  push_head(new_request(kExploreListFolder, url));
  return 0;
}

// Finds the first pending request of a kind with exactly this URL. A null target does not mean
// "any target": it matches requests whose target is empty.
ExploreRequest *CExploreStatusDlg::FindRequest(int32_t kind, const std::string &url,
                                               const char *target) const {
  for (ExploreRequest *request : pending_) {
    if (request == nullptr || request->kind != kind || request->url != url) continue;
    if (target == nullptr ? request->target.empty() : request->target == target) return request;
  }
  return nullptr;
}

void CExploreStatusDlg::RememberServer(const std::string &url) {
  ExploreUrl parsed = ParseExploreUrl(url);
  if (!parsed.ok) return;
  if (strcasecmp(parsed.scheme.c_str(), "ftpu") == 0) parsed.scheme = "ftp";
  parsed.path.assign(1, '/');  // (GCC 12 takes assigning "/" for an overlapping copy)
  std::string server = FormatExploreUrl(parsed);
  if (server.empty()) return;
  if (std::find(servers_.begin(), servers_.end(), server) == servers_.end())
    servers_.push_back(server);
}

// Keeps one entry per URL, compared exactly; FlushRefreshFolders works through them later.
void CExploreStatusDlg::AddRefreshFolder(const std::string &url) {
  if (url.empty()) return;
  if (std::find(refresh_.begin(), refresh_.end(), url) == refresh_.end()) refresh_.push_back(url);
}

// Returns how many folders were accepted, including those served by a request already pending. The
// URL is taken off the list before queueing, so a folder that is no longer shown is dropped and
// not tried again. Cancelling leaves the rest in the list.
int CExploreStatusDlg::FlushRefreshFolders() {
  int queued = 0;
  while (!refresh_.empty() && !cancel_) {
    std::string url = refresh_.front();
    refresh_.pop_front();
    if (QueueRefresh(url) == 0) ++queued;
  }
  return queued;
}

// Adds the final slash to a local folder URL as QueueListFolder does, so both spellings give the
// same answer.
bool CExploreStatusDlg::IsUrlShown(const std::string &url_given) {
  std::string url = url_given;
  if (URL_GetProtocolType(url.c_str()) == ProtocolType_File && !IsFolderUrl(url)) url += '/';
  return windows_.HasRootForUrl(url);
}

// ---- Running ----

void CExploreStatusDlg::StartQueue(bool quiet) {
  // Without a window there is no timer, so the requests simply stay queued.
  if (!window_.Create()) return;
  window_made_ = true;
  // The first step is taken at the first quick poll.
  quick_polls_ = kQuickPolls;
  // A timer already running keeps its present interval, so calling this again while the queue
  // works is harmless to it; the refilled quick polls take effect at the next start.
  if (!timer_running_) start_timer();
  // The window appears when at least one whole-folder transfer or deletion is pending; shorter
  // work runs without showing it.
  if (!quiet) {
    for (ExploreRequest *request : pending_) {
      if (request == nullptr) continue;
      if (request->kind == kExploreSendFolder || request->kind == kExploreReceiveFolder ||
          request->kind == kExploreDeleteFolderTree) {
        window_.Show();
        break;
      }
    }
  }
  // Takes back an earlier Cancel, which would otherwise end the new run at once.
  cancel_ = false;
  window_.EnableCancel(true);
}

// Drops what is left of the run and hides the window. If it is called while a step runs, free_all
// leaves that one request for run_next_request to delete.
void CExploreStatusDlg::StopQueue() {
  if (timer_running_) window_.StopTimer();
  timer_running_ = false;
  animation_frame_ = 0;
  animation_ms_ = 0;
  quick_polls_ = 0;
  free_all(pending_);
  free_all(entries_);
  refresh_.clear();
  if (window_made_) window_.Hide();
  // Comes after the request lists are cleared. servers_ ends up empty, so the next run starts
  // remembering servers afresh.
  while (!servers_.empty()) {
    std::string server = servers_.front();
    servers_.pop_front();
    windows_.DisconnectServerIfUnused(server);
  }
}

// Counts folders waiting for a refresh as work, but not the remembered servers.
bool CExploreStatusDlg::IsQueueEmpty() const {
  return pending_.empty() && entries_.empty() && refresh_.empty();
}

bool CExploreStatusDlg::HasStatusFile(const std::string &status_file) const {
  auto reports = [&](const ExploreRequest *request) {
    return request != nullptr && request->status_file == status_file;
  };
  return std::any_of(pending_.begin(), pending_.end(), reports) ||
         std::any_of(entries_.begin(), entries_.end(), reports);
}

// Frees nothing itself, so it can be called while a step is pumping events. With requests pending,
// OnTimer sees the flag after its step and calls StopQueue.
void CExploreStatusDlg::Cancel() {
  cancel_ = true;
  window_.EnableCancel(false);
}

// Chooses the interval anew at each start. While quick_polls_ is above 0 it uses up one and takes
// the short interval: with 1 left, this start is quick and the next one uses kTimerMilliseconds
// again.
void CExploreStatusDlg::start_timer() {
  timer_interval_ = kTimerMilliseconds;
  if (quick_polls_ > 0) {
    --quick_polls_;
    timer_interval_ = kQuickPollMilliseconds;
  }
  window_.StartTimer(timer_interval_);
  timer_running_ = true;
}

// One tick of the queue. The timer is stopped for the length of the step, so no further tick comes
// in while the step pumps events, and it is started again at the end. The elapsed time is read
// first because it depends on timer_running_.
void CExploreStatusDlg::OnTimer() {
  const int elapsed = timer_running_ ? timer_interval_ : kTimerMilliseconds;
  if (timer_running_) window_.StopTimer();
  timer_running_ = false;
  // Refreshes wait until the pending work is done, so they show its result. If they add requests,
  // this same tick goes on to run the first one; otherwise the single-file transfers are handed
  // over.
  if (pending_.empty()) {
    FlushRefreshFolders();
    if (pending_.empty()) {
      if (FlushEntryRequests()) StopQueue();
      return;
    }
  }
  // What the step may change: the head request, its stage, the count.
  const ExploreRequest *head = pending_.front();
  const int32_t stage = head != nullptr ? head->stage : -1;
  const size_t count = pending_.size();
  // An open prompt holds back the step but not the timer, so work goes on at a later tick after it
  // closes.
  if (!prompt_open_) run_next_request();
  // The step may have deleted head, so it is compared as an address first. Its stage is read only
  // if that address is still at the front of the list, which makes the order of these tests
  // essential.
  const bool moved = pending_.empty() || pending_.front() != head || pending_.size() != count ||
                     (head != nullptr && head->stage != stage);
  // Progress refills the quick polls, so the next stage follows soon. A request that merely waits
  // uses them up and falls back to the slow interval.
  if (moved) quick_polls_ = kQuickPolls;
  if (window_made_ && window_.IsShown()) {
    animation_ms_ += elapsed;
    // Frame 0 is drawn at once; later frames wait until the added-up tick times reach
    // kAnimationMilliseconds, which keeps the animation's pace apart from the changing poll
    // interval.
    if (animation_ms_ >= kAnimationMilliseconds || animation_frame_ == 0) {
      window_.DrawAnimationFrame(animation_frame_++);
      animation_ms_ = 0;
    }
  }
  if (!cancel_) {
    // The step may already have started the timer through StartQueue.
    if (!timer_running_) start_timer();
  } else {
    StopQueue();
  }
}

// Runs one step of the first request that is not null. Steps can pump events and so come back
// here; busy_ turns such a nested call into nothing.
void CExploreStatusDlg::run_next_request() {
  if (busy_) return;
  busy_ = true;
  while (!pending_.empty() && pending_.front() == nullptr) pending_.pop_front();
  if (pending_.empty()) {
    busy_ = false;
    return;
  }
  // An iterator rather than a position, because the step may put other requests in front or move
  // them. In a std::list it stays valid until its own node is erased.
  current_ = pending_.begin();
  has_current_ = true;
  remove_current_ = false;
  ExploreRequest *request = *current_;
  // Must come before show_request_status, which uses the kind as an index into kKindTitles. A
  // request of an unknown kind is removed without running.
  if (request->kind < 0 || request->kind >= kExploreKindCount) {
    remove_current_ = true;
  } else {
    show_request_status(*request);
    if (request->kind == kExploreSendFolder)
      execute_send_folder();
    else
      execute_request();
  }
  // Steps do not delete their request; they set remove_current_, and the request goes here,
  // wherever in the list it now stands.
  if (remove_current_) {
    delete *current_;
    pending_.erase(current_);
  }
  has_current_ = false;
  remove_current_ = false;
  busy_ = false;
}

// Needs a kind already checked against kExploreKindCount. For a folder send, url is a local path
// and is shown as it is; a connect shows its host, and other kinds the path of their URL. A kind
// with title 0 clears the three lines.
void CExploreStatusDlg::show_request_status(const ExploreRequest &request) {
  const int title = kKindTitles[request.kind];
  if (title == 0) {
    window_.SetLines("", "", "");
    return;
  }
  ExploreUrl url = ParseExploreUrl(request.url);
  std::string line2, line3;
  if (request.kind == kExploreSendFolder)
    line2 = request.url;
  else if (request.kind == kExploreConnect && !url.host.empty())
    line2 = url.host;
  else
    line2 = ShownUrlPath(url);
  if (request.kind == kExploreSendFolder)
    line3 = "--> " + ShownUrlPath(ParseExploreUrl(request.target));
  else if (request.kind == kExploreReceiveFolder || request.kind == kExploreSendCommand)
    line3 = "--> " + request.target;
  window_.SetLines(LoadResString(title), line2, line3);
}

// Hands over a batch and resets it for reuse. It owns the schedule and deletes it even if nothing
// was submitted, so the caller must drop its own pointer.
void CExploreStatusDlg::submit_batch(DropSubmission &batch, Schedule *schedule) {
  batch.schedule = schedule;
  if (transfer_queue_ != nullptr && !batch.names.empty()) SubmitNames(*transfer_queue_, batch);
  if (schedule != nullptr) Schedule_Delete(schedule);
  batch = DropSubmission();
}

// Groups neighbouring entries of the same direction and destination into one submission each.
// Files a and b for folder X followed by c for folder Y make two batches; in the order a, c, b
// they make three. True means that no entries are left.
bool CExploreStatusDlg::FlushEntryRequests() {
  if (cancel_) return entries_.empty();
  DropSubmission batch;
  Schedule *batch_schedule = nullptr;
  bool open = false;
  while (!entries_.empty()) {
    ExploreRequest *request = entries_.front();
    const bool send = request->kind == kExploreSendFile;
    // A receive batch's destination is its local folder in SDK form, a
    // send batch's the destination URL; both compared without case.
    std::string destination = send ? request->target : DosPathToFileName(request->target);
    // Destinations that differ only in case share a batch, which keeps the spelling of its first
    // entry.
    if (open &&
        (batch.send != send || strcasecmp(batch.destination.c_str(), destination.c_str()) != 0)) {
      submit_batch(batch, batch_schedule);
      batch_schedule = nullptr;
      open = false;
    }
    if (!open) {
      batch.send = send;
      batch.destination = destination;
    }
    open = true;
    // The batch takes over the first schedule it meets. Status file and flags, by contrast, are
    // overwritten by each entry, so those of the last one hold.
    if (batch_schedule == nullptr) batch_schedule = request->take_schedule();
    batch.status_file = request->status_file;
    batch.remove_on_error = request->remove_on_error;
    batch.move = request->move;
    batch.remove_parent = request->remove_parent;
    std::string name = send ? DosPathToFileName(request->url) : request->url;
    // A name that converts to nothing is left out; submit_batch skips a batch that has no names at
    // all.
    if (!name.empty()) batch.names.push_back(std::move(name));
    if (window_made_ && window_.IsShown()) {
      if (send)
        window_.SetLines(LoadResString(151), NativeOfLocalPath(request->url),
                         ShownUrlPath(ParseExploreUrl(request->target)));
      else
        window_.SetLines(LoadResString(152), ShownUrlPath(ParseExploreUrl(request->url)),
                         NativeOfLocalPath(request->target));
    }
    delete request;
    entries_.pop_front();
    if (cancel_) break;
  }
  // The last batch has no following entry to close it. It is also submitted after a cancel in the
  // loop, since its entries are already gone from the list.
  if (open) submit_batch(batch, batch_schedule);
  return entries_.empty();
}

int CExploreStatusDlg::ProgressPump(void *data, int count) {
  // data is the dialog that set_progress_hook registered along with this function.
  auto *dialog = static_cast<CExploreStatusDlg *>(data);
  // The running count shows at its first object and every kParsingTextStep
  // objects after: a status bar repaints itself at once for every new
  // text, which for one text per object of a long listing costs more than
  // the parsing.
  if (dialog->has_status_window_ && (count <= 1 || count % kParsingTextStep == 0)) {
    dialog->window_.SetStatusText("Parsing " + std::to_string(count));
    dialog->parsing_shown_ = true;
  }
  // Handles one window event per call, so the window can react during a long listing, and reports
  // to the browser whether PumpOneEvent returned true.
  return dialog->window_.PumpOneEvent() ? 1 : 0;
}

// Switching on returns false when the hook is set already, so a nested caller can tell that it did
// not install it and should not remove it. There is one flag for the dialog, not one per browser.
// Switching off clears the callback in any case and returns true.
bool CExploreStatusDlg::set_progress_hook(FluxBrowser *browser, bool on) {
  if (on) {
    if (progress_hook_) return false;
    calls_.SetObjectProgressMethod(browser, &CExploreStatusDlg::ProgressPump, this);
    progress_hook_ = true;
    return true;
  }
  progress_hook_ = false;
  calls_.SetObjectProgressMethod(browser, nullptr, nullptr);
  return true;
}

}  // namespace fwc
