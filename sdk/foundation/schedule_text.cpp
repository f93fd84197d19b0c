// English descriptions of schedule events.
#include <fwsdk/Error.h>
#include <fwsdk/OS.h>
#include <fwsdk/Schedule.h>
#include <fwsdk/String.h>
#include <fwsdk/Time.h>

#include <climits>
#include <cstring>

#include "foundation/schedule_internal.h"
#include "foundation/text_output.h"
#include "foundation/time_internal.h"

namespace fwsdk {
namespace {

// Formats into a local buffer first, so cutting the date to the caller's size is left to out.
void append_date(const Time &time, TextOutput &out) {
  char date[OS_TEXT_BUFFER_SIZE];
  format_time(&time, "%date", sizeof date, date);
  out.append(date);
}

// "Every 2 days, and 2 hours, starting ...": the period split into weeks
// down to seconds, largest first, zero parts left out.
void describe_repeat(const ScheduleEvent &event, TextOutput &out) {
  struct Unit {
    uint32_t seconds;
    const char *name;
  };
  static const Unit kUnits[] = {
      {604800, "week"}, {86400, "day"}, {3600, "hour"}, {60, "minute"}, {1, "second"}};
  constexpr int kUnitCount = sizeof kUnits / sizeof kUnits[0];
  uint32_t counts[kUnitCount];
  // Each count is what the larger units left over: 90 seconds gives 1 minute and 30 seconds, so
  // parts ends at 2. The parts are counted in a pass of their own because the wording below
  // depends on how many there are.
  uint32_t rest = event.u.repeat.period;
  int parts = 0;
  for (int i = 0; i < kUnitCount; ++i) {
    counts[i] = rest / kUnits[i].seconds;
    rest %= kUnits[i].seconds;
    if (counts[i] != 0) ++parts;
  }
  out.append("Every ");
  int written = 0;
  for (int i = 0; i < kUnitCount; ++i) {
    if (counts[i] == 0) continue;
    if (written > 0) out.append(written == parts - 1 ? ", and " : ",");
    if (counts[i] == 1) {
      out.append(kUnits[i].name);
    } else if (counts[i] == 2 && parts == 1) {
      // This wording only fits a period made of a single unit: 172,800 seconds reads "Every other
      // day", while 180,000, which adds 2 hours, keeps "2 days".
      out.append("other ");
      out.append(kUnits[i].name);
    } else {
      out.append_number(counts[i], 0);
      out.append_char(' ');
      out.append(kUnits[i].name);
      out.append_char('s');
    }
    ++written;
  }
  out.append(", starting ");
  append_date(event.u.repeat.start, out);
}

// ":%.2" of the minute, then ":%.2" of the second when it is masked, then
// millisecond_mark and "%.3" of the millisecond when that is masked as well.
void append_clock(uint32_t mask, const TimeData &t, char millisecond_mark, TextOutput &out) {
  out.append_char(':');
  out.append_number(t.minute, 2);
  // A millisecond masked without the second is not written here; describe_limit gives it a phrase
  // of its own.
  if (!(mask & ScheduleLimit_Second)) return;
  out.append_char(':');
  out.append_number(t.second, 2);
  if (!(mask & ScheduleLimit_Millisecond)) return;
  out.append_char(millisecond_mark);
  out.append_number(t.millisecond, 3);
}

// One phrase per masked field from the year down, joined by ", ".
void describe_limit(const ScheduleEvent &event, TextOutput &out) {
  const uint32_t mask = event.u.limit.mask;
  const TimeData &t = event.u.limit.target;
  auto has = [mask](uint32_t bit) { return (mask & bit) != 0; };
  uint32_t previous = 0;  // the field of the phrase before
  // Puts the separator before every phrase but the first and remembers the field, because the next
  // phrase is worded by it: a day right after a month reads "on the 5th", after a year alone
  // "every month on the 5th".
  auto begin_phrase = [&](uint32_t field) {
    if (previous != 0) out.append(", ");
    previous = field;
  };

  if (has(ScheduleLimit_Year)) {
    begin_phrase(ScheduleLimit_Year);
    out.append("In ");
    out.append_number(t.year, 0);
  }
  if (has(ScheduleLimit_Month)) {
    // Looked up before begin_phrase overwrites previous; the fields below follow the same order.
    const bool after_year = previous == ScheduleLimit_Year;
    begin_phrase(ScheduleLimit_Month);
    out.append(after_year ? "in " : "every year in ");
    out.append(Time_MonthName(t.month));
  }
  if (has(ScheduleLimit_Weekday)) {
    const bool after_month = previous == ScheduleLimit_Month;
    begin_phrase(ScheduleLimit_Weekday);
    out.append(after_month ? "on " : "every week on ");
    out.append(Time_WeekdayName(t.weekday));
  }
  if (has(ScheduleLimit_Day)) {
    if (previous == ScheduleLimit_Weekday) {
      // Continues the weekday's phrase: "every week on Friday when it lands
      // on the 13th".
      out.append(" when it lands on the ");
      // Set by hand, since begin_phrase would put ", " into the running phrase. A following hour
      // still sees a day before it and starts with "at ".
      previous = ScheduleLimit_Day;
    } else {
      const bool after_month = previous == ScheduleLimit_Month;
      begin_phrase(ScheduleLimit_Day);
      out.append(after_month ? "on the " : "every month on the ");
    }
    char ordinal[32];
    iString_FromOrdinal(static_cast<int>(t.day), ordinal);
    out.append(ordinal);
  }
  if (has(ScheduleLimit_Hour)) {
    const bool after_day = previous == ScheduleLimit_Day;
    begin_phrase(ScheduleLimit_Hour);
    out.append(after_day ? "at " : "every day at ");
    // Twelve-hour clock: hour 0 gives 12 AM, 12 gives 12 PM and 13 gives 1 PM. With minute 5,
    // second 9 and millisecond 250 all masked, hour 13 reads "1:05:09.250 PM".
    out.append_number(t.hour % 12 == 0 ? 12 : t.hour % 12, 0);
    if (has(ScheduleLimit_Minute)) append_clock(mask, t, '.', out);
    out.append(t.hour > 11 ? " PM" : " AM");
  } else if (has(ScheduleLimit_Minute)) {
    begin_phrase(ScheduleLimit_Minute);
    out.append("every hour at ");  // the clock's colon follows: "at :05"
    append_clock(mask, t, ':', out);
  }
  // With the minute masked, append_clock has already written the second, so this phrase is for a
  // second that stands without it. A masked millisecond joins it as a fraction, as in "5.250
  // seconds past the minute".
  if (has(ScheduleLimit_Second) && !has(ScheduleLimit_Minute)) {
    begin_phrase(ScheduleLimit_Second);
    out.append("every minute at ");
    out.append_number(t.second, 0);
    if (has(ScheduleLimit_Millisecond)) {
      out.append_char('.');
      out.append_number(t.millisecond, 3);
    }
    out.append(" seconds past the minute");
  }
  // Also reached when the minute is masked but the second is not, because append_clock stops
  // before the millisecond then.
  if (has(ScheduleLimit_Millisecond) && !has(ScheduleLimit_Second)) {
    begin_phrase(ScheduleLimit_Millisecond);
    out.append("every second at ");
    out.append_number(t.millisecond, 0);
    out.append(" milliseconds past the second");
  }
  // Phrases start in lower case because they may follow another one; only the first letter of the
  // whole text is raised. "In " for a year is a capital already.
  char *text = out.text();
  if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
}

// The description into a buffer of size bytes: its length, or -Err_Exceed
// when it was cut.
int describe(const ScheduleEvent &event, size_t size, char *buffer) {
  TextOutput out(size, buffer);
  switch (event.kind) {
    case ScheduleEventKind_Absolute:
      // A time of exactly zero is worded as a special case instead of being printed as a date.
      if (event.u.absolute.seconds == 0 && event.u.absolute.milliseconds == 0) {
        out.append("Immediate");
      } else {
        out.append("On ");
        append_date(event.u.absolute, out);
      }
      break;
    case ScheduleEventKind_Repeat:
      describe_repeat(event, out);
      break;
    case ScheduleEventKind_Limit:
      // The limit is the value with the millisecond flag and all bits below it set; a larger mask
      // has a bit that describe_limit has no phrase for. The length 0 is not a failure to
      // Schedule_GetDescription, which then adds just the separator for this event.
      if (event.u.limit.mask > ScheduleLimit_Millisecond * 2 - 1) {
        Error("Invalid limit event flag!");
        return 0;
      }
      describe_limit(event, out);
      break;
    // Inclusion and exclusion events end here too; their sub-events are not described.
    default:
      out.append("(unimplemented)");
      break;
  }
  return out.result();
}

}  // namespace
}  // namespace fwsdk

