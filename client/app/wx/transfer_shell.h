// The windows side of the transfer queue: the Manager document and the
// queue driver on timer 5001 every 500 ms, worker requests carried to the
// user-interface thread with CallAfter (each with its own reference to the
// entry), and the message boxes of the prompts.
#pragma once

#include <wx/event.h>
#include <wx/timer.h>

#include <functional>
#include <memory>

#include "app/command_line.h"
#include "app/manager_document.h"
#include "app/queue_driver.h"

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

  // fwc::QueueShell
  bool QuitWhenDone() override;
  void KillQueueTimer() override { timer_.Stop(); }
  void ArmQueueTimer() override;
  uint64_t TickCount() override;
  fwc::CTransferEntry *ProgressEntry() override { return progress_.get(); }
  void SetProgressEntry(fwc::CTransferEntry *entry) override {
    progress_ = fwc::TransferEntryRef(entry);
  }
  bool ProgressWindowExists() override { return false; }
  void ShowProgress(bool) override {}
  void HideProgress() override {}
  void UpdateProgressCounts() override {}
  void ClearProgressFinalTexts() override {}
  void UpdateEntryRow(fwc::CTransferEntry &) override {}
  void ResetTrayTip() override {}
  void ShowError(const std::string &text) override;
  void PostExit() override;
  bool AskYesNo(const std::string &text) override;
  void ShowInformation(const std::string &text, const std::string &title) override;
  void OpenWebPage(const std::string &url) override;
  void BringManagerToFront() override {}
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
  wxTimer timer_;
  bool exit_posted_ = false;
};
