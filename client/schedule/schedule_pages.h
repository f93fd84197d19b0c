// What the schedule sheet's pages load from an event, check and write back,
// and the texts they show; the windows in wx/ only move these values into
// and out of their controls.
#pragma once

#include <fwsdk/Schedule.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace fwc {

// The sheet's pages, in the order they are added.
enum class SchedulePage { kAbsolute = 0, kRepeat = 1, kLimit = 2 };

// The page that edits an event: absolute and repeat events have their own
// pages, every other kind opens on the Limit page.
SchedulePage PageOfEvent(const ScheduleEvent &event);

// A zeroed event: kind 0, time unset.
ScheduleEvent ZeroScheduleEvent();

// The date (year, month, day) of one time with the time of day (hour,
// minute, second, millisecond) of another, in local time.
Time CombineDateAndTime(const Time &date, const Time &time_of_day);

// ---- Number fields ----

// A number field read back: its value when it holds an integer from min to
// max, else the refusal text that names the range.
struct IntegerField {
  bool ok = false;
  long value = 0;
  std::string refusal;
};
IntegerField ReadIntegerField(std::string_view text, long min, long max);

// The toolkit's range message: "Please enter an integer between %1 and %2."
std::string IntegerRangeMessage(long min, long max);

// ---- Absolute page ----

// The time the Absolute page shows for the sheet's event: an absolute
// event's time; the current time for an unset time or another kind.
Time AbsolutePageTime(const ScheduleEvent &event, const Time &now);
// The event the page stores on OK: kind 0 at the date of the date field and
// the time of day of the time field.
ScheduleEvent AbsolutePageEvent(const Time &date, const Time &time_of_day);

// ---- Repeat page ----

// Units of the period, in the order of the unit list.
enum class RepeatUnit { kMinutes = 0, kHours = 1, kDays = 2 };
constexpr int kRepeatUnitCount = 3;
constexpr long kRepeatNumberMin = 1;
constexpr long kRepeatNumberMax = 32000;

uint32_t RepeatUnitSeconds(RepeatUnit unit);
// The unit list's text (string table) of a unit.
std::string RepeatUnitText(RepeatUnit unit);

// A period as the page shows it: a number of a unit.
struct RepeatNumber {
  uint32_t number = 1;
  RepeatUnit unit = RepeatUnit::kDays;
};
// The largest unit that divides the period, the number at least 1 (a zero
// period shows as 1 day).
RepeatNumber ShowRepeatPeriod(uint32_t period);
// number x the unit's seconds.
uint32_t RepeatPeriod(const RepeatNumber &shown);
// The number after a unit change: period / the new unit's seconds, at least 1.
RepeatNumber ChangeRepeatUnit(uint32_t period, RepeatUnit unit);
// The number after a step of the repeat spin: one more for a step up, one
// less for a step down but never below 0.
uint32_t StepRepeatNumber(uint32_t number, int step);

// What the Repeat page starts with for the sheet's event: a repeat event's
// start (the current time when unset) and period; the current time and a
// zero period for another kind.
struct RepeatPageValues {
  Time start{};
  uint32_t period = 0;
};
RepeatPageValues RepeatPageStart(const ScheduleEvent &event, const Time &now);
// The event the page stores on OK: kind 1 from the date and time fields and
// the period.
ScheduleEvent RepeatPageEvent(const Time &date, const Time &time_of_day, uint32_t period);

// ---- Limit page ----

// The page's six fields, top to bottom: the mask bit, the range of the value
// and its field kind.
enum class LimitField { kYear = 0, kMonth, kWeekday, kDay, kHour, kMinute };
constexpr int kLimitFieldCount = 6;
struct LimitFieldInfo {
  uint32_t mask_bit;
  long min;
  long max;
  bool is_list;  // month and weekday are lists, the others number fields
};
const LimitFieldInfo &LimitFieldOf(LimitField field);

// A limit event's data as the page holds it.
struct LimitData {
  uint32_t mask = 0;
  TimeData data{};
};

// The page's start: the current local date and time, clamped, with mask 0;
// for an event of any kind but absolute and repeat, the event's own mask and
// target, clamped so that every field can be shown.
LimitData LimitPageStart(const ScheduleEvent &event, const TimeData &now);

// The controls' contents: the check boxes, the texts of the number fields
// and the selections of the lists (month index = month - 1, weekday index
// 0 Sunday). Unused slots (a list's text, a number field's index) are left
// empty.
struct LimitControls {
  std::array<bool, kLimitFieldCount> checked{};
  std::array<std::string, kLimitFieldCount> text{};
  std::array<int, kLimitFieldCount> index{};
};
LimitControls ShowLimitData(const LimitData &limit);

// The controls read back: the mask of the checked boxes, and the values,
// clamped, when every number field holds a value in its range; else the
// previous values, the first field that does not and its refusal.
struct LimitReading {
  bool ok = false;
  LimitData limit;
  LimitField refused = LimitField::kYear;
  std::string refusal;
};
LimitReading ReadLimitControls(const LimitControls &controls, const LimitData &previous);

// The data after a step of a field's spin: day, hour and minute move by one
// per step and become 0 past their bound (31, 23, 59) or below 0; the year
// moves by the step. Clamped afterwards.
TimeData StepLimitField(const TimeData &data, LimitField field, int step);

// What the page shows besides the values: the description of the limit
// (empty with mask 0), which value fields are enabled and whether the sheet's
// OK button is.
struct LimitView {
  std::string description;
  std::array<bool, kLimitFieldCount> field_enabled{};
  bool ok_enabled = false;
};

// The Limit page's logic: its data, and a private schedule that only
// produces the description text.
class LimitPage {
 public:
  // Throws std::bad_alloc when the description schedule cannot be made.
  LimitPage(const ScheduleEvent &event, const TimeData &now);
  ~LimitPage();
  LimitPage(const LimitPage &) = delete;
  LimitPage &operator=(const LimitPage &) = delete;

  const LimitData &limit() const { return limit_; }
  void set_limit(const LimitData &limit) { limit_ = limit; }
  LimitView View();
  // The event the page stores on OK: kind 2 with the page's mask and data.
  ScheduleEvent Event() const;

 private:
  LimitData limit_;
  Schedule *description_;
};

}  // namespace fwc
