/*
 * Draws the list's rows as an icon grid inside the list control and turns mouse and keyboard input
 * into changes of the list's own state. The list keeps rows, selection and focus mark; this window
 * holds the cell layout, the anchor of range selections, a pending press and the label editor.
 * RowsChanged measures the text and builds the layout, and painting, hit testing, scrolling and
 * editing all compute from it, so it has to run again whenever rows or labels change. Input
 * handlers write item states to the list, whose selection events come back here and repaint the
 * row. Activation, key, focus and label edit events are sent in the list's name, so handlers bound
 * to the list work in the icon views too.
 */
#include "explorer/wx/explore_icon_rows.h"

#include <wx/dcclient.h>
#include <wx/imaglist.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "controls/wx/right_press.h"
#include "explorer/wx/explore_panes.h"

namespace fwexplore {

namespace {

// The images are the list's: 32 pixels for Large Icons, 16 for Small Icons.
constexpr int kLargeImage = 32, kSmallImage = 16;
// Small Icons cells grow with the widest label of this many rows from the
// top, between these widths (in DIP).
constexpr long kMeasuredRows = 1000;
constexpr int kSmallCellMin = 96, kSmallCellMax = 240, kLargeCell = 96;

// Where a label of Large Icons may break: after a blank, a dot, a dash or
// an underscore.
bool breaks_after(wxUniChar c) { return c == ' ' || c == '.' || c == '-' || c == '_'; }

}  // namespace

// The window is a child of the list and keeps a reference to it. wxWANTS_CHARS lets the arrow keys
// and Enter reach OnKeyDown instead of serving dialog navigation, and the full repaint on resize
// is needed because a new width can move cells to other columns.
IconRowsWindow::IconRowsWindow(CShellViewListView &list)
    : wxScrolled<wxWindow>(&list, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxVSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE),
      list_(list) {
  SetBackgroundColour(list.GetBackgroundColour());
  SetForegroundColour(list.GetForegroundColour());
  SetFont(list.GetFont());
  // The cells wrap at the client width, so there is nothing to scroll to sideways.
  ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_DEFAULT);
  Bind(wxEVT_PAINT, &IconRowsWindow::OnPaint, this);
  Bind(wxEVT_SIZE, &IconRowsWindow::OnSize, this);
  Bind(wxEVT_LEFT_DOWN, &IconRowsWindow::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &IconRowsWindow::OnLeftUp, this);
  Bind(wxEVT_LEFT_DCLICK, &IconRowsWindow::OnLeftDoubleClick, this);
  Bind(wxEVT_RIGHT_DOWN, &IconRowsWindow::OnRightDown, this);
  TakeRightDoubleClicksAsPresses(this);
  Bind(wxEVT_MOTION, &IconRowsWindow::OnMotion, this);
  Bind(wxEVT_KEY_DOWN, &IconRowsWindow::OnKeyDown, this);
  Bind(wxEVT_SET_FOCUS, &IconRowsWindow::OnFocus, this);
  Bind(wxEVT_KILL_FOCUS, &IconRowsWindow::OnFocus, this);
  // The selection and the focus mark change in the list (by this window,
  // by the window's commands): the rows are drawn again.
  list.Bind(wxEVT_LIST_ITEM_SELECTED, &IconRowsWindow::OnListSelection, this);
  list.Bind(wxEVT_LIST_ITEM_DESELECTED, &IconRowsWindow::OnListSelection, this);
  list.Bind(wxEVT_LIST_ITEM_FOCUSED, &IconRowsWindow::OnListSelection, this);
}

// wxWindow::FindFocus answers with this window while the focus is here, so code asking whether the
// list has the focus gets the same answer in the icon views.
wxWindow *IconRowsWindow::GetMainWindowOfCompositeControl() { return &list_; }

void IconRowsWindow::Arrange(bool large) {
  large_ = large;
  RowsChanged();
}

