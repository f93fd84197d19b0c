// The schedule editor's decisions: which face edits a schedule (the sheet
// for one event, the Advance Schedule dialog for a list of them), what the
// caller's schedule becomes after each answer, and the Advance dialog's
// list of events. The windows that ask the user are given as an interface,
// so that the decisions are tested without a display.
#pragma once

#include <fwsdk/Schedule.h>

#include <string>
#include <vector>

namespace fwc {

// The sheet's answers.
enum class ScheduleSheetResult { kOk, kCancel, kAdvance };
// The command of the sheet's "&Advance..." button, also its result code.
constexpr int kScheduleAdvanceCommand = 108;
// The command of the sheet's "&Now" button.
constexpr int kScheduleNowCommand = 1056;

// The event "&Now" makes: kind 0 at now.
ScheduleEvent NowScheduleEvent(const Time &now);

// Whether the Advance dialog starts from the sheet's event: absolute and
// repeat events once their time (or start) is set, limit events once their
// mask is.
bool ScheduleEventIsSet(const ScheduleEvent &event);

// The number of events of a schedule (0 for none).
int CountScheduleEvents(Schedule *schedule);

class ScheduleEditorFaces {
 public:
  virtual ~ScheduleEditorFaces() = default;
  // The sheet on event, which it edits in place; show_advance adds the
  // "&Advance..." button.
  virtual ScheduleSheetResult RunSheet(ScheduleEvent &event, bool show_advance) = 0;
  // The Advance dialog on a copy of schedule (an empty one for null). On OK
  // a new schedule the caller owns; else null.
  virtual Schedule *RunAdvance(const Schedule *schedule) = 0;
};

// Lets the user edit *schedule (which may be null). True when the user
// confirmed: *schedule is then a new schedule the caller owns and the old
// one is freed. False leaves *schedule as it was, also when the new
// schedule cannot be made.
bool EditScheduleWith(ScheduleEditorFaces &faces, Schedule **schedule);

// The Advance Schedule dialog's schedule and its current event.
class AdvanceScheduleList {
 public:
  // Works on a copy of schedule, or on a new empty one for null; throws
  // std::bad_alloc when neither can be made.
  explicit AdvanceScheduleList(const Schedule *schedule);
  ~AdvanceScheduleList();
  AdvanceScheduleList(const AdvanceScheduleList &) = delete;
  AdvanceScheduleList &operator=(const AdvanceScheduleList &) = delete;

  // One line per event, in the schedule's order; refilling selects none.
  std::vector<std::string> Lines();
  // Makes the line-th event current (-1 or a line past the end: none).
  void Select(int line);
  int current_line() const { return current_line_; }
  // The current event, or null.
  const ScheduleEvent *Current();

  // Adds event after the current one (at the end when there is none):
  // false when the schedule refused it.
  bool Add(const ScheduleEvent &event);
  // Replaces the current event by edited, which goes to the end.
  bool ReplaceCurrent(const ScheduleEvent &edited);
  void RemoveCurrent();

  const Schedule *schedule() const { return schedule_; }

 private:
  Schedule *schedule_;
  int current_line_ = -1;
};

}  // namespace fwc
