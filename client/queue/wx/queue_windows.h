// What the transfer queue shows through the windows: the progress window's
// entry and visibility, a row of the Manager list, the tray tip.
#pragma once

namespace fwc {
class CTransferEntry;
}

class QueueWindows {
 public:
  virtual ~QueueWindows() = default;
  virtual void SetProgressEntry(fwc::CTransferEntry *entry) = 0;
  virtual bool ProgressWindowExists() = 0;
  virtual void ShowProgress(bool focus) = 0;
  virtual void HideProgress() = 0;
  virtual void UpdateProgressCounts() = 0;
  virtual void ClearProgressFinalTexts() = 0;
  virtual void UpdateEntryRow(fwc::CTransferEntry &entry) = 0;
  virtual void ResetTrayTip() = 0;
  virtual void BringManagerToFront() = 0;
  virtual void CloseFileInfo(fwc::CTransferEntry &entry) = 0;
  // Switches the Manager to the list of the kind unless it shows it.
  virtual void SelectList(int kind) = 0;
};
