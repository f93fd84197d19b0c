// CCalendarCtrl: a month calendar with a caption, previous and next
// buttons and a 7 x 6 grid of days in which the grey days of the months
// before and after choose those dates too. Sends to its notify window 1001
// (the date changed), 1002 (a day clicked, or Enter) and 1003 (Escape, or
// the drop-down cancelled). In drop-down mode it lives in the calendar
// field's drop-down window (CCalendarPopupCtrl).
#pragma once

#include <fwsdk/Base.h>
#include <wx/control.h>

#include "controls/month_grid.h"

class CCalendarCtrl : public wxControl {
 public:
  // The lowest style bit: the calendar is a field's drop-down.
  static constexpr long kDropDown = 1;

  CCalendarCtrl(wxWindow *parent, wxWindowID id, long style = 0,
                const wxPoint &pos = wxDefaultPosition);

  void SetNotifyWindow(wxWindow *window) { notify_ = window; }
  void SetDate(const Time &date);
  const Time &GetDate() const { return date_; }
  // Sets the date and shows the calendar (in drop-down mode its drop-down
  // window) at a point of the screen, keeping its size.
  void ShowAt(const Time &date, wxPoint screen);
  // Ends any mouse tracking and, in drop-down mode, hides the drop-down.
  void CloseDropDown();

  // Enter and Escape as the calendar answers them: 1002 and 1003.
  void Choose();
  void Cancel();

  // Where the parts lie, in client coordinates.
  wxRect PreviousButtonRect() const { return previous_; }
  wxRect NextButtonRect() const { return next_; }
  wxRect CellRect(int index) const;

 protected:
  wxSize DoGetBestClientSize() const override { return client_size_; }
  wxBorder GetDefaultBorder() const override { return wxBORDER_NONE; }

 private:
  enum class Tracking { kNone, kPrevious, kNext, kDay };

  void measure();
  int cell_at(wxPoint point) const;
  void end_tracking();
  void notify(int code);
  void on_paint(wxPaintEvent &event);
  void on_left_down(wxMouseEvent &event);
  void on_motion(wxMouseEvent &event);
  void on_left_up(wxMouseEvent &event);
  void on_key_down(wxKeyEvent &event);
  void on_capture_lost(wxMouseCaptureLostEvent &event);
  void draw_button(wxDC &dc, const wxRect &rect, bool pressed, bool next) const;

  wxWindow *notify_ = nullptr;
  Time date_{};
  int selected_cell_ = -1;
  Tracking tracking_ = Tracking::kNone;
  bool button_pressed_ = false;
  int marked_cell_ = -1;
  wxSize cell_;
  wxSize client_size_;
  wxRect previous_, next_, caption_, header_;
  int grid_top_ = 0;
};
