// The explore request queue: every folder operation an Explore window or
// the Manager asks for becomes a request here, and the queue runs one step
// of its first request per tick of a timer on the user-interface thread.
// The folder browser's session threads do the network work; the queue
// polls them: every 40 ms, and every 2 ms for a short while after a step
// moved the queue on, so that a folder listed in a millisecond is not
// waited on for two whole ticks. Single-file transfers are not run here: they collect in
// the entry list and go to the Manager document in batches, one transfer
// entry per batch of the same direction and destination.
//
// The class is the state of the "Transferring Status" dialog without its
// window: what it shows, asks and times goes through ExploreStatusWindow,
// what it tells the Explore windows through ExploreWindows.
#pragma once

#include <fwsdk/Base.h>
#include <fwsdk/FluxBrowser.h>

#include <cstdint>
#include <functional>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "core/drop_list.h"
#include "dialogs/prompt_forms.h"
#include "explorer/explore_request.h"
#include "explorer/folder_browser_calls.h"

struct Schedule;

namespace fwc {

class TransferQueue;

// The folder tree of an Explore window, as a Connect request reports to it.
class ExploreTree {
 public:
  virtual ~ExploreTree() = default;
  virtual void OnConnected(CExploreProfile *profile, FluxBrowser *browser) = 0;
  virtual void OnConnectFailed(CExploreProfile *profile) = 0;
};

// What the queue tells and asks every open Explore window.
class ExploreWindows {
 public:
  virtual ~ExploreWindows() = default;
  // Some window's folder tree has a root whose URL (without a trailing
  // '/') is a case-insensitive prefix of the URL.
  virtual bool HasRootForUrl(const std::string &url) = 0;
  // The listing browser of the first tree node (windows in order) that
  // shows the URL and whose listing is in memory; null when none. No
  // reference is added.
  virtual FluxBrowser *FindListingInMemory(const std::string &url) = 0;
  // The listing browser of the first tree node (windows in order) that
  // shows the URL, in memory or not; null when none. No reference is added.
  virtual FluxBrowser *FindNodeListing(const std::string &url) = 0;
  // A listing of the URL is on its way: each window whose selected node
  // shows the URL empties its list pane and starts the busy animation (with
  // force always, else only while the node has no listing of its own or
  // that listing is still waiting). A window without roots stops the busy
  // animation.
  virtual void ListingPending(FluxBrowser *browser, const std::string &url, bool force) = 0;
  // The listing is there: every node showing the URL is filled from the
  // browser; the busy animation stops where such a node is selected.
  virtual void ListingDone(FluxBrowser *browser, const std::string &url) = 0;
  // Opening failed: windows whose selected node shows the URL show that
  // node's own listing again.
  virtual void RestoreListing(const std::string &url) = 0;
  virtual void MarkSecured(const std::string &url) = 0;
  virtual void StopBusyAnimations(const std::string &url) = 0;
  // The URL carries a new password: the profiles of the nodes showing it
  // take it.
  virtual void StoreChangedPassword(const std::string &url) = 0;
  // Ends the folder browser's session of the server unless a window still
  // shows it.
  virtual void DisconnectServerIfUnused(const std::string &server_url) = 0;
};

// The dialog's window and the questions and boxes it shows (parented to the
// owner window).
class ExploreStatusWindow {
 public:
  virtual ~ExploreStatusWindow() = default;
  // Makes the window (hidden, centred on its parent) unless it exists;
  // false when it cannot be made.
  virtual bool Create() = 0;
  virtual void Show() = 0;  // normal size, foreground, on top
  virtual void Hide() = 0;
  virtual bool IsShown() = 0;
  virtual void SetLines(const std::string &line1, const std::string &line2,
                        const std::string &line3) = 0;
  virtual void EnableCancel(bool on) = 0;
  virtual void StartTimer(int milliseconds) = 0;
  virtual void StopTimer() = 0;
  virtual void DrawAnimationFrame(int frame) = 0;
  // Dispatches one waiting event of the thread; false when it asked the
  // program to quit.
  virtual bool PumpOneEvent() = 0;
  // The status bar of the Explore window this queue belongs to (none for
  // the Manager's queue).
  virtual void SetStatusText(const std::string &text) = 0;
  enum class Icon { kNone, kError };
  virtual void ShowMessage(const std::string &text, const std::string &title, Icon icon) = 0;
  virtual CredentialsAnswer AskCredentials(const CredentialsRequest &request) = 0;
  virtual ChangePasswordAnswer AskChangePassword(const ChangePasswordRequest &request) = 0;
};

// A batch of entry requests for the Manager document.
struct DropSubmission {
  // receive: URLs; send: local paths in SDK form
  std::vector<std::string> names;
  bool send = false;
  std::string destination;  // send: the destination URL; receive: the local folder (SDK form)
  const Schedule *schedule = nullptr;
  std::string status_file;
  bool remove_on_error = false;
  bool move = false;
  bool remove_parent = false;
  // receive: the engine refuses a source already queued
  bool refuse_duplicate = false;
};
// Hands a batch to the transfer queue as one transfer entry (several files
// when the list holds several names). The one way in for a batch, whether
// the explorer's queue made it or it came from a drop or a paste (parsed
// from its DropList where it entered).
Err SubmitNames(TransferQueue &queue, const DropSubmission &submission);

class CExploreStatusDlg {
 public:
  static constexpr int kTimerMilliseconds = 40;
  // The quick poll after a step moved the queue on (a request started,
  // changed stage or ended), and how many quick polls follow such a step.
  static constexpr int kQuickPollMilliseconds = 2;
  static constexpr int kQuickPolls = 25;
  // The busy animation moves a frame every seven full ticks' time.
  static constexpr int kAnimationMilliseconds = 7 * kTimerMilliseconds;
  // Seconds a step waits for the browser before it gives up.
  static constexpr uint32_t kWaitSeconds = 180;

