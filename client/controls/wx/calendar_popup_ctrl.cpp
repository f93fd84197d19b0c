/*
 * Shows a date in a field with an arrow button that opens a month calendar below it. The field
 * owns a popup window and the calendar inside it, hands its date over on opening and takes one
 * back only when the calendar reports a choice. Cancelling, by Escape or a click elsewhere, comes
 * back through the same notification handler and leaves the date as it was. The drop-down also
 * closes when the focus moves to another window or the surrounding dialog is hidden.
 */
#include "controls/wx/calendar_popup_ctrl.h"

#include <fwsdk/Time.h>
#include <wx/dcbuffer.h>
#include <wx/popupwin.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

#include "controls/month_grid.h"
#include "controls/wx/calendar_ctrl.h"
#include "controls/wx/ctrl_notify.h"

namespace {

constexpr int kArrowWidth = 10;
constexpr int kArrowHeight = 8;

// The widest text the field shows: the longest month name with a two-digit
// ordinal day.
const char kWidestDate[] = "September 30th, 2000";

}  // namespace

// The drop-down window: a transient window that closes when the user
// clicks anywhere outside it, which cancels like Escape.
class CalendarDropDown : public wxPopupTransientWindow {
 public:
  explicit CalendarDropDown(wxWindow *owner) : wxPopupTransientWindow(owner, wxBORDER_NONE) {}
  void set_calendar(CCalendarCtrl *calendar) { calendar_ = calendar; }

 protected:
  // The toolkit calls this when it closes the popup itself, as after a click outside. Dismiss()
  // called from code does not come here, so closing after a choice is not reported as a cancel.
  void OnDismiss() override {
    if (calendar_) calendar_->Cancel();
  }

 private:
  CCalendarCtrl *calendar_ = nullptr;
};

CCalendarPopupCtrl::CCalendarPopupCtrl(wxWindow *parent, wxWindowID id, long style,
                                       const wxPoint &pos) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Create(parent, id, pos, wxDefaultSize, style | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE);
  Time_Get(&date_);
  // An edge of 2 pixels gives 10 + 4 + 2 = 16.
  button_width_ = kArrowWidth + 2 * wxSystemSettings::GetMetric(wxSYS_EDGE_X, this) + 2;
  drop_down_ = new CalendarDropDown(this);
  calendar_ = new CCalendarCtrl(drop_down_, kIdDropDown, CCalendarCtrl::kDropDown);
  calendar_->SetNotifyWindow(this);
  drop_down_->set_calendar(calendar_);
  // The calendar has sized itself in its constructor, so the popup can take over that size.
  drop_down_->SetClientSize(calendar_->GetSize());
  // Comes after button_width_ is set, because the best size includes it.
  SetInitialSize();
  Bind(wxEVT_PAINT, &CCalendarPopupCtrl::on_paint, this);
  Bind(wxEVT_LEFT_DOWN, &CCalendarPopupCtrl::on_left_down, this);
  Bind(wxEVT_LEFT_DCLICK, &CCalendarPopupCtrl::on_left_down, this);
  Bind(wxEVT_MOTION, &CCalendarPopupCtrl::on_motion, this);
  Bind(wxEVT_LEFT_UP, &CCalendarPopupCtrl::on_left_up, this);
  Bind(wxEVT_CHAR_HOOK, &CCalendarPopupCtrl::on_char_hook, this);
  Bind(wxEVT_KEY_DOWN, &CCalendarPopupCtrl::on_key_down, this);
  Bind(wxEVT_SET_FOCUS, &CCalendarPopupCtrl::on_focus, this);
  Bind(wxEVT_KILL_FOCUS, &CCalendarPopupCtrl::on_blur, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CCalendarPopupCtrl::on_capture_lost, this);
  Bind(fwEVT_CTRL_NOTIFY, &CCalendarPopupCtrl::on_calendar, this, kIdDropDown);
  // A dialog that closes takes an open drop-down with it; the drop-down
  // holds the mouse while open.
  top_ = wxGetTopLevelParent(this);
  if (top_ != nullptr) top_->Bind(wxEVT_SHOW, &CCalendarPopupCtrl::on_top_shown, this);
}

