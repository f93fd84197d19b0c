/*
 * Turns numbers, sizes, durations, times and schedules into display text. The resource texts and
 * the user's number format are each loaded on first use and then kept, so a later change of locale
 * does not show. FormatSize groups its digits through FormatNumber, and FormatScheduleText passes
 * the next event to FormatDateTime. Unknown sizes and durations and the zero time are caught
 * before any calculation and get the caller's text or a resource text.
 */
#include "core/formatting.h"

#include <fwsdk/OS.h>
#include <fwsdk/Schedule.h>
#include <fwsdk/Time.h>
#include <langinfo.h>
#include <locale.h>

#include <vector>

#include "res/string_ids.h"
#include "res/string_table.h"

namespace fwc {

namespace {

constexpr uint64_t kUnknownSize = ~uint64_t{0};
constexpr uint32_t kUnknownDuration = 0xFFFFFFFFu;
constexpr size_t kScheduleTextLimit = 1024;

// Texts the helpers use for every list row, loaded once.
struct FormatTexts {
  std::string size_unknown = LoadResString(kIdsSizeUnknown);
  std::string kilobytes = LoadResString(kIdsKilobytes);
  std::string megabytes = LoadResString(kIdsMegabytes);
  std::string bytes = LoadResString(kIdsBytes);
  std::string duration_unknown = LoadResString(kIdsDurationUnknown);
  std::string immediate = LoadResString(kIdsImmediate);
  std::string with_seconds = LoadResString(kIdsDateTimeWithSeconds);
  std::string without_seconds = LoadResString(kIdsDateTime);
};

const FormatTexts &texts() {
  static const FormatTexts kTexts;
  return kTexts;
}

NumberFormat read_user_number_format() {
  NumberFormat format;
  // A separate locale object leaves the process's own locale alone. If it cannot be made, the
  // format stays empty and FormatNumber returns plain digits.
  locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return format;
  format.thousands_separator = nl_langinfo_l(THOUSEP, user);
  format.grouping = nl_langinfo_l(GROUPING, user);
  // Both strings were copied above, since nl_langinfo_l's pointers must not be used once the
  // locale is freed.
  freelocale(user);
  return format;
}

}  // namespace

const NumberFormat &UserNumberFormat() {
  static const NumberFormat kFormat = read_user_number_format();
  return kFormat;
}

std::string FormatNumber(uint64_t value, const NumberFormat &format) {
  std::string digits = std::to_string(value);
  if (format.thousands_separator.empty() || format.grouping.empty()) return digits;
  // Groups from the right: each grouping byte sizes one group, the last one
  // repeats; CHAR_MAX or 0 ends the grouping.
  std::vector<std::string> groups;
  size_t end = digits.size();
  size_t index = 0;
  size_t size = static_cast<unsigned char>(format.grouping[0]);
  while (end > 0) {
    // When the rest fits into one group it is taken whole, which avoids a leading separator and
    // keeps end - size from wrapping. With grouping 3, 1234567 gives "567", "234", "1".
    if (size == 0 || size >= 127 || size >= end) {
      groups.push_back(digits.substr(0, end));
      break;
    }
    groups.push_back(digits.substr(end - size, size));
    end -= size;
    // At the last grouping byte the size stays as it is and so repeats. Grouping 3 then 2 turns
    // 1234567 into "12,34,567" when the separator is a comma.
    if (index + 1 < format.grouping.size())
      size = static_cast<unsigned char>(format.grouping[++index]);
  }
  std::string out;
  // The groups were gathered from the right, so they are joined in reverse.
  for (size_t i = groups.size(); i-- > 0;) {
    out += groups[i];
    if (i != 0) out += format.thousands_separator;
  }
  return out;
}

std::string FormatSize(uint64_t size, const char *unknown_text, uint32_t byte_limit, bool with_unit,
                       const NumberFormat &format) {
  if (size == kUnknownSize) return unknown_text ? unknown_text : texts().size_unknown;
  uint64_t value = size;
  const std::string *unit = &texts().bytes;
  if (size > byte_limit) {
    // Rounds up without adding to size first, which could overflow: 1025 bytes become 2 kilobytes.
    uint64_t kb = size / 1024 + (size % 1024 != 0);
    value = kb;
    unit = &texts().kilobytes;
    // Exactly 10240 kilobytes stay kilobytes; 10241 round up to 11 megabytes.
    if (kb > 10240) {
      value = kb / 1024 + (kb % 1024 != 0);
      unit = &texts().megabytes;
    }
  }
  std::string out = FormatNumber(value, format);
  if (with_unit) out += *unit;
  return out;
}

std::string FormatDuration(uint32_t s, const char *unknown_text) {
  if (s == kUnknownDuration) return unknown_text ? unknown_text : texts().duration_unknown;
  if (s < 60) return FormatResString(kIdsSeconds, s);
  if (s < 600) return FormatResString(kIdsMinutesSeconds, s / 60, s % 60);
  // Rounds to the nearest minute: 629 seconds give 10 and 630 give 11.
  if (s < 3600) return FormatResString(kIdsMinutes, s / 60 + (s % 60 + 30) / 60);
  // Rounded whole minutes and rounded hours, neither carried upwards.
  unsigned hours = (s % 86400) / 3600;
  unsigned minutes = (s % 3600) / 60 + (s % 60 + 30) / 60;
  if (s < 86400) return FormatResString(kIdsHoursMinutes, hours, minutes);
  // The minutes round the hours to the nearest one, and the day count stays put: 171000 seconds
  // are one day, 23 hours and 30 minutes, shown as one day and 24 hours.
  unsigned rounded_hours = hours + ((s % 3600) / 60 + 30) / 60;
  if (s < 172800) return FormatResString(kIdsOneDayHours, rounded_hours);
  return FormatResString(kIdsDaysHours, s / 86400, rounded_hours);
}

std::string FormatDateTime(const Time &time, const char *pattern, const char *zero_text,
                           bool with_seconds) {
  if (time.seconds == 0 && time.milliseconds == 0) return zero_text ? zero_text : texts().immediate;
  if (pattern == nullptr)
    pattern = with_seconds ? texts().with_seconds.c_str() : texts().without_seconds.c_str();
  char out[OS_TEXT_BUFFER_SIZE];
  Time_Format(&time, pattern, out);
  std::string text = out;
  // Caps the text at 63 bytes.
  if (text.size() > 63) text.resize(63);
  return text;
}

std::string FormatScheduleText(Schedule *schedule, bool next_only) {
  if (schedule == nullptr) return texts().immediate;
  if (next_only) {
    Time clean, next;
    Schedule_GetCleanTime(schedule, &clean);
    Schedule_NextEventTime(schedule, &clean, &next);
    // With no zero text passed, a next event of zero reads as the immediate text.
    return FormatDateTime(next, texts().without_seconds.c_str(), nullptr, false);
  }
  // The first call, without a buffer, only measures; the second fills a buffer with one extra byte
  // for the closing zero, which the resize then drops.
  int length = Schedule_GetDescription(schedule, " -- ", nullptr);
  if (length <= 0) return "";
  std::string text(static_cast<size_t>(length) + 1, '\0');
  if (Schedule_GetDescription(schedule, " -- ", text.data()) < 0) return "";
  text.resize(static_cast<size_t>(length));
  // The separator follows every event, the last one too; shown in a column
  // it only parts one event from the next.
  static const std::string kSeparator = " -- ";
  if (text.size() >= kSeparator.size() &&
      text.compare(text.size() - kSeparator.size(), kSeparator.size(), kSeparator) == 0)
    text.resize(text.size() - kSeparator.size());
  // The cut comes last, so the trailing separator is looked for at the real end of the text.
  if (text.size() > kScheduleTextLimit) text.resize(kScheduleTextLimit);
  return text;
}

}  // namespace fwc
