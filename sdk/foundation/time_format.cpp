// Time_Format: a pattern of '%' fields filled from the local time of a Time.
#include <fwsdk/OS.h>
#include <fwsdk/String.h>
#include <fwsdk/Time.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "foundation/text_output.h"
#include "foundation/time_internal.h"

namespace fwsdk {
namespace {

using Output = TextOutput;

// Bits set by the characters '0', '#' and '.' between the '%' and the keyword. They combine, and
// their order does not matter.
enum Modifier { kPad = 1, kNumeric = 2, kShort = 4 };

enum Field {
  kYear100,
  kYear,
  kMonth,
  kWeekday,
  kDay,
  kHour12,
  kHour24,
  kMinute,
  kSecond,
  kMillisecond,
  kAmPm,
  kDate
};

// A keyword must stand ahead of its own prefixes in the table: with "min" before "minute", %minute
// would print the number followed by the text "ute".
struct Keyword {
  const char *text;
  Field field;
};

// Matched by prefix in this order: the first keyword that begins the rest of
// the pattern wins.
const Keyword kKeywords[] = {
    {"100year", kYear100},
    {"year", kYear},
    {"month", kMonth},
    {"weekday", kWeekday},
    {"day", kDay},
    {"hour", kHour12},
    {"24hour", kHour24},
    {"minute", kMinute},
    {"min", kMinute},
    {"second", kSecond},
    {"sec", kSecond},
    {"msec", kMillisecond},
    {"millisecond", kMillisecond},
    {"millisec", kMillisecond},
    {"ampm", kAmPm},
    {"date", kDate},
};

// The whole-date forms. The numeric forms use the 24-hour clock: they carry
// no AM/PM marker, so a 12-hour value would not tell morning from evening.
const char kDateLong[] = "%weekday, %month %day, %year %hour:%0minute:%0second %ampm";
// Gives, for example, "Tue, Mar 5, 2024 2:07:09 PM".
const char kDateShort[] = "%.weekday, %.month %.day, %year %hour:%0min:%0sec %ampm";
// In %024hour the '0' is the pad modifier and the keyword is "24hour".
const char kDateNumeric[] = "%0year/%0month/%0day %024hour:%0min:%0sec.%0msec";
// Padding gives the fields fixed widths, which keeps them readable without separators: 5 March
// 2024 14:07:09.042 becomes 20240305140709042.
const char kDateCompact[] = "%0year%0month%0day%024hour%0min%0sec%0msec";

// The short form is the first three characters, so a name must have at least three, as "May" and
// the "(month)" fallback do.
void append_name(Output &out, const char *name, int modifiers) {
  out.append(name, (modifiers & kShort) ? 3 : std::strlen(name));
}

// Needed early because kDate calls back into it. The whole-date patterns contain no %date, so the
// nesting stops after one level.
void format_pattern(const TimeData &d, const char *pattern, Output &out);

void format_field(const TimeData &d, Field field, int modifiers, Output &out) {
  const bool pad = (modifiers & kPad) != 0;
  switch (field) {
    case kYear100:
      out.append_number(d.year % 100, pad ? 2 : 0);
      break;
    case kYear:
      out.append_number(d.year, pad ? 4 : 0);
      break;
    case kMonth:
      // Padding implies the number, so %0month gives 03 and not a name.
      if (modifiers & (kNumeric | kPad))
        out.append_number(d.month, pad ? 2 : 0);
      else
        append_name(out, Time_MonthName(d.month), modifiers);
      break;
    case kWeekday:
      if (modifiers & (kNumeric | kPad))
        out.append_number(d.weekday, 0);  // never padded
      else
        append_name(out, Time_WeekdayName(d.weekday), modifiers);
      break;
    case kDay:
      // The short form also drops the ordinal, which is how %.day gives a plain number.
      if (modifiers & (kNumeric | kPad | kShort)) {
        out.append_number(d.day, pad ? 2 : 0);
      } else {
        char ordinal[32];
        iString_FromOrdinal(static_cast<int>(d.day), ordinal);  // day is 1-31
        out.append(ordinal);
      }
      break;
    case kHour12:
      // Hours 0 and 12 both show as 12, and 13 shows as 1.
      out.append_number(d.hour % 12 == 0 ? 12 : d.hour % 12, pad ? 2 : 0);
      break;
    case kHour24:
    case kMinute:
    case kSecond: {
      const uint32_t value = field == kHour24 ? d.hour : field == kMinute ? d.minute : d.second;
      out.append_number(value, pad ? 2 : 0);
      break;
    }
    case kMillisecond:
      out.append_number(d.millisecond, pad ? 3 : 0);
      break;
    case kAmPm:
      // Noon counts as PM and midnight as AM.
      if (modifiers & kShort)
        out.append(d.hour > 11 ? "pm" : "am");
      else
        out.append(d.hour > 11 ? "PM" : "AM");
      break;
    case kDate:
      // The combined case must be tested first, or either single test would catch it.
      if ((modifiers & kNumeric) && (modifiers & kShort))
        format_pattern(d, kDateCompact, out);
      else if (modifiers & kNumeric)
        format_pattern(d, kDateNumeric, out);
      else if (modifiers & kShort)
        format_pattern(d, kDateShort, out);
      else
        format_pattern(d, kDateLong, out);
      break;
  }
}

// Copies literal text up to the next '%', then reads modifiers and a keyword. Letters after a
// matched keyword are literal again, so %days prints the day and an "s".
void format_pattern(const TimeData &d, const char *pattern, Output &out) {
  const char *p = pattern;
  while (*p != '\0') {
    if (*p != '%') {
      const char *literal_end = std::strchr(p, '%');
      const size_t n = literal_end ? static_cast<size_t>(literal_end - p) : std::strlen(p);
      out.append(p, n);
      p += n;
      continue;
    }
    ++p;
    // Only a '%' directly after the first one is an escape. In "%0%day" the second '%' starts a
    // new field.
    if (*p == '%') {
      out.append_char('%');
      ++p;
      continue;
    }
    int modifiers = 0;
    for (;; ++p) {
      if (*p == '0')
        modifiers |= kPad;
      else if (*p == '#')
        modifiers |= kNumeric;
      else if (*p == '.')
        modifiers |= kShort;
      else
        break;
    }
    if (*p == '\0') return;  // a field cut off by the end ends the output
    const Keyword *match = nullptr;
    for (const Keyword &k : kKeywords) {
      // Case matters here, and strncmp stops at the terminator, so a short rest of the pattern is
      // not overrun.
      if (std::strncmp(p, k.text, std::strlen(k.text)) == 0) {
        match = &k;
        break;
      }
    }
    if (match == nullptr) {
      // An unknown keyword gives nothing.
      while (Char_IsAlpha(static_cast<unsigned char>(*p))) ++p;
      // Only letters were skipped, so "%foo1" still prints the "1".
      continue;
    }
    p += std::strlen(match->text);
    format_field(d, match->field, modifiers, out);
  }
}

}  // namespace

// The fields come from Time_ToData, so an infinite Time prints as 1 January 1601.
int format_time(const Time *time, const char *pattern, size_t size, char *out) {
  TimeData d;
  Time_ToData(time, &d);
  Output output(size, out);
  format_pattern(d, pattern, output);
  return output.result();
}

}  // namespace fwsdk

extern "C" {

// The size is not passed in: out must have room for OS_TEXT_BUFFER_SIZE bytes.
FWSDK_API int Time_Format(const Time *time, const char *pattern, char *out) {
  return fwsdk::format_time(time, pattern, OS_TEXT_BUFFER_SIZE, out);
}

}  // extern "C"
