/*
 * Draws a month calendar and turns mouse and key input into a new date and notifications to
 * another window. The layout is computed once from the font, and painting and hit testing both use
 * those rectangles. A mouse press starts a gesture recorded in the tracking state, motion updates
 * its feedback, and only the release changes the date. In drop-down mode the parent is a popup
 * window, which ShowAt opens and CloseDropDown dismisses; reporting a choice or a cancel does not
 * by itself hide it.
 */
#include "controls/wx/calendar_ctrl.h"

#include <fwsdk/Time.h>
#include <wx/dcbuffer.h>
#include <wx/popupwin.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include <algorithm>

#include "controls/wx/ctrl_notify.h"

namespace {

constexpr int kButtonSide = 12;  // the previous and next buttons, square
constexpr int kColumnGap = 2;
constexpr int kRowGap = 1;

wxColour system_colour(wxSystemColour which) { return wxSystemSettings::GetColour(which); }

}  // namespace

CCalendarCtrl::CCalendarCtrl(wxWindow *parent, wxWindowID id, long style, const wxPoint &pos) {
  // wxAutoBufferedPaintDC in on_paint relies on this style; on_paint then has to fill the whole
  // client area itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Create(parent, id, pos, wxSize(100, 100), style | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE);
  Time_Get(&date_);
  SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
  // The font must be set before measuring, and measuring must come before the sizing below, which
  // uses its result.
  measure();
  SetInitialSize(ClientToWindowSize(client_size_));
  Bind(wxEVT_PAINT, &CCalendarCtrl::on_paint, this);
  Bind(wxEVT_LEFT_DOWN, &CCalendarCtrl::on_left_down, this);
  // The second press of a quick pair arrives as a double click. Handling it as a press lets fast
  // clicks on a month button each move one month.
  Bind(wxEVT_LEFT_DCLICK, &CCalendarCtrl::on_left_down, this);
  Bind(wxEVT_MOTION, &CCalendarCtrl::on_motion, this);
  Bind(wxEVT_LEFT_UP, &CCalendarCtrl::on_left_up, this);
  Bind(wxEVT_KEY_DOWN, &CCalendarCtrl::on_key_down, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CCalendarCtrl::on_capture_lost, this);
}

void CCalendarCtrl::measure() {
  // Cells as wide as "00" and 4 pixels, as high as the text; the buttons
  // at least as high as a cell; columns 2 pixels apart, rows 1.
  wxSize text = GetTextExtent("00");
  cell_ = wxSize(text.x + 4, text.y);
  int button_height = std::max(cell_.y, kButtonSide);
  // With cells of 20 x 16 the width is 2 + 22 * 7 + 2 = 158 and the height 1 + 17 * 7 + 16 + 4 =
  // 140. The seventh row in the height is the weekday header.
  client_size_ = wxSize(2 + (kColumnGap + cell_.x) * fwc::kMonthGridColumns + 2,
                        1 + (cell_.y + kRowGap) * (fwc::kMonthGridRows + 1) + button_height + 4);
  wxRect inner(1, 1, client_size_.x - 2, client_size_.y - 2);
  previous_ = wxRect(inner.x, inner.y, kButtonSide, kButtonSide);
  // GetRight() is the last pixel inside the rectangle, hence the + 1 before the button's width is
  // taken off.
  next_ = wxRect(inner.GetRight() + 1 - kButtonSide, inner.y, kButtonSide, kButtonSide);
  caption_ =
      wxRect(previous_.GetRight() + 1, inner.y, next_.x - previous_.GetRight() - 1, button_height);
  header_ = wxRect(inner.x, caption_.GetBottom() + 1, inner.width, cell_.y);
  // The two extra pixels hold the etched line that on_paint draws under the header.
  grid_top_ = header_.GetBottom() + 1 + 2;
}

wxRect CCalendarCtrl::CellRect(int index) const {
  // Index 9 is column 2 of row 1.
  int column = index % fwc::kMonthGridColumns, row = index / fwc::kMonthGridColumns;
  return wxRect(2 + kColumnGap / 2 + column * (cell_.x + kColumnGap),
                grid_top_ + row * (cell_.y + kRowGap), cell_.x, cell_.y);
}

