// The Manager window: a frame with the toolbar and its list selector, the
// menus and a status bar around the Manager list.
#pragma once

#include <wx/frame.h>

#include "core/window_placement.h"
#include "core/wx/window_placer.h"
#include "manager/wx/manager_list_view.h"

class ManagerWindows;
class wxChoice;

class ManagerFrame : public wxFrame {
 public:
  ManagerFrame(ManagerWindows &host, bool start_hidden);
  ~ManagerFrame() override;

  ManagerListView *view() { return view_; }
  // Selects the selector's items whose kind is kind; the item count.
  int SelectListInCombo(uint32_t kind);
  uint32_t GetSelectedListKind() const;
  void ShowManager();
  // Builds the menus, toolbar and status bar first if they are not there
  // yet (a window made hidden).
  bool Show(bool show = true) override;
  // Saves the settings and lets go of the host; called once before the
  // host or the document goes.
  void Detach();

  // Where the window stands when it is made: the saved placement, kept
  // reachable on this screen.
  static fwc::FramePlacement StartPlacement();
  // What the window keeps of itself when it goes: the explore profiles,
  // and, while the program saves its settings, the list's column widths
  // (a window never made has measured none) and the placement.
  static void SaveSettings(const fwc::FramePlacement &placement, ManagerListView *view);
  // The same for a window that a run without windows never made: it
  // stands where it would have been placed, in its normal state.
  static void SaveUnmadeSettings();

 private:
  fwc::FramePlacement current_placement() const;
  void build_chrome();
  void build_menus();
  void build_toolbar();
  void on_command(wxCommandEvent &event);
  void on_update_ui(wxUpdateUIEvent &event);
  void on_list_choice(wxCommandEvent &event);
  void on_close(wxCloseEvent &event);
  void on_size(wxSizeEvent &event);
  void on_idle(wxIdleEvent &event);

  ManagerWindows &host_;
  bool detached_ = false;
  bool chrome_built_ = false;
  ManagerListView *view_ = nullptr;
  wxChoice *lists_ = nullptr;
  int last_width_ = -1;
  WindowPlacer placer_;
};