// Measures the font and labels anew and rebuilds the layout, the scroll range and the picture.
// Call it after rows were added, removed or renamed, since the other methods trust layout_ and
// line_height_ as they stand.
void IconRowsWindow::RowsChanged() {
  wxClientDC dc(this);
  dc.SetFont(GetFont());
  line_height_ = dc.GetCharHeight();
  const int pad = FromDIP(4);
  // The padding follows the display scale while the image sizes are plain pixels. Each cell keeps
  // room for two text lines, even under a short label, so that the grid stays even: with a padding
  // of 4 and a line height of 15 the cell is 4 + 32 + 4 + 30 + 4 = 74 high.
  if (large_) {
    layout_ = fwc::IconRowsLayout(FromDIP(kLargeCell),
                                  pad + kLargeImage + pad + 2 * line_height_ + pad, pad);
  } else {
    int widest = 0;
    const long rows = std::min<long>(list_.GetItemCount(), kMeasuredRows);
    for (long row = 0; row < rows; ++row)
      widest = std::max(widest, dc.GetTextExtent(list_.ColumnText(row, 0)).x);
    // With a padding of 4 and a widest label of 100 this gives 4 + 16 + 4 + 100 + 8 = 132.
    // LabelLines takes 28 of that off again and has 104 left, so the label fits. A label of 300
    // would ask for 332, is held at 240 and ends in an ellipsis, as may a longer label below the
    // measured rows.
    const int width = std::clamp(pad + kSmallImage + pad + widest + 2 * pad, FromDIP(kSmallCellMin),
                                 FromDIP(kSmallCellMax));
    layout_ = fwc::IconRowsLayout(width, std::max(kSmallImage, line_height_) + pad, pad);
  }
  // One scroll unit is one cell height. EnsureVisible converts between units and pixels on that
  // basis, so the two must change together.
  SetScrollRate(0, layout_.cell_height());
  SetVirtualSize(GetClientSize().x, layout_.TotalHeight(list_.GetItemCount(), Columns()));
  Refresh();
}

int IconRowsWindow::Columns() const { return layout_.Columns(GetClientSize().x); }

// A new width changes the number of columns and with it the total height, but not the cell size,
// so the labels need no new measuring here.
void IconRowsWindow::OnSize(wxSizeEvent &event) {
  event.Skip();
  SetVirtualSize(GetClientSize().x, layout_.TotalHeight(list_.GetItemCount(), Columns()));
  Refresh();
}

// The rectangle is in client coordinates, with the scroll position already taken off. A row out of
// range gives an empty rectangle, which RefreshRow relies on when no row had the focus. The code
// picks the icon, the label or, for other values, the whole cell.
wxRect IconRowsWindow::RowRect(long row, int code) const {
  if (row < 0 || row >= list_.GetItemCount()) return wxRect();
  const fwc::IconCell cell = layout_.CellOf(row, Columns());
  wxRect rect(CalcScrolledPosition(wxPoint(cell.x, cell.y)), wxSize(cell.width, cell.height));
  const int pad = FromDIP(4);
  // The DC serves only to measure text, which is why the const is cast away. The label has to be
  // split exactly as DrawRow splits it, or the highlight would not match the text.
  wxClientDC dc(const_cast<IconRowsWindow *>(this));
  dc.SetFont(GetFont());
  wxString first, second;
  LabelLines(dc, list_.ColumnText(row, 0), &first, &second);
  const int text_width =
      std::max(dc.GetTextExtent(first).x, second.empty() ? 0 : dc.GetTextExtent(second).x);
  if (large_) {
    const wxRect icon(rect.x + (rect.width - kLargeImage) / 2, rect.y + pad, kLargeImage,
                      kLargeImage);
    const int lines = second.empty() ? 1 : 2;
    const int width = std::min(rect.width - 2, text_width + 2 * pad);
    // wxRect's bottom and right edges are the last pixels inside, hence the + 1 here and for the
    // small icon below.
    const wxRect label(rect.x + (rect.width - width) / 2, icon.GetBottom() + 1 + pad, width,
                       lines * line_height_);
    if (code == wxLIST_RECT_ICON) return icon;
    if (code == wxLIST_RECT_LABEL) return label;
    return rect;
  }
  const wxRect icon(rect.x + pad, rect.y + (rect.height - kSmallImage) / 2, kSmallImage,
                    kSmallImage);
  const int left = icon.GetRight() + 1 + pad;
  const wxRect label(left, rect.y + (rect.height - line_height_) / 2,
                     std::min(rect.GetRight() - left, text_width + 2 * pad), line_height_);
  if (code == wxLIST_RECT_ICON) return icon;
  if (code == wxLIST_RECT_LABEL) return label;
  return rect;
}