CCalendarPopupCtrl::~CCalendarPopupCtrl() {
  // The drop-down is a child of this window, destroyed with it; it must
  // not call back while that happens.
  if (top_ != nullptr) top_->Unbind(wxEVT_SHOW, &CCalendarPopupCtrl::on_top_shown, this);
  // Both links are cut before the Dismiss() below, so neither the popup nor the calendar can reach
  // this half-destroyed window.
  drop_down_->set_calendar(nullptr);
  calendar_->SetNotifyWindow(nullptr);
  if (drop_down_->IsShown()) drop_down_->Dismiss();
}

void CCalendarPopupCtrl::on_top_shown(wxShowEvent &event) {
  // Passed on first, so the dialog's own handling of the event still takes place.
  event.Skip();
  if (!event.IsShown() && IsDropDownShown()) close_drop_down();
}

wxSize CCalendarPopupCtrl::DoGetBestClientSize() const {
  wxSize text = GetTextExtent(kWidestDate);
  // The arrow sets a least height of 8 + 6 = 14 pixels, whatever the font.
  return wxSize(2 + text.x + 4 + button_width_, std::max(text.y + 4, kArrowHeight + 6));
}

wxRect CCalendarPopupCtrl::DropButtonRect() const {
  wxSize size = GetClientSize();
  return wxRect(size.x - button_width_, 0, button_width_, size.y);
}

bool CCalendarPopupCtrl::IsDropDownShown() const { return drop_down_->IsShown(); }

void CCalendarPopupCtrl::SetTime(const Time &time) {
  // An open calendar keeps its own date; the new one reaches it at the next opening.
  date_ = time;
  if (IsShown()) {
    Refresh();
    Update();
  }
}

void CCalendarPopupCtrl::on_paint(wxPaintEvent &) {
  wxAutoBufferedPaintDC dc(this);
  wxRect client = GetClientRect();
  wxRect button = DropButtonRect();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
  dc.DrawRectangle(client);

  wxRendererNative &renderer = wxRendererNative::Get();
  int flags = button_pressed_ ? int{wxCONTROL_PRESSED} : 0;
  renderer.DrawPushButton(this, dc, button, flags);
  renderer.DrawDropArrow(this, dc, button, flags);

  dc.SetFont(GetParent()->GetFont());
  wxString text = wxString::FromUTF8(fwc::CalendarFieldText(date_));
  wxSize extent = dc.GetTextExtent(text);
  wxRect text_rect(2, (client.height - extent.y) / 2, extent.x, extent.y);
  if (HasFocus()) {
    dc.SetBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
    dc.DrawRectangle(text_rect);
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
  } else {
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
  }
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.DrawText(text, text_rect.GetPosition());
  // Inflate() changes text_rect itself, so this has to follow the drawing that uses the
  // rectangle's position.
  if (HasFocus()) renderer.DrawFocusRect(this, dc, text_rect.Inflate(1, 0));
}

void CCalendarPopupCtrl::open_drop_down() {
  // Below the field, left edges aligned.
  calendar_->ShowAt(date_, drop_down_place());
}

wxPoint CCalendarPopupCtrl::drop_down_place() const {
  // GetBottom() is the field's last pixel row, so the drop-down starts on the row below it.
  return wxPoint(GetScreenPosition().x, GetScreenRect().GetBottom() + 1);
}

// May run when the popup is already hidden, for instance when the toolkit dismissed it and the
// cancel arrives afterwards. It then only resets the field's own state.
void CCalendarPopupCtrl::close_drop_down() {
  if (HasCapture()) ReleaseMouse();
  calendar_->CloseDropDown();
  tracking_ = Tracking::kNone;
  button_pressed_ = false;
  Refresh();
}

