/*
 * Runs the schedule editor on real windows: EditScheduleWith decides what to show, and WindowFaces
 * shows it modally over the parent and translates the result. Running out of memory ends the same
 * way as a cancel.
 */
#include "schedule/wx/edit_schedule.h"

#include <new>

#include "schedule/schedule_editor.h"
#include "schedule/wx/advance_schedule_dialog.h"
#include "schedule/wx/schedule_sheet.h"

namespace {

class WindowFaces : public fwc::ScheduleEditorFaces {
 public:
  explicit WindowFaces(wxWindow *parent) : parent_(parent) {}

  fwc::ScheduleSheetResult RunSheet(ScheduleEvent &event, bool show_advance) override {
    ScheduleSheet sheet(parent_, &event, show_advance);
    int result = sheet.ShowModal();
    // Copied back after any result, even Cancel; the sheet changes its event only when a page
    // accepts its values or on "&Now".
    event = sheet.event();
    if (result == wxID_OK) return fwc::ScheduleSheetResult::kOk;
    if (result == fwc::kScheduleAdvanceCommand) return fwc::ScheduleSheetResult::kAdvance;
    return fwc::ScheduleSheetResult::kCancel;
  }

  Schedule *RunAdvance(const Schedule *schedule) override {
    try {
      AdvanceScheduleDialog dialog(parent_, schedule);
      if (dialog.ShowModal() != wxID_OK) return nullptr;
      // The dialog's schedule goes away with the dialog, so the caller is handed a duplicate.
      return Schedule_Duplicate(dialog.schedule());
    } catch (const std::bad_alloc &) {
      return nullptr;
    }
  }

 private:
  wxWindow *parent_;
};

}  // namespace

bool EditSchedule(wxWindow *parent, Schedule **schedule) {
  WindowFaces faces(parent);
  try {
    return fwc::EditScheduleWith(faces, schedule);
  } catch (const std::bad_alloc &) {
    return false;  // the Limit page's description schedule could not be made
  }
}
