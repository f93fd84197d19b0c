// The program's windows over the transfer queue: the Manager window, the
// progress window, the tray icon, the information windows and the drop
// target they share, with what each needs of the others. They are the
// queue's QueueWindows: its timer, the hand-over of worker requests to the
// user-interface thread (CallAfter, each with its own reference to the
// entry), what it shows and the message boxes of its prompts.
#pragma once

#include <wx/event.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "explorer/manager_explore_queue.h"
#include "explorer/wx/explore_open.h"
#include "explorer/wx/explore_status_window.h"
#include "manager/wx/entry_drop_target.h"
#include "manager/wx/manager_frame.h"
#include "manager/wx/progress_window.h"
#include "manager/wx/tray_icon.h"
#include "prefs/prefs_hooks.h"
#include "queue/transfer_queue.h"

class ManagerWindows : public wxEvtHandler, public fwc::QueueWindows, public fwc::QueueObserver {
 public:
  // exit: the program's exit path. The windows open once the queue has
  // loaded its entries.
  ManagerWindows(bool hidden, std::function<void()> exit);
  ~ManagerWindows() override;
  // Makes the windows over the queue; the folder expander's status
  // window is the Manager's.
  void Open(fwc::TransferQueue &queue, fwc::ManagerExploreQueue &folders);
  // The windows let go of the document (saving their settings) before the
  // queue goes; they take its last calls without showing anything.
  void Detach();

  // The Manager window, made now if it was not yet (a run without windows
  // makes it when something first needs it); nullptr once it is going.
  ManagerFrame *frame();
  // The Manager window if it has been made and is not going, else nullptr.
  ManagerFrame *made_frame() { return frame_gone_ ? nullptr : frame_; }
  // Whether there is a Manager window or one can still be made.
  bool frame_available() const { return !frame_gone_ && (frame_ != nullptr || shows()); }
  // The program ends: the Manager window goes (none is made any more).
  void DestroyFrame();
  // The progress window once it has been shown, else nullptr.
  ProgressWindow *progress() { return progress_; }
  TrayIcon *tray() { return tray_.get(); }

  // What the Manager window and its list ask for.
  fwc::CMorvexDoc &Document() { return queue_->document(); }
  void ShowProgressWindow();
  // Puts the progress window in front of the others when it is shown; the
  // focus stays where it is.
  void BringProgressToFront() {
    if (ProgressWindowExists()) progress_->BringToFront();
  }
  fwc::CTransferEntry *ProgressEntry();
  // The progress window shows no entry (the queue lets go of it).
  void ClearProgressEntry() {
    if (queue_) queue_->set_progress_entry(nullptr);
  }
  bool CancelProgressEntry(bool no_prompt);
  int StopsWaiting() { return queue_->driver().stops_in_progress(); }
  void ShowFileInfo(fwc::CTransferEntry *entry);
  void CloseAllFileInfo();
  void ShowAbout();
  void RequestExit() { exit_(); }
  // The Open URL, Receive Files and Send Files commands; Send Files to a
  // destination already known (the list of local files to send).
  void OpenURL();
  // What Open URL does with the URL the user typed.
  void OpenGivenURL(const std::string &url);
  void ReceiveFiles();
  void SendFiles();
  // 14 (cancel) when the user cancelled.
  Err SendFilesTo(const std::string &destination);
  // The Send File(s) request dialog: the destination URL it composed (with
  // the password), or nothing when cancelled.
  std::optional<std::string> AskSendDestination();
  // Explore: the explore profiles dialog over the Manager, whose chosen
  // profiles open an Explore window.
  void Explore();
  // What an Explore window reaches of the Manager.
  fwexplore::ManagerLinks ExplorerLinks();
  // The queue's exit confirmation (true: exit now).
  bool ConfirmExit() { return queue_ == nullptr || queue_->driver().ConfirmExit(); }
  bool HasTrayIcon() { return tray_ != nullptr; }

  // What the progress window asks for.
  void ShowManager();
  void SetQueuePaused(bool on) { queue_->set_paused(on); }
  void SetEditing(bool) {}
  uint32_t ReceivedSinceStill() {
    return static_cast<uint32_t>(queue_->document().received_count());
  }
  void AnimateTray(bool running);

  // What the tray icon asks for; its menu's commands go to the Manager
  // window.
  bool PreferencesOpen() { return preferences_open_; }
  // The Preferences sheet over parent (null: the Manager window) at the
  // page; the page to keep (the page itself while a sheet is open).
  int ShowPreferences(int page, wxWindow *parent = nullptr);
  // What the sheet asks of the default web browser.
  void SetPrefsBrowserHooks(std::unique_ptr<fwc::PrefsBrowserHooks> hooks) {
    prefs_browser_ = std::move(hooks);
  }
  void RunManagerCommand(int command);