void CCalendarPopupCtrl::on_left_down(wxMouseEvent &event) {
  if (!DropButtonRect().Contains(event.GetPosition())) {
    SetFocus();
    return;
  }
  // A press on the button while the calendar is open closes it, so the button works as a toggle.
  if (IsDropDownShown()) {
    close_drop_down();
    return;
  }
  SetFocus();
  // The pressed look and the held state are in place before the popup opens, so the release that
  // follows is recognised in on_left_up.
  tracking_ = Tracking::kButtonHeld;
  button_pressed_ = true;
  Refresh();
  open_drop_down();
}

void CCalendarPopupCtrl::on_motion(wxMouseEvent &event) {
  if (tracking_ != Tracking::kButtonHeld) return;
  bool over = DropButtonRect().Contains(event.GetPosition());
  if (over != button_pressed_) {
    button_pressed_ = over;
    Refresh();
  }
}

void CCalendarPopupCtrl::on_left_up(wxMouseEvent &) {
  if (tracking_ != Tracking::kButtonHeld) return;
  // Releasing the button leaves the calendar open; only the hold ends, and later motion no longer
  // changes the button.
  button_pressed_ = false;
  tracking_ = Tracking::kInDropDown;
  Refresh();
}

void CCalendarPopupCtrl::on_char_hook(wxKeyEvent &event) {
  // While the drop-down is open, Enter and Escape belong to it, not to the
  // dialog's default and cancel buttons.
  int key = event.GetKeyCode();
  if (IsDropDownShown() && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER)) {
    // The field is not changed here. The calendar's notification leads to on_calendar, so keys and
    // mouse clicks take the same path.
    calendar_->Choose();
  } else if (IsDropDownShown() && key == WXK_ESCAPE) {
    calendar_->Cancel();
  } else {
    event.Skip();
  }
}

void CCalendarPopupCtrl::on_key_down(wxKeyEvent &event) {
  int key = event.GetKeyCode();
  // The modifiers must be exactly Alt; Ctrl+Alt+Down is passed on like other keys.
  if ((key == WXK_DOWN || key == WXK_NUMPAD_DOWN) && event.GetModifiers() == wxMOD_ALT) {
    if (IsDropDownShown()) {
      close_drop_down();
    } else {
      // No button is held when the keyboard opens the calendar, so the state goes straight to the
      // one a release would lead to.
      tracking_ = Tracking::kInDropDown;
      open_drop_down();
    }
    return;
  }
  event.Skip();
}

void CCalendarPopupCtrl::on_focus(wxFocusEvent &event) {
  event.Skip();
  Refresh();
}

void CCalendarPopupCtrl::on_blur(wxFocusEvent &event) {
  event.Skip();
  // Showing the drop-down takes the keyboard to it for a while, which the
  // toolkit reports as the focus going nowhere; the field closes it when
  // the focus moves on to another window.
  wxWindow *to = event.GetWindow();
  if (IsDropDownShown() && to != nullptr && to != calendar_) close_drop_down();
  Refresh();
}

void CCalendarPopupCtrl::DoMoveWindow(int x, int y, int width, int height) {
  // The base class moves the field first, because drop_down_place() reads its new position.
  wxControl::DoMoveWindow(x, y, width, height);
  // The toolkit sends child windows no move events; follow every move here.
  if (IsDropDownShown()) drop_down_->SetPosition(drop_down_place());
}

void CCalendarPopupCtrl::on_capture_lost(wxMouseCaptureLostEvent &) {
  if (IsDropDownShown()) close_drop_down();
}

void CCalendarPopupCtrl::on_calendar(CtrlNotifyEvent &event) {
  // A date change alone is ignored: paging through months in the open calendar does not touch the
  // field until a day is chosen or Enter is pressed.
  if (event.code() == kCtrlNotifyCancelled) {
    close_drop_down();
  } else if (event.code() == kCtrlNotifyDateChosen) {
    close_drop_down();
    // Closing leaves the calendar's date intact, so it can still be read here. The field holds the
    // new date before its own window is notified.
    date_ = calendar_->GetDate();
    SendCtrlNotify(notify_, this, kCtrlNotifyDropDownChosen);
    Refresh();
  }
}
