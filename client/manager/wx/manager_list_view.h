// The Manager list: a report-style list of the document's entries of one
// list at a time, with its columns, sort order, row icons, context menus
// and the entry commands. What the list decides comes from
// manager/manager_view_model.h; this file only applies it.
#pragma once

#include <wx/listctrl.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "manager/manager_view_model.h"
#include "queue/manager_document.h"

class ManagerWindows;
class wxImageList;

class ManagerListView : public wxListCtrl, public fwc::QueueObserver {
 public:
  // show_frame brings the window that holds the list to the front.
  ManagerListView(wxWindow *parent, ManagerWindows &host, std::function<void()> show_frame);
  ~ManagerListView() override;

  // Reads the profile values, makes the columns and fills the list.
  void InitialUpdate();
  // Walks the list as the hint says (manager_view_model.h).
  void OnDocumentUpdate(int hint, fwc::CTransferEntry *entry);
  // fwc::QueueObserver
  void OnEntryAdded(fwc::CTransferEntry &entry) override {
    OnDocumentUpdate(fwc::kHintAdded, &entry);
  }
  void OnEntryChanged(fwc::CTransferEntry *entry, int bits) override;
  void OnEntryRemoved(fwc::CTransferEntry *entry) override {
    OnDocumentUpdate(fwc::kHintRemoved, entry);
  }

  void ShowList(uint32_t kind);
  // The list the profile says is shown (Files to Receive when none), and
  // storing the one shown.
  static uint32_t StoredList();
  static void StoreShownList(uint32_t kind);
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
  void change_destination();
  void edit_schedule();
  void transfer_now();
  void set_move();
  void show_information();
  void locate();
  int state_icon(fwc::CTransferEntry *entry);
  std::string cache_folder_native() const;

  ManagerWindows &host_;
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
  // The client width of the last fit.
  int client_width_ = 0;
  bool editing_ = false;
  fwc::RowSelectionModel selection_;
  std::unique_ptr<wxImageList> images_;
  std::map<const fwc::CTransferEntry *, fwc::SortKeys> sort_keys_;
};
