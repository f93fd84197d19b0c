// CTimeEdit: a time of day in separate hour, minute, second and AM/PM
// parts that follows the user's locale (12 or 24 hours, leading zero,
// separator, AM and PM texts). Up and Down step the focused part; only
// digits are typed; Enter presses the dialog's default button. Sends 1001
// (value changed) to its notify window when a part is stepped.
#pragma once

#include <fwsdk/Base.h>
#include <wx/containr.h>
#include <wx/control.h>

#include "controls/time_edit_fields.h"

class wxStaticText;
class wxTextCtrl;

class CTimeEdit : public wxNavigationEnabled<wxControl> {
 public:
  // The lowest style bit: the control shows no seconds.
  static constexpr long kNoSeconds = 1;
  // Ids of the parts.
  enum { kIdHour = 990, kIdSeparator1, kIdMinute, kIdSeparator2, kIdSecond, kIdAmPm };

  CTimeEdit(wxWindow *parent, wxWindowID id, long style = 0, const wxPoint &pos = wxDefaultPosition,
            const fwc::TimeEditLocale &locale = fwc::UserTimeEditLocale());

  void SetTime(const Time &time);
  const Time &GetTime() const { return time_; }
  // Reads the parts back into the time; when something had to be clamped
  // it says so in a message with the converted time, shows that time and
  // answers false.
  bool Validate() override;
  // Moves the time by one step of the focused part (the hour when the focus
  // is elsewhere) and sends 1001.
  void StepField(bool up);
  void SetNotifyWindow(wxWindow *window) { notify_ = window; }

  wxTextCtrl *part(int id) const;

 protected:
  wxBorder GetDefaultBorder() const override { return wxBORDER_SUNKEN; }

 private:
  bool show_seconds() const { return !HasFlag(kNoSeconds); }
  fwc::TimeEditTexts typed() const;
  fwc::TimeEditReading read_back() const;
  void display();
  void lay_out();
  fwc::TimeEditPart focused_part() const;
  wxTextCtrl *make_edit(int id, long style);
  void on_key_down(wxKeyEvent &event);
  void on_char(wxKeyEvent &event);
  void on_part_focus(wxFocusEvent &event);
  void on_part_blur(wxFocusEvent &event);
  void on_part_click(wxMouseEvent &event);
  void on_part_click_end(wxMouseEvent &event);
  void press_default_button();

  fwc::TimeEditLocale locale_;
  Time time_{};
  wxWindow *notify_ = nullptr;
  wxTextCtrl *hour_ = nullptr;
  wxTextCtrl *minute_ = nullptr;
  wxTextCtrl *second_ = nullptr;
  wxTextCtrl *ampm_ = nullptr;
  wxStaticText *separator1_ = nullptr;
  wxStaticText *separator2_ = nullptr;
  wxTextCtrl *clicked_into_ = nullptr;  // the part a click is focusing
};
