/*
 * Passes new transfers to the document as request structs, and starts and shuts down the document
 * and driver pair that runs them. Command-line plans and typed URLs are turned into requests and
 * go through the same Add overloads, where a schedule edit can cancel a request before the
 * document sees it. Open loads the entries, and Start then arms the timer that brings the driver
 * its passes. At the end the destructor stops the workers and polls until they are gone or the
 * wait runs out.
 */
#include "queue/transfer_queue.h"

#include <fwsdk/Error.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/Schedule.h>

#include <chrono>
#include <thread>

#include "core/client_paths.h"
#include "core/command_line.h"
#include "core/request_rules.h"

namespace fwc {

namespace {

// How long the shutdown waits for transfers still running to see their
// stop; a worker still running then keeps what it uses.
constexpr auto kShutdownWait = std::chrono::seconds(5);

}  // namespace

// The day log setting comes from the caller, since the command line does not carry it; any nonzero
// value turns it on.
QueueOptions QueueOptionsOf(const CommandLineOptions &options, int day_log) {
  QueueOptions queue;
  queue.hidden = options.has(kSwitchHidden);
  queue.show_progress = options.has(kSwitchProgress);
  queue.quit_when_done = options.has(kSwitchQuitWhenDone);
  queue.day_log = day_log != 0;
  queue.delete_sent_days = options.delete_sent_days;
  queue.delete_received_days = options.delete_received_days;
  return queue;
}

// Only the three window and quit settings are taken over. The day log argument merely fills the
// temporary struct, and the purge ages stay as this run started with them.
void TransferQueue::FollowCommandLine(const CommandLineOptions &options) {
  const QueueOptions given = QueueOptionsOf(options, options_.day_log ? 1 : 0);
  options_.hidden = given.hidden;
  options_.show_progress = given.show_progress;
  options_.quit_when_done = options_.quit_when_done || given.quit_when_done;
}

// The driver is built from the document, so the document must be declared and created first;
// members are destroyed in reverse, so the driver also goes first.
TransferQueue::TransferQueue(QueueWindows &windows, QueueOptions options,
                             TransferClientCalls &calls)
    : windows_(windows),
      options_(options),
      document_(std::make_unique<CMorvexDoc>(*this, calls)),
      driver_(std::make_unique<TransferQueueDriver>(*document_, *this)) {}

TransferQueue::~TransferQueue() {
  windows_.KillQueueTimer();
  progress_ = TransferEntryRef();
  document_->StopQueuePassRequests();
  for (CTransferEntry *entry : document_->entries())
    if (entry->has_worker()) entry->Stop(false, false, kDeferNothing);
  // Stop was only requested above, without waiting for each worker, so all of them share this one
  // deadline instead of adding up a wait per entry.
  auto end = std::chrono::steady_clock::now() + kShutdownWait;
  bool running = true;
  while (running && std::chrono::steady_clock::now() < end) {
    running = false;
    // The flag is rebuilt on each round after polling, from the listed entries and from those the
    // document is still retiring; one of either keeps the loop going.
    for (CTransferEntry *entry : document_->entries()) {
      entry->Poll();
      running = running || entry->has_worker();
    }
    document_->PollRetiringEntries();
    running = running || document_->retiring_count() != 0;
    if (running) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (running) {
    // A worker still steps its client: the document and its entries stay
    // alive for it rather than be freed under it.
    Error("A transfer did not stop in time; it is left to finish");
    // release() gives up ownership without deleting, so the member destructors that follow find
    // null pointers and free nothing.
    driver_.release();
    document_.release();
  }
}

bool TransferQueue::Open() {
  return document_->OnNewDocument(options_.delete_sent_days, options_.delete_received_days);
}

void TransferQueue::Start() {
  windows_.ArmQueueTimer();
  windows_.RequestQueuePass();
}

// On true, the caller owns *edited and must delete it when it is not null. On false, *edited is
// null and nothing is left to free.
template <typename Request>
bool TransferQueue::schedule_of(const Request &request, Schedule **edited) {
  *edited = nullptr;
  if (!request.ask_schedule) return true;
  // The dialog works on a copy because the request's schedule is const and belongs to the caller.
  // It takes the pointer's address, so it can replace the schedule or create one where there was
  // none.
  Schedule *schedule = request.schedule ? Schedule_Duplicate(request.schedule) : nullptr;
  if (!windows_.EditSchedule(&schedule)) {
    if (schedule != nullptr) Schedule_Delete(schedule);
    return false;
  }
  *edited = schedule;
  return true;
}

Err TransferQueue::Add(const ReceiveRequest &request, QRTClient **client) {
  Schedule *edited = nullptr;
  if (!schedule_of(request, &edited)) return Err_Cancel;
  ReceiveRequest asked = request;
  // The edited schedule replaces the request's even when it is null, which means as soon as
  // possible. Without asking, the caller's own schedule stays in the copy.
  if (request.ask_schedule) asked.schedule = edited;
  Err result = document_->CreateReceiveEntry(asked, client);
  if (edited != nullptr) Schedule_Delete(edited);
  return result;
}

Err TransferQueue::Add(const SendRequest &request, QRTClient **client) {
  Schedule *edited = nullptr;
  if (!schedule_of(request, &edited)) return Err_Cancel;
  SendRequest asked = request;
  if (request.ask_schedule) asked.schedule = edited;
  Err result = document_->CreateSendEntry(asked, client);
  if (edited != nullptr) Schedule_Delete(edited);
  return result;
}

std::optional<std::string> AskReceivePlace(QueueWindows &windows, CTransferEntry &entry) {
  const std::string local = DosPathToFileName(entry.GetLocalPath());
  const size_t slash = local.rfind('/');
  // The slash stays on the folder: "a/b/c.zip" gives "a/b/", and a path without a slash gives an
  // empty folder. The chosen folder is joined to the name below without a separator, so it too has
  // to end in one.
  const std::string folder = slash == std::string::npos ? "" : local.substr(0, slash + 1);
  std::string chosen_name, chosen_folder;
  if (!windows.ChooseReceiveDestination(entry.GetDestinationName(), folder, false, &chosen_name,
                                        &chosen_folder) ||
      chosen_name.empty())
    return std::nullopt;
  // Checked after the prompt, so the answer reflects the entry as it is when its path is about to
  // change.
  if (entry.client() == nullptr ||
      (entry.calls().EditFlags(entry.client()) & QRTClientEdit_LocalPath) == 0)
    return std::nullopt;
  char native[OS_TEXT_BUFFER_SIZE];
  const std::string chosen = chosen_folder + chosen_name;
  if (chosen.size() >= sizeof native || WinOSFile_FileNameToDOSName(chosen.c_str(), native) != 0)
    return std::nullopt;
  // Only the local path is set here; the chosen name goes back to the caller and is not stored as
  // the entry's destination name.
  entry.SetLocalPath(native);
  return chosen_name;
}

bool TransferPreferenceOn(int32_t QRTPrefs::*flag) {
  QRTPrefs *prefs = QRTPrefs_BeginAccess();
  if (prefs == nullptr) return false;
  // The flag is copied while access is open, because the pointer is not used after EndAccess.
  // Preferences that cannot be opened count as off.
  const bool on = prefs->*flag != 0;
  QRTPrefs_EndAccess();
  return on;
}

// Mode 1 answers without opening the preferences; values other than 1 and 2 mean no.
bool AsksForSchedule(int schedule_mode) {
  if (schedule_mode == 1) return true;
  return schedule_mode == 2 && TransferPreferenceOn(&QRTPrefs::ask_schedule);
}

TransferQueue::OpenedURL TransferQueue::OpenURL(const std::string &url) {
  int upload = 0;
  if (QRTClient_CheckURL(url.c_str(), &upload) != 0) return OpenedURL::kInvalid;
  if (upload) return OpenedURL::kSend;
  if (url.back() == '/' && windows_.OpenURLInExplorer(url)) return OpenedURL::kExplored;
  // The entry remembers that it came from Open URL: a source that turns out
  // to be a folder is then opened for browsing, not transferred.
  document_->set_open_url_flag(true);
  ReceiveRequest request;
  request.source = url.c_str();
  request.refuse_duplicate = true;
  // The flag on the document covers just this call and is cleared whatever the result. A duplicate
  // that is refused comes back as an error and so as kNotQueued.
  Err result = Add(request);
  document_->set_open_url_flag(false);
  return result == 0 ? OpenedURL::kQueued : OpenedURL::kNotQueued;
}

void TransferQueue::set_progress_entry(CTransferEntry *entry) {
  progress_ = TransferEntryRef(entry);
  windows_.SetProgressEntry(entry);
}

void TransferQueue::ShowMessage(const std::string &text) {
  if (options_.hidden) {
    // The text is passed as an argument, not as the format, so a percent sign in a URL or file
    // name is printed as it stands.
    Error("%s", text.c_str());
    return;
  }
  windows_.ShowWarning(text);
}

// Converts the path before any request is built, so a path that does not convert gives Err_Invalid
// and creates no entry.
Err AddPlannedTransfer(TransferQueue &queue, const TransferPlan &plan,
                       const CommandLineOptions &options, const Schedule *schedule,
                       bool ask_schedule) {
  // The plan's local path is an SDK path; entries take native ones.
  std::string local;
  if (!plan.local_path.empty()) {
    char native[OS_TEXT_BUFFER_SIZE];
    if (plan.local_path.size() >= sizeof native ||
        WinOSFile_FileNameToDOSName(plan.local_path.c_str(), native) != 0)
      return Err_Invalid;
    local = native;
  }
  const std::string &status = options.value(kSwitchStatusBAT);
  const bool remove_on_error = options.has(kSwitchRemoveOnError);
  const bool move = options.has(kSwitchMove);
  if (plan.upload) {
    SendRequest request;
    // The requests borrow these character pointers from the plan and from the local string, which
    // both outlive the Add call.
    request.destination_url = plan.url.c_str();
    request.local = local.c_str();
    request.status_file = status;
    request.remove_on_error = remove_on_error;
    request.schedule = schedule;
    request.move = move;
    request.ask_schedule = ask_schedule;
    return queue.Add(request);
  }
  ReceiveRequest request;
  request.source = plan.url.c_str();
  request.status_file = status;
  request.remove_on_error = remove_on_error;
  // An empty path becomes null here, which leaves the place to the engine; an upload passes its
  // path as it is.
  request.local_destination = local.empty() ? nullptr : local.c_str();
  request.schedule = schedule;
  request.move = move;
  request.refuse_duplicate = true;
  request.ask_schedule = ask_schedule;
  return queue.Add(request);
}

}  // namespace fwc
