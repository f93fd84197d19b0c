// The calendar's month without a window: the grid's cells, the dates
// behind grey days, the month step and the texts.
#include "controls/month_grid.h"

#include <fwsdk/Time.h>
#include <gtest/gtest.h>

#include "local_time.h"

TEST(MonthGrid, CellsRunFromTheMonthBeforeToTheMonthAfter) {
  using M = fwc::MonthGrid::CellMonth;
  struct Case {
    Time date;
    int leading;         // grey days before the 1st
    uint32_t first_day;  // the day in the first cell
    uint32_t last_day;   // the day in the last cell
    int selected;
  } cases[] = {
      // December 2026 starts on a Tuesday; November has 30 days.
      {fwtest::LocalTime(2026, 12, 16), 2, 29, 9, 17},
      // February 2026 starts on a Sunday: no days of January.
      {fwtest::LocalTime(2026, 2, 1), 0, 1, 14, 0},
      // February 2024 has 29 days and starts on a Thursday.
      {fwtest::LocalTime(2024, 2, 29), 4, 28, 9, 32},
  };
  for (const Case &c : cases) {
    fwc::MonthGrid grid(c.date);
    for (int index = 0; index < c.leading; ++index)
      EXPECT_EQ(grid.cell(index).month, M::kPrevious) << index;
    EXPECT_EQ(grid.cell(c.leading).month, M::kShown);
    EXPECT_EQ(grid.cell(c.leading).day, 1u);
    EXPECT_EQ(grid.cell(0).day, c.first_day);
    EXPECT_EQ(grid.cell(fwc::kMonthGridCells - 1).day, c.last_day);
    EXPECT_EQ(grid.cell(fwc::kMonthGridCells - 1).month, M::kNext);
    EXPECT_EQ(grid.selected_cell(), c.selected);
  }
}

TEST(MonthGrid, GreyDaysGiveDatesInTheNeighbouringMonths) {
  struct Case {
    Time date;
    int cell;
    uint32_t year, month, day;
  } cases[] = {
      {fwtest::LocalTime(2026, 12, 16), 0, 2026, 11, 29},
      {fwtest::LocalTime(2026, 12, 16), 41, 2027, 1, 9},  // across the year's end
      {fwtest::LocalTime(2026, 1, 10), 0, 2025, 12, 28},  // back across it
      {fwtest::LocalTime(2026, 12, 16), 2, 2026, 12, 1},
  };
  for (const Case &c : cases) {
    Time chosen = fwc::MonthGrid(c.date).date_of(c.cell);
    EXPECT_TRUE(fwtest::IsLocalDate(chosen, c.year, c.month, c.day));
    EXPECT_EQ(fwtest::LocalFields(chosen).hour, 12u);  // the time of day stays
  }
}

TEST(MonthGrid, ADayAfterTheClockChangeIsThatDayAtTheSameTime) {
  // October 2026 in the tests' zone turns the clocks back on the 25th: a
  // count of 24-hour days from the 1st would land on the 25th at 23:30.
  fwc::MonthGrid grid(fwtest::LocalTime(2026, 10, 1, 0, 30));
  int cell_of_26th = 4 + 26 - 1;  // October 2026 starts on a Thursday
  TimeData chosen = fwtest::LocalFields(grid.date_of(cell_of_26th));
  EXPECT_EQ(chosen.day, 26u);
  EXPECT_EQ(chosen.hour, 0u);
  EXPECT_EQ(chosen.minute, 30u);
}

TEST(AddMonths, TheDayIsClampedToTheNewMonth) {
  struct Case {
    Time date;
    int months;
    uint32_t year, month, day;
  } cases[] = {
      {fwtest::LocalTime(2026, 1, 31), 1, 2026, 2, 28},
      {fwtest::LocalTime(2024, 1, 31), 1, 2024, 2, 29},
      {fwtest::LocalTime(2026, 1, 15), -1, 2025, 12, 15},
      {fwtest::LocalTime(2026, 12, 31), 1, 2027, 1, 31},
  };
  for (const Case &c : cases) {
    EXPECT_TRUE(fwtest::IsLocalDate(fwc::AddMonths(c.date, c.months), c.year, c.month, c.day));
  }
}

TEST(CalendarTexts, CaptionFieldAndWeekdayLetters) {
  EXPECT_EQ(fwc::CalendarCaption(fwtest::LocalTime(2026, 12, 16)), "December 2026");
  EXPECT_EQ(fwc::CalendarFieldText(fwtest::LocalTime(2026, 12, 16)), "December 16th, 2026");
  EXPECT_EQ(fwc::CalendarFieldText(fwtest::LocalTime(2026, 3, 1)), "March 1st, 2026");
  EXPECT_EQ(fwc::WeekdayLetter("Sun", 0), "S");
  EXPECT_EQ(fwc::WeekdayLetter("Do", 4), "D");
  EXPECT_EQ(fwc::WeekdayLetter("Чт", 4), "Ч");  // one character, not one byte
  EXPECT_EQ(fwc::WeekdayLetter("", 3), "W");
  EXPECT_EQ(fwc::WeekdayLetter(nullptr, 6), "S");
  std::string letters;
  for (int weekday = 0; weekday < 7; ++weekday) letters += fwc::UserWeekdayLetters()[weekday];
  EXPECT_EQ(letters, "SMTWTFS");  // the tests' C locale
}
