// The two panes of an Explore window: the folder tree on the left (one root
// per explore profile, folders below as far as they were listed) and the
// item list on the right (the content of the folder selected in the tree).
// Every tree node and every list row owns an explore item.
#pragma once

#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "explorer/explore_item.h"
#include "explorer/explore_queue.h"
#include "explorer/explorer_settings.h"
#include "res/wx/icons.h"

class wxActivityIndicator;
class wxImageList;
class wxTextCtrl;

namespace fwexplore {

class CFtpBrowser;
class IconRowsWindow;

// The menu id of an explorer command (the toolkit takes ids below 0x7fff)
// and back.
int ExploreMenuId(int command);
int ExploreCommandOfMenuId(int id);

// The explorer's images of a window, 16 and 32 pixels, at the same index
// in both lists; the panes share them.
class ExploreImages {
 public:
  ExploreImages();
  ~ExploreImages();
  ExploreImages(const ExploreImages &) = delete;
  ExploreImages &operator=(const ExploreImages &) = delete;
  wxImageList *small_list() const { return small_; }
  wxImageList *large_list() const { return large_; }
  // A file type's image is the desktop's icon for it, when it has one.
  int IndexOf(const fwc::ExploreIcon &icon);
  int IndexOf(ProgramImage image);
  // The image at the index with the local-copy mark over it.
  int MarkedIndexOf(int index);

 private:
  wxImageList *small_;
  wxImageList *large_;
  std::map<ProgramImage, int> indexes_;
  std::map<std::string, int> file_types_;  // -1: the desktop has none
  std::map<int, int> marked_;
};

class CShellViewTreeList : public wxTreeCtrl, public fwc::ExploreTree {
 public:
  CShellViewTreeList(wxWindow *parent, CFtpBrowser &frame);
  ~CShellViewTreeList() override;

  // A root for a copy of the profile (the same id), connected through the
  // window's queue; selected when nothing is.
  bool InsertProfileRoot(fwc::CExploreProfile *profile);
  void OnConnected(fwc::CExploreProfile *profile, FluxBrowser *browser) override;
  void OnConnectFailed(fwc::CExploreProfile *profile) override;
  // The node's folders from the browser's listing (see the .cpp).
  void FillFolder(FluxBrowser *browser, const wxTreeItemId &node);
  // The node (and its children) from listings other nodes or the cache hold.
  void FillFromCache(const wxTreeItemId &node);
  // The next node showing the URL after start (none: from the first root).
  wxTreeItemId FindItemByUrl(const std::string &url, const wxTreeItemId &start = {}) const;
  // Every node showing the URL.
  std::vector<wxTreeItemId> NodesShowing(const std::string &url) const;
  bool HasRootForUrl(const std::string &url) const;
  void MarkSecured(const std::string &url);
  void RemoveRoot(const wxTreeItemId &node);
  void GoUp();
  // Rows of the roots, in order.
  std::vector<wxTreeItemId> Roots() const;
  bool IsRoot(const wxTreeItemId &node) const;
  // The id of the profile in the program's list a root was made for.
  int RootProfileId(const wxTreeItemId &root) const;

  fwc::CExploreItem *ItemOf(const wxTreeItemId &node) const;
  wxTreeItemId selected_node() const { return selected_; }
  // The node under the last right-click; Take clears it.
  wxTreeItemId context_node() const { return context_; }
  wxTreeItemId TakeContextNode();
  // The node the tree's commands apply to: the context node, else the
  // selected one.
  wxTreeItemId CommandNode() const { return context_.IsOk() ? context_ : selected_; }
  // Shows the node's folder listing in the item list (a node selected or
  // a listing came).
  void ShowNodeInList(const wxTreeItemId &node);
  // The node's not-loaded icons again (a refresh is on its way).
  void MarkNotLoaded(const wxTreeItemId &node);
  void SetNodeIcons(const wxTreeItemId &node);
  // The node under a screen point (none when there is none).
  wxTreeItemId NodeAtScreen(const wxPoint &screen);

 private:
  void OnSelChanged(wxTreeEvent &event);
  void OnExpanding(wxTreeEvent &event);
  void OnBeginLabelEdit(wxTreeEvent &event);
  void OnEndLabelEdit(wxTreeEvent &event);
  void OnItemMenu(wxTreeEvent &event);
  void OnRightDown(wxMouseEvent &event);
  void OnActivated(wxTreeEvent &event);
  void OnDeleteItem(wxTreeEvent &event);
  void OnKeyDown(wxTreeEvent &event);
  void ShowContextMenu(const wxTreeItemId &node, const wxPoint &at);
  wxTreeItemId AddChild(const wxTreeItemId &parent, fwc::CExploreItem *item);
  void ForEachNode(const wxTreeItemId &from,
                   const std::function<void(const wxTreeItemId &)> &fn) const;
  wxTreeItemId FindInRoot(const wxTreeItemId &node, const std::string &url) const;
  void AfterConnected(const wxTreeItemId &root, FluxBrowser *browser);
  // The nodes from the root down to the server's initial folder (each
  // with a browser of its cached listing); the deepest, or none.
  wxTreeItemId MakeInitialChain(const wxTreeItemId &root, const std::string &folder);
  bool IsDescendant(const wxTreeItemId &ancestor, const wxTreeItemId &node) const;

