// The calendar's month without a window: the 7 x 6 grid of days that shows
// a date's month with the last days of the month before and the first days
// of the month after, the date behind each cell, the month step, the
// caption and field texts, and the weekday letters of the user's locale.
#pragma once

#include <fwsdk/Base.h>

#include <cstdint>
#include <string>

namespace fwc {

constexpr int kMonthGridColumns = 7;
constexpr int kMonthGridRows = 6;
constexpr int kMonthGridCells = kMonthGridColumns * kMonthGridRows;

class MonthGrid {
 public:
  enum class CellMonth { kPrevious, kShown, kNext };
  struct Cell {
    uint32_t day;
    CellMonth month;
  };

  // The grid of the month of date.
  explicit MonthGrid(const Time &date);

  // The cell at column + 7 x row (0-41): its day number and month.
  Cell cell(int index) const;
  // The cell of the date's own day.
  int selected_cell() const { return leading_ + static_cast<int>(date_.day) - 1; }
  // The date of a cell, which may lie in the month before or after, at the
  // time of day of the grid's date.
  Time date_of(int index) const;

 private:
  TimeData date_;    // the grid's date, weekday filled in
  int leading_;      // cells of the month before: the weekday of the 1st
  int days_;         // days of the shown month
  int days_before_;  // days of the month before
};

// The date moved by whole months, the day clamped to the new month's length.
Time AddMonths(const Time &date, int months);

// "December 2026": the month and year of the calendar's caption.
std::string CalendarCaption(const Time &date);
// "December 16th, 2026": the date in the drop-down field.
std::string CalendarFieldText(const Time &date);

// The weekday's letter over its column: the first character (UTF-8) of
// its abbreviated name; without a name, its letter in "SMTWTFS" (weekday
// 0-6, Sunday 0).
std::string WeekdayLetter(const char *abbreviated_name, int weekday);
// The seven letters of the user's LC_TIME locale, Sunday first, read once.
const std::string *UserWeekdayLetters();

}  // namespace fwc
