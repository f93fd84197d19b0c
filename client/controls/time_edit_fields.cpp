/*
 * Converts between a Time and the separate hour, minute, second and AM/PM texts of a time edit.
 * The locale's strftime pattern is first reduced to a small description, and both display and
 * reading take that description as a parameter, so they must be given the same one for typed text
 * to be understood as it was shown. Reading clamps numbers that are too large and reports that it
 * did, while stepping works on the Time itself and not on the texts.
 */
#include "controls/time_edit_fields.h"

#include <fwsdk/Time.h>
#include <langinfo.h>
#include <locale.h>

#include <cinttypes>
#include <cstdio>

namespace fwc {

namespace {

// The time format with the composite conversions written out, so that the
// hour's conversion and the separator after it can be read.
std::string expand_time_format(const char *time_format, const char *ampm_format) {
  std::string out;
  for (const char *p = time_format; *p; ++p) {
    if (p[0] != '%' || p[1] == '\0') {
      out += *p;
      continue;
    }
    // A flagged conversion such as "%-I" comes through unchanged: "%-" is appended here as a pair
    // and the "I" follows as plain text on the next pass.
    char conversion = p[1];
    if (conversion == 'T')
      out += "%H:%M:%S";
    else if (conversion == 'R')
      out += "%H:%M";
    else if (conversion == 'r')
      out += (ampm_format && *ampm_format) ? ampm_format : "%I:%M:%S %p";
    else
      out.append(p, 2);
    ++p;
  }
  return out;
}

std::string two_digits(uint32_t value, bool pad) {
  char text[16];
  std::snprintf(text, sizeof text, pad ? "%02" PRIu32 : "%" PRIu32, value);
  return text;
}

// The number formed by the digits of a part, at most 19 of them.
uint64_t part_number(const std::string &text) {
  // Characters other than digits are skipped, so "1a2" reads as 12 and an empty part as 0.
  // Nineteen digits are the most that fit in 64 bits whatever their values, which keeps the
  // multiplication from wrapping round to a small number that would pass the clamp.
  uint64_t value = 0;
  int taken = 0;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    if (taken == 19) break;
    value = value * 10 + static_cast<uint64_t>(c - '0');
    ++taken;
  }
  return value;
}

// Sets the flag but does not clear it, so one flag can collect the outcome of several parts.
uint32_t clamp_part(uint64_t value, uint32_t limit, bool &clamped) {
  if (value <= limit) return static_cast<uint32_t>(value);
  clamped = true;
  return limit;
}

TimeEditLocale read_user_locale() {
  locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return TimeEditLocale{};
  TimeEditLocale locale =
      TimeEditLocaleFrom(nl_langinfo_l(T_FMT, user), nl_langinfo_l(T_FMT_AMPM, user),
                         nl_langinfo_l(AM_STR, user), nl_langinfo_l(PM_STR, user));
  // The strings from nl_langinfo_l belong to the locale object. They have been copied into
  // std::string members by now, so the object can go.
  freelocale(user);
  return locale;
}

}  // namespace