  // fwc::QueueWindows
  void PostWorkerMessage(int message, fwc::TransferEntryRef entry) override;
  void RequestQueuePass() override;
  bool PumpEvents() override;
  void ArmQueueTimer() override;
  void KillQueueTimer() override { timer_.Stop(); }
  uint64_t TickCount() override;
  void PostExit() override;
  void SetProgressEntry(fwc::CTransferEntry *entry) override;
  bool ProgressWindowExists() override { return shows() && progress_ && progress_->IsShown(); }
  void ShowProgress(bool focus) override;
  void HideProgress() override;
  void UpdateProgressCounts() override;
  void ClearProgressFinalTexts() override;
  void UpdateEntryRow(fwc::CTransferEntry &entry) override;
  void ResetTrayTip() override;
  void BringManagerToFront() override { ShowManager(); }
  bool OpenURLInExplorer(const std::string &url) override;
  void CloseFileInfo(fwc::CTransferEntry &entry) override;
  void SelectList(int kind) override;
  void ShowWarning(const std::string &text) override;
  void ShowError(const std::string &text) override;
  void ShowInformation(const std::string &text, const std::string &title) override;
  void OpenWebPage(const std::string &url) override;
  bool AskYesNo(const std::string &text) override;
  bool AskExitWarning(const std::string &text) override;
  bool AskCredentials(const std::string &text, std::string *user, std::string *password) override;
  bool AskNewPassword(const std::string &text, std::string *user, std::string *old_password,
                      std::string *new_password) override;
  bool EditSchedule(Schedule **schedule) override;
  bool AskMissingFolder(const std::string &folder, const std::string &name) override;
  bool ChooseReceiveDestination(const std::string &name, const std::string &folder,
                                bool folder_mode, std::string *chosen_name,
                                std::string *chosen_folder) override;

  // fwc::QueueObserver
  void OnEntryAdded(fwc::CTransferEntry &) override { UpdateProgressCounts(); }
  void OnEntryChanged(fwc::CTransferEntry *entry, int bits) override;
  void OnEntryRemoved(fwc::CTransferEntry *) override { UpdateProgressCounts(); }

  // What the drop target hands over: dropped URLs become downloads,
  // dropped local files uploads.
  void ReceiveDropped(const std::vector<std::string> &urls, bool from_text);
  void SendDropped(const std::vector<std::string> &paths);

 private:
  void on_frame_destroyed(wxWindowDestroyEvent &event);
  void on_frame_activated(wxActivateEvent &event);
  // A send of local files (native paths) to the destination URL: a file
  // goes to the destination's folder under its own name.
  void send_paths(const std::vector<std::string> &paths, const std::string &destination,
                  const Schedule *schedule, bool move, bool ask_schedule);
  void on_timer(wxTimerEvent &event);
  void make_frame();
  // Whether the windows are open and not yet detached.
  bool shows() const { return opened_ && !detached_; }
  // The progress window, made now if it was not yet.
  ProgressWindow *progress_window();
  void post_progress_update(bool counts);

  bool hidden_;
  std::function<void()> exit_;
  fwc::TransferQueue *queue_ = nullptr;
  bool detached_ = false;
  bool exit_posted_ = false;
  // A queue pass, or an update of the progress window (with its counts or
  // not), waits for the next turn of the event loop: requests made before
  // it runs are served by that one.
  bool pass_posted_ = false;
  bool progress_update_posted_ = false;
  bool progress_counts_due_ = false;
  wxTimer timer_;
  ManagerFrame *frame_ = nullptr;
  // The Manager window was made once; it is going or gone (it is not
  // made again).
  bool frame_made_ = false;
  bool frame_gone_ = false;
  // Whether the Manager has been active since it was made.
  bool frame_activated_ = false;
  bool opened_ = false;
  // What the progress window follows; the window itself is made when it
  // is first shown (a run without windows never makes it).
  fwc::ProgressFollow progress_follow_;
  ProgressWindow *progress_ = nullptr;
  std::unique_ptr<TrayIcon> tray_;
  bool preferences_open_ = false;
  std::unique_ptr<fwc::PrefsBrowserHooks> prefs_browser_ =
      std::make_unique<fwc::PrefsBrowserHooks>();
  // The window and timer of the document's explore request queue.
  fwc::ManagerExploreQueue *folders_ = nullptr;
  std::unique_ptr<fwexplore::ExploreStatusWindowWx> explore_window_;
};