// Takes a client position, as mouse events carry it, and adds the scroll offset before asking the
// layout. The callers treat a negative result as blank space.
long IconRowsWindow::RowAt(const wxPoint &client) const {
  const wxPoint at = CalcUnscrolledPosition(client);
  return layout_.IndexAt(at.x, at.y, list_.GetItemCount(), Columns());
}

// Scrolls only when the cell is partly or wholly outside the view, and then just far enough. A row
// above the view is brought to its top, a row below it to its bottom.
void IconRowsWindow::EnsureVisible(long row) {
  if (row < 0 || row >= list_.GetItemCount()) return;
  const fwc::IconCell cell = layout_.CellOf(row, Columns());
  int top = 0;
  GetViewStart(nullptr, &top);
  // The divisor is kept at 1 or more, in case the layout has no cell height yet.
  const int unit = std::max(1, layout_.cell_height());
  const int shown_top = top * unit, shown_bottom = shown_top + GetClientSize().y;
  if (cell.y < shown_top)
    Scroll(-1, cell.y / unit);
  else if (cell.y + cell.height > shown_bottom)
    Scroll(-1, (cell.y + cell.height - GetClientSize().y + unit - 1) / unit);
}

void IconRowsWindow::RefreshRow(long row) {
  const wxRect rect = RowRect(row, wxLIST_RECT_BOUNDS);
  if (!rect.IsEmpty()) RefreshRect(rect);
}

// Splits a label into what is drawn on one or two lines. Small Icons use one line, as do Large
// Icons labels that fit, and then second is empty; callers test that to tell the line count.
void IconRowsWindow::LabelLines(wxDC &dc, const wxString &label, wxString *first,
                                wxString *second) const {
  const int pad = FromDIP(4);
  const int width = layout_.cell_width() - 2 * pad - (large_ ? 0 : kSmallImage + pad);
  second->clear();
  if (!large_ || dc.GetTextExtent(label).x <= width) {
    *first = wxControl::Ellipsize(label, dc, wxELLIPSIZE_END, width);
    return;
  }
  // The longest start that fits, cut after a break where one comes late
  // enough; the rest goes on the second line, shortened at its end.
  wxArrayInt extents;
  // Each entry is the width from the label's start through that character, so counting the entries
  // within the width tells how many characters fit.
  dc.GetPartialTextExtents(label, extents);
  size_t fits = 0;
  while (fits < extents.size() && extents[fits] <= width) ++fits;
  size_t cut = fits;
  // Only the later half of the fitting characters is searched, so that an early break does not
  // leave the first line nearly empty. If 12 characters of "annual-report-2024.txt" fit, positions
  // 12 down to 7 are tried, the dash at 7 is found, and the lines are "annual-" and
  // "report-2024.txt". Without a break the cut stays where the text stops fitting.
  for (size_t i = fits; i > fits / 2; --i)
    if (breaks_after(label[i - 1])) {
      cut = i;
      break;
    }
  // Even when no character fits, the first line takes one.
  if (cut == 0) cut = 1;
  *first = label.Left(cut);
  *second = wxControl::Ellipsize(label.Mid(cut), dc, wxELLIPSIZE_END, width);
}

