// Schedules: the event ring and the next-time computation.
//
// Nothing here reads the clock. The next event time is computed from the
// caller's "now" and the last handled occurrence (the tick time), and cached
// until either of them or the events change.
#include <fwsdk/Error.h>
#include <fwsdk/OS.h>
#include <fwsdk/Schedule.h>
#include <fwsdk/Time.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/schedule_internal.h"

static_assert(sizeof(ScheduleEvent) == 40, "a schedule event is 40 bytes: kind and 36 bytes");
static_assert(offsetof(ScheduleEvent, u) == 4, "the event data follows the kind");
static_assert(sizeof(ScheduleEvent::u) == 36, "the event data is 36 bytes");
static_assert(2 * sizeof(const ScheduleEvent *) <= 36, "two sub-event references fit the data");

namespace fwsdk {

void schedule_pair_get(const ScheduleEvent &event, const ScheduleEvent *subs[2]) {
  std::memcpy(subs, event.u.data, 2 * sizeof subs[0]);
}

void schedule_pair_set(uint32_t kind, const ScheduleEvent *first, const ScheduleEvent *second,
                       ScheduleEvent *event) {
  const ScheduleEvent *subs[2] = {first, second};
  std::memset(event, 0, sizeof *event);
  event->kind = kind;
  std::memcpy(event->u.data, subs, sizeof subs);
}

namespace {

constexpr uint32_t kNeverSeconds = 0xFFFFFFFFu;
// The last seconds value of a finite Time.
constexpr uint64_t kLastSeconds = 0xFFFFFFFEull;

Time infinite() { return Time{kNeverSeconds, 999}; }
bool is_never(const Time &t) { return t.seconds == kNeverSeconds; }
bool before(const Time &a, const Time &b) { return Time_Compare(&a, &b) < 0; }
bool is_zero(const Time &t) { return t.seconds == 0 && t.milliseconds == 0; }
const Time &later(const Time &a, const Time &b) { return before(a, b) ? b : a; }

// An occurrence at t has been handled when the tick time is set and not
// before it.
bool handled(const Time &t, const Time &tick) { return !is_zero(tick) && !before(tick, t); }

// ---- Absolute events ----

Time absolute_next(const Time &at, const Time &now, const Time &tick) {
  if (handled(at, tick) || before(at, now)) return infinite();
  return at;
}

// ---- Repeat events ----

// The occurrence start + k * period; infinite beyond the last finite second.
Time repeat_occurrence(const Time &start, uint64_t period, uint64_t k) {
  const uint64_t seconds = start.seconds + k * period;  // k * period < 2^33: no overflow
  if (seconds > kLastSeconds) return infinite();
  return Time{static_cast<uint32_t>(seconds), start.milliseconds};
}

// The last occurrence whose seconds are not after those of at (at not
// before start).
Time repeat_last_by_seconds(const Time &start, uint32_t period, const Time &at) {
  return repeat_occurrence(start, period, (at.seconds - start.seconds) / period);
}

Time repeat_next(const Time &start, uint32_t period, const Time &now, const Time &tick) {
  if (period == 0) return infinite();  // refused when added; never divides by zero
  // The current occurrence: the start while it lies ahead, else the last
  // one not after now. Occurrences missed while nothing ran are caught up
  // once, not one by one.
  const Time current = before(start, now) ? repeat_last_by_seconds(start, period, now) : start;
  if (!handled(current, tick)) return current;
  // Handled: the first occurrence after both now and the handled one.
  const Time &after = later(now, tick);
  if (is_never(after)) return infinite();
  if (before(after, start)) return start;
  Time t = repeat_last_by_seconds(start, period, after);
  if (!before(after, t)) {
    const uint64_t k = (after.seconds - start.seconds) / period + 1;
    t = repeat_occurrence(start, period, k);
  }
  return t;
}

// ---- Limit events ----
//
// A limit event occurs at the start of every stretch of local time whose
// masked fields equal the target: the fields below the lowest masked one are
// at their minimum (a limit on hour and minute occurs at second 0,
// millisecond 0). A masked weekday restricts the days. The candidates are
// searched field by field on the local calendar, each search bounded.

enum Level { kYear, kMonth, kDay, kHour, kMinute, kSecond, kMillisecond, kLevels };
constexpr uint32_t kLevelBit[kLevels] = {
    ScheduleLimit_Year,   ScheduleLimit_Month,  ScheduleLimit_Day,        ScheduleLimit_Hour,
    ScheduleLimit_Minute, ScheduleLimit_Second, ScheduleLimit_Millisecond};
constexpr int64_t kLevelMin[kLevels] = {0, 1, 1, 0, 0, 0, 0};
// The year has no upper bound of its own: the search stops past kLastYear.
constexpr int64_t kLevelMax[kLevels] = {INT64_MAX, 12, 31, 23, 59, 59, 999};
// Years a Time can reach in local time.
constexpr int64_t kFirstYear = 1969;
constexpr int64_t kLastYear = 2106;
// Each search step moves at least one day, month or year forward or back;
// this bounds a search through the whole range of years.
constexpr int kMaxSearchSteps = 4096;
// Local times skipped or repeated by a daylight-saving change can make a
// candidate's instant fall on the wrong side of now; a few retries settle it.
constexpr int kMaxDaylightRetries = 4;

struct Fields {
  int64_t v[kLevels];
};

bool is_leap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int64_t days_in_month(int64_t year, int64_t month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// 0 for Sunday.
int64_t weekday_of(const Fields &p) {
  static const int kOffset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  int64_t y = p.v[kYear];
  const int64_t m = p.v[kMonth];
  if (m < 3) --y;
  return (y + y / 4 - y / 100 + y / 400 + kOffset[m - 1] + p.v[kDay]) % 7;
}

int64_t level_max(const Fields &p, int level) {
  return level == kDay ? days_in_month(p.v[kYear], p.v[kMonth]) : kLevelMax[level];
}

struct LimitPattern {
  uint32_t mask;
  const TimeData *target;
  int lowest;  // the lowest masked level

  bool masked(int level) const { return (mask & kLevelBit[level]) != 0; }
  bool weekday_masked() const { return (mask & ScheduleLimit_Weekday) != 0; }
  int64_t target_at(int level) const {
    const TimeData &t = *target;
    const uint32_t values[kLevels] = {t.year,   t.month,  t.day,        t.hour,
                                      t.minute, t.second, t.millisecond};
    return values[level];
  }
};

Fields fields_of(const Time &time) {
  TimeData d;
  Time_ToData(&time, &d);
  return Fields{{d.year, d.month, d.day, d.hour, d.minute, d.second, d.millisecond}};
}

bool time_of(const Fields &p, Time *out) {
  if (p.v[kYear] < kFirstYear || p.v[kYear] > kLastYear) return false;
  TimeData d{};
  d.year = static_cast<uint32_t>(p.v[kYear]);
  d.month = static_cast<uint32_t>(p.v[kMonth]);
  d.day = static_cast<uint32_t>(p.v[kDay]);
  d.hour = static_cast<uint32_t>(p.v[kHour]);
  d.minute = static_cast<uint32_t>(p.v[kMinute]);
  d.second = static_cast<uint32_t>(p.v[kSecond]);
  d.millisecond = static_cast<uint32_t>(p.v[kMillisecond]);
  Time_FromData(&d, out);
  return !is_zero(*out);  // the zero Time is how the conversion fails
}

// The fields below level at the start (or, with to_end, the end) of the
// stretch; fields below the lowest masked level always at their minimum.
void fill_below(const LimitPattern &pat, int level, bool to_end, Fields &p) {
  for (int l = level + 1; l < kLevels; ++l)
    p.v[l] = to_end && l <= pat.lowest ? level_max(p, l) : kLevelMin[l];
}

// One unit more (less) at level, carrying (borrowing) into the levels above.
void increment(int level, Fields &p) {
  if (level == kYear || p.v[level] < level_max(p, level)) {
    ++p.v[level];
    return;
  }
  increment(level - 1, p);
  p.v[level] = kLevelMin[level];
}

void decrement(int level, Fields &p) {
  if (level == kYear || p.v[level] > kLevelMin[level]) {
    --p.v[level];
    return;
  }
  decrement(level - 1, p);
  p.v[level] = level_max(p, level);
}

// The start of the next stretch of level; the end of the previous one.
void advance(const LimitPattern &pat, int level, Fields &p) {
  increment(level, p);
  fill_below(pat, level, false, p);
}

void retreat(const LimitPattern &pat, int level, Fields &p) {
  decrement(level, p);
  fill_below(pat, level, true, p);
}

// Moves p to the first occurrence at or after it; false when there is none
// within the years a Time can hold.
bool first_at_or_after(const LimitPattern &pat, Fields &p) {
  for (int l = pat.lowest + 1; l < kLevels; ++l) {
    if (p.v[l] != kLevelMin[l]) {
      advance(pat, pat.lowest, p);
      break;
    }
  }
  for (int step = 0; step < kMaxSearchSteps; ++step) {
    if (p.v[kYear] > kLastYear) return false;
    bool moved = false;
    for (int level = kYear; level <= pat.lowest && !moved; ++level) {
      if (pat.masked(level)) {
        const int64_t t = pat.target_at(level);
        if (p.v[level] < t && t <= level_max(p, level)) {
          p.v[level] = t;
          fill_below(pat, level, false, p);
        } else if (p.v[level] != t) {
          if (level == kYear) return false;
          advance(pat, level - 1, p);
          moved = true;
          continue;
        }
      }
      if (level == kDay && pat.weekday_masked()) {
        const int64_t shift = (pat.target->weekday + 7 - weekday_of(p)) % 7;
        if (shift == 0) continue;
        moved = true;
        if (pat.masked(kDay) || p.v[kDay] + shift > level_max(p, kDay)) {
          advance(pat, kMonth, p);
        } else {
          p.v[kDay] += shift;
          fill_below(pat, kDay, false, p);
          moved = false;
        }
      }
    }
    if (!moved) return true;
  }
  return false;
}

// Moves p to the last occurrence at or before it; false when there is none
// within the years a Time can hold.
bool last_at_or_before(const LimitPattern &pat, Fields &p) {
  fill_below(pat, pat.lowest, false, p);
  for (int step = 0; step < kMaxSearchSteps; ++step) {
    if (p.v[kYear] < kFirstYear) return false;
    bool moved = false;
    for (int level = kYear; level <= pat.lowest && !moved; ++level) {
      if (pat.masked(level)) {
        const int64_t t = pat.target_at(level);
        if (p.v[level] > t) {
          p.v[level] = t;
          fill_below(pat, level, true, p);
        } else if (p.v[level] < t) {
          if (level == kYear) return false;
          retreat(pat, level - 1, p);
          moved = true;
          continue;
        }
      }
      if (level == kDay && pat.weekday_masked()) {
        const int64_t shift = (weekday_of(p) + 7 - pat.target->weekday) % 7;
        if (shift == 0) continue;
        moved = true;
        if (pat.masked(kDay) || p.v[kDay] - shift < 1) {
          retreat(pat, kMonth, p);
        } else {
          p.v[kDay] -= shift;
          fill_below(pat, kDay, true, p);
          moved = false;
        }
      }
    }
    if (!moved) return true;
  }
  return false;
}

bool target_in_range(const LimitPattern &pat) {
  for (int level = kMonth; level < kLevels; ++level) {
    if (!pat.masked(level)) continue;
    const int64_t t = pat.target_at(level);
    if (t < kLevelMin[level] || t > kLevelMax[level]) return false;
  }
  return !pat.weekday_masked() || pat.target->weekday <= 6;
}

// When the topmost fields are all masked (a limit within one year, one day
// ...), the event is over once now has passed them.
bool limit_is_over(const LimitPattern &pat, const Fields &now) {
  for (int level = kYear; level < kLevels && pat.masked(level); ++level) {
    const int64_t t = pat.target_at(level);
    if (now.v[level] != t) return now.v[level] > t;
  }
  return false;
}

// The last occurrence not after now, or false.
bool limit_current(const LimitPattern &pat, const Time &now, Time *out) {
  Fields p = fields_of(now);
  for (int retry = 0; retry < kMaxDaylightRetries; ++retry) {
    if (!last_at_or_before(pat, p) || !time_of(p, out)) return false;
    if (!before(now, *out)) return true;
    retreat(pat, pat.lowest, p);
  }
  return false;
}

// The first occurrence after the instant, or infinite.
Time limit_following(const LimitPattern &pat, const Time &after) {
  if (is_never(after)) return infinite();
  Fields p = fields_of(after);
  for (int retry = 0; retry < kMaxDaylightRetries; ++retry) {
    Time t;
    if (!first_at_or_after(pat, p) || !time_of(p, &t)) return infinite();
    if (before(after, t)) return t;
    advance(pat, pat.lowest, p);
  }
  return infinite();
}

Time limit_next(uint32_t mask, const TimeData &target, const Time &now, const Time &tick) {
  LimitPattern pat{mask, &target, -1};
  for (int level = kYear; level < kLevels; ++level)
    if (pat.masked(level) || (level == kDay && pat.weekday_masked())) pat.lowest = level;
  // Without a masked field nothing marks an occurrence.
  if (pat.lowest < 0 || !target_in_range(pat) || limit_is_over(pat, fields_of(now)))
    return infinite();
  // An occurrence not yet handled is due now, even when already past.
  Time current;
  if (limit_current(pat, now, &current) && !handled(current, tick)) return current;
  return limit_following(pat, later(now, tick));
}

// ---- The ring ----

Time event_next_time(const ScheduleEvent &event, const Time &now, const Time &tick) {
  switch (event.kind) {
    case ScheduleEventKind_Absolute:
      return absolute_next(event.u.absolute, now, tick);
    case ScheduleEventKind_Repeat:
      return repeat_next(event.u.repeat.start, event.u.repeat.period, now, tick);
    case ScheduleEventKind_Limit:
      return limit_next(event.u.limit.mask, event.u.limit.target, now, tick);
    default:
      Error("iScheduleEvent_ComputeNextTime: inEvent->type not handled %d",
            static_cast<int>(event.kind));
      return infinite();
  }
}

// The node before the one holding event (the last node for the first), or
// NULL when event is not in the ring.
ScheduleNode *node_before(const Schedule *schedule, const ScheduleEvent *event) {
  ScheduleNode *prev = schedule->last;
  if (prev == nullptr) return nullptr;
  do {
    if (&prev->next->event == event) return prev;
    prev = prev->next;
  } while (prev != schedule->last);
  return nullptr;
}

void unlink_after(Schedule *schedule, ScheduleNode *prev) {
  ScheduleNode *node = prev->next;
  if (node == prev) {
    schedule->last = nullptr;
  } else {
    prev->next = node->next;
    if (node == schedule->last) schedule->last = prev;
  }
  Memory_Delete(node);
}

void link_after(Schedule *schedule, ScheduleNode *prev, ScheduleNode *node) {
  if (schedule->last == nullptr) {
    node->next = node;
    schedule->last = node;
    return;
  }
  node->next = prev->next;
  prev->next = node;
  if (prev == schedule->last) schedule->last = node;
}

bool valid_event(const ScheduleEvent &event) {
  if (event.kind == ScheduleEventKind_Repeat) return event.u.repeat.period != 0;
  if (schedule_is_pair_kind(event.kind)) {
    const ScheduleEvent *subs[2];
    schedule_pair_get(event, subs);
    for (const ScheduleEvent *sub : subs)
      if (sub == nullptr || sub->kind > ScheduleEventKind_Limit || !valid_event(*sub)) return false;
    return true;
  }
  return event.kind <= ScheduleEventKind_Exclusion;
}

// A node holding a copy of the event; a pair event's sub-events are copied
// into the node and referred to there.
ScheduleNode *new_node(const ScheduleEvent &event) {
  const bool pair = schedule_is_pair_kind(event.kind);
  const size_t size = pair ? sizeof(ScheduleNode) : offsetof(ScheduleNode, sub);
  auto *node = static_cast<ScheduleNode *>(Memory_NewZero(size));
  if (node == nullptr) return nullptr;
  node->event = event;
  if (pair) {
    const ScheduleEvent *subs[2];
    schedule_pair_get(event, subs);
    node->sub[0] = *subs[0];
    node->sub[1] = *subs[1];
    schedule_pair_set(event.kind, &node->sub[0], &node->sub[1], &node->event);
  }
  return node;
}

void recompute(Schedule *schedule, const Time &now) {
  Time next = infinite();
  const Time tick = schedule->tick_time;
  size_t count = 0;
  for (ScheduleNode *n = schedule_first(schedule); n != nullptr; n = schedule_after(schedule, n))
    ++count;
  ScheduleNode *prev = schedule->last;
  for (size_t i = 0; i < count; ++i) {
    const Time t = event_next_time(prev->next->event, now, tick);
    if (is_never(t)) {
      unlink_after(schedule, prev);  // it can no longer occur
    } else {
      if (before(t, next)) next = t;
      prev = prev->next;
    }
  }
  schedule->next_time = next;
  schedule->clean_time = now;
  schedule->dirty = 0;
}

bool same_event(const ScheduleEvent &a, const ScheduleEvent &b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case ScheduleEventKind_Absolute:
      return Time_Compare(&a.u.absolute, &b.u.absolute) == 0;
    case ScheduleEventKind_Repeat:
      return Time_Compare(&a.u.repeat.start, &b.u.repeat.start) == 0 &&
             a.u.repeat.period == b.u.repeat.period;
    case ScheduleEventKind_Limit: {
      const TimeData &x = a.u.limit.target;
      const TimeData &y = b.u.limit.target;
      return a.u.limit.mask == b.u.limit.mask && x.year == y.year && x.month == y.month &&
             x.weekday == y.weekday && x.day == y.day && x.hour == y.hour && x.minute == y.minute &&
             x.second == y.second && x.millisecond == y.millisecond;
    }
    default:
      return false;
  }
}

}  // namespace
}  // namespace fwsdk

