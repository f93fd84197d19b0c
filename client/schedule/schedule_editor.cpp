/*
 * Decides how a schedule is edited and keeps the event list behind the Advance dialog.
 * EditScheduleWith picks the sheet or the dialog by the number of events, then swaps the caller's
 * schedule for the result, or leaves it alone when there is none. AdvanceScheduleList owns its
 * schedule and remembers the current event by position, which Current turns into an event by
 * walking the list; removing that event or rebuilding the lines resets the position.
 */
#include "schedule/schedule_editor.h"

#include <algorithm>
#include <new>

#include "schedule/schedule_pages.h"

namespace fwc {

ScheduleEvent NowScheduleEvent(const Time &now) {
  ScheduleEvent event = ZeroScheduleEvent();
  ScheduleEvent_SetAbsolute(&now, &event);
  return event;
}

// Seconds and milliseconds must both be 0 to count as unset, so 0 s and 500 ms is a set time.
bool ScheduleEventIsSet(const ScheduleEvent &event) {
  switch (event.kind) {
    case ScheduleEventKind_Absolute:
    case ScheduleEventKind_Repeat:
      // The first two words: the time, or the start time.
      return event.u.absolute.seconds != 0 || event.u.absolute.milliseconds != 0;
    case ScheduleEventKind_Limit:
      return event.u.limit.mask != 0;
    default:
      return false;
  }
}

int CountScheduleEvents(Schedule *schedule) {
  if (schedule == nullptr) return 0;
  int count = 0;
  for (ScheduleEvent *e = Schedule_IterateEvent(schedule, nullptr); e != nullptr;
       e = Schedule_IterateEvent(schedule, e))
    ++count;
  return count;
}

namespace {

// Hands the caller a new schedule and frees the old one; keeps the old one
// when there is no new one.
bool Replace(Schedule **schedule, Schedule *replacement) {
  // Null stands for a cancelled dialog and for a failed allocation alike, so callers pass results
  // in unchecked.
  if (replacement == nullptr) return false;
  Schedule_Delete(*schedule);
  *schedule = replacement;
  return true;
}

// A new schedule holding the event, or null.
Schedule *ScheduleOf(const ScheduleEvent &event) {
  Schedule *schedule = Schedule_New();
  // A refused event must not leave an empty schedule behind, which the caller would take for a
  // result.
  if (schedule != nullptr && Schedule_AddEvent(schedule, nullptr, &event) != 0) {
    Schedule_Delete(schedule);
    schedule = nullptr;
  }
  return schedule;
}

}  // namespace

bool EditScheduleWith(ScheduleEditorFaces &faces, Schedule **schedule) {
  if (CountScheduleEvents(*schedule) >= 2) return Replace(schedule, faces.RunAdvance(*schedule));

  ScheduleEvent event = ZeroScheduleEvent();
  if (*schedule != nullptr) {
    if (const ScheduleEvent *first = Schedule_IterateEvent(*schedule, nullptr)) event = *first;
  }
  switch (faces.RunSheet(event, true)) {
    case ScheduleSheetResult::kOk:
      return Replace(schedule, ScheduleOf(event));
    case ScheduleSheetResult::kAdvance: {
      // An unset event gives a null seed, so the dialog starts empty instead of listing a blank
      // event. RunAdvance works on a copy, so the seed is still owned here and is freed whatever
      // the answer.
      Schedule *seed = ScheduleEventIsSet(event) ? ScheduleOf(event) : nullptr;
      Schedule *edited = faces.RunAdvance(seed);
      Schedule_Delete(seed);
      return Replace(schedule, edited);
    }
    case ScheduleSheetResult::kCancel:
      break;
  }
  return false;
}

AdvanceScheduleList::AdvanceScheduleList(const Schedule *schedule)
    : schedule_(schedule != nullptr ? Schedule_Duplicate(schedule) : Schedule_New()) {
  if (schedule_ == nullptr) throw std::bad_alloc();
}

AdvanceScheduleList::~AdvanceScheduleList() { Schedule_Delete(schedule_); }

std::vector<std::string> AdvanceScheduleList::Lines() {
  current_line_ = -1;
  std::vector<std::string> lines;
  // The first call only measures; the buffer gets one byte more for the terminator, which resize
  // drops again.
  int length = Schedule_GetDescription(schedule_, nullptr, nullptr);
  if (length <= 0) return lines;
  std::string text(static_cast<size_t>(length) + 1, '\0');
  if (Schedule_GetDescription(schedule_, nullptr, text.data()) != length) return lines;
  text.resize(static_cast<size_t>(length));
  size_t begin = 0;
  // A final newline adds no empty line: "a\nb\n" gives two lines, as begin then equals the size.
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(begin, std::min<size_t>(end - begin, 1023)));
    begin = end + 1;
  }
  return lines;
}

void AdvanceScheduleList::Select(int line) {
  current_line_ = -1;
  int n = 0;
  // Counts up to the line to prove that it exists; a negative one stops the loop at once.
  for (ScheduleEvent *e = Schedule_IterateEvent(schedule_, nullptr); e != nullptr && line >= 0;
       e = Schedule_IterateEvent(schedule_, e), ++n) {
    if (n == line) {
      current_line_ = line;
      return;
    }
  }
}

const ScheduleEvent *AdvanceScheduleList::Current() {
  if (current_line_ < 0) return nullptr;
  int n = 0;
  for (ScheduleEvent *e = Schedule_IterateEvent(schedule_, nullptr); e != nullptr;
       e = Schedule_IterateEvent(schedule_, e), ++n)
    if (n == current_line_) return e;
  return nullptr;
}

bool AdvanceScheduleList::Add(const ScheduleEvent &event) {
  return Schedule_AddEvent(schedule_, Current(), &event) == 0;
}

bool AdvanceScheduleList::ReplaceCurrent(const ScheduleEvent &edited) {
  const ScheduleEvent *current = Current();
  if (current == nullptr) return false;
  // edited is read after the removal, so it has to be a copy, not a reference to what Current
  // returned.
  Schedule_RemoveEvent(schedule_, current);
  current_line_ = -1;
  return Schedule_AddEvent(schedule_, nullptr, &edited) == 0;
}

void AdvanceScheduleList::RemoveCurrent() {
  if (const ScheduleEvent *current = Current()) Schedule_RemoveEvent(schedule_, current);
  current_line_ = -1;
}

}  // namespace fwc
