// The progress window: follows the entry the queue works on at three
// levels of detail, with Manager, Pause (Resume, Restart) and Cancel and an
// "Always On Top" choice in its system menu. What it shows is decided by
// manager/progress_model.h.
#pragma once

#include <wx/frame.h>

#include <functional>

#include "core/window_placement.h"
#include "core/wx/window_placer.h"
#include "manager/progress_model.h"
#include "queue/manager_document.h"
#include "res/string_ids.h"

class wxButton;
class wxGauge;
class wxStaticText;
class wxStaticBitmap;
class wxGenericStaticBitmap;
class wxStaticLine;
class ManagerWindows;
class CHyperlink;

class ProgressWindow : public wxFrame {
 public:
  // follow: the entry shown and the texts kept of the last one; it
  // outlives the window.
  ProgressWindow(ManagerWindows &host, fwc::ProgressFollow &follow);
  ~ProgressWindow() override;

  void SetEntry(fwc::CTransferEntry *entry);
  fwc::CTransferEntry *entry() const { return follow_.entry(); }
  void UpdateCounts();
  void ClearKeptTexts() { follow_.ClearKeptTexts(); }
  void UpdateDisplay();
  // Removes or reschedules the entry; false when nothing was done.
  bool CancelEntry(bool no_prompt);
  void SetOnTop(bool on);
  bool on_top() const { return on_top_; }
  int shown_level() const { return level_; }
  void SetLevel(int level);
  // Shows the window, without taking the focus, at its stored place; the
  // profile remembers that it is shown.
  void ShowPlaced();
  // Puts the shown window in front of the others and leaves the focus
  // where it is.
  void BringToFront();
  // Hides the window; the profile remembers that it is not shown.
  void HideWindow();
  // Whether the window was shown when the program last let it be (the
  // profile's "Palette"/"Visible").
  static bool VisibleSetting();
  // Stores whether the window is shown, for the next start.
  static void StoreVisible(bool shown);

 private:
  void layout_level();
  void on_pause(wxCommandEvent &event);
  void on_cancel(wxCommandEvent &event);
  void on_manager(wxCommandEvent &event);
  void on_close(wxCloseEvent &event);
  void on_move(wxMoveEvent &event);
  void save_settings();

  ManagerWindows &host_;
  fwc::ProgressFollow &follow_;
  uint64_t last_done_ = 0, last_total_ = 100;
  bool cancelling_ = false;
  bool on_top_ = false;
  int desired_level_ = 2;
  int level_ = -1;
  fwc::PalettePoint position_ = fwc::kNoPalettePosition;
  WindowPlacer placer_;
  int pause_tip_id_ = fwc::kIdsPauseTip;

  wxStaticText *sends_, *receives_, *status_, *percent_, *file_, *size_, *remaining_;
  wxGenericStaticBitmap *about_;
  wxStaticBitmap *icon_;
  wxGauge *bar_;
  wxStaticLine *line_details_, *line_bar_;
  wxButton *manager_, *pause_, *cancel_;
  // Kept hidden (see the .cpp).
  wxStaticText *product_;
  wxButton *update_, *help_;
  CHyperlink *report_link_;
};
