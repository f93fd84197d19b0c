// The date field (1057), the time field (1058) and its spin (1059) that the
// Absolute and Repeat pages share.
#pragma once

#include <fwsdk/Base.h>
#include <wx/string.h>

class CCalendarPopupCtrl;
class CTimeEdit;
class wxSizer;
class wxSpinButton;
class wxSpinEvent;
class wxWindow;

// A spin button that only reports steps: its range (0 to 0x7FFF, at
// 0x3FFF) lets it always move both ways.
wxSpinButton *StepSpin(wxWindow *parent, int id);
// The step of a spin's event (1 up, -1 down); the spin keeps its position.
int StepOf(wxSpinEvent &event);

class DateTimeFields {
 public:
  // The labelled fields on page, showing time.
  DateTimeFields(wxWindow *page, const wxString &date_label, const wxString &time_label,
                 const Time &time);
  // The rows of both fields, for the page's sizer.
  wxSizer *sizer() const { return sizer_; }
  // The date field's date and the time field's time of day.
  Time Date() const;
  Time TimeOfDay() const;
  // Reads the typed time back; false when it had to be converted (the time
  // field has told the user and shows the converted time).
  bool Validate();
  CCalendarPopupCtrl *date_field() const { return date_; }
  CTimeEdit *time_field() const { return time_; }

 private:
  void OnSpin(wxSpinEvent &event);

  CCalendarPopupCtrl *date_;
  CTimeEdit *time_;
  wxSpinButton *spin_;
  wxSizer *sizer_;
};