  CExploreStatusDlg(ExploreStatusWindow &window, ExploreWindows &windows,
                    FolderBrowserCalls &calls = SdkFolderBrowserCalls());
  ~CExploreStatusDlg();
  CExploreStatusDlg(const CExploreStatusDlg &) = delete;
  CExploreStatusDlg &operator=(const CExploreStatusDlg &) = delete;

  // Where the batches of transfer entries go (none: they are dropped).
  void set_transfer_queue(TransferQueue *queue) { transfer_queue_ = queue; }
  // The program runs hidden: no message box is shown (the prompts are).
  void set_hidden(bool hidden) { hidden_ = hidden; }
  // The status window's status bar shows listing progress.
  void set_has_status_window(bool on) { has_status_window_ = on; }
  // The clock of the waits, seconds since 1970.
  void set_clock(std::function<uint32_t()> clock) { clock_ = std::move(clock); }

  // Queueing: 0 queued, 1 a required argument is empty. Local paths are
  // native paths; URLs are SDK URL texts.
  Err QueueReceiveFolder(const std::string &url, const std::string &local_folder,
                         const std::string &status_file, bool remove_on_error,
                         const Schedule *schedule, bool move, CTransferEntry *entry);
  Err QueueSendFolder(const std::string &local_folder, const std::string &destination,
                      const std::string &status_file, bool remove_on_error,
                      const Schedule *schedule, bool move, CTransferEntry *entry);
  Err QueueReceiveFile(const std::string &url, const std::string &local_folder,
                       const std::string &status_file, bool remove_on_error,
                       const Schedule *schedule, bool move);
  Err QueueSendFile(const std::string &local_file, const std::string &destination,
                    const std::string &status_file, bool remove_on_error, const Schedule *schedule,
                    bool move);
  Err QueueDeleteFolder(const std::string &url);
  Err QueueDeleteFile(const std::string &url);
  Err QueueNewFolder(const std::string &parent_url, const std::string &name);
  Err QueueRename(const std::string &url, const std::string &new_name);
  Err QueueSendCommand(const std::string &url, const std::string &command);
  Err QueueChangePassword(const std::string &url, const std::string &user,
                          const std::string &old_password, const std::string &new_password);
  Err QueueConnect(ExploreTree *tree, CExploreProfile *profile);
  // 8 when no Explore window shows the URL.
  Err QueueRefresh(const std::string &url);
  Err QueueListFolder(const std::string &url);

  void StartQueue(bool quiet);
  void StopQueue();
  bool IsQueueEmpty() const;
  // Whether a request still to run, or an entry still to create, reports
  // to the status file; whether a folder of a request reporting to it
  // could not be read.
  bool HasStatusFile(const std::string &status_file) const;
  bool StatusFileFailed(const std::string &status_file) const {
    return failed_status_files_.count(status_file) != 0;
  }
  // Whether a folder to send or receive could not be opened or listed.
  bool TransferFailed() const { return transfer_failed_; }
  // The Cancel button.
  void Cancel();
  // The window was closed.
  void OnWindowDestroyed() { StopQueue(); }
  // One tick of the timer.
  void OnTimer();