extern "C" {

FWSDK_API Err ScheduleEvent_SetAbsolute(const Time *time, ScheduleEvent *out) {
  std::memset(out, 0, sizeof *out);
  out->kind = ScheduleEventKind_Absolute;
  out->u.absolute = *time;
  return Err_None;
}

FWSDK_API Err ScheduleEvent_SetRepeat(const Time *start, uint32_t period, ScheduleEvent *out) {
  if (period == 0) return Err_Invalid;
  std::memset(out, 0, sizeof *out);
  out->kind = ScheduleEventKind_Repeat;
  out->u.repeat.start = *start;
  out->u.repeat.period = period;
  return Err_None;
}

FWSDK_API Err ScheduleEvent_SetLimit(uint32_t mask, const TimeData *data, ScheduleEvent *out) {
  std::memset(out, 0, sizeof *out);
  out->kind = ScheduleEventKind_Limit;
  out->u.limit.mask = mask;
  TimeData &t = out->u.limit.target;
  if (mask & ScheduleLimit_Year) t.year = data->year;
  if (mask & ScheduleLimit_Month) t.month = data->month;
  if (mask & ScheduleLimit_Weekday) t.weekday = data->weekday;
  if (mask & ScheduleLimit_Day) t.day = data->day;
  if (mask & ScheduleLimit_Hour) t.hour = data->hour;
  if (mask & ScheduleLimit_Minute) t.minute = data->minute;
  if (mask & ScheduleLimit_Second) t.second = data->second;
  if (mask & ScheduleLimit_Millisecond) t.millisecond = data->millisecond;
  return Err_None;
}

static Err iScheduleEvent_SetPair(uint32_t kind, const ScheduleEvent *first,
                                  const ScheduleEvent *second, ScheduleEvent *out) {
  ScheduleEvent pair;
  fwsdk::schedule_pair_set(kind, first, second, &pair);
  if (!fwsdk::valid_event(pair)) return Err_Invalid;
  *out = pair;
  return Err_None;
}

FWSDK_API Err ScheduleEvent_SetInclusion(const ScheduleEvent *first, const ScheduleEvent *second,
                                         ScheduleEvent *out) {
  return iScheduleEvent_SetPair(ScheduleEventKind_Inclusion, first, second, out);
}

FWSDK_API Err ScheduleEvent_SetExclusion(const ScheduleEvent *first, const ScheduleEvent *second,
                                         ScheduleEvent *out) {
  return iScheduleEvent_SetPair(ScheduleEventKind_Exclusion, first, second, out);
}

FWSDK_API Schedule *Schedule_New(void) {
  auto *schedule = static_cast<Schedule *>(Memory_NewZero(sizeof(Schedule)));
  if (schedule != nullptr) schedule->dirty = 1;
  return schedule;
}

FWSDK_API Err Schedule_AddEvent(Schedule *schedule, const ScheduleEvent *after,
                                const ScheduleEvent *event) {
  if (!fwsdk::valid_event(*event)) return Err_Invalid;
  ScheduleNode *prev = schedule->last;
  if (after != nullptr) {
    ScheduleNode *before_after = fwsdk::node_before(schedule, after);
    if (before_after == nullptr) return Err_NotFound;
    prev = before_after->next;
  }
  if (event->kind == ScheduleEventKind_Absolute) {
    // A schedule holds one moment: a new one moves the first found.
    for (ScheduleNode *n = fwsdk::schedule_first(schedule); n != nullptr;
         n = fwsdk::schedule_after(schedule, n)) {
      if (n->event.kind == ScheduleEventKind_Absolute) {
        n->event.u.absolute = event->u.absolute;
        schedule->dirty = 1;
        return Err_None;
      }
    }
  }
  ScheduleNode *node = fwsdk::new_node(*event);
  if (node == nullptr) return Err_Memory;
  fwsdk::link_after(schedule, prev, node);
  schedule->dirty = 1;
  return Err_None;
}

FWSDK_API ScheduleEvent *Schedule_IterateEvent(Schedule *schedule, const ScheduleEvent *event) {
  if (schedule->last == nullptr) return nullptr;
  if (event == nullptr) return &schedule->last->next->event;
  ScheduleNode *prev = fwsdk::node_before(schedule, event);
  if (prev == nullptr || prev->next == schedule->last) return nullptr;
  return &prev->next->next->event;
}

FWSDK_API Err Schedule_RemoveEvent(Schedule *schedule, const ScheduleEvent *event) {
  ScheduleNode *prev = fwsdk::node_before(schedule, event);
  if (prev == nullptr) return Err_NotFound;
  fwsdk::unlink_after(schedule, prev);
  schedule->dirty = 1;
  return Err_None;
}

FWSDK_API Time *Schedule_NextEventTime(Schedule *schedule, const Time *now, Time *out) {
  if (schedule->dirty || Time_Compare(now, &schedule->clean_time) != 0)
    fwsdk::recompute(schedule, *now);
  *out = schedule->next_time;
  return out;
}

FWSDK_API void Schedule_Tick(Schedule *schedule) {
  schedule->tick_time = schedule->next_time;
  // The handled occurrence changes the result even at the same now.
  schedule->dirty = 1;
}

FWSDK_API void Schedule_Reset(Schedule *schedule) {
  schedule->tick_time = Time{0, 0};
  schedule->dirty = 1;
}

FWSDK_API void Schedule_SetNextEventTime(Schedule *schedule, const Time *time) {
  schedule->next_time = *time;
}

FWSDK_API Time *Schedule_GetCleanTime(const Schedule *schedule, Time *out) {
  *out = schedule->clean_time;
  return out;
}

FWSDK_API int Schedule_Compare(Schedule *a, Schedule *b, const Time *now) {
  Time ta, tb;
  Schedule_NextEventTime(a, now, &ta);
  Schedule_NextEventTime(b, now, &tb);
  return Time_Compare(&ta, &tb);
}

FWSDK_API Schedule *Schedule_Duplicate(const Schedule *schedule) {
  Schedule *copy = Schedule_New();
  if (copy == nullptr) return nullptr;
  for (ScheduleNode *n = fwsdk::schedule_first(schedule); n != nullptr;
       n = fwsdk::schedule_after(schedule, n)) {
    ScheduleNode *node = fwsdk::new_node(n->event);
    if (node == nullptr) {
      Schedule_Delete(copy);
      return nullptr;
    }
    fwsdk::link_after(copy, copy->last, node);
  }
  copy->dirty = schedule->dirty;
  copy->clean_time = schedule->clean_time;
  copy->tick_time = schedule->tick_time;
  copy->next_time = schedule->next_time;
  return copy;
}

FWSDK_API int Schedule_IsEquivalent(const Schedule *a, const Schedule *b) {
  if (a == nullptr || b == nullptr) return a == b ? 1 : 0;
  ScheduleNode *x = fwsdk::schedule_first(a);
  ScheduleNode *y = fwsdk::schedule_first(b);
  for (; x != nullptr && y != nullptr;
       x = fwsdk::schedule_after(a, x), y = fwsdk::schedule_after(b, y)) {
    if (!fwsdk::same_event(x->event, y->event)) return 0;
  }
  return x == nullptr && y == nullptr ? 1 : 0;
}

FWSDK_API void Schedule_Empty(Schedule *schedule) {
  while (schedule->last != nullptr) fwsdk::unlink_after(schedule, schedule->last);
  schedule->clean_time = Time{0, 0};
  schedule->next_time = Time{0, 0};
  schedule->dirty = 1;
}

FWSDK_API void Schedule_Delete(Schedule *schedule) {
  if (schedule == nullptr) return;
  Schedule_Empty(schedule);
  Memory_Delete(schedule);
}

}  // extern "C"
