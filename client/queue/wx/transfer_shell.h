// The windows side of the transfer queue: the Manager document and the
// queue driver on timer 5001 every 500 ms, worker requests carried to the
// user-interface thread with CallAfter (each with its own reference to the
// entry), and the message boxes of the prompts.
#pragma once

#include <wx/event.h>
#include <wx/timer.h>

#include <functional>
#include <memory>

#include "core/command_line.h"
#include "queue/manager_document.h"
#include "queue/queue_driver.h"
#include "queue/wx/queue_windows.h"

class wxWindow;

class TransferShell : public wxEvtHandler, public fwc::ManagerShell, public fwc::QueueShell {
 public:
  // quit: the program's exit path; owner: the window that owns the boxes.
  TransferShell(const fwc::CommandLineOptions &options, int day_log, std::function<void()> quit,
                std::function<wxWindow *()> owner);
  ~TransferShell() override;

  // Opens the document (loads the saved entries) and arms the timer.
  bool Open();
  fwc::CMorvexDoc &document() { return *document_; }
  fwc::TransferQueueDriver &driver() { return *driver_; }

  // fwc::ManagerShell
  bool IsHidden() override;
  bool ShowProgressOption() override;
  bool DayLogEnabled() override { return day_log_ != 0; }
  bool IsQueuePaused() override { return driver_->paused(); }
  void ClearQueuePause() override { driver_->set_paused(false); }
  void PostWorkerMessage(int message, fwc::TransferEntryRef entry) override;
  bool PumpEvents() override;
  void AddStopInProgress(int delta) override { driver_->AddStopInProgress(delta); }
  void ShowMessage(const std::string &text) override;
  void ShowProgressWindow() override {}
  void CloseFileInfo(fwc::CTransferEntry &entry) override {
    if (windows_) windows_->CloseFileInfo(entry);
  }
  void SelectList(int kind) override {
    if (windows_) windows_->SelectList(kind);
  }
  // fwc::ManagerShell and fwc::QueueShell
  void RequestQueuePass() override;

  // fwc::QueueShell
  bool QuitWhenDone() override;
  void KillQueueTimer() override { timer_.Stop(); }
  void ArmQueueTimer() override;
  uint64_t TickCount() override;
  fwc::CTransferEntry *ProgressEntry() override { return progress_.get(); }
  void SetProgressEntry(fwc::CTransferEntry *entry) override {
    progress_ = fwc::TransferEntryRef(entry);
    if (windows_) windows_->SetProgressEntry(entry);
  }
  bool ProgressWindowExists() override { return windows_ && windows_->ProgressWindowExists(); }
  void ShowProgress(bool focus) override {
    if (windows_) windows_->ShowProgress(focus);
  }
  void HideProgress() override {
    if (windows_) windows_->HideProgress();
  }
  void UpdateProgressCounts() override {
    if (windows_) windows_->UpdateProgressCounts();
  }
  void ClearProgressFinalTexts() override {
    if (windows_) windows_->ClearProgressFinalTexts();
  }
  void UpdateEntryRow(fwc::CTransferEntry &entry) override {
    if (windows_) windows_->UpdateEntryRow(entry);
  }
  void ResetTrayTip() override {
    if (windows_) windows_->ResetTrayTip();
  }
  // The windows that show what the queue decides (none: nothing is shown).
  void SetWindows(QueueWindows *windows) { windows_ = windows; }
  void ShowError(const std::string &text) override;
  void PostExit() override;
  bool AskYesNo(const std::string &text) override;
  void ShowInformation(const std::string &text, const std::string &title) override;
  void OpenWebPage(const std::string &url) override;
  void BringManagerToFront() override {
    if (windows_) windows_->BringManagerToFront();
  }
  bool AskCredentials(const std::string &text, std::string *user, std::string *password) override;
  bool AskNewPassword(const std::string &text, std::string *user, std::string *old_password,
                      std::string *new_password) override;

 private:
  void on_timer(wxTimerEvent &event);

  const fwc::CommandLineOptions &options_;
  int day_log_;
  std::function<void()> quit_;
  std::function<wxWindow *()> owner_;
  std::unique_ptr<fwc::CMorvexDoc> document_;
  std::unique_ptr<fwc::TransferQueueDriver> driver_;
  fwc::TransferEntryRef progress_;
  QueueWindows *windows_ = nullptr;
  wxTimer timer_;
  bool exit_posted_ = false;
};
