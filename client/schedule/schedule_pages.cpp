/*
 * Converts between schedule events and the values the sheet's three pages show. Each page has a
 * start function that turns an event into values, with the current time as fallback, and a
 * function that builds a fresh event from the values on OK. The Limit page goes through a table of
 * six fields that drives showing, reading and enabling alike, and LimitPage holds its state
 * between those steps. Limit data is clamped after loading, reading and stepping.
 */
#include "schedule/schedule_pages.h"

#include <fwsdk/Time.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <new>

#include "res/string_table.h"

namespace fwc {

namespace {

// The unit list's texts, by number.
constexpr int kUnitTextIds[kRepeatUnitCount] = {139, 140, 141};
// Indexed by RepeatUnit, like the text numbers above, so the order of both must follow the enum.
constexpr uint32_t kUnitSeconds[kRepeatUnitCount] = {60, 3600, 86400};

// One row per LimitField in the enum's order, because LimitFieldOf and the loops below index by
// its value. The ranges are those a typed number must meet, and min also turns a list index into a
// value.
constexpr LimitFieldInfo kLimitFields[kLimitFieldCount] = {
    {ScheduleLimit_Year, 1970, 2999, false}, {ScheduleLimit_Month, 1, 12, true},
    {ScheduleLimit_Weekday, 0, 6, true},     {ScheduleLimit_Day, 1, 31, false},
    {ScheduleLimit_Hour, 0, 23, false},      {ScheduleLimit_Minute, 0, 59, false},
};

// The TimeData field a page field edits.
uint32_t &FieldOf(TimeData &data, LimitField field) {
  // Returns a reference into data, so reading and writing a field share this one mapping. Minute
  // leaves the switch for the final return, which gives every path a result.
  switch (field) {
    case LimitField::kYear:
      return data.year;
    case LimitField::kMonth:
      return data.month;
    case LimitField::kWeekday:
      return data.weekday;
    case LimitField::kDay:
      return data.day;
    case LimitField::kHour:
      return data.hour;
    case LimitField::kMinute:
      break;
  }
  return data.minute;
}

uint32_t FieldOf(const TimeData &data, LimitField field) {
  // Dropping const is harmless here: the reference is only read, and the value is returned as a
  // copy.
  return FieldOf(const_cast<TimeData &>(data), field);
}

TimeData Clamped(const TimeData &data) {
  TimeData out = data;
  Time_ClampData(&out, &out);
  return out;
}

}  // namespace

SchedulePage PageOfEvent(const ScheduleEvent &event) {
  if (event.kind == ScheduleEventKind_Absolute) return SchedulePage::kAbsolute;
  if (event.kind == ScheduleEventKind_Repeat) return SchedulePage::kRepeat;
  return SchedulePage::kLimit;
}

ScheduleEvent ZeroScheduleEvent() {
  ScheduleEvent event;
  // Clears the whole union, not just the member of one kind, so no stray bytes remain in fields
  // that a page does not set.
  std::memset(&event, 0, sizeof event);
  return event;
}

// Splits both times into fields, overwrites the four clock fields of the first and joins them
// again. 3 May 08:15 with 9 June 17:30:05 gives 3 May 17:30:05.
Time CombineDateAndTime(const Time &date, const Time &time_of_day) {
  TimeData day, clock;
  Time_ToData(&date, &day);
  Time_ToData(&time_of_day, &clock);
  day.hour = clock.hour;
  day.minute = clock.minute;
  day.second = clock.second;
  day.millisecond = clock.millisecond;
  Time out;
  Time_FromData(&day, &out);
  return out;
}

std::string IntegerRangeMessage(long min, long max) {
  std::string text = "Please enter an integer between %1 and %2.";
  // Replaces the two characters of a marker once. The inserted numbers hold no percent sign, so
  // filling %1 cannot disturb %2.
  auto replace = [&text](const char *marker, long value) {
    size_t at = text.find(marker);
    if (at != std::string::npos) text.replace(at, 2, std::to_string(value));
  };
  replace("%1", min);
  replace("%2", max);
  return text;
}

// Accepts blanks around the number and one sign before it, but nothing else: " +12 " reads as 12,
// while "1 2", "12a" and a lone "-" are refused.
IntegerField ReadIntegerField(std::string_view text, long min, long max) {
  IntegerField field;
  size_t i = 0, end = text.size();
  while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  bool negative = false;
  if (i < end && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Nothing left after the blanks and the sign means no number, so an empty field is refused even
  // where 0 is in range.
  bool digits = i < end;
  long value = 0;
  for (; i < end && digits; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
      digits = false;
      break;
    }
    // Past the range already: keep it there instead of overflowing.
    if (value <= LONG_MAX / 10 - 1) value = value * 10 + (text[i] - '0');
  }
  // The sign is applied before the range test, so "-5" is compared as -5 and not as 5.
  if (negative) value = -value;
  if (digits && value >= min && value <= max) {
    field.ok = true;
    field.value = value;
  } else {
    field.refusal = IntegerRangeMessage(min, max);
  }
  return field;
}

// ---- Absolute page ----

Time AbsolutePageTime(const ScheduleEvent &event, const Time &now) {
  // Another kind keeps different data in the union, so the kind is tested before the time is read.
  if (event.kind != ScheduleEventKind_Absolute) return now;
  const Time &time = event.u.absolute;
  return time.seconds == 0 && time.milliseconds == 0 ? now : time;
}

ScheduleEvent AbsolutePageEvent(const Time &date, const Time &time_of_day) {
  ScheduleEvent event = ZeroScheduleEvent();
  Time time = CombineDateAndTime(date, time_of_day);
  ScheduleEvent_SetAbsolute(&time, &event);
  return event;
}

// ---- Repeat page ----

uint32_t RepeatUnitSeconds(RepeatUnit unit) { return kUnitSeconds[static_cast<int>(unit)]; }

std::string RepeatUnitText(RepeatUnit unit) {
  return LoadResString(kUnitTextIds[static_cast<int>(unit)]);
}

// Tries days, then hours, then falls back to minutes: 7200 shows as 2 hours, and 5400 as 90
// minutes because 1800 seconds remain after one hour. A period that is no whole number of minutes
// is rounded down, so 90 seconds shows as 1 minute.
RepeatNumber ShowRepeatPeriod(uint32_t period) {
  RepeatNumber shown;
  if (period % 86400 == 0)
    shown.unit = RepeatUnit::kDays;
  else if (period % 3600 == 0)
    shown.unit = RepeatUnit::kHours;
  else
    shown.unit = RepeatUnit::kMinutes;
  shown.number = period / RepeatUnitSeconds(shown.unit);
  if (shown.number < 1) shown.number = 1;
  return shown;
}

uint32_t RepeatPeriod(const RepeatNumber &shown) {
  // The product stays within 32 bits for the page's range: 32000 days make 2,764,800,000 seconds.
  return shown.number * RepeatUnitSeconds(shown.unit);
}

// Division drops the remainder, so 5400 seconds become 1 hour; in days the quotient is 0 and is
// raised to 1.
RepeatNumber ChangeRepeatUnit(uint32_t period, RepeatUnit unit) {
  RepeatNumber shown{period / RepeatUnitSeconds(unit), unit};
  if (shown.number < 1) shown.number = 1;
  return shown;
}

uint32_t StepRepeatNumber(uint32_t number, int step) {
  if (step > 0) return number + 1;
  // The number is unsigned, so taking 1 from 0 would wrap to a huge value.
  return number > 0 ? number - 1 : 0;
}

RepeatPageValues RepeatPageStart(const ScheduleEvent &event, const Time &now) {
  RepeatPageValues values{now, 0};
  if (event.kind == ScheduleEventKind_Repeat) {
    const Time &start = event.u.repeat.start;
    // An unset start keeps the current time already placed in values, while the period is taken
    // over in either case, even when it is 0.
    if (start.seconds != 0 || start.milliseconds != 0) values.start = start;
    values.period = event.u.repeat.period;
  }
  return values;
}

ScheduleEvent RepeatPageEvent(const Time &date, const Time &time_of_day, uint32_t period) {
  ScheduleEvent event = ZeroScheduleEvent();
  event.kind = ScheduleEventKind_Repeat;
  event.u.repeat.start = CombineDateAndTime(date, time_of_day);
  event.u.repeat.period = period;
  return event;
}

// ---- Limit page ----

const LimitFieldInfo &LimitFieldOf(LimitField field) {
  return kLimitFields[static_cast<int>(field)];
}

LimitData LimitPageStart(const ScheduleEvent &event, const TimeData &now) {
  LimitData limit;
  // Only a limit event's target is read from the union; for the other two kinds the mask keeps its
  // default of 0, so no box starts checked.
  if (PageOfEvent(event) == SchedulePage::kLimit) {
    limit.mask = event.u.limit.mask;
    limit.data = event.u.limit.target;
  } else {
    limit.data = now;
  }
  // A month of 0 would become list index -1 in ShowLimitData, so the clamp has to come before the
  // data is shown.
  limit.data = Clamped(limit.data);
  return limit;
}

LimitControls ShowLimitData(const LimitData &limit) {
  LimitControls controls;
  for (int i = 0; i < kLimitFieldCount; ++i) {
    auto field = static_cast<LimitField>(i);
    const LimitFieldInfo &info = LimitFieldOf(field);
    controls.checked[i] = (limit.mask & info.mask_bit) != 0;
    uint32_t value = FieldOf(limit.data, field);
    // Lists count from 0 and values from min: March is value 3 and index 2. ReadLimitControls adds
    // min back.
    if (info.is_list)
      controls.index[i] = static_cast<int>(value - static_cast<uint32_t>(info.min));
    else
      controls.text[i] = std::to_string(value);
  }
  return controls;
}

// Unchecked number fields are read and tested too, so a bad text in one of them refuses the whole
// page. On refusal the result carries the new mask with the previous values.
LimitReading ReadLimitControls(const LimitControls &controls, const LimitData &previous) {
  LimitReading reading;
  reading.limit.mask = 0;
  for (int i = 0; i < kLimitFieldCount; ++i)
    if (controls.checked[i]) reading.limit.mask |= kLimitFields[i].mask_bit;
  reading.limit.data = previous.data;
  // Values collect in a working copy, so a refusal halfway down leaves no mix of new and old
  // fields in the result.
  TimeData data = previous.data;
  for (int i = 0; i < kLimitFieldCount; ++i) {
    auto field = static_cast<LimitField>(i);
    const LimitFieldInfo &info = LimitFieldOf(field);
    long value;
    if (info.is_list) {
      value = controls.index[i] + info.min;
    } else {
      IntegerField number = ReadIntegerField(controls.text[i], info.min, info.max);
      if (!number.ok) {
        reading.refused = field;
        reading.refusal = number.refusal;
        return reading;
      }
      value = number.value;
    }
    FieldOf(data, field) = static_cast<uint32_t>(value);
  }
  reading.limit.data = Clamped(data);
  reading.ok = true;
  return reading;
}

TimeData StepLimitField(const TimeData &data, LimitField field, int step) {
  TimeData out = data;
  uint32_t &value = FieldOf(out, field);
  long bound = 0;
  switch (field) {
    case LimitField::kYear:
      // The signed sum lets a negative step lower the unsigned year; unlike the other fields, the
      // year moves by the full step.
      value = static_cast<uint32_t>(static_cast<long>(value) + step);
      return Clamped(out);
    case LimitField::kDay:
      bound = 31;
      break;
    case LimitField::kHour:
      bound = 23;
      break;
    case LimitField::kMinute:
      bound = 59;
      break;
    case LimitField::kMonth:
    case LimitField::kWeekday:
      return Clamped(out);  // lists have no spin
  }
  long next = static_cast<long>(value) + (step > 0 ? 1 : -1);
  // Both ends lead to 0: hour 23 stepped up gives 0, and hour 0 stepped down stays at 0 instead of
  // going to 23.
  value = next > bound || next < 0 ? 0 : static_cast<uint32_t>(next);
  return Clamped(out);
}

LimitPage::LimitPage(const ScheduleEvent &event, const TimeData &now)
    : limit_(LimitPageStart(event, now)), description_(Schedule_New()) {
  if (description_ == nullptr) throw std::bad_alloc();
}

LimitPage::~LimitPage() { Schedule_Delete(description_); }

ScheduleEvent LimitPage::Event() const {
  // The schedule keeps the fields outside the mask at 0, so that an
  // unchanged event compares equal to the one it was loaded from.
  ScheduleEvent event = ZeroScheduleEvent();
  ScheduleEvent_SetLimit(limit_.mask, &limit_.data, &event);
  return event;
}

LimitView LimitPage::View() {
  LimitView view;
  if (limit_.mask != 0) {
    ScheduleEvent event = Event();
    // The schedule is reused between calls, so it is emptied first; otherwise the text would also
    // describe earlier limits.
    Schedule_Empty(description_);
    if (Schedule_AddEvent(description_, nullptr, &event) == 0) {
      int length = Schedule_GetDescription(description_, nullptr, nullptr);
      if (length > 0) {
        std::string text(static_cast<size_t>(length) + 1, '\0');
        if (Schedule_GetDescription(description_, nullptr, text.data()) == length) {
          text.resize(static_cast<size_t>(length));
          // The separator that follows the one event ends no line here.
          if (!text.empty() && text.back() == '\n') text.pop_back();
          view.description = text;
        }
      }
    }
  }
  for (int i = 0; i < kLimitFieldCount; ++i)
    view.field_enabled[i] = (limit_.mask & kLimitFields[i].mask_bit) != 0;
  // A limit with no field checked restricts nothing, so OK needs at least one of the six bits.
  view.ok_enabled =
      (limit_.mask & (ScheduleLimit_Year | ScheduleLimit_Month | ScheduleLimit_Weekday |
                      ScheduleLimit_Day | ScheduleLimit_Hour | ScheduleLimit_Minute)) != 0;
  return view;
}

}  // namespace fwc
