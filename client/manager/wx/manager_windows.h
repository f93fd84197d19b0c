// The program's windows over the Manager document: the Manager window, the
// progress window, the tray icon, the information windows and the drop
// target they share, with what each needs of the others.
#pragma once

#include <functional>
#include <memory>

#include "queue/queue_driver.h"
#include "manager/wx/entry_drop_target.h"
#include "manager/wx/manager_window.h"
#include "manager/wx/progress_window.h"
#include "queue/wx/queue_windows.h"
#include "manager/wx/tray_icon.h"

class ManagerWindows : public ManagerWindowHost,
                       public ProgressWindowHost,
                       public TrayIconHost,
                       public EntryDropHost,
                       public QueueWindows,
                       public fwc::DocumentObserver {
 public:
  ManagerWindows(fwc::CMorvexDoc &document, fwc::TransferQueueDriver &driver, bool hidden,
                 std::function<void()> exit);
  ~ManagerWindows() override;

  ManagerFrame *frame() { return frame_; }
  ProgressWindow *progress() { return progress_; }
  TrayIcon *tray() { return tray_.get(); }

  // ManagerWindowHost
  fwc::CMorvexDoc &Document() override { return document_; }
  void ShowProgressWindow() override;
  fwc::CTransferEntry *ProgressEntry() override;
  bool CancelProgressEntry(bool no_prompt) override;
  int StopsWaiting() override { return driver_.stops_in_progress(); }
  void ShowFileInfo(fwc::CTransferEntry *entry) override;
  void CloseAllFileInfo() override;
  void ShowAbout() override;
  void RequestExit() override { exit_(); }
  bool HasTrayIcon() override { return tray_ != nullptr; }

  // ProgressWindowHost
  void ShowManager() override;
  void SetQueuePaused(bool on) override { driver_.set_paused(on); }
  void SetEditing(bool) override {}
  uint32_t ReceivedSinceStill() override {
    return static_cast<uint32_t>(document_.received_count());
  }
  void AnimateTray(bool running) override;

  // TrayIconHost
  bool PreferencesOpen() override { return false; }
  void RunManagerCommand(int command) override;

  // QueueWindows
  void SetProgressEntry(fwc::CTransferEntry *entry) override { progress_->SetEntry(entry); }
  bool ProgressWindowExists() override { return progress_->IsShown(); }
  void ShowProgress(bool focus) override;
  void HideProgress() override { progress_->Hide(); }
  void UpdateProgressCounts() override { progress_->UpdateCounts(); }
  void ClearProgressFinalTexts() override { progress_->ClearKeptTexts(); }
  void UpdateEntryRow(fwc::CTransferEntry &entry) override;
  void ResetTrayTip() override;
  void BringManagerToFront() override { ShowManager(); }
  void CloseFileInfo(fwc::CTransferEntry &entry) override;
  void SelectList(int kind) override;

  // fwc::DocumentObserver
  void OnDocumentUpdate(int, fwc::CTransferEntry *) override { progress_->UpdateCounts(); }
  void OnEntryChanged(fwc::CTransferEntry &entry, int bits) override;

  // EntryDropHost
  void ReceiveDropped(const std::vector<std::string> &urls, bool from_text) override;
  void SendDropped(const std::vector<std::string> &paths) override;

 private:
  void on_frame_destroyed(wxWindowDestroyEvent &event);

  fwc::CMorvexDoc &document_;
  fwc::TransferQueueDriver &driver_;
  std::function<void()> exit_;
  ManagerFrame *frame_ = nullptr;
  ProgressWindow *progress_ = nullptr;
  std::unique_ptr<TrayIcon> tray_;
};
