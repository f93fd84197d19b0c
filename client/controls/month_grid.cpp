/*
 * Turns a date into the day numbers, cell dates and texts a month calendar shows. The constructor
 * reduces the date to three counts: the cells before the 1st, the days of the month and the days
 * of the month before. cell() works from those counts alone, and date_of() builds on cell() to
 * give a full date. The weekday letters come from the locale once and are then kept.
 */
#include "controls/month_grid.h"

#include <fwsdk/OS.h>
#include <fwsdk/Time.h>
#include <langinfo.h>
#include <locale.h>

#include <array>

namespace fwc {

namespace {

void previous_month(uint32_t &year, uint32_t &month) {
  if (month == 1) {
    month = 12;
    --year;
  } else {
    --month;
  }
}

void next_month(uint32_t &year, uint32_t &month) {
  if (month == 12) {
    month = 1;
    ++year;
  } else {
    ++month;
  }
}

std::string formatted(const Time &date, const char *pattern) {
  char out[OS_TEXT_BUFFER_SIZE];
  Time_Format(&date, pattern, out);
  return out;
}

std::array<std::string, 7> read_user_letters() {
  static const nl_item kNames[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
  std::array<std::string, 7> letters;
  locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  for (int weekday = 0; weekday < 7; ++weekday)
    letters[weekday] = WeekdayLetter(
        user == static_cast<locale_t>(0) ? nullptr : nl_langinfo_l(kNames[weekday], user), weekday);
  if (user != static_cast<locale_t>(0)) freelocale(user);
  return letters;
}

}  // namespace

MonthGrid::MonthGrid(const Time &date) {
  Time_ToData(&date, &date_);
  TimeData first = date_;
  first.day = 1;
  // The weekday has to be worked out again after the day is set to 1, because the copy still holds
  // that of the original date.
  Time_UpdateData(&first, &first);
  leading_ = static_cast<int>(first.weekday);
  days_ = Time_DaysInMonth(date_.year, date_.month);
  uint32_t year = date_.year, month = date_.month;
  previous_month(year, month);
  days_before_ = Time_DaysInMonth(year, month);
}

// Example: the 1st falls on weekday 2, the month has 31 days and the one before has 30. Index 0
// gives 30 - 2 + 0 + 1 = 29 of the previous month, index 2 gives day 1, and index 33 gives 32,
// which is past 31 and becomes day 1 of the next month.
MonthGrid::Cell MonthGrid::cell(int index) const {
  if (index < leading_)
    return {static_cast<uint32_t>(days_before_ - leading_ + index + 1), CellMonth::kPrevious};
  int day = index - leading_ + 1;
  if (day <= days_) return {static_cast<uint32_t>(day), CellMonth::kShown};
  return {static_cast<uint32_t>(day - days_), CellMonth::kNext};
}

Time MonthGrid::date_of(int index) const {
  // Calendar fields, not elapsed seconds: a run of 24-hour days across a
  // daylight-saving change would land an hour off and, near midnight, on
  // the wrong day.
  Cell at = cell(index);
  TimeData data = date_;
  data.day = at.day;
  // The year moves along where needed: a leading cell in January's grid belongs to December of the
  // year before.
  if (at.month == CellMonth::kPrevious) previous_month(data.year, data.month);
  if (at.month == CellMonth::kNext) next_month(data.year, data.month);
  Time out;
  return *Time_FromData(&data, &out);
}

Time AddMonths(const Time &date, int months) {
  TimeData data;
  Time_ToData(&date, &data);
  Time_AddDataUnit(&data, months, TimeUnit_Month, &data);
  Time out;
  return *Time_FromData(&data, &out);
}

std::string CalendarCaption(const Time &date) { return formatted(date, "%month %year"); }

std::string CalendarFieldText(const Time &date) { return formatted(date, "%month %day, %year"); }

std::string WeekdayLetter(const char *abbreviated_name, int weekday) {
  static const char kDefault[] = "SMTWTFS";
  // A weekday outside 0-6 gets the letter of index 0, even when a name was passed.
  if (abbreviated_name == nullptr || *abbreviated_name == '\0' || weekday < 0 || weekday > 6)
    return std::string(1, kDefault[weekday < 0 || weekday > 6 ? 0 : weekday]);
  // One character: the lead byte and its continuation bytes.
  size_t length = 1;
  // UTF-8 continuation bytes have the form 10xxxxxx. For a name starting with the bytes C3 A9 the
  // loop stops at length 2, so a character is not cut in half.
  while (abbreviated_name[length] != '\0' &&
         (static_cast<unsigned char>(abbreviated_name[length]) & 0xC0) == 0x80)
    ++length;
  return std::string(abbreviated_name, length);
}

const std::string *UserWeekdayLetters() {
  static const std::array<std::string, 7> kLetters = read_user_letters();
  return kLetters.data();
}

}  // namespace fwc
