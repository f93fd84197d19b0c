// CCalendarPopupCtrl: a one-line date field with a drop button that opens
// a CCalendarCtrl below it in a drop-down window. Choosing a day there
// takes that date and sends 2001 to the notify window; Escape, a click
// outside or the focus leaving close the drop-down and keep the date.
#pragma once

#include <fwsdk/Base.h>
#include <wx/control.h>

class CCalendarCtrl;
class CalendarDropDown;
class CtrlNotifyEvent;

class CCalendarPopupCtrl : public wxControl {
 public:
  // The drop-down calendar's id.
  enum { kIdDropDown = 101 };

  CCalendarPopupCtrl(wxWindow *parent, wxWindowID id, long style = 0,
                     const wxPoint &pos = wxDefaultPosition);
  ~CCalendarPopupCtrl() override;

  void SetTime(const Time &time);
  const Time &GetTime() const { return date_; }
  void SetNotifyWindow(wxWindow *window) { notify_ = window; }

  bool IsDropDownShown() const;
  CCalendarCtrl *DropDownCalendar() const { return calendar_; }
  wxRect DropButtonRect() const;

 protected:
  wxSize DoGetBestClientSize() const override;
  wxBorder GetDefaultBorder() const override { return wxBORDER_SUNKEN; }
  bool AcceptsFocus() const override { return true; }
  void DoMoveWindow(int x, int y, int width, int height) override;

 private:
  enum class Tracking { kNone, kButtonHeld, kInDropDown };

  void open_drop_down();
  wxPoint drop_down_place() const;
  void close_drop_down();
  void on_paint(wxPaintEvent &event);
  void on_left_down(wxMouseEvent &event);
  void on_motion(wxMouseEvent &event);
  void on_left_up(wxMouseEvent &event);
  void on_char_hook(wxKeyEvent &event);
  void on_key_down(wxKeyEvent &event);
  void on_focus(wxFocusEvent &event);
  void on_blur(wxFocusEvent &event);
  void on_capture_lost(wxMouseCaptureLostEvent &event);
  void on_calendar(CtrlNotifyEvent &event);
  void on_top_shown(wxShowEvent &event);

  wxWindow *notify_ = nullptr;
  wxWindow *top_ = nullptr;  // the dialog or frame the field lies in
  Time date_{};
  CalendarDropDown *drop_down_ = nullptr;
  CCalendarCtrl *calendar_ = nullptr;
  int button_width_ = 0;
  Tracking tracking_ = Tracking::kNone;
  bool button_pressed_ = false;
};
