// What the transfer queue needs of the windows around it: the one interface
// the window side implements (and the tests replace). The calls marked "any
// thread" may come from a worker; all others come on the user-interface
// thread.
#pragma once

#include <cstdint>
#include <string>

#include "queue/transfer_entry.h"

struct Schedule;

namespace fwc {

class QueueWindows {
 public:
  virtual ~QueueWindows() = default;

  // The user-interface thread's loop.
  // Any thread: carries a worker's request for the user to the
  // user-interface thread, where the queue driver answers it.
  virtual void PostWorkerMessage(int message, TransferEntryRef entry) = 0;
  // Any thread: a queue pass as soon as the user-interface thread is free.
  virtual void RequestQueuePass() = 0;
  // Handles the events that wait; false once the program quits.
  virtual bool PumpEvents() = 0;
  // The timer of the queue's passes (TransferQueueDriver::kIntervalMs).
  virtual void ArmQueueTimer() = 0;
  virtual void KillQueueTimer() = 0;
  virtual uint64_t TickCount() = 0;
  // Ends the program through its normal exit path.
  virtual void PostExit() = 0;

  // What the windows show.
  virtual void SetProgressEntry(CTransferEntry *entry) = 0;
  virtual bool ProgressWindowExists() = 0;
  virtual void ShowProgress(bool focus) = 0;
  virtual void HideProgress() = 0;
  virtual void UpdateProgressCounts() = 0;
  virtual void ClearProgressFinalTexts() = 0;
  virtual void UpdateEntryRow(CTransferEntry &entry) = 0;
  virtual void ResetTrayTip() = 0;
  virtual void BringManagerToFront() = 0;
  // Closes the information windows of the entry.
  virtual void CloseFileInfo(CTransferEntry &entry) = 0;
  // Switches the Manager to the list of the kind (kKindReceive or
  // kKindSend) unless it shows it.
  virtual void SelectList(int kind) = 0;

  // What the windows tell and ask.
  virtual void ShowWarning(const std::string &text) = 0;
  virtual void ShowError(const std::string &text) = 0;
  virtual void ShowInformation(const std::string &text, const std::string &title) = 0;
  virtual void OpenWebPage(const std::string &url) = 0;
  virtual bool AskYesNo(const std::string &text) = 0;
  // The exit warning with its text: true when the user chose to exit.
  virtual bool AskExitWarning(const std::string &text) = 0;
  // User name and password: false when cancelled.
  virtual bool AskCredentials(const std::string &text, std::string *user,
                              std::string *password) = 0;
  virtual bool AskNewPassword(const std::string &text, std::string *user, std::string *old_password,
                              std::string *new_password) = 0;
  // The schedule editor over the Manager: true on OK with *schedule the
  // new schedule (the caller's to free); on Cancel *schedule is untouched.
  virtual bool EditSchedule(Schedule **schedule) = 0;
  // A download's destination folder is missing: true when the user wants
  // to choose another (folder in SDK form).
  virtual bool AskMissingFolder(const std::string &folder, const std::string &name) = 0;
  // A folder the user opened with Open URL is for browsing: an Explore
  // window opens on it. False when it cannot be shown there.
  virtual bool OpenURLInExplorer(const std::string &url) = 0;
  // A destination for a received file: a file name in a folder, or with
  // folder_mode a folder only; names and folders in SDK form, the folder
  // ending with '/'. False when cancelled.
  virtual bool ChooseReceiveDestination(const std::string &name, const std::string &folder,
                                        bool folder_mode, std::string *chosen_name,
                                        std::string *chosen_folder) = 0;
};

}  // namespace fwc