int CCalendarCtrl::cell_at(wxPoint point) const {
  // The gaps between cells belong to no cell, so a press there gives -1 and starts no day gesture.
  for (int index = 0; index < fwc::kMonthGridCells; ++index)
    if (CellRect(index).Contains(point)) return index;
  return -1;
}

void CCalendarCtrl::SetDate(const Time &date) {
  date_ = date;
  // on_paint works out the selected cell again from the date; until then no cell counts as
  // selected.
  selected_cell_ = -1;
  if (IsShown()) {
    Refresh();
    Update();
  }
}

void CCalendarCtrl::notify(int code) { SendCtrlNotify(notify_, this, code); }

void CCalendarCtrl::Choose() { notify(kCtrlNotifyDateChosen); }

void CCalendarCtrl::Cancel() { notify(kCtrlNotifyCancelled); }

// Clears the whole gesture but does not repaint. A caller that still needs the tracking state,
// such as on_left_up, must copy it first.
void CCalendarCtrl::end_tracking() {
  if (HasCapture()) ReleaseMouse();
  tracking_ = Tracking::kNone;
  button_pressed_ = false;
  marked_cell_ = -1;
}

void CCalendarCtrl::ShowAt(const Time &date, wxPoint screen) {
  // The date is set before the window appears, so its first painting already shows the right
  // month.
  SetDate(date);
  auto *popup = dynamic_cast<wxPopupTransientWindow *>(GetParent());
  if (HasFlag(kDropDown) && popup != nullptr) {
    popup->SetPosition(screen);
    // The calendar takes the keyboard while it is open, so that Enter and
    // Escape reach it before the dialog.
    popup->Popup(this);
  } else {
    Move(GetParent()->ScreenToClient(screen));
    Show();
  }
}

void CCalendarCtrl::CloseDropDown() {
  // Read before end_tracking() clears it. A calendar that stays visible needs a repaint only if a
  // pressed button or a marked day may still be showing.
  bool was_tracking = tracking_ != Tracking::kNone;
  end_tracking();
  if (HasFlag(kDropDown)) {
    // The drop-down window's own dismissal also undoes what showing it set up.
    if (auto *popup = dynamic_cast<wxPopupTransientWindow *>(GetParent()))
      popup->Dismiss();
    else
      GetParent()->Hide();
  } else if (was_tracking)
    Refresh();
}

void CCalendarCtrl::draw_button(wxDC &dc, const wxRect &rect, bool pressed, bool next) const {
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(system_colour(wxSYS_COLOUR_BTNFACE));
  dc.DrawRectangle(rect);
  wxColour light = system_colour(wxSYS_COLOUR_BTNHIGHLIGHT);
  wxColour dark = system_colour(wxSYS_COLOUR_BTNSHADOW);
  // Light on the top and left looks raised; swapping the two colours makes the button look sunken.
  dc.SetPen(pressed ? dark : light);
  dc.DrawLine(rect.GetLeft(), rect.GetBottom(), rect.GetLeft(), rect.GetTop());
  dc.DrawLine(rect.GetLeft(), rect.GetTop(), rect.GetRight(), rect.GetTop());
  dc.SetPen(pressed ? light : dark);
  dc.DrawLine(rect.GetRight(), rect.GetTop(), rect.GetRight(), rect.GetBottom());
  // DrawLine leaves out its end point, so the line runs to one pixel beyond the left edge to cover
  // the corner.
  dc.DrawLine(rect.GetRight(), rect.GetBottom(), rect.GetLeft() - 1, rect.GetBottom());
  // A small triangle pointing back or forward, moved down-right when pressed.
  int shift = pressed ? 1 : 0;
  // For the button at (1, 1) with side 12 the centre is (7, 7), and the forward triangle has its
  // tip at (9, 7).
  int cx = rect.x + rect.width / 2 + shift, cy = rect.y + rect.height / 2 + shift;
  wxPoint points[3];
  if (next) {
    points[0] = wxPoint(cx - 2, cy - 4);
    points[1] = wxPoint(cx + 2, cy);
    points[2] = wxPoint(cx - 2, cy + 4);
  } else {
    points[0] = wxPoint(cx + 2, cy - 4);
    points[1] = wxPoint(cx - 2, cy);
    points[2] = wxPoint(cx + 2, cy + 4);
  }
  wxColour text = system_colour(wxSYS_COLOUR_BTNTEXT);
  dc.SetPen(text);
  dc.SetBrush(text);
  dc.DrawPolygon(3, points);
}

