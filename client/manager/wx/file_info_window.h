// File information windows: the information log of one entry, at most one
// window per entry, following the log while the transfer runs.
#pragma once

#include <wx/frame.h>

#include "core/wx/window_placer.h"
#include "queue/transfer_entry.h"

class wxTextCtrl;

class FileInfoWindow : public wxFrame {
 public:
  FileInfoWindow(fwc::CTransferEntry *entry);
  ~FileInfoWindow() override;
  void Refresh();
  // Shows the window at its place on the screen.
  void ShowPlaced();
  fwc::CTransferEntry *entry() const { return entry_.get(); }
  wxTextCtrl *text() const { return text_; }

 private:
  fwc::TransferEntryRef entry_;
  wxTextCtrl *text_;
  uint32_t last_size_ = 0;
  WindowPlacer placer_;
};

// The window of the entry brought up, or a new one; false when none could
// be made.
bool ShowFileInfo(fwc::CTransferEntry *entry);
void RefreshFileInfo(fwc::CTransferEntry *entry);
void CloseFileInfo(fwc::CTransferEntry *entry);
void CloseAllFileInfo();
FileInfoWindow *FindFileInfoWindow(wxWindow *window);