void IconRowsWindow::OnPaint(wxPaintEvent &) {
  // The paint DC is made before the return for an empty list, because a paint handler must create
  // one even when there is nothing to draw.
  wxPaintDC dc(this);
  DoPrepareDC(dc);
  dc.SetFont(GetFont());
  const long count = list_.GetItemCount();
  if (count == 0) return;
  const wxRect update = GetUpdateRegion().GetBox();
  const wxPoint top = CalcUnscrolledPosition(update.GetTopLeft());
  const wxPoint bottom = CalcUnscrolledPosition(update.GetBottomRight());
  long first_row = 0, last_row = 0;
  // Turns the damaged area into rows of cells and draws just the items in those. With 4 columns,
  // 10 items and a last cell row of 2, the end is the smaller of 9 and 11, so a partly filled last
  // row stays within the list.
  layout_.RowsIn(top.y, bottom.y, &first_row, &last_row);
  const int columns = Columns();
  const long last = std::min(count - 1, (last_row + 1) * columns - 1);
  for (long row = first_row * columns; row <= last; ++row) DrawRow(dc, row);
}

void IconRowsWindow::DrawRow(wxDC &dc, long row) {
  // The DC is scrolled: the rectangles are taken unscrolled.
  auto unscrolled = [this](wxRect rect) {
    // RowRect has taken the scroll offset off and DoPrepareDC applies it to the DC as well;
    // without this the cells would be shifted twice.
    rect.SetPosition(CalcUnscrolledPosition(rect.GetPosition()));
    return rect;
  };
  const wxRect icon = unscrolled(RowRect(row, wxLIST_RECT_ICON));
  const wxRect label = unscrolled(RowRect(row, wxLIST_RECT_LABEL));
  wxImageList *images = list_.GetImageList(large_ ? wxIMAGE_LIST_NORMAL : wxIMAGE_LIST_SMALL);
  const int image = list_.RowImage(row);
  // A row whose image index is outside the image list is drawn with its label alone.
  if (images != nullptr && image >= 0 && image < images->GetImageCount())
    images->Draw(image, dc, icon.x, icon.y, wxIMAGELIST_DRAW_TRANSPARENT);

  const bool selected = list_.GetItemState(row, wxLIST_STATE_SELECTED) != 0;
  const bool marked = selected || row == list_.drop_row();
  // While a label is edited the focus is in the text control, a child of this window. That counts
  // as focused, so the selection keeps its active colour. The focus rectangle below asks for the
  // real focus and is left out then.
  const bool focused = HasFocus() || editor_ != nullptr;
  wxColour text = GetForegroundColour();
  if (marked) {
    const wxColour back = focused || row == list_.drop_row()
                              ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)
                              : wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(back));
    dc.DrawRectangle(label);
    text = focused || row == list_.drop_row()
               ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
               : GetForegroundColour();
  }
  dc.SetTextForeground(text);
  wxString first, second;
  LabelLines(dc, list_.ColumnText(row, 0), &first, &second);
  const int first_width = dc.GetTextExtent(first).x;
  dc.DrawText(first, label.x + (label.width - first_width) / 2, label.y);
  if (!second.empty()) {
    const int second_width = dc.GetTextExtent(second).x;
    dc.DrawText(second, label.x + (label.width - second_width) / 2, label.y + line_height_);
  }
  if (HasFocus() && row == FocusedRow()) wxRendererNative::Get().DrawFocusRect(this, dc, label);
}

// The list holds the focus mark, so there is no second copy to keep in step. The result is -1 when
// no row has it.
long IconRowsWindow::FocusedRow() const {
  return list_.GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
}