void CCalendarCtrl::on_paint(wxPaintEvent &) {
  wxAutoBufferedPaintDC dc(this);
  wxSize size = GetClientSize();
  wxColour face = system_colour(wxSYS_COLOUR_BTNFACE);
  wxColour light = system_colour(wxSYS_COLOUR_BTNHIGHLIGHT);
  wxColour dark = system_colour(wxSYS_COLOUR_BTNSHADOW);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(face);
  dc.DrawRectangle(wxPoint(0, 0), size);
  // A one-pixel raised border.
  dc.SetPen(light);
  dc.DrawLine(0, size.y - 1, 0, 0);
  dc.DrawLine(0, 0, size.x - 1, 0);
  dc.SetPen(dark);
  dc.DrawLine(size.x - 1, 0, size.x - 1, size.y - 1);
  dc.DrawLine(size.x - 1, size.y - 1, -1, size.y - 1);

  // A button looks pressed only while it is held and the pointer is over it.
  draw_button(dc, previous_, tracking_ == Tracking::kPrevious && button_pressed_, false);
  draw_button(dc, next_, tracking_ == Tracking::kNext && button_pressed_, true);

  dc.SetFont(GetFont());
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetTextForeground(system_colour(wxSYS_COLOUR_BTNTEXT));
  dc.DrawLabel(wxString::FromUTF8(fwc::CalendarCaption(date_)), caption_,
               wxALIGN_CENTRE_HORIZONTAL | wxALIGN_BOTTOM);
  const std::string *letters = fwc::UserWeekdayLetters();
  for (int column = 0; column < fwc::kMonthGridColumns; ++column) {
    // The first row's cells give the columns, so each letter stands exactly over its days; only
    // the height is replaced.
    wxRect over = CellRect(column);
    over.y = header_.y;
    dc.DrawLabel(wxString::FromUTF8(letters[column]), over, wxALIGN_CENTRE);
  }
  // An etched line under the weekday letters.
  int line = header_.GetBottom() + 1;
  dc.SetPen(dark);
  dc.DrawLine(header_.x + 2, line, header_.GetRight() - 1, line);
  dc.SetPen(light);
  dc.DrawLine(header_.x + 2, line + 1, header_.GetRight() - 1, line + 1);

  fwc::MonthGrid grid(date_);
  selected_cell_ = grid.selected_cell();
  for (int index = 0; index < fwc::kMonthGridCells; ++index) {
    fwc::MonthGrid::Cell cell = grid.cell(index);
    wxRect rect = CellRect(index);
    wxColour text = system_colour(wxSYS_COLOUR_BTNTEXT);
    // Grey days are not highlighted. The selected cell always lies in the shown month, so the two
    // cases cannot meet.
    if (cell.month != fwc::MonthGrid::CellMonth::kShown) {
      text = system_colour(wxSYS_COLOUR_GRAYTEXT);
    } else if (index == selected_cell_) {
      dc.SetPen(*wxTRANSPARENT_PEN);
      dc.SetBrush(system_colour(wxSYS_COLOUR_HIGHLIGHT));
      dc.DrawRectangle(rect);
      text = system_colour(wxSYS_COLOUR_HIGHLIGHTTEXT);
    }
    dc.SetTextForeground(text);
    dc.DrawLabel(wxString::Format("%u", static_cast<unsigned>(cell.day)), rect,
                 wxALIGN_RIGHT | wxALIGN_BOTTOM);
    // The cell under a held mouse gets a focus frame, while the highlight stays on the current
    // date until the release.
    if (tracking_ == Tracking::kDay && index == marked_cell_)
      wxRendererNative::Get().DrawFocusRect(this, dc, rect);
  }
}