  ExploreRequest *FindRequest(int32_t kind, const std::string &url, const char *target) const;
  void RememberServer(const std::string &url);
  void AddRefreshFolder(const std::string &url);
  int FlushRefreshFolders();
  // Turns the entry list into transfer entries; true when it is empty
  // afterwards.
  bool FlushEntryRequests();
  bool IsUrlShown(const std::string &url);

  // State, for the windows and the tests.
  const std::list<ExploreRequest *> &pending() const { return pending_; }
  const std::list<ExploreRequest *> &entry_requests() const { return entries_; }
  const std::list<std::string> &refresh_list() const { return refresh_; }
  const std::list<std::string> &server_list() const { return servers_; }
  Err last_result() const { return last_result_; }
  bool cancelled() const { return cancel_; }
  bool timer_running() const { return timer_running_; }
  // The interval the timer was last started with (milliseconds).
  int timer_interval() const { return timer_interval_; }
  bool prompt_open() const { return prompt_open_; }

  // The listing progress method (the dialog is its data): one waiting
  // event dispatched per object, the count shown every kParsingTextStep.
  static int ProgressPump(void *dialog, int count);
  static constexpr int kParsingTextStep = 100;
  // Syncs the browser with the progress method installed (unless a read
  // already has it), so that the windows' events go on during a long read.
  Err SyncWithHook(FluxBrowser *browser);
  // A listing is being read with the progress method installed.
  bool reading_listing() const { return progress_hook_; }

 private:
  using Node = std::list<ExploreRequest *>::iterator;

  ExploreRequest *new_request(int32_t kind, const std::string &url, const std::string &target = "",
                              const std::string &status_file = "", const std::string &mask = "");
  Err queue_entry_request(int32_t kind, const std::string &name, const std::string &destination,
                          const std::string &status_file, bool remove_on_error,
                          const Schedule *schedule, bool move);
  void push_head(ExploreRequest *request) { pending_.push_front(request); }
  void move_to_head(ExploreRequest *request);
  void free_all(std::list<ExploreRequest *> &list);
  bool browser_waiting(FluxBrowser *browser);
  void run_next_request();
  // Starts the timer: quick while quick polls are left, else a full tick.
  void start_timer();
  void show_request_status(const ExploreRequest &request);
  uint32_t now() const { return clock_(); }

  // The executor: one step of the head request.
  void execute_request();
  void execute_send_folder();
  void stage_open(ExploreRequest &request);
  void stage_wait_open(ExploreRequest &request);
  void stage_operate(ExploreRequest &request);
  void stage_wait_operation(ExploreRequest &request);
  bool handle_prompt(ExploreRequest &request, Err result);
  void report_connect_error(ExploreRequest &request, Err result);
  void expand_listing(ExploreRequest &request);
  bool set_progress_hook(FluxBrowser *browser, bool on);
  void notify_folder_listing(FluxBrowser *browser, const std::string &url, bool pending,
                             bool force);
  void insert_before(ExploreRequest *request);
  void insert_after(ExploreRequest *request);
  void remove_current() { remove_current_ = true; }
  void queue_refresh_after_if_shown(const std::string &url);
  void add_info(ExploreRequest &request, const std::string &text);
  void write_status(const ExploreRequest &request);
  void message(const std::string &text, const std::string &title, ExploreStatusWindow::Icon icon);
  void disconnect(const std::string &url);
  void submit_batch(DropSubmission &batch, Schedule *schedule);

  ExploreStatusWindow &window_;
  ExploreWindows &windows_;
  FolderBrowserCalls &calls_;
  TransferQueue *transfer_queue_ = nullptr;
  std::function<uint32_t()> clock_;
  bool hidden_ = false;
  bool has_status_window_ = false;
  bool window_made_ = false;

  bool prompt_open_ = false;
  bool cancel_ = false;
  bool timer_running_ = false;
  int animation_frame_ = 0;
  // Milliseconds of ticks since the animation's last frame.
  int animation_ms_ = 0;
  // The interval the running timer was started with.
  int timer_interval_ = kTimerMilliseconds;
  // Quick polls left before the timer falls back to its full tick.
  int quick_polls_ = 0;
  Err last_result_ = 0;
  bool busy_ = false;
  bool progress_hook_ = false;
  // The status bar shows a read's running count ("Parsing ..."), which
  // goes once the read is over.
  bool parsing_shown_ = false;
  std::list<ExploreRequest *> pending_;
  std::list<ExploreRequest *> entries_;
  std::set<std::string> failed_status_files_;
  bool transfer_failed_ = false;
  std::list<std::string> refresh_;
  std::list<std::string> servers_;

  // The step in progress: its node, and whether it ends by removing it.
  Node current_;
  bool has_current_ = false;
  bool remove_current_ = false;
};

}  // namespace fwc