  CFtpBrowser &frame_;
  wxTreeItemId hidden_root_;
  wxTreeItemId context_, selected_;
  wxTreeItemId initial_;  // the deepest node made for a server's initial folder
  bool pruning_ = false;
};

// In the details view the list is virtual: the rows' texts and images come
// from the pane's vector of rows when the control draws them, so a listing
// of any length goes in at once. The icon and list views, which the
// toolkit cannot show virtually, hold their rows in the control (names and
// images only), filled in one frozen pass. The icon views show those rows
// through a window of the pane's own, in rows (IconRowsWindow); the
// geometry calls here (GetItemRect, EnsureVisible, EditLabel, RowAtScreen)
// answer for the window that shows the rows.
class CShellViewListView : public wxListCtrl {
 public:
  CShellViewListView(wxWindow *parent, CFtpBrowser &frame, int view_style);
  ~CShellViewListView() override;

  // The rows of the node's listing in the browser.
  void Fill(FluxBrowser *browser, const wxTreeItemId &node);
  void DeleteAllRows();
  size_t RowCount() const { return items_.size(); }
  fwc::CExploreItem *ItemAt(long row) const;
  // Rows selected, in order.
  std::vector<long> SelectedRows() const;
  // The first selected row while the list has the focus, else -1.
  long GetFirstSelected() const;
  long context_row() const { return context_row_; }
  long TakeContextRow();
  void ClearContextRow() { context_row_ = -1; }

  void StartBusyAnimation();
  void StopBusyAnimation();
  bool busy() const { return busy_timer_.IsRunning(); }
  bool filling() const { return filling_; }

  void SetViewStyle(int style);
  int GetViewStyle() const { return view_style_; }
  int sort_key() const { return sort_key_; }
  bool ascending() const { return ascending_; }
  void set_sort_key(int key) { sort_key_ = key; }
  void SelectAllRows();
  void InvertSelection();
  void BeginNewFolder();
  // The status bar's summary of the selection (or the row count).
  void ShowSelectionSummary();
  // A double-click or Enter on a row: a folder is selected in the tree, a
  // local file opens, a remote file asks where to download it.
  void ActivateRow(long row);
  // The column widths, as the window keeps them.
  void SaveSettings();
  // The rows' images again: remote files with a downloaded copy carry the
  // local-copy mark.
  void UpdateCopyMarks();
  // The text of a row's column (0 name, 1 size, 2 type, 3 modified, 4 URL).
  wxString ColumnText(long row, long column) const;
  // The row's image, with the local-copy mark when it has one.
  int RowImage(long row) const;
  // The row under a drag (-1: none), drawn highlighted.
  long drop_row() const { return drop_row_; }
  // Large Icons or Small Icons: the rows show in rows of their own window.
  bool InIconView() const;
  IconRowsWindow *icon_rows() const { return icon_rows_; }
  // The row's rectangle in the list's client area, in the view shown.
  bool GetItemRect(long row, wxRect &rect, int code = wxLIST_RECT_BOUNDS) const;
  bool EnsureVisible(long row);
  wxTextCtrl *EditLabel(long row);

  // The row under a screen point, -1 when there is none.
  long RowAtScreen(const wxPoint &screen);
  // Marks the row (-1: none) as the target of a drag over it, or not.
  void SetDropHighlight(long row, bool on);

 protected:
  wxString OnGetItemText(long row, long column) const override;
  int OnGetItemImage(long row) const override;
  wxItemAttr *OnGetItemAttr(long row) const override;

 private:
  void CreateColumns();
  // The window that shows the rows for the view style: the pane's own in
  // the icon views, the toolkit's in the others.
  void ShowRowsWindow();
  // The control's rows from names_ and icons_: a count in the virtual
  // view, inserted rows in the others.
  void PutRows();
  bool IsVirtualView() const { return view_style_ == fwc::kViewDetails; }
  // Widens the columns whose width was never stored to their header and
  // the texts of the first rows (once per window, in the details view).
  void FitUnstoredColumns();
  void OnColumnClick(wxListEvent &event);
  void OnEndLabelEdit(wxListEvent &event);
  void OnItemActivated(wxListEvent &event);
  void OnSelectionChanged(wxListEvent &event);
  void OnContextMenu(wxContextMenuEvent &event);
  void OnKeyDown(wxListEvent &event);
  // Focus lost: the status bar counts the rows; gained: it summarises the
  // selection.
  void OnFocus(wxFocusEvent &event);
  void summarise_soon();
  void OnBusyTimer(wxTimerEvent &event);
  void OnSize(wxSizeEvent &event);
  void ShowMenu(long row, const wxPoint &at);

  CFtpBrowser &frame_;
  std::vector<fwc::CExploreItem *> items_;  // owned, one per row (null: the new folder's row)
  std::vector<wxString> names_;             // each row's label
  std::vector<int> icons_;                  // each row's image
  long context_row_ = -1;
  long drop_row_ = -1;  // the virtual view's row under a drag, drawn highlighted
  mutable wxItemAttr drop_attr_;
  int view_style_;
  int sort_key_;
  bool ascending_;
  bool new_folder_ = false;
  bool columns_fitted_ = false;
  bool filling_ = false;
  bool summary_pending_ = false;
  bool press_menu_due_ = false;  // a right press on the rows has shown no menu yet
  wxTimer busy_timer_;
  int busy_frame_ = 0;
  wxActivityIndicator *busy_indicator_ = nullptr;
  IconRowsWindow *icon_rows_ = nullptr;
  int columns_[5];
};

}  // namespace fwexplore
