// English names of units, months and weekdays, and the short date and
// countdown texts.
#include <fwsdk/OS.h>
#include <fwsdk/Time.h>

#include <cinttypes>
#include <cstdio>

namespace fwsdk {
namespace {

const char *const kUnitNames[] = {"year", "month",  "week",   "day",
                                  "hour", "minute", "second", "millisecond"};
const char *const kMonthNames[] = {"January",   "February", "March",    "April",
                                   "May",       "June",     "July",     "August",
                                   "September", "October",  "November", "December"};
const char *const kMonthAbbreviations[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const kWeekdayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
const char *const kWeekdayAbbreviations[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The plural suffix: "s" unless the number is exactly 1.
const char *plural(uint32_t n) { return n == 1 ? "" : "s"; }

// Whole units and the remainder rounded to the nearest smaller unit (half a
// smaller unit and more rounds up), so the rounded part can reach a whole
// large unit ("1 hour 60 minutes").
void split_rounded(uint32_t seconds, uint32_t large, uint32_t small, uint32_t *whole,
                   uint32_t *rounded) {
  *whole = seconds / large;
  *rounded = (seconds % large + small / 2) / small;
}

}  // namespace
}  // namespace fwsdk

extern "C" {

FWSDK_API const char *Time_UnitName(TimeUnit unit) {
  if (unit < TimeUnit_Year || unit > TimeUnit_Millisecond) return "(units)";
  return fwsdk::kUnitNames[unit];
}

FWSDK_API const char *Time_MonthName(uint32_t month) {
  if (month < 1 || month > 12) return "(month)";
  return fwsdk::kMonthNames[month - 1];
}

FWSDK_API const char *Time_WeekdayName(uint32_t weekday) {
  if (weekday > 6) return "(weekday)";
  return fwsdk::kWeekdayNames[weekday];
}

FWSDK_API char *Time_ToString(const Time *time, char *out) {
  TimeData d;
  Time_ToData(time, &d);
  // ToData always gives a valid month and weekday.
  std::snprintf(out, OS_TEXT_BUFFER_SIZE,
                "%s %s %2" PRIu32 " %.2" PRIu32 ":%.2" PRIu32 ":%.2" PRIu32 " %" PRIu32,
                fwsdk::kWeekdayAbbreviations[d.weekday % 7],
                fwsdk::kMonthAbbreviations[(d.month + 11) % 12], d.day, d.hour, d.minute, d.second,
                d.year);
  return out;
}

FWSDK_API char *Time_CountdownString(uint32_t seconds, char *out) {
  using fwsdk::plural;
  uint32_t whole = 0;
  uint32_t part = 0;
  if (seconds == 0xFFFFFFFFu) {
    std::snprintf(out, OS_TEXT_BUFFER_SIZE, "(Unknown)");
  } else if (seconds < 60) {
    std::snprintf(out, OS_TEXT_BUFFER_SIZE, "%" PRIu32 " second%s", seconds, plural(seconds));
  } else if (seconds < 600) {
    whole = seconds / 60;
    part = seconds % 60;
    std::snprintf(out, OS_TEXT_BUFFER_SIZE, "%" PRIu32 " minute%s %" PRIu32 " second%s", whole,
                  plural(whole), part, plural(part));
  } else if (seconds < 3600) {
    fwsdk::split_rounded(seconds, 3600, 60, &whole, &part);  // whole is 0 here
    std::snprintf(out, OS_TEXT_BUFFER_SIZE, "%" PRIu32 " minute%s", part, plural(part));
  } else if (seconds < 86400) {
    fwsdk::split_rounded(seconds, 3600, 60, &whole, &part);
    std::snprintf(out, OS_TEXT_BUFFER_SIZE, "%" PRIu32 " hour%s %" PRIu32 " minute%s", whole,
                  plural(whole), part, plural(part));
  } else {
    fwsdk::split_rounded(seconds, 86400, 3600, &whole, &part);
    std::snprintf(out, OS_TEXT_BUFFER_SIZE, "%" PRIu32 " day%s %" PRIu32 " hour%s", whole,
                  plural(whole), part, plural(part));
  }
  return out;
}

}  // extern "C"
