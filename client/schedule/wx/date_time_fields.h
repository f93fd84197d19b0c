// The date field (1057), the time field (1058) and its spin (1059) that the
// Absolute and Repeat pages share.
#pragma once

#include <fwsdk/Base.h>
#include <wx/string.h>

class wxDatePickerCtrl;
class wxTimePickerCtrl;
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
  // Checks the typed time; false (after telling the user) when it is not one.
  bool Validate();

 private:
  void OnSpin(wxSpinEvent &event);

  wxDatePickerCtrl *date_;
  wxTimePickerCtrl *time_;
  wxSpinButton *spin_;
  wxSizer *sizer_;
  Time shown_;
};
