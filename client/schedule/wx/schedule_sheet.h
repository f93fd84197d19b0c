// The Schedule sheet: one schedule event edited on one of three pages
// (Absolute, Repeat, Limit), with "&Now" and, when asked for,
// "&Advance..." beside OK and Cancel.
#pragma once

#include <fwsdk/Schedule.h>
#include <wx/propdlg.h>

class wxButton;
class wxWindow;

class ScheduleSheetPage;

class ScheduleSheet : public wxPropertySheetDialog {
 public:
  // The sheet on a copy of event (a zeroed absolute event for null), opened
  // on the page of its kind.
  ScheduleSheet(wxWindow *parent, const ScheduleEvent *event, bool show_advance);
  ~ScheduleSheet() override;

  // wxID_OK, wxID_CANCEL, or fwc::kScheduleAdvanceCommand after
  // "&Advance..."; the edited event is event().
  using wxPropertySheetDialog::ShowModal;
  const ScheduleEvent &event() const { return event_; }

  // The pages enable and disable the sheet's OK button.
  void EnableOk(bool enable);
  wxButton *ok_button() const { return ok_; }
  wxButton *cancel_button() const { return cancel_; }
  wxButton *now_button() const { return now_; }
  wxButton *advance_button() const { return advance_; }

 private:
  ScheduleSheetPage *ActivePage() const;
  // The active page stores its event: false when it refuses.
  bool StoreActivePage();
  void OnOk(wxCommandEvent &);
  void OnNow(wxCommandEvent &);
  void OnAdvance(wxCommandEvent &);

  ScheduleEvent event_;
  wxButton *ok_ = nullptr;
  wxButton *cancel_ = nullptr;
  wxButton *now_ = nullptr;
  wxButton *advance_ = nullptr;
};
