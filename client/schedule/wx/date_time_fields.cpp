#include "schedule/wx/date_time_fields.h"

#include <fwsdk/Time.h>
#include <wx/datectrl.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/timectrl.h>

namespace {

wxDateTime ToWx(const Time &time) {
  TimeData data;
  Time_ToData(&time, &data);
  return wxDateTime(static_cast<wxDateTime::wxDateTime_t>(data.day),
                    static_cast<wxDateTime::Month>(data.month - 1), static_cast<int>(data.year),
                    static_cast<wxDateTime::wxDateTime_t>(data.hour),
                    static_cast<wxDateTime::wxDateTime_t>(data.minute),
                    static_cast<wxDateTime::wxDateTime_t>(data.second),
                    static_cast<wxDateTime::wxDateTime_t>(data.millisecond));
}

Time FromWx(const wxDateTime &value, uint32_t millisecond) {
  TimeData data{static_cast<uint32_t>(value.GetYear()),
                static_cast<uint32_t>(value.GetMonth()) + 1,
                0,
                value.GetDay(),
                value.GetHour(),
                value.GetMinute(),
                value.GetSecond(),
                millisecond};
  Time time;
  Time_FromData(&data, &time);
  return time;
}

}  // namespace

wxSpinButton *StepSpin(wxWindow *parent, int id) {
  auto *spin = new wxSpinButton(parent, id, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
  spin->SetRange(0, 0x7FFF);
  spin->SetValue(0x3FFF);
  return spin;
}

int StepOf(wxSpinEvent &event) {
  // The step is refused, so that the spin keeps its position.
  event.Veto();
  return event.GetEventType() == wxEVT_SPIN_UP ? 1 : -1;
}

DateTimeFields::DateTimeFields(wxWindow *page, const wxString &date_label,
                               const wxString &time_label, const Time &time)
    : shown_(time) {
  date_ = new wxDatePickerCtrl(page, 1057, ToWx(time), wxDefaultPosition, wxDefaultSize,
                               wxDP_DROPDOWN);
  time_ = new wxTimePickerCtrl(page, 1058, ToWx(time));
  spin_ = StepSpin(page, 1059);
  spin_->Bind(wxEVT_SPIN_UP, &DateTimeFields::OnSpin, this);
  spin_->Bind(wxEVT_SPIN_DOWN, &DateTimeFields::OnSpin, this);

  auto *grid = new wxFlexGridSizer(2, 8, 8);
  grid->AddGrowableCol(1);
  grid->Add(new wxStaticText(page, wxID_ANY, date_label), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(date_, 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(new wxStaticText(page, wxID_ANY, time_label), 0, wxALIGN_CENTER_VERTICAL);
  auto *time_row = new wxBoxSizer(wxHORIZONTAL);
  time_row->Add(time_, 0, wxALIGN_CENTER_VERTICAL);
  time_row->Add(spin_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
  grid->Add(time_row, 0, wxALIGN_CENTER_VERTICAL);
  sizer_ = grid;
}

Time DateTimeFields::Date() const { return FromWx(date_->GetValue(), 0); }

Time DateTimeFields::TimeOfDay() const {
  return FromWx(time_->GetValue(), shown_.milliseconds);
}

bool DateTimeFields::Validate() { return true; }

void DateTimeFields::OnSpin(wxSpinEvent &event) {
  int step = StepOf(event) * 60;
  time_->SetValue(time_->GetValue() + wxTimeSpan::Seconds(step));
}
