// The time edit's parts without a window: how the user's locale writes a
// time of day (12 or 24 hours, leading zero, separator, AM and PM texts),
// the texts of the hour, minute, second and AM/PM parts for a Time, the
// reading of typed parts back into a Time, and the step of one part.
#pragma once

#include <fwsdk/Base.h>

#include <string>

namespace fwc {

// How the locale writes a time of day.
struct TimeEditLocale {
  bool twenty_four_hour = false;
  bool leading_zero = true;  // hours below 10 shown with two digits
  std::string separator = ":";
  std::string am_text = "AM";
  std::string pm_text = "PM";
};

// The locale's form from the C library's descriptions: the time format
// (T_FMT, strftime conversions), its 12-hour form (T_FMT_AMPM, used where
// the time format says %r) and the morning and afternoon designators.
// Empty or missing texts keep the defaults above.
TimeEditLocale TimeEditLocaleFrom(const char *time_format, const char *ampm_format,
                                  const char *am_text, const char *pm_text);

// The user's form, read once from the environment's LC_TIME locale.
const TimeEditLocale &UserTimeEditLocale();

enum class TimeEditPart { kHour, kMinute, kSecond, kAmPm };

// What the parts show.
struct TimeEditTexts {
  std::string hour;
  std::string minute;
  std::string second;
  std::string ampm;
};

// The parts' texts for the time of day of time. While the hour part has
// the focus its number is written without padding.
TimeEditTexts TimeEditDisplay(const Time &time, const TimeEditLocale &locale, bool hour_focused);

struct TimeEditReading {
  Time time;   // the date of the stored time with the read time of day
  bool valid;  // nothing had to be clamped
};

// The typed parts read back onto the date of stored: each part's digits
// form its number; in 12-hour mode an hour of 12 counts as 0 and PM adds
// 12; the hour is clamped to 0-23, minute and second to 0-59; without
// seconds the second is 0.
TimeEditReading TimeEditRead(const Time &stored, const TimeEditTexts &typed, bool show_seconds,
                             const TimeEditLocale &locale);

// The time moved by one step of a part: an hour, a minute, a second, or
// twelve hours towards the other half of the day for AM/PM.
Time TimeEditStep(const Time &time, TimeEditPart part, bool up);

}  // namespace fwc