void IconRowsWindow::SetFocusedRow(long row) {
  if (row < 0 || row >= list_.GetItemCount()) return;
  // Read before the state changes, since both the row that loses the mark and the one that gains
  // it have to be redrawn. It may be -1, for which RefreshRow does nothing.
  const long before = FocusedRow();
  list_.SetItemState(row, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
  RefreshRow(before);
  RefreshRow(row);
}

// A negative row clears the selection and leaves the focus mark where it is. States are set only
// where they differ, which spares the list's listeners needless events.
void IconRowsWindow::SelectOnly(long row) {
  for (long selected : list_.SelectedRows())
    if (selected != row) list_.SetItemState(selected, 0, wxLIST_STATE_SELECTED);
  if (row < 0) return;
  if (list_.GetItemState(row, wxLIST_STATE_SELECTED) == 0)
    list_.SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  SetFocusedRow(row);
}

// Selects from the anchor to the row in either direction: anchor 5 and row 2 give 2 to 5. Without
// an anchor it is the row alone. The anchor is left unchanged, so further Shift moves pivot on it:
// with anchor 2, going from 6 back to 4 deselects 5 and 6 unless the others are kept.
void IconRowsWindow::SelectRange(long row, bool keep_others) {
  const long from = std::min(anchor_ < 0 ? row : anchor_, row);
  const long to = std::max(anchor_ < 0 ? row : anchor_, row);
  if (!keep_others)
    for (long selected : list_.SelectedRows())
      if (selected < from || selected > to) list_.SetItemState(selected, 0, wxLIST_STATE_SELECTED);
  for (long at = from; at <= to; ++at)
    if (list_.GetItemState(at, wxLIST_STATE_SELECTED) == 0)
      list_.SetItemState(at, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  SetFocusedRow(row);
}

// Sends the list's activation event with the list's id and object. A double click on blank space
// or Enter without a focused row arrives as -1 and is ignored.
void IconRowsWindow::Activate(long row) {
  if (row < 0 || row >= list_.GetItemCount()) return;
  wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, list_.GetId());
  activated.SetEventObject(&list_);
  activated.SetIndex(row);
  list_.GetEventHandler()->ProcessEvent(activated);
}

// Every mouse event goes on (Skip): the window's drag starts from the
// presses and moves it sees here too.
void IconRowsWindow::OnLeftDown(wxMouseEvent &event) {
  event.Skip();
  SetFocus();
  press_row_ = -1;
  press_at_ = event.GetPosition();
  const long row = RowAt(event.GetPosition());
  if (row < 0) {
    if (!event.ControlDown()) SelectOnly(-1);
    return;
  }
  // Handled before the anchor is set below, because a Shift click extends from the earlier anchor.
  if (event.ShiftDown()) {
    SelectRange(row, event.ControlDown());
    return;
  }
  anchor_ = row;
  if (event.ControlDown()) {
    const bool selected = list_.GetItemState(row, wxLIST_STATE_SELECTED) != 0;
    list_.SetItemState(row, selected ? 0 : wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    SetFocusedRow(row);
    return;
  }
  // A press on a selection may start its drag: the others stay selected
  // until the button comes up without one.
  if (list_.GetItemState(row, wxLIST_STATE_SELECTED) != 0) {
    press_row_ = row;
    SetFocusedRow(row);
    return;
  }
  SelectOnly(row);
}

void IconRowsWindow::OnLeftUp(wxMouseEvent &event) {
  event.Skip();
  // Reached with a row only after a plain press on a selected row that did not become a drag; now
  // the other rows are deselected. The count is checked again because the list may have changed
  // while the button was down.
  if (press_row_ >= 0 && press_row_ < list_.GetItemCount()) SelectOnly(press_row_);
  press_row_ = -1;
}

// Once the pointer is farther from the press than the system's drag distance, the pending press is
// dropped. The release then leaves the selection whole, so several rows can be dragged together.
void IconRowsWindow::OnMotion(wxMouseEvent &event) {
  event.Skip();
  if (press_row_ < 0 || !event.LeftIsDown()) return;
  const wxPoint moved = event.GetPosition() - press_at_;
  if (std::abs(moved.x) > wxSystemSettings::GetMetric(wxSYS_DRAG_X, this) ||
      std::abs(moved.y) > wxSystemSettings::GetMetric(wxSYS_DRAG_Y, this))
    press_row_ = -1;
}

void IconRowsWindow::OnLeftDoubleClick(wxMouseEvent &event) {
  event.Skip();
  Activate(RowAt(event.GetPosition()));
}

void IconRowsWindow::OnRightDown(wxMouseEvent &event) {
  // Skipped, so that the toolkit makes the context menu event the list
  // answers.
  event.Skip();
  SetFocus();
  const long row = RowAt(event.GetPosition());
  if (row < 0) return;
  // A row outside the selection becomes the selection; a selection stays.
  if (list_.GetItemState(row, wxLIST_STATE_SELECTED) == 0) {
    anchor_ = row;
    SelectOnly(row);
  } else {
    SetFocusedRow(row);
  }
}

void IconRowsWindow::OnKeyDown(wxKeyEvent &event) {
  const long focused = FocusedRow();
  // The list's own key event first, as its own window sends it.
  wxListEvent key(wxEVT_LIST_KEY_DOWN, list_.GetId());
  key.SetEventObject(&list_);
  key.SetKeyCode(event.GetKeyCode());
  key.SetIndex(focused);
  // A handler that consumes the key ends it here. The row count is read afterwards, since the
  // handler may have changed the list.
  if (list_.GetEventHandler()->ProcessEvent(key)) return;

  const long count = list_.GetItemCount();
  int code = event.GetKeyCode();
  fwc::IconMove move;
  switch (code) {
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
      move = fwc::IconMove::kLeft;
      break;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
      move = fwc::IconMove::kRight;
      break;
    case WXK_UP:
    case WXK_NUMPAD_UP:
      move = fwc::IconMove::kUp;
      break;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
      move = fwc::IconMove::kDown;
      break;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
      move = fwc::IconMove::kHome;
      break;
    case WXK_END:
    case WXK_NUMPAD_END:
      move = fwc::IconMove::kEnd;
      break;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
      move = fwc::IconMove::kPageUp;
      break;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
      move = fwc::IconMove::kPageDown;
      break;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      Activate(focused);
      return;
    case WXK_SPACE:
      if (focused < 0) return;
      // Ctrl+Space toggles the focused row and leaves the rest. With Ctrl and the arrows, which
      // move only the focus mark, this allows separate rows to be picked from the keyboard.
      if (event.ControlDown()) {
        const bool selected = list_.GetItemState(focused, wxLIST_STATE_SELECTED) != 0;
        list_.SetItemState(focused, selected ? 0 : wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
      } else {
        SelectOnly(focused);
      }
      anchor_ = focused;
      return;
    default:
      // Other keys go on, so that they can still become character events or reach other handlers.
      event.Skip();
      return;
  }
  // At least one row, so Page Up and Page Down still have a step in a window lower than a cell. A
  // height of 300 with cells of 74 gives 4.
  const int rows_per_page = std::max(1, GetClientSize().y / std::max(1, layout_.cell_height()));
  const long target = fwc::IconMoveTarget(move, focused, count, Columns(), rows_per_page);
  if (target < 0) return;
  if (event.ShiftDown()) {
    // The first Shift move without an anchor starts the range at the focused row, or at the target
    // when nothing is focused.
    if (anchor_ < 0) anchor_ = focused < 0 ? target : focused;
    SelectRange(target, event.ControlDown());
  } else if (event.ControlDown()) {
    SetFocusedRow(target);
  } else {
    anchor_ = target;
    SelectOnly(target);
  }
  EnsureVisible(target);
}

void IconRowsWindow::OnFocus(wxFocusEvent &event) {
  event.Skip();
  // The colour of selected rows and the focus rectangle depend on the focus, so gaining or losing
  // it repaints everything.
  Refresh();
  // The list hears of its focus, as from its own window.
  wxFocusEvent forwarded(event.GetEventType(), list_.GetId());
  forwarded.SetEventObject(&list_);
  forwarded.SetWindow(event.GetWindow());
  list_.GetEventHandler()->ProcessEvent(forwarded);
}

void IconRowsWindow::OnListSelection(wxListEvent &event) {
  event.Skip();
  // The list sends these events in its other views too, when this window is hidden and has nothing
  // to redraw.
  if (IsShown()) RefreshRow(event.GetIndex());
}

// Opens a text control over the row's label and returns it, or null for a row out of range. An
// edit still open is cancelled first, so there is one at most. The control belongs to this window,
// and EndEdit destroys it.
wxTextCtrl *IconRowsWindow::EditLabel(long row) {
  if (row < 0 || row >= list_.GetItemCount()) return nullptr;
  if (editor_ != nullptr) EndEdit(true);
  // Scrolling comes first, because the rectangles below are client positions and would be out of
  // date after it.
  EnsureVisible(row);
  const wxRect cell = RowRect(row, wxLIST_RECT_BOUNDS);
  const wxRect label = RowRect(row, wxLIST_RECT_LABEL);
  edit_row_ = row;
  editor_ = new wxTextCtrl(this, wxID_ANY, list_.ColumnText(row, 0), wxDefaultPosition,
                           wxDefaultSize, wxTE_PROCESS_ENTER);
  const int height = editor_->GetBestSize().y;
  const int width = std::max(cell.width, label.width + FromDIP(16));
  editor_->SetSize(cell.x + (cell.width - width) / 2, label.y, width, height);
  editor_->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent &) { EndEdit(false); });
  editor_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent &event) {
    if (event.GetKeyCode() == WXK_ESCAPE)
      EndEdit(true);
    else
      event.Skip();
  });
  editor_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent &event) {
    event.Skip();
    // Not inside the toolkit's focus change.
    CallAfter([this] {
      // By the time this runs the edit may have ended through Enter or Escape, or the focus may
      // have returned. Otherwise leaving the field accepts the text.
      if (editor_ != nullptr && !editor_->HasFocus()) EndEdit(false);
    });
  });
  editor_->SetFocus();
  editor_->SelectAll();
  return editor_;
}