TimeEditLocale TimeEditLocaleFrom(const char *time_format, const char *ampm_format,
                                  const char *am_text, const char *pm_text) {
  TimeEditLocale locale;
  if (am_text && *am_text) locale.am_text = am_text;
  if (pm_text && *pm_text) locale.pm_text = pm_text;
  // The AM and PM texts are taken over before this return, so they count even without a time
  // format.
  if (time_format == nullptr || *time_format == '\0') return locale;
  std::string format = expand_time_format(time_format, ampm_format);
  // The first hour conversion decides the clock and the padding; the text
  // up to the next conversion is the separator.
  for (size_t at = 0; at + 1 < format.size(); ++at) {
    if (format[at] != '%') continue;
    size_t letter = at + 1;
    bool unpadded = false;
    while (letter < format.size() && (format[letter] == '-' || format[letter] == '_' ||
                                      format[letter] == '0' || format[letter] == '^')) {
      if (format[letter] == '-' || format[letter] == '_') unpadded = true;
      ++letter;
    }
    if (letter >= format.size()) break;
    char conversion = format[letter];
    if (conversion != 'H' && conversion != 'I' && conversion != 'k' && conversion != 'l') {
      // Continues behind the whole conversion, so the second character of "%%" is not taken for
      // the start of another one.
      at = letter;
      continue;
    }
    locale.twenty_four_hour = conversion == 'H' || conversion == 'k';
    locale.leading_zero = !unpadded && (conversion == 'H' || conversion == 'I');
    // For "%H:%M" the letter is at 1 and the next '%' at 3, which leaves one character, ":". Text
    // after an hour that no other conversion follows is not a separator, and the default stays.
    size_t next = format.find('%', letter + 1);
    std::string separator = format.substr(
        letter + 1, next == std::string::npos ? std::string::npos : next - letter - 1);
    if (!separator.empty() && next != std::string::npos) locale.separator = separator;
    break;
  }
  return locale;
}

const TimeEditLocale &UserTimeEditLocale() {
  static const TimeEditLocale kLocale = read_user_locale();
  return kLocale;
}

TimeEditTexts TimeEditDisplay(const Time &time, const TimeEditLocale &locale, bool hour_focused) {
  TimeData data;
  Time_ToData(&time, &data);
  TimeEditTexts texts;
  uint32_t hour = data.hour;
  if (!locale.twenty_four_hour) {
    // Hour 0 shows as 12, 12 stays 12 and 13 becomes 1.
    hour %= 12;
    if (hour == 0) hour = 12;
  }
  texts.hour = two_digits(hour, !hour_focused && locale.leading_zero);
  texts.minute = two_digits(data.minute, true);
  texts.second = two_digits(data.second, true);
  // Uses the hour of the day before its reduction to 12 hours; the reduced one no longer tells
  // morning from afternoon.
  texts.ampm = data.hour > 11 ? locale.pm_text : locale.am_text;
  return texts;
}

TimeEditReading TimeEditRead(const Time &stored, const TimeEditTexts &typed, bool show_seconds,
                             const TimeEditLocale &locale) {
  uint64_t hour = part_number(typed.hour);
  if (!locale.twenty_four_hour) {
    // 12 AM becomes 0 and 12 PM becomes 0 + 12 = 12. A typed 15 with PM makes 27, which is clamped
    // to 23 below and makes the reading invalid.
    if (hour == 12) hour = 0;
    if (typed.ampm == locale.pm_text) hour += 12;
  }
  bool clamped = false;
  TimeData data;
  Time_ToData(&stored, &data);
  data.hour = clamp_part(hour, 23, clamped);
  data.minute = clamp_part(part_number(typed.minute), 59, clamped);
  // With the seconds hidden, the stored time's own seconds are dropped and not carried over.
  data.second = show_seconds ? clamp_part(part_number(typed.second), 59, clamped) : 0;
  TimeEditReading reading;
  Time_FromData(&data, &reading.time);
  reading.valid = !clamped;
  return reading;
}

Time TimeEditStep(const Time &time, TimeEditPart part, bool up) {
  int seconds = 0;
  switch (part) {
    case TimeEditPart::kHour:
      seconds = 3600;
      break;
    case TimeEditPart::kMinute:
      seconds = 60;
      break;
    case TimeEditPart::kSecond:
      seconds = 1;
      break;
    case TimeEditPart::kAmPm: {
      // 09:30 becomes 21:30 and 21:30 becomes 09:30, so the step starts and ends on the same
      // calendar day.
      TimeData data;
      Time_ToData(&time, &data);
      // Either arrow moves into the other half of the day.
      Time out;
      return *Time_Add(&time, data.hour < 12 ? 43200 : -43200, 0, &out);
    }
  }
  Time out;
  // The step carries into the larger parts and the date: one hour up from 23:30 is 00:30 on the
  // next day.
  return *Time_Add(&time, up ? seconds : -seconds, 0, &out);
}

}  // namespace fwc