void CCalendarCtrl::on_left_down(wxMouseEvent &event) {
  wxPoint at = event.GetPosition();
  bool drop_down = HasFlag(kDropDown);
  // As a drop-down the calendar leaves the focus alone on a click.
  if (!drop_down) SetFocus();
  if (previous_.Contains(at) || next_.Contains(at)) {
    if (!drop_down && !HasCapture()) CaptureMouse();
    tracking_ = previous_.Contains(at) ? Tracking::kPrevious : Tracking::kNext;
    button_pressed_ = true;
    Refresh();
    return;
  }
  int cell = cell_at(at);
  if (cell >= 0) {
    // The capture keeps motion and release coming when the pointer leaves the window, so the
    // gesture can end there.
    if (!HasCapture()) CaptureMouse();
    tracking_ = Tracking::kDay;
    marked_cell_ = cell;
    Refresh();
    return;
  }
  // Presses outside the calendar can arrive while the popup holds the mouse. They close the
  // drop-down and count as a cancel.
  if (drop_down && !GetClientRect().Contains(at)) {
    CloseDropDown();
    Cancel();
  }
}

void CCalendarCtrl::on_motion(wxMouseEvent &event) {
  wxPoint at = event.GetPosition();
  if (tracking_ == Tracking::kPrevious || tracking_ == Tracking::kNext) {
    bool over = (tracking_ == Tracking::kPrevious ? previous_ : next_).Contains(at);
    // Repaints only when the pointer crosses the button's edge, not on each move.
    if (over != button_pressed_) {
      button_pressed_ = over;
      Refresh();
    }
  } else if (tracking_ == Tracking::kDay) {
    int cell = cell_at(at);
    if (cell != marked_cell_) {
      // Becomes -1 off the cells, which removes the frame and shows that a release here chooses
      // nothing.
      marked_cell_ = cell;
      Refresh();
    }
  }
}

void CCalendarCtrl::on_left_up(wxMouseEvent &event) {
  // The gesture is copied because end_tracking() resets it. Ending it first also means the mouse
  // is released before a notification goes out.
  Tracking was = tracking_;
  bool pressed = button_pressed_;
  int cell = cell_at(event.GetPosition());
  end_tracking();
  if (was == Tracking::kPrevious || was == Tracking::kNext) {
    Refresh();
    // Letting go beside the button abandons the step; the repaint above has already raised the
    // button again.
    if (!pressed) return;
    // The step starts from the current, perhaps clamped date: 31 January goes to 28 February in a
    // common year, and the next step to 28 March.
    date_ = fwc::AddMonths(date_, was == Tracking::kPrevious ? -1 : 1);
    selected_cell_ = -1;
    Refresh();
    Update();
    notify(kCtrlNotifyValueChanged);
  } else if (was == Tracking::kDay) {
    Refresh();
    fwc::MonthGrid grid(date_);
    // A click on the day already selected sends neither notification, so it does not close a
    // drop-down either.
    if (cell < 0 || cell == grid.selected_cell()) return;
    date_ = grid.date_of(cell);
    selected_cell_ = -1;
    Refresh();
    Update();
    // The change is reported before the choice, and the date is already the new one for both.
    notify(kCtrlNotifyValueChanged);
    Choose();
  }
}

void CCalendarCtrl::on_key_down(wxKeyEvent &event) {
  int key = event.GetKeyCode();
  if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER)
    Choose();
  else if (key == WXK_ESCAPE)
    Cancel();
  else
    event.Skip();
}

void CCalendarCtrl::on_capture_lost(wxMouseCaptureLostEvent &) {
  // The window system took the mouse away: forget the gesture.
  tracking_ = Tracking::kNone;
  // end_tracking() is not used here, since the capture is gone and there is nothing left to
  // release.
  button_pressed_ = false;
  marked_cell_ = -1;
  Refresh();
  // A drop-down that is already hidden sends no further cancel.
  if (HasFlag(kDropDown) && GetParent()->IsShown()) Cancel();
}
