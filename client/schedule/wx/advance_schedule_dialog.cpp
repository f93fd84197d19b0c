/*
 * Shows a schedule's events in a list box and lets the user add, edit and delete them. The work is
 * done on list_, the dialog's own copy, so cancelling leaves the caller's schedule alone. Each
 * successful change refills the box from list_, and Follow then carries the box's selection to the
 * current event and the buttons.
 */
#include "schedule/wx/advance_schedule_dialog.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <new>

#include "schedule/schedule_pages.h"
#include "schedule/wx/schedule_sheet.h"

AdvanceScheduleDialog::AdvanceScheduleDialog(wxWindow *parent, const Schedule *schedule)
    : wxDialog(parent, wxID_ANY, "Advance Schedule "), list_(schedule) {
  events_ = new wxListBox(this, 1099, wxDefaultPosition, ConvertDialogToPixels(wxSize(220, 80)), 0,
                          nullptr, wxLB_SINGLE);
  auto *add = new wxButton(this, 1105, "&Add...");
  edit_ = new wxButton(this, 1101, "&Edit...");
  delete_ = new wxButton(this, 1100, "&Delete");
  auto *ok = new wxButton(this, wxID_OK, "OK");
  auto *cancel = new wxButton(this, wxID_CANCEL, "Cancel");
  ok->SetDefault();
  SetEscapeId(wxID_CANCEL);

  auto *left = new wxBoxSizer(wxVERTICAL);
  left->Add(new wxStaticText(this, wxID_ANY, "&Scheduled Event List"), 0, wxBOTTOM, 4);
  left->Add(events_, 1, wxEXPAND);
  auto *right = new wxBoxSizer(wxVERTICAL);
  right->Add(ok, 0, wxEXPAND | wxBOTTOM, 6);
  right->Add(cancel, 0, wxEXPAND | wxBOTTOM, 18);
  right->Add(add, 0, wxEXPAND | wxBOTTOM, 6);
  right->Add(edit_, 0, wxEXPAND | wxBOTTOM, 6);
  right->Add(delete_, 0, wxEXPAND);
  auto *row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(left, 1, wxEXPAND | wxALL, 10);
  row->Add(right, 0, wxTOP | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(row);

  add->Bind(wxEVT_BUTTON, &AdvanceScheduleDialog::OnAdd, this);
  edit_->Bind(wxEVT_BUTTON, &AdvanceScheduleDialog::OnEdit, this);
  delete_->Bind(wxEVT_BUTTON, &AdvanceScheduleDialog::OnDelete, this);
  events_->Bind(wxEVT_LISTBOX, [this](wxCommandEvent &) { Follow(); });
  // A double click does not pass through the Edit button, so OnEdit itself checks that there is a
  // current event.
  events_->Bind(wxEVT_LISTBOX_DCLICK, &AdvanceScheduleDialog::OnEdit, this);

  Fill();
  // Selecting a row from code sends no list box event, so Follow has to be called by hand.
  if (events_->GetCount() > 0) events_->SetSelection(0);
  Follow();
}

void AdvanceScheduleDialog::Fill() {
  events_->Clear();
  // Row n has to be event n, because Follow hands the row number to Select.
  for (const std::string &line : list_.Lines()) events_->Append(wxString::FromUTF8(line));
  Follow();
}

// The current event follows the selected line.
void AdvanceScheduleDialog::Follow() {
  // With no row selected GetSelection gives -1, which Select takes as none, and both buttons go
  // grey. That is the state after every refill, until the user picks a row.
  list_.Select(events_->GetSelection());
  bool current = list_.Current() != nullptr;
  edit_->Enable(current);
  delete_->Enable(current);
}

// The sheet on event without "&Advance...": true when the user confirmed.
// A sheet that cannot be made counts as cancelled.
bool AdvanceScheduleDialog::RunSheet(ScheduleEvent &event) {
  try {
    // The sheet gets no Advance button here, as this dialog is already the list it would open.
    ScheduleSheet sheet(this, &event, false);
    if (sheet.ShowModal() != wxID_OK) return false;
    event = sheet.event();
    return true;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

void AdvanceScheduleDialog::OnAdd(wxCommandEvent &) {
  ScheduleEvent event = fwc::ZeroScheduleEvent();
  // The new event goes after the selected one, or to the end when no row is selected.
  if (RunSheet(event) && list_.Add(event)) Fill();
}

void AdvanceScheduleDialog::OnEdit(wxCommandEvent &) {
  const ScheduleEvent *current = list_.Current();
  if (current == nullptr) return;
  // The sheet edits a copy, so cancelling leaves the list as it was, and ReplaceCurrent can remove
  // the original first.
  ScheduleEvent copy = *current;
  if (!RunSheet(copy)) return;
  list_.ReplaceCurrent(copy);
  Fill();
}

void AdvanceScheduleDialog::OnDelete(wxCommandEvent &) {
  list_.RemoveCurrent();
  Fill();
}
