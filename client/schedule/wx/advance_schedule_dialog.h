// The Advance Schedule dialog: a whole schedule as a list of events, each
// added or edited on the Schedule sheet.
#pragma once

#include <fwsdk/Schedule.h>
#include <wx/dialog.h>

#include "schedule/schedule_editor.h"

class wxButton;
class wxListBox;

class AdvanceScheduleDialog : public wxDialog {
 public:
  // Works on a copy of schedule, or on an empty one for null; throws
  // std::bad_alloc when neither can be made. The caller's schedule is never
  // written.
  AdvanceScheduleDialog(wxWindow *parent, const Schedule *schedule);

  // The dialog's schedule (read it after wxID_OK).
  const Schedule *schedule() const { return list_.schedule(); }
  wxListBox *events() const { return events_; }

 private:
  void Fill();
  void Follow();
  bool RunSheet(ScheduleEvent &event);
  void OnAdd(wxCommandEvent &);
  void OnEdit(wxCommandEvent &);
  void OnDelete(wxCommandEvent &);

  fwc::AdvanceScheduleList list_;
  wxListBox *events_;
  wxButton *edit_;
  wxButton *delete_;
};
