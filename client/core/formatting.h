// The desktop program's one set of texts for sizes, durations, times and
// schedules: every list, window and dialog that shows such values uses
// these. The string-table texts and the number format are loaded once.
#pragma once

#include <fwsdk/Base.h>

#include <cstdint>
#include <string>

struct Schedule;

namespace fwc {

// How the user's locale writes whole numbers.
struct NumberFormat {
  std::string thousands_separator;  // may be empty
  std::string grouping;             // the locale's grouping bytes ("\3", "\3\2", "" none)
};

// The user's number format, read once from the environment's locale.
const NumberFormat &UserNumberFormat();

// A whole number grouped by a number format.
std::string FormatNumber(uint64_t value, const NumberFormat &format);

// The size in bytes up to and including byte_limit, else in KB (rounded
// up), or in MB (rounded up again) above 10,240 KB. A size with all bits set
// is unknown: unknown_text, or "--" for null. With with_unit the unit follows
// (" byte(s)" brings its own blank).
std::string FormatSize(uint64_t size, const char *unknown_text, uint32_t byte_limit, bool with_unit,
                       const NumberFormat &format = UserNumberFormat());

// The duration in seconds in words; 4294967295 is unknown (unknown_text or
// "--"). Minutes and hours are rounded without carrying into the larger
// unit: 7170 s is "1 hr. 60 min.".
std::string FormatDuration(uint32_t seconds, const char *unknown_text);

// The local date and time: {0, 0} gives zero_text or "Immediate"; else the
// time by the given pattern (Time_Format), or the program's pattern with or
// without seconds.
std::string FormatDateTime(const Time &time, const char *pattern, const char *zero_text,
                           bool with_seconds);

// "Immediate" without a schedule; with next_only the next event after the
// schedule's clean time; else its English description with " -- " between
// the events, at most 1,024 characters.
std::string FormatScheduleText(Schedule *schedule, bool next_only);

}  // namespace fwc
