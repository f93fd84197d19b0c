/*
 * Pins down the text shown for sizes, durations, times and schedules, mostly at the values where
 * unit or rounding changes. Number formats are passed in, so the size tests do not depend on the
 * machine's locale, while the date tests expect the test run's time zone. The schedule test alone
 * needs the SDK started, and shuts it down again at its end.
 */
#include "core/formatting.h"

#include <fwsdk/OS.h>
#include <fwsdk/Schedule.h>
#include <fwsdk/Time.h>
#include <gtest/gtest.h>

namespace {

// Each byte of the second string is the size of a digit group, counted from the right, and the
// last one repeats, as in the C library's lconv.
const fwc::NumberFormat kEnglish{",", "\3"};
const fwc::NumberFormat kIndian{",", "\3\2"};
const fwc::NumberFormat kNoGrouping{"", ""};

// Sizes up to and including byte_limit are shown in bytes; above it units round up, so 1025 gives
// 2KB. KB lasts to 10,240KB, and one byte more gives 11MB. The last case would overflow 64 bits if
// the rounding were added before the division.
TEST(FormatSize, UnitsAndRoundingAtTheBoundaries) {
  struct Case {
    uint64_t size;
    uint32_t byte_limit;
    const char *expected;
  } cases[] = {
      {0, 0, "0 byte(s)"},
      {1, 0, "1KB"},
      {1500, 2000, "1,500 byte(s)"},
      {2000, 2000, "2,000 byte(s)"},
      {2001, 2000, "2KB"},
      {1024, 0, "1KB"},
      {1025, 0, "2KB"},
      {10485760, 0, "10,240KB"},
      {10485761, 0, "11MB"},
      {4294967296ull, 0xFFFFFFFFu, "4,096MB"},
      {0xFFFFFFFFFFFFFFFEull, 0, "17,592,186,044,416MB"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(fwc::FormatSize(c.size, nullptr, c.byte_limit, true, kEnglish), c.expected) << c.size;
}

// The all-ones size means unknown and gives the caller's text, or "--" for null.
TEST(FormatSize, UnknownSizesAndTheBareNumber) {
  EXPECT_EQ(fwc::FormatSize(~0ull, nullptr, 0, true, kEnglish), "--");
  EXPECT_EQ(fwc::FormatSize(~0ull, "n/a", 0, true, kEnglish), "n/a");
  EXPECT_EQ(fwc::FormatSize(1234567, nullptr, 0xFFFFFFFFu, false, kEnglish), "1,234,567");
  EXPECT_EQ(fwc::FormatSize(1234567, nullptr, 0xFFFFFFFFu, false, kNoGrouping), "1234567");
}

TEST(FormatSize, NumbersFollowTheLocalesGrouping) {
  EXPECT_EQ(fwc::FormatNumber(123456789, kIndian), "12,34,56,789");
  EXPECT_EQ(fwc::FormatNumber(999, kEnglish), "999");
  EXPECT_EQ(fwc::FormatNumber(1000, fwc::NumberFormat{".", "\3"}), "1.000");
  // The byte \177 (CHAR_MAX) ends the grouping: 567 is split off and 1234 stays whole.
  EXPECT_EQ(fwc::FormatNumber(1234567, fwc::NumberFormat{" ", "\3\177"}), "1234 567");
}

// Below 600 seconds the value is exact; from there the smaller unit rounds to the nearest and does
// not carry. 7170 seconds are 1 hour and 59.5 minutes, shown as "1 hr. 60 min."
TEST(FormatDuration, Boundaries) {
  struct Case {
    uint32_t seconds;
    const char *expected;
  } cases[] = {
      {0, "0 sec."},
      {59, "59 sec."},
      {60, "1 min. 0 sec."},
      {599, "9 min. 59 sec."},
      {600, "10 min."},
      {629, "10 min."},
      {630, "11 min."},
      {3599, "60 min."},
      {3600, "1 hr. 0 min."},
      {7170, "1 hr. 60 min."},
      {86399, "23 hr. 60 min."},
      {86400, "1 day 0 hr."},
      {172799, "1 day 24 hr."},
      {172800, "2 days 0 hr."},
      {4294967294u, "49710 days 6 hr."},
  };
  for (const Case &c : cases)
    EXPECT_EQ(fwc::FormatDuration(c.seconds, nullptr), c.expected) << c.seconds;
  EXPECT_EQ(fwc::FormatDuration(4294967295u, nullptr), "--");
  EXPECT_EQ(fwc::FormatDuration(4294967295u, "?"), "?");
}

TEST(FormatDateTime, ZeroTimeAndPatternsInLocalTime) {
  EXPECT_EQ(fwc::FormatDateTime(Time{0, 0}, nullptr, nullptr, true), "Immediate");
  EXPECT_EQ(fwc::FormatDateTime(Time{0, 0}, nullptr, "never", true), "never");
  // 2002-03-04 16:05:09 UTC is 17:05:09 in the tests' Central European zone.
  Time t{1015257909, 0};
  EXPECT_EQ(fwc::FormatDateTime(t, nullptr, nullptr, true), "3/4/2002 5:05:09 PM");
  EXPECT_EQ(fwc::FormatDateTime(t, nullptr, nullptr, false), "3/4/2002 5:05 PM");
  EXPECT_EQ(fwc::FormatDateTime(t, "%year", nullptr, false), "2002");
}

TEST(FormatScheduleText, NoScheduleNextTimeAndDescription) {
  EXPECT_EQ(fwc::FormatScheduleText(nullptr, true), "Immediate");
  // The schedule lives between OS_Init and OS_Exit and is deleted before the latter.
  ASSERT_EQ(OS_Init("Ferrowyn", 0), 0);
  Schedule *schedule = Schedule_New();
  ASSERT_NE(schedule, nullptr);
  ScheduleEvent event;
  Time at{1015257909, 0};
  ASSERT_EQ(ScheduleEvent_SetAbsolute(&at, &event), 0);
  ASSERT_EQ(Schedule_AddEvent(schedule, nullptr, &event), 0);
  Time now{1015257000, 0};
  Time next;
  Schedule_NextEventTime(schedule, &now, &next);
  EXPECT_EQ(fwc::FormatScheduleText(schedule, true), "3/4/2002 5:05 PM");
  // One event: its description alone, no separator after it.
  std::string description = fwc::FormatScheduleText(schedule, false);
  EXPECT_FALSE(description.empty());
  EXPECT_EQ(description.find(" --"), std::string::npos) << description;
  Schedule_Delete(schedule);
  OS_Exit(0);
}

}  // namespace