void IconRowsWindow::EndEdit(bool cancelled) {
  // Hiding the control and moving the focus can lead back here, and the flag keeps one edit from
  // being reported twice.
  if (editor_ == nullptr || ending_edit_) return;
  ending_edit_ = true;
  wxTextCtrl *editor = editor_;
  const long row = edit_row_;
  // The row and the text are taken while the control still exists. The label itself is not changed
  // here: cells show what the list's ColumnText returns, so a new name appears once the list has
  // it.
  wxListEvent ended(wxEVT_LIST_END_LABEL_EDIT, list_.GetId());
  ended.SetEventObject(&list_);
  ended.SetIndex(row);
  ended.m_item.SetId(row);
  ended.m_item.SetText(editor->GetValue());
  ended.SetEditCanceled(cancelled);
  // Cleared before the control is hidden and the event sent, so that the call queued by the focus
  // loss finds nothing to end and the handler sees no edit in progress.
  editor_ = nullptr;
  edit_row_ = -1;
  editor->Hide();
  SetFocus();
  list_.GetEventHandler()->ProcessEvent(ended);
  // The edit control goes once its own event has been handled.
  CallAfter([editor] { editor->Destroy(); });
  ending_edit_ = false;
  // A changed label can alter the widest width and therefore the cell size in Small Icons, so the
  // layout is measured again after the handler has run.
  RowsChanged();
}

}  // namespace fwexplore
