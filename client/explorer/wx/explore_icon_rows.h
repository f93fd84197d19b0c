// The item list's rows as the Large Icons and Small Icons views show them:
// equal cells in rows, left to right and then down. The toolkit's own list
// can only stack such items column by column, so in these views this
// window lies over the list's own one. The list still holds the rows,
// their selection and their focus mark; this window draws them, and turns
// the mouse and the keys into the list's selection and the list's events
// (activation, keys, label edits), as the list's own window would.
#pragma once

#include <wx/listctrl.h>
#include <wx/scrolwin.h>

#include "explorer/icon_rows_layout.h"

class wxTextCtrl;

namespace fwexplore {

class CShellViewListView;

class IconRowsWindow : public wxScrolled<wxWindow> {
 public:
  explicit IconRowsWindow(CShellViewListView &list);

  // The cells of Large Icons (an image over its label) or Small Icons (an
  // image beside it), laid out again for the list's rows now.
  void Arrange(bool large);
  // The rows changed (added, removed, renamed, re-imaged): laid out and
  // drawn again.
  void RowsChanged();
  // A row's rectangle in this window's client coordinates (as scrolled):
  // wxLIST_RECT_BOUNDS, wxLIST_RECT_ICON or wxLIST_RECT_LABEL.
  wxRect RowRect(long row, int code) const;
  // The row under a point of the client area; -1 for none.
  long RowAt(const wxPoint &client) const;
  void EnsureVisible(long row);
  // Starts editing the row's label in place; the end goes to the list as
  // its label-edit event.
  wxTextCtrl *EditLabel(long row);
  void RefreshRow(long row);

  // The keyboard focus here is the list's.
  wxWindow *GetMainWindowOfCompositeControl() override;
  bool AcceptsFocus() const override { return IsShown(); }

 private:
  void OnPaint(wxPaintEvent &event);
  void OnSize(wxSizeEvent &event);
  void OnLeftDown(wxMouseEvent &event);
  void OnLeftUp(wxMouseEvent &event);
  void OnLeftDoubleClick(wxMouseEvent &event);
  void OnRightDown(wxMouseEvent &event);
  void OnMotion(wxMouseEvent &event);
  void OnKeyDown(wxKeyEvent &event);
  void OnFocus(wxFocusEvent &event);
  void OnListSelection(wxListEvent &event);
  void DrawRow(wxDC &dc, long row);
  int Columns() const;
  long FocusedRow() const;
  // Selects only the row (none: -1), which gets the focus mark.
  void SelectOnly(long row);
  // Selects the rows from the anchor to the row, which gets the focus mark.
  void SelectRange(long row, bool keep_others);
  void SetFocusedRow(long row);
  void Activate(long row);
  void EndEdit(bool cancelled);
  // The label's lines in the cell: two for Large Icons, one beside the
  // image for Small Icons.
  void LabelLines(wxDC &dc, const wxString &label, wxString *first, wxString *second) const;

  CShellViewListView &list_;
  bool large_ = true;
  fwc::IconRowsLayout layout_{1, 1, 0};
  int line_height_ = 0;
  long anchor_ = -1;
  long press_row_ = -1;  // a selected row pressed: alone selected once released
  wxPoint press_at_;
  wxTextCtrl *editor_ = nullptr;
  long edit_row_ = -1;
  bool ending_edit_ = false;
};

}  // namespace fwexplore
