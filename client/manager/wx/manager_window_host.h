// What the Manager window and its list need from the program around them.
#pragma once

#include "queue/manager_document.h"

// What the Manager window needs from the program around it.
class ManagerWindowHost {
 public:
  virtual ~ManagerWindowHost() = default;
  virtual fwc::CMorvexDoc &Document() = 0;
  virtual void ShowProgressWindow() = 0;
  virtual fwc::CTransferEntry *ProgressEntry() = 0;
  // The progress window's cancel path for its own entry.
  virtual bool CancelProgressEntry(bool no_prompt) = 0;
  virtual int StopsWaiting() = 0;
  virtual void ShowFileInfo(fwc::CTransferEntry *entry) = 0;
  virtual void CloseAllFileInfo() = 0;
  virtual void ShowAbout() = 0;
  virtual void RequestExit() = 0;
  // Whether a tray icon keeps the program reachable while the window is
  // hidden; without one closing the window minimises it.
  virtual bool HasTrayIcon() = 0;
};
