// The serializer routine of schedules ('schd'): the clean and tick times, a
// versioned tag, and the events from the first. The next event time is not
// stored: a read schedule is dirty and computes it on first use.
#include <fwsdk/Schedule.h>
#include <fwsdk/Traverse.h>

#include "foundation/schedule_internal.h"

namespace fwsdk {
namespace {

constexpr TraverseTag kScheduleTag = tag("schd");
constexpr uint32_t kScheduleVersion = 1;

bool failed(Traverse *t) {
  const Err error = Traverse_GetError(t);
  return error != Err_None && error != Err_Exceed;
}

// One event from its kind on. A pair event's sub-events are written from
// the ones it refers to and read into subs, which the read event then
// refers to; sub-events are never pairs themselves.
void traverse_event(Traverse *t, bool reading, bool nested, ScheduleEvent *event,
                    ScheduleEvent subs[2]) {
  Traverse_Uns32(t, &event->kind);
  if (failed(t)) return;
  switch (event->kind) {
    case ScheduleEventKind_Absolute:
      Traverse_Time(t, &event->u.absolute);
      return;
    case ScheduleEventKind_Repeat:
      Traverse_Time(t, &event->u.repeat.start);
      Traverse_Uns32(t, &event->u.repeat.period);
      // A period of 0 has no next occurrence.
      if (reading && !failed(t) && event->u.repeat.period == 0) Traverse_SetError(t, Err_Invalid);
      return;
    case ScheduleEventKind_Limit:
      Traverse_Uns32(t, &event->u.limit.mask);
      Traverse_TimeData(t, &event->u.limit.target);
      return;
    case ScheduleEventKind_Inclusion:
    case ScheduleEventKind_Exclusion:
      if (!nested) {
        ScheduleEvent parts[2] = {};
        if (!reading) {
          const ScheduleEvent *refs[2];
          schedule_pair_get(*event, refs);
          parts[0] = *refs[0];
          parts[1] = *refs[1];
        }
        for (ScheduleEvent &part : parts) {
          traverse_event(t, reading, true, &part, nullptr);
          if (failed(t)) return;
        }
        if (reading) {
          subs[0] = parts[0];
          subs[1] = parts[1];
          schedule_pair_set(event->kind, &subs[0], &subs[1], event);
        }
        return;
      }
      [[fallthrough]];
    default:
      Traverse_SetError(t, Err_Invalid);
      return;
  }
}

// The fields before the events: clean time, tick time, tag, version, the
// tick time again and the number of events.
struct RecordHead {
  Time clean;
  Time tick;
  uint32_t tag_variable;
  uint32_t version;
  uint32_t count;
};

void traverse_head(Traverse *t, RecordHead &head) {
  Traverse_Time(t, &head.clean);
  Traverse_Time(t, &head.tick);
  Traverse_Tag(t, kScheduleTag, &head.tag_variable);
  Traverse_Version(t, kScheduleVersion, &head.version);
  Traverse_Time(t, &head.tick);
  Traverse_Uns32(t, &head.count);
}

void write_schedule(Traverse *t, const Schedule *schedule) {
  static const Schedule kEmpty{};
  if (schedule == nullptr) schedule = &kEmpty;  // no schedule: one without events
  RecordHead head{schedule->clean_time, schedule->tick_time, kScheduleTag, kScheduleVersion, 0};
  for (const ScheduleNode *n = schedule_first(schedule); n != nullptr;
       n = schedule_after(schedule, n))
    ++head.count;
  traverse_head(t, head);
  for (const ScheduleNode *n = schedule_first(schedule); n != nullptr && !failed(t);
       n = schedule_after(schedule, n)) {
    ScheduleEvent event = n->event;
    traverse_event(t, false, false, &event, nullptr);
  }
}

void read_schedule(Traverse *t, Schedule **pointer) {
  Schedule *made = nullptr;
  if (*pointer == nullptr) {
    made = Schedule_New();
    if (made == nullptr) {
      Traverse_SetError(t, Err_Memory);
      return;
    }
    *pointer = made;
  }
  Schedule *schedule = *pointer;
  RecordHead head{};
  traverse_head(t, head);
  // The count is only a promise: reading stops at the first failure, so a
  // damaged count cannot make the loop outlast the data.
  for (uint32_t i = 0; i < head.count && !failed(t); ++i) {
    ScheduleEvent event{};
    ScheduleEvent subs[2] = {};
    traverse_event(t, true, false, &event, subs);
    if (failed(t)) break;
    const Err added = Schedule_AddEvent(schedule, nullptr, &event);
    if (added != Err_None) Traverse_SetError(t, added);
  }
  if (failed(t)) {
    if (made != nullptr) {
      Schedule_Delete(made);
      *pointer = nullptr;
    }
    return;
  }
  schedule->clean_time = head.clean;
  schedule->tick_time = head.tick;
  schedule->dirty = 1;
}

}  // namespace
}  // namespace fwsdk

extern "C" {

FWSDK_API Err Traverse_Schedule(Traverse *traverse, Schedule **schedule) {
  if (fwsdk::failed(traverse)) return Traverse_GetError(traverse);
  switch (Traverse_GetMode(traverse)) {
    case TraverseMode_Init:
      *schedule = nullptr;
      break;
    case TraverseMode_New:
      *schedule = Schedule_New();
      if (*schedule == nullptr) Traverse_SetError(traverse, Err_Memory);
      break;
    case TraverseMode_Delete:
      Schedule_Delete(*schedule);
      *schedule = nullptr;
      break;
    case TraverseMode_Write:
      fwsdk::write_schedule(traverse, *schedule);
      break;
    case TraverseMode_Read:
      fwsdk::read_schedule(traverse, schedule);
      break;
    default:
      break;
  }
  return Traverse_GetError(traverse);
}

}  // extern "C"
