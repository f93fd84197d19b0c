// The Manager window: a frame with the toolbar and its list selector, the
// menus and a status bar around the Manager list, a report-style list of
// the document's entries of one list at a time. What the list decides
// comes from app/manager_view_model.h; this file only applies it.
#pragma once

#include <wx/frame.h>
#include <wx/listctrl.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "queue/manager_document.h"
#include "manager/manager_view_model.h"
#include "core/wx/menu_ids.h"
#include "core/wx/window_placer.h"

class wxChoice;
class wxImageList;
class EntryDropTarget;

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

class ManagerListView : public wxListCtrl, public fwc::DocumentObserver {
 public:
  // show_frame brings the window that holds the list to the front.
  ManagerListView(wxWindow *parent, ManagerWindowHost &host, std::function<void()> show_frame);
  ~ManagerListView() override;

  // Reads the profile values, makes the columns and fills the list.
  void InitialUpdate();
  // fwc::DocumentObserver
  void OnDocumentUpdate(int hint, fwc::CTransferEntry *entry) override;
  void OnEntryChanged(fwc::CTransferEntry &entry, int bits) override;

  void ShowList(uint32_t kind);
  uint32_t shown_mask() const { return shown_mask_; }
  void AutoSizeColumns(bool redraw);
  void SaveColumnWidths();
  fwc::CommandContext CommandContextNow(uint32_t selector_kind) const;
  void RunCommand(int command);
  bool editing() const { return editing_; }
  void SelectRowsByIndex(const std::vector<long> &rows);
  std::vector<fwc::CTransferEntry *> SelectedEntries() const;
  fwc::CTransferEntry *EntryAt(long row) const;
  long RowOf(const fwc::CTransferEntry *entry) const;
  bool auto_column_resize() const { return auto_column_resize_; }
  // Stops observing the document (before the document goes).
  void Detach();
  void UpdateEntryRow(fwc::CTransferEntry *entry) { update_row(entry); }

 private:
  void insert_row(fwc::CTransferEntry *entry);
  void update_row(fwc::CTransferEntry *entry);
  void fill_row(fwc::CTransferEntry *entry, long row);
  void sort_rows();
  void on_column_click(wxListEvent &event);
  void on_left_down(wxMouseEvent &event);
  void on_right_down(wxMouseEvent &event);
  void on_double_click(wxListEvent &event);
  void on_key_down(wxKeyEvent &event);
  void on_header_right_click(wxListEvent &event);
  void remove_selected();
  void transfer_now();
  void set_move();
  void show_information();
  void locate();
  int state_icon(fwc::CTransferEntry *entry);
  std::string cache_folder_native() const;

  ManagerWindowHost &host_;
  std::function<void()> show_frame_;
  bool detached_ = false;
  uint32_t shown_mask_ = fwc::kKindReceive;
  int sort_column_ = 0;
  bool sort_ascending_ = true;
  bool auto_column_resize_ = true;
  // The last fit had to shrink the columns below their texts' widths.
  bool columns_shrunk_ = false;
  // A row's text became wider than its column since the last fit.
  bool columns_outgrown_ = false;
  bool editing_ = false;
  fwc::RowSelectionModel selection_;
  std::unique_ptr<wxImageList> images_;
  std::map<const fwc::CTransferEntry *, fwc::SortKeys> sort_keys_;
};

class ManagerFrame : public wxFrame {
 public:
  ManagerFrame(ManagerWindowHost &host, bool start_hidden);
  ~ManagerFrame() override;

  ManagerListView *view() { return view_; }
  // Selects the selector's items whose kind is kind; the item count.
  int SelectListInCombo(uint32_t kind);
  uint32_t GetSelectedListKind() const;
  void ShowManager();
  void SavePlacement();
  // Saves the settings and lets go of the host; called once before the
  // host or the document goes.
  void Detach();

 private:
  void build_menus();
  void build_toolbar();
  void on_command(wxCommandEvent &event);
  void on_update_ui(wxUpdateUIEvent &event);
  void on_list_choice(wxCommandEvent &event);
  void on_close(wxCloseEvent &event);
  void on_size(wxSizeEvent &event);
  void on_idle(wxIdleEvent &event);

  ManagerWindowHost &host_;
  bool detached_ = false;
  ManagerListView *view_ = nullptr;
  wxChoice *lists_ = nullptr;
  int last_width_ = -1;
  WindowPlacer placer_;
};