extern "C" {

// A given out must have room for OS_TEXT_BUFFER_SIZE bytes, whatever the length of the text. With
// NULL the text goes to scratch, so the caller still gets the same length or error.
FWSDK_API int Schedule_GetEventDescription(const ScheduleEvent *event, char *out) {
  char scratch[OS_TEXT_BUFFER_SIZE];
  return fwsdk::describe(*event, OS_TEXT_BUFFER_SIZE, out != nullptr ? out : scratch);
}

// Joins the descriptions in ring order, with the separator after each event, the last one
// included. The result leaves out the NUL: a lone "Immediate" with the default separator returns
// 10 and needs 11 bytes. Passing NULL for out measures first; a second call can then fill a buffer
// of that size plus one.
FWSDK_API int Schedule_GetDescription(const Schedule *schedule, const char *separator, char *out) {
  const char *sep = separator != nullptr ? separator : "\n";
  const size_t sep_length = std::strlen(sep);
  size_t total = 0;
  // An empty schedule never enters the loop, so the terminator has to be written here.
  if (out != nullptr) out[0] = '\0';
  for (const ScheduleNode *n = fwsdk::schedule_first(schedule); n != nullptr;
       n = fwsdk::schedule_after(schedule, n)) {
    char text[OS_TEXT_BUFFER_SIZE];
    const int length = fwsdk::describe(n->event, sizeof text, text);
    // The descriptions before the failing one stay in out, terminated.
    if (length < 0) return -Err_Exceed;
    const size_t piece = static_cast<size_t>(length) + sep_length;
    // total never passes INT_MAX, so the subtraction cannot wrap and the cast at the end keeps the
    // value.
    if (piece > static_cast<size_t>(INT_MAX) - total) return -Err_Exceed;
    if (out != nullptr) {
      std::memcpy(out + total, text, static_cast<size_t>(length));
      // The extra byte is the separator's NUL. It ends the text for now, and the next description
      // overwrites it.
      std::memcpy(out + total + static_cast<size_t>(length), sep, sep_length + 1);
    }
    total += piece;
  }
  return static_cast<int>(total);
}

}  // extern "C"
