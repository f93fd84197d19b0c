/*
 * Builds a labelled date field and a time field with a spin beside it, and supplies the spin
 * helpers. A click on the spin reaches OnSpin, StepOf turns the event into 1 or -1, and the time
 * field takes the step. The page that holds the object puts sizer() into its own layout and calls
 * Validate before it reads TimeOfDay.
 */
#include "schedule/wx/date_time_fields.h"

#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>

#include "controls/wx/calendar_popup_ctrl.h"
#include "controls/wx/time_edit.h"

wxSpinButton *StepSpin(wxWindow *parent, int id) {
  auto *spin = new wxSpinButton(parent, id, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
  spin->SetRange(0, 0x7FFF);
  spin->SetValue(0x3FFF);
  // A click steps the field that has the focus; the spin never takes it.
  spin->SetCanFocus(false);
  return spin;
}

int StepOf(wxSpinEvent &event) {
  // The step is refused, so that the spin keeps its position.
  event.Veto();
  return event.GetEventType() == wxEVT_SPIN_UP ? 1 : -1;
}

DateTimeFields::DateTimeFields(wxWindow *page, const wxString &date_label,
                               const wxString &time_label, const Time &time) {
  // The controls are children of page, which deletes them; the pointers kept here own nothing.
  date_ = new CCalendarPopupCtrl(page, 1057);
  date_->SetTime(time);
  time_ = new CTimeEdit(page, 1058);
  time_->SetTime(time);
  spin_ = StepSpin(page, 1059);
  // The handlers hold this, so the object has to live as long as the spin can send events.
  spin_->Bind(wxEVT_SPIN_UP, &DateTimeFields::OnSpin, this);
  spin_->Bind(wxEVT_SPIN_DOWN, &DateTimeFields::OnSpin, this);

  auto *grid = new wxFlexGridSizer(2, 8, 8);
  grid->Add(new wxStaticText(page, wxID_ANY, date_label), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(date_, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(new wxStaticText(page, wxID_ANY, time_label), 0, wxALIGN_CENTER_VERTICAL);
  auto *time_row = new wxBoxSizer(wxHORIZONTAL);
  time_row->Add(time_, 0, wxALIGN_CENTER_VERTICAL);
  time_row->Add(spin_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
  grid->Add(time_row, 0, wxALIGN_CENTER_VERTICAL);
  sizer_ = grid;
}

Time DateTimeFields::Date() const { return date_->GetTime(); }

Time DateTimeFields::TimeOfDay() const { return time_->GetTime(); }

bool DateTimeFields::Validate() { return time_->Validate(); }

void DateTimeFields::OnSpin(wxSpinEvent &event) { time_->StepField(StepOf(event) > 0); }
