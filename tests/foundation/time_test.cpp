// Time values: clock, local conversions (in the test's Central European
// zone), file times, arithmetic, names, countdowns, formatting and the
// free-text date reader.
#include <fwsdk/OS.h>
#include <fwsdk/Time.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <string>

#include "common/fw_test.h"

namespace {

// The weekday slot, third in TimeData, is filled with 0xFFFFFFFF because callers give only a date
// and time. A test that compares such a value after conversion must therefore expect a weekday
// worked out by the conversion, as in the calendar tests, and not this placeholder.
TimeData make_data(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                   uint32_t second, uint32_t millisecond = 0) {
  return TimeData{year, month, 0xFFFFFFFF, day, hour, minute, second, millisecond};
}

// Builds the Time through Time_FromData, so the arguments are wall-clock fields in the test's zone
// and not UTC. Fields outside the range come back as 0.0 without any error here, which means a
// mistyped date shows up only in the assertions that follow.
Time local_time(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                uint32_t second, uint32_t millisecond = 0) {
  TimeData d = make_data(year, month, day, hour, minute, second, millisecond);
  Time t;
  Time_FromData(&d, &t);
  return t;
}

// Puts all eight fields in one line so that two values can be compared as text. The buffer has
// room for the worst case: eight numbers of ten digits, eight separating characters and the
// terminator make 89 of the 128 bytes. The weekday is printed after the day although it comes
// before it in the struct.
std::string data_text(const TimeData &d) {
  char text[128];
  std::snprintf(text, sizeof text, "%u-%u-%u w%u %u:%u:%u.%u", d.year, d.month, d.day, d.weekday,
                d.hour, d.minute, d.second, d.millisecond);
  return text;
}

// Comparing the texts and not the fields makes a mismatch print both complete dates in one failure
// message. The weekday is part of the text, so an expected value has to name the right one.
void expect_data(const TimeData &got, const TimeData &want) {
  EXPECT_EQ(data_text(got), data_text(want));
}

// ---- Comparison and arithmetic ----

TEST(TimeCompare, UnsignedSecondsThenMilliseconds) {
  // The seconds decide first, and the milliseconds count only when the seconds are equal: 5.999 is
  // before 6.0. The row with 0x80000000 against 1 would give -1 if the seconds were compared as
  // signed numbers.
  struct Case {
    Time a, b;
    int result;
  } cases[] = {
      {{5, 999}, {6, 0}, -1},
      {{6, 0}, {5, 999}, 1},
      {{7, 3}, {7, 3}, 0},
      {{7, 3}, {7, 4}, -1},
      {{0x80000000u, 0}, {1, 0}, 1},  // unsigned, not signed
      {{0xFFFFFFFFu, 999}, {0xFFFFFFFFu, 998}, 1},
      {{0xFFFFFFFFu, 999}, {0, 0}, 1},
      {{0, 0}, {0, 0}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.a.seconds) + "." + std::to_string(c.a.milliseconds) + " vs " +
                 std::to_string(c.b.seconds) + "." + std::to_string(c.b.milliseconds));
    // The comparison is with the exact values -1, 0 and 1, so an implementation that returned some
    // other negative or positive number would fail.
    EXPECT_EQ(Time_Compare(&c.a, &c.b), c.result);
  }
}

TEST(TimeConstants, ZeroAndInfinite) {
  // Both fields start out nonzero, so a function that set only one of them would be noticed. The
  // infinite time is the largest value with milliseconds below 1000, which is why it sorts after
  // the finite times.
  Time t{1, 2};
  EXPECT_EQ(Time_Zero(&t), &t);
  EXPECT_EQ(t.seconds, 0u);
  EXPECT_EQ(t.milliseconds, 0u);
  EXPECT_EQ(Time_Infinite(&t), &t);
  EXPECT_EQ(t.seconds, 0xFFFFFFFFu);
  EXPECT_EQ(t.milliseconds, 999u);
}

TEST(TimeAdd, CarriesAndBorrowsWholeSeconds) {
  // The result keeps its milliseconds in 0..999 whatever the sign of the arguments. For 10.900 and
  // -901 ms the sum is 9999 ms, giving 9.999. INT_MAX ms is 2147483 s and 647 ms; INT_MIN ms is
  // -2147483 s and -648 ms, so a start of .999 leaves 351. The expected seconds are summed in 64
  // bits and then cut to 32, to match the wrap.
  struct Case {
    Time start;
    int seconds, milliseconds;
    Time result;
  } cases[] = {
      {{10, 900}, 0, 200, {11, 100}},
      {{10, 900}, 0, -1000, {9, 900}},
      {{10, 900}, 0, -901, {9, 999}},
      {{10, 900}, 0, 100, {11, 0}},
      {{10, 0}, 5, 2500, {17, 500}},
      {{10, 900}, -10, -900, {0, 0}},
      {{10, 100}, 3, -250, {12, 850}},
      {{0xFFFFFFFFu, 999}, 0, 1, {0, 0}},  // seconds wrap like the unsigned field
      {{0x7FFFFFFFu, 0},
       INT_MAX,
       INT_MAX,
       {static_cast<uint32_t>(0x7FFFFFFFull + 2147483647ull + 2147483ull), 647}},
      {{0x7FFFFFFFu, 999},
       INT_MIN,
       INT_MIN,
       {static_cast<uint32_t>(0x7FFFFFFFll - 2147483648ll - 2147483ll), 351}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.start.seconds) + "." + std::to_string(c.start.milliseconds) +
                 " + " + std::to_string(c.seconds) + "s " + std::to_string(c.milliseconds) + "ms");
    Time out;
    EXPECT_EQ(Time_Add(&c.start, c.seconds, c.milliseconds, &out), &out);
    EXPECT_EQ(out.seconds, c.result.seconds);
    EXPECT_EQ(out.milliseconds, c.result.milliseconds);
  }
  // Source and destination are the same object here, so Time_Add must be done with the old fields
  // before it stores new ones: 10.900 plus 1 s and 200 ms is 12.100.
  Time in_place{10, 900};
  Time_Add(&in_place, 1, 200, &in_place);
  EXPECT_EQ(in_place.seconds, 12u);
  EXPECT_EQ(in_place.milliseconds, 100u);
}

// The result is the second time minus the first: from 10.500 to 5.000 is -5500 ms. The widest
// span, 4294967295 s and 999 ms, is 4294967295999 ms, which is far beyond 32 bits but still exact
// in a double.
TEST(TimeDiff, SignedSixtyFourBitDifferenceNeverWraps) {
  Time a{10, 500}, b{5, 0};
  EXPECT_DOUBLE_EQ(Time_DiffMilliseconds(&a, &b), -5500.0);
  EXPECT_DOUBLE_EQ(Time_DiffMilliseconds(&b, &a), 5500.0);
  EXPECT_DOUBLE_EQ(Time_DiffSeconds(&a, &b), -5.5);
  Time zero{0, 0}, never{0xFFFFFFFFu, 999};
  EXPECT_DOUBLE_EQ(Time_DiffMilliseconds(&zero, &never), 4294967295999.0);
  EXPECT_DOUBLE_EQ(Time_DiffMilliseconds(&never, &zero), -4294967295999.0);
}

TEST(TimeDaysInMonth, EveryFourthYearIsALeapYear) {
  // The rule under test is plain division by four, so 2100 gets 29 days in February, where the
  // Gregorian calendar has 28. The year matters because Time reaches into 2106. Months outside
  // 1..12 give 0 days, and a caller that divides or loops by the result has to allow for that.
  struct Case {
    uint32_t year, month;
    int days;
  } cases[] = {
      {2100, 2, 29},  {2000, 2, 29},  {2024, 2, 29}, {1999, 2, 28}, {2023, 1, 31},
      {2023, 4, 30},  {2023, 6, 30},  {2023, 7, 31}, {2023, 8, 31}, {2023, 9, 30},
      {2023, 11, 30}, {2023, 12, 31}, {2023, 0, 0},  {2023, 13, 0}, {2023, 0xFFFFFFFFu, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Time_DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

TEST(TimeClampData, EachFieldIntoItsRange) {
  // The return value tells whether any field had to be moved, not whether the date exists. The
  // limits seen in the rows are years 1970..2999, months 1..12, weekdays 0..6, days 1..31 and the
  // usual clock ranges. 31 February passes unchanged because the day is not checked against its
  // month.
  struct Case {
    TimeData in, out;
    int changed;
  } cases[] = {
      {{2023, 5, 3, 17, 12, 30, 45, 500}, {2023, 5, 3, 17, 12, 30, 45, 500}, 0},
      {{1969, 5, 3, 17, 12, 30, 45, 500}, {1970, 5, 3, 17, 12, 30, 45, 500}, 1},
      {{3000, 5, 3, 17, 12, 30, 45, 500}, {2999, 5, 3, 17, 12, 30, 45, 500}, 1},
      {{0xFFFFFFFFu, 0, 7, 0, 24, 60, 60, 1000}, {2999, 1, 6, 1, 23, 59, 59, 999}, 1},
      {{2023, 13, 6, 32, 23, 59, 59, 999}, {2023, 12, 6, 31, 23, 59, 59, 999}, 1},
      {{2023, 2, 0, 31, 0, 0, 0, 0}, {2023, 2, 0, 31, 0, 0, 0, 0}, 0},  // day not per month
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(data_text(c.in));
    TimeData out;
    EXPECT_EQ(Time_ClampData(&c.in, &out), c.changed);
    expect_data(out, c.out);
    // A second run uses one object for input and output. The change must still be reported, so
    // each field has to be compared with its old value before that value is overwritten.
    TimeData in_place = c.in;
    EXPECT_EQ(Time_ClampData(&in_place, &in_place), c.changed);
    expect_data(in_place, c.out);
  }
}

// ---- Conversions ----

TEST(TimeConversion, LocalFieldsInWinterAndSummer) {
  // 10:30:05 CET is 09:30:05 UTC; 12:00 CEST is 10:00 UTC.
  Time winter = local_time(1999, 12, 14, 10, 30, 5, 250);
  EXPECT_EQ(winter.seconds, 945163805u);
  EXPECT_EQ(winter.milliseconds, 250u);
  Time summer = local_time(2023, 7, 1, 12, 0, 0);
  EXPECT_EQ(summer.seconds, 1688205600u);

  // Going back, the weekday is worked out from the date: 2 for Tuesday 14 December 1999 and 6 for
  // Saturday 1 July 2023, counting from Sunday as 0.
  TimeData d;
  EXPECT_EQ(Time_ToData(&winter, &d), &d);
  expect_data(d, TimeData{1999, 12, 2, 14, 10, 30, 5, 250});
  Time_ToData(&summer, &d);
  expect_data(d, TimeData{2023, 7, 6, 1, 12, 0, 0, 0});
}

// The infinite time is a marker and not an instant, so it gets the fixed fields of 1 January 1601,
// day zero of the file time count, with no zone offset added. Code that prints or stores these
// fields has to test for the marker first.
TEST(TimeConversion, InfiniteTimeBreaksDownToTheFirstFileDay) {
  Time never;
  Time_Infinite(&never);
  TimeData d;
  Time_ToData(&never, &d);
  expect_data(d, TimeData{1601, 1, 1, 1, 0, 0, 0, 0});
  // The last finite second is still a real date.
  Time last{0xFFFFFFFEu, 0};
  Time_ToData(&last, &d);
  EXPECT_EQ(d.year, 2106u);
}

TEST(TimeConversion, FieldsOutsideTheTimeRangeGiveTheUnsetTime) {
  // The 5 ms in each row and the 7.7 in the target show that a refused date clears both fields and
  // does not just reset the seconds. The last second a Time can hold lies in 2106, so 1 January
  // 2107 is already too late.
  const TimeData cases[] = {
      make_data(1969, 12, 31, 12, 0, 0, 5),
      make_data(1970, 1, 1, 0, 59, 59, 5),  // 23:59:59 UTC the day before
      make_data(2107, 1, 1, 0, 0, 0, 5),
      make_data(0xFFFFFFFFu, 1, 1, 0, 0, 0, 5),
      make_data(2000, 1, 0xFFFFFFFFu, 0, 0, 0, 5),
  };
  for (const TimeData &d : cases) {
    SCOPED_TRACE(data_text(d));
    Time t{7, 7};
    Time_FromData(&d, &t);
    EXPECT_EQ(t.seconds, 0u);
    EXPECT_EQ(t.milliseconds, 0u);
  }
  // One o'clock local time on the first day is the true zero of the count. Its value equals the
  // unset time, so a result of 0.0 alone does not prove that the fields were refused.
  Time first = local_time(1970, 1, 1, 1, 0, 0);
  EXPECT_EQ(first.seconds, 0u);
}

// The weekday that comes in is the 0xFFFFFFFF from make_data; it is ignored and replaced by 2, as
// 29 February 2000 was a Tuesday. The call works in place, with one object as source and target.
TEST(TimeConversion, UpdateDataFillsInTheWeekday) {
  TimeData d = make_data(2000, 2, 29, 8, 15, 0, 42);
  EXPECT_EQ(Time_UpdateData(&d, &d), &d);
  expect_data(d, TimeData{2000, 2, 2, 29, 8, 15, 0, 42});
}

// Both functions hand back their argument with its value untouched, so a caller cannot use them to
// shift a Time by the zone offset.
TEST(TimeConversion, GmtConversionsLeaveTheTimeAlone) {
  Time t{123456, 789};
  EXPECT_EQ(Time_ToGMT(&t), &t);
  EXPECT_EQ(Time_FromGMT(&t), &t);
  EXPECT_EQ(t.seconds, 123456u);
  EXPECT_EQ(t.milliseconds, 789u);
}

TEST(TimeClock, GetAgreesWithTheSystemClock) {
  // The system clock is read on both sides of the call, which gives bounds that hold even when a
  // second ticks over in between. The local fields further down get a fresh pair of readings for
  // the same reason.
  const time_t before = time(nullptr);
  Time now;
  EXPECT_EQ(Time_Get(&now), &now);
  const time_t after = time(nullptr);
  EXPECT_GE(static_cast<time_t>(now.seconds), before);
  EXPECT_LE(static_cast<time_t>(now.seconds), after);
  EXPECT_LT(now.milliseconds, 1000u);

  TimeData local;
  const time_t data_before = time(nullptr);
  EXPECT_EQ(Time_GetData(&local), &local);
  const time_t data_after = time(nullptr);
  EXPECT_LE(local.weekday, 6u);
  Time from_local;
  Time_FromData(&local, &from_local);
  // Read back as local time, the fields give the same second (within the
  // repeated hour of autumn they may name the other pass of it).
  const auto s = static_cast<time_t>(from_local.seconds);
  const bool same = s >= data_before && s <= data_after;
  // This widens the window by an hour each way. If the clock stands in the winter pass and the
  // fields are resolved to the summer pass, s is 3600 too small, and adding 3600 brings it back
  // into the window.
  const bool other_pass = s + 3600 >= data_before && s - 3600 <= data_after;
  EXPECT_TRUE(same || other_pass) << s << " not in " << data_before << ".." << data_after;
}

// The two instants are 3600 s apart and share the same local fields, so the way back cannot be
// unique. The test accepts either instant and fixes only the way forward.
TEST(TimeClock, RepeatedAutumnHourFollowsTheRuntimesLocalTime) {
  // 2023-10-29 00:30 and 01:30 UTC are both 02:30 local: first in summer
  // time, then in winter time.
  const uint32_t first_pass = 1698539400u, second_pass = 1698543000u;
  for (uint32_t seconds : {first_pass, second_pass}) {
    SCOPED_TRACE(seconds);
    Time t{seconds, 0};
    TimeData d;
    Time_ToData(&t, &d);
    const auto raw = static_cast<time_t>(seconds);
    struct tm local;
    ASSERT_NE(localtime_r(&raw, &local), nullptr);
    // The first comparison uses localtime_r as the reference, the second uses literal fields. With
    // the reference alone, the test would also pass in a wrong time zone, as both sides would be
    // wrong together.
    expect_data(
        d, TimeData{static_cast<uint32_t>(local.tm_year + 1900),
                    static_cast<uint32_t>(local.tm_mon + 1), static_cast<uint32_t>(local.tm_wday),
                    static_cast<uint32_t>(local.tm_mday), static_cast<uint32_t>(local.tm_hour),
                    static_cast<uint32_t>(local.tm_min), static_cast<uint32_t>(local.tm_sec), 0});
    expect_data(d, TimeData{2023, 10, 0, 29, 2, 30, 0, 0});
    // Read back, the fields name one of the two passes.
    Time back;
    Time_FromData(&d, &back);
    EXPECT_TRUE(back.seconds == first_pass || back.seconds == second_pass) << back.seconds;
  }
}

// ---- Calendar arithmetic ----

struct AddUnitCase {
  // The start normally comes from make_data and has no weekday, while the result spells out all
  // eight fields. A row therefore also checks that the weekday was worked out for the new date.
  TimeData start;
  int n;
  TimeUnit unit;
  TimeData result;
};

// Taking the array by reference lets the compiler deduce its length, so a row added to a table is
// run without a count to keep in step.
template <size_t N> void expect_added(const AddUnitCase (&cases)[N]) {
  for (const AddUnitCase &c : cases) {
    SCOPED_TRACE(data_text(c.start) + " + " + std::to_string(c.n) + " unit " +
                 std::to_string(c.unit));
    TimeData out;
    EXPECT_EQ(Time_AddDataUnit(&c.start, c.n, c.unit, &out), &out);
    expect_data(out, c.result);
  }
}

// Years and months move the calendar fields, and a day past the end of the new month is pulled
// back to its last day. 31 March 2000 less 13 months lands in February 1999 and becomes the 28th,
// a Sunday. Four years on from 29 February 2000 the day exists again and is kept.
TEST(TimeAddDataUnit, YearsAndMonthsClampTheDay) {
  const AddUnitCase cases[] = {
      {make_data(2000, 1, 31, 9, 0, 0), 1, TimeUnit_Month, {2000, 2, 2, 29, 9, 0, 0, 0}},
      {make_data(2000, 2, 29, 9, 0, 0), 1, TimeUnit_Year, {2001, 2, 3, 28, 9, 0, 0, 0}},
      {make_data(2000, 2, 29, 9, 0, 0), 4, TimeUnit_Year, {2004, 2, 0, 29, 9, 0, 0, 0}},
      {make_data(2001, 11, 15, 9, 0, 0), 3, TimeUnit_Month, {2002, 2, 5, 15, 9, 0, 0, 0}},
      {make_data(2000, 1, 15, 9, 0, 0), -2, TimeUnit_Month, {1999, 11, 1, 15, 9, 0, 0, 0}},
      {make_data(2000, 3, 31, 9, 0, 0), -13, TimeUnit_Month, {1999, 2, 0, 28, 9, 0, 0, 0}},
      {make_data(2000, 12, 31, 9, 0, 0), 12, TimeUnit_Month, {2001, 12, 1, 31, 9, 0, 0, 0}},
      {make_data(2010, 5, 31, 9, 0, 0), -3, TimeUnit_Year, {2007, 5, 4, 31, 9, 0, 0, 0}},
      // Other units go through Time unchanged; the weekday is filled in.
      {make_data(2023, 5, 3, 9, 0, 0, 7), 5, 42, {2023, 5, 3, 3, 9, 0, 0, 7}},
  };
  expect_added(cases);
}

// Weeks and shorter units are fixed numbers of seconds added to the instant, so the wall clock can
// shift. 12:00 CET on 25 March is 11:00 UTC; 24 hours later it is 11:00 UTC again, which is 13:00
// CEST. A caller that wants the same hour next day cannot get it from TimeUnit_Day.
TEST(TimeAddDataUnit, ShortUnitsAddRealElapsedTime) {
  const AddUnitCase cases[] = {
      // The spring change: a day later is 13:00 local, 86,400 s on.
      {make_data(2023, 3, 25, 12, 0, 0), 1, TimeUnit_Day, {2023, 3, 0, 26, 13, 0, 0, 0}},
      // The autumn change: 11:00 local.
      {make_data(2023, 10, 28, 12, 0, 0), 1, TimeUnit_Day, {2023, 10, 0, 29, 11, 0, 0, 0}},
      {make_data(2023, 3, 26, 1, 30, 0), 1, TimeUnit_Hour, {2023, 3, 0, 26, 3, 30, 0, 0}},
      {make_data(2023, 3, 20, 12, 0, 0), 1, TimeUnit_Week, {2023, 3, 1, 27, 13, 0, 0, 0}},
      {make_data(2023, 5, 3, 23, 59, 30), 1, TimeUnit_Minute, {2023, 5, 4, 4, 0, 0, 30, 0}},
      {make_data(2023, 5, 3, 0, 0, 0), -1, TimeUnit_Second, {2023, 5, 2, 2, 23, 59, 59, 0}},
      {make_data(2023, 5, 3, 0, 0, 59, 999), 1, TimeUnit_Millisecond, {2023, 5, 3, 3, 0, 1, 0, 0}},
      {make_data(2023, 5, 3, 0, 0, 0, 0),
       -1,
       TimeUnit_Millisecond,
       {2023, 5, 2, 2, 23, 59, 59, 999}},
  };
  expect_added(cases);
  // The table shows the shifted clock hour; this part turns both sides back into instants and
  // confirms that exactly 86,400 s lie between them.
  TimeData start = make_data(2023, 3, 25, 12, 0, 0), next;
  Time_AddDataUnit(&start, 1, TimeUnit_Day, &next);
  Time a, b;
  Time_FromData(&start, &a);
  Time_FromData(&next, &b);
  EXPECT_DOUBLE_EQ(Time_DiffSeconds(&a, &b), 86400.0);
}

// No result is compared, since the wrapped values have no useful meaning. INT_MIN is the delicate
// count because its negation does not fit in an int, so code that subtracts by negating must widen
// first.
TEST(TimeAddDataUnit, LargeCountsDoNotOverflow) {
  TimeData start = make_data(2023, 5, 3, 12, 0, 0), out;
  // INT_MAX weeks is far beyond the Time range: the seconds wrap like the
  // unsigned field, without signed overflow.
  Time_AddDataUnit(&start, INT_MAX, TimeUnit_Week, &out);
  Time_AddDataUnit(&start, INT_MIN, TimeUnit_Month, &out);
  Time_AddDataUnit(&start, INT_MIN, TimeUnit_Year, &out);
  SUCCEED();
}

// ---- File times ----

uint64_t ticks_of(const FILETIME &ft) { return static_cast<uint64_t>(ft.high) << 32 | ft.low; }
FILETIME file_time(uint64_t ticks) {
  return FILETIME{static_cast<uint32_t>(ticks), static_cast<uint32_t>(ticks >> 32)};
}
constexpr uint64_t kUnixEpochTicks = 0x019DB1DED53E8000ull;  // 1970-01-01 UTC
// A file time counts units of 100 ns, so a second is 10,000,000 of them and a millisecond 10,000.
// Adding the epoch constant moves the start from 1601 to 1970.
uint64_t utc_ticks(uint64_t seconds, uint64_t ms) {
  return kUnixEpochTicks + seconds * 10000000ull + ms * 10000ull;
}

// With the flag set, the ticks are taken as UTC and the Time is that same instant. The extra 9999
// ticks are one short of a millisecond and must not round 250 up to 251.
TEST(FileTime, MakeLocalGivesTheInstant) {
  FILETIME ft = file_time(utc_ticks(945160205, 250) + 9999);  // below a millisecond dropped
  Time t{1, 1};
  EXPECT_EQ(WinOSTime_FromFileTime(&ft, 1, &t), Err_None);
  EXPECT_EQ(t.seconds, 945160205u);
  EXPECT_EQ(t.milliseconds, 250u);
}

TEST(FileTime, WithoutMakeLocalTheUtcFieldsAreReadAsLocalTime) {
  // 09:30:05 as fields is read as 09:30:05 CET = 08:30:05 UTC.
  FILETIME ft = file_time(utc_ticks(945163805 - 3600, 250));
  Time t;
  EXPECT_EQ(WinOSTime_FromFileTime(&ft, 0, &t), Err_None);
  // Two separate hours add up to the 7200. The ticks were made for 945163805 - 3600, and their
  // fields are then read as CET, which lies one hour ahead of UTC and takes off another 3600.
  EXPECT_EQ(t.seconds, 945163805u - 7200);
  EXPECT_EQ(t.milliseconds, 250u);
}

TEST(FileTime, ToFileTimeHoldsTheLocalFieldsAndRoundTrips) {
  Time winter = local_time(1999, 12, 14, 10, 30, 5, 250);
  FILETIME ft;
  EXPECT_EQ(WinOSTime_ToFileTime(&winter, &ft), Err_None);
  EXPECT_EQ(ticks_of(ft), utc_ticks(945163805 + 3600, 250));  // 10:30:05 as fields

  // The times cover winter, summer, the first hour after the spring change and both ends of the
  // range. None lies in the repeated autumn hour, where the local fields would name two instants
  // and the way back could differ by 3600. For the last entry the local form exceeds 32 bits of
  // seconds, yet it must still be read back.
  const Time times[] = {winter, local_time(2023, 7, 1, 12, 0, 0, 999), Time{0, 0},
                        local_time(2023, 3, 26, 3, 0, 0), Time{0xFFFFFFFEu, 5}};
  for (const Time &t : times) {
    SCOPED_TRACE(t.seconds);
    FILETIME local_form;
    ASSERT_EQ(WinOSTime_ToFileTime(&t, &local_form), Err_None);
    Time back;
    ASSERT_EQ(WinOSTime_FromFileTime(&local_form, 0, &back), Err_None);
    EXPECT_EQ(back.seconds, t.seconds);
    EXPECT_EQ(back.milliseconds, t.milliseconds);

    // The same instant is also given as UTC ticks with the flag set, so both readings of a file
    // time have to agree on one Time.
    FILETIME utc_form = file_time(utc_ticks(t.seconds, t.milliseconds));
    ASSERT_EQ(WinOSTime_FromFileTime(&utc_form, 1, &back), Err_None);
    EXPECT_EQ(back.seconds, t.seconds);
    EXPECT_EQ(back.milliseconds, t.milliseconds);
  }
}

TEST(FileTime, OutOfRangeFileTimesFailWithTheirReport) {
  // The flag decides which of the two reports appears. The upper limit applies to the resulting
  // instant: without the flag, fields an hour beyond 2^32 s are needed in winter to land just
  // outside the range.
  struct Case {
    uint64_t ticks;
    int make_local;
    const char *report;
  } cases[] = {
      {0, 1, "#### Error: FileTimeToLocalFileTime failed!\n"},
      {0, 0, "#### Error: FileTimeToSystemTime failed!\n"},
      {kUnixEpochTicks - 1, 1, "#### Error: FileTimeToLocalFileTime failed!\n"},
      {utc_ticks(0x100000000ull, 0), 1, "#### Error: FileTimeToLocalFileTime failed!\n"},
      {utc_ticks(0x100000000ull + 3600, 0), 0, "#### Error: FileTimeToSystemTime failed!\n"},
      {0x8000000000000000ull, 1, "#### Error: FileTimeToLocalFileTime failed!\n"},
      {0xFFFFFFFFFFFFFFFFull, 0, "#### Error: FileTimeToSystemTime failed!\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.ticks) + " flag " + std::to_string(c.make_local));
    // Takes whatever debug text is already waiting, so that the report compared at the end of the
    // round comes from this conversion.
    fwtest::take_debug_output();
    FILETIME ft = file_time(c.ticks);
    Time t{5, 5};
    EXPECT_EQ(WinOSTime_FromFileTime(&ft, c.make_local, &t), Err_Fail);
    EXPECT_EQ(t.seconds, 0u);
    EXPECT_EQ(t.milliseconds, 0u);
    EXPECT_EQ(fwtest::take_debug_output(), c.report);
  }
}

// The marker has no place in the file time range, so the call fails and clears both halves, which
// start as 1 to make that visible.
TEST(FileTime, InfiniteTimeHasNoFileTime) {
  Time never;
  Time_Infinite(&never);
  FILETIME ft{1, 1};
  EXPECT_EQ(WinOSTime_ToFileTime(&never, &ft), Err_Fail);
  EXPECT_EQ(ft.low, 0u);
  EXPECT_EQ(ft.high, 0u);
}

// ---- Names and texts ----

TEST(TimeNames, NamesAndFallbacks) {
  EXPECT_STREQ(Time_UnitName(TimeUnit_Year), "year");
  EXPECT_STREQ(Time_UnitName(TimeUnit_Millisecond), "millisecond");
  EXPECT_STREQ(Time_UnitName(8), "(units)");
  EXPECT_STREQ(Time_UnitName(-1), "(units)");
  EXPECT_STREQ(Time_MonthName(1), "January");
  EXPECT_STREQ(Time_MonthName(12), "December");
  EXPECT_STREQ(Time_MonthName(0), "(month)");
  EXPECT_STREQ(Time_MonthName(13), "(month)");
  EXPECT_STREQ(Time_WeekdayName(0), "Sunday");
  EXPECT_STREQ(Time_WeekdayName(6), "Saturday");
  EXPECT_STREQ(Time_WeekdayName(7), "(weekday)");
  EXPECT_STREQ(Time_WeekdayName(0xFFFFFFFFu), "(weekday)");
}

TEST(TimeToString, ShortLocalDate) {
  char text[OS_TEXT_BUFFER_SIZE];
  Time t = local_time(1999, 12, 14, 10, 30, 5);
  EXPECT_EQ(Time_ToString(&t, text), text);
  EXPECT_STREQ(text, "Tue Dec 14 10:30:05 1999");
  t = local_time(2023, 7, 4, 0, 7, 3);
  EXPECT_STREQ(Time_ToString(&t, text), "Tue Jul  4 00:07:03 2023");
  Time_Infinite(&t);
  EXPECT_STREQ(Time_ToString(&t, text), "Mon Jan  1 00:00:00 1601");
}

TEST(TimeCountdown, WordsForARemainingTime) {
  // Below ten minutes the seconds are exact; above that the smaller unit is rounded to the
  // nearest. 629 s is 10 minutes and 630 s is 11. The rounding does not carry into the larger
  // unit, so 7199 s reads "1 hour 60 minutes" and not "2 hours 0 minutes". The largest value
  // stands for an unknown time.
  struct Case {
    uint32_t seconds;
    const char *text;
  } cases[] = {
      {0, "0 seconds"},
      {1, "1 second"},
      {59, "59 seconds"},
      {60, "1 minute 0 seconds"},
      {61, "1 minute 1 second"},
      {121, "2 minutes 1 second"},
      {599, "9 minutes 59 seconds"},
      {600, "10 minutes"},
      {629, "10 minutes"},
      {630, "11 minutes"},
      {3599, "60 minutes"},
      {3600, "1 hour 0 minutes"},
      {3629, "1 hour 0 minutes"},
      {3690, "1 hour 2 minutes"},
      {3630, "1 hour 1 minute"},
      {7199, "1 hour 60 minutes"},
      {86399, "23 hours 60 minutes"},
      {86400, "1 day 0 hours"},
      {86400 + 1799, "1 day 0 hours"},
      {86400 + 1800, "1 day 1 hour"},
      {2 * 86400 - 1, "1 day 24 hours"},
      {3 * 86400 + 5 * 3600, "3 days 5 hours"},
      {0xFFFFFFFEu, "49710 days 6 hours"},
      {0xFFFFFFFFu, "(Unknown)"},
  };
  for (const Case &c : cases) {
    char text[OS_TEXT_BUFFER_SIZE];
    EXPECT_EQ(Time_CountdownString(c.seconds, text), text);
    EXPECT_STREQ(text, c.text) << c.seconds;
  }
}

// ---- Formatting ----

struct FormatCase {
  const char *pattern;
  const char *text;
};

// The return value must be the length of the text without its terminator, and it is checked next
// to the text in each row.
void expect_formats(const Time &t, const FormatCase *cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const FormatCase &c = cases[i];
    char text[OS_TEXT_BUFFER_SIZE];
    const int n = Time_Format(&t, c.pattern, text);
    EXPECT_STREQ(text, c.text) << "pattern " << c.pattern;
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.text))) << "pattern " << c.pattern;
  }
}

TEST(TimeFormat, FieldsOfAnAfternoonOnASunday) {
  // Sunday 2023-01-22 13:05:09.007, winter time.
  const Time t = local_time(2023, 1, 22, 13, 5, 9, 7);
  // After the '%', '0' pads, '#' asks for a number and '.' for the short form. A keyword matches
  // as a prefix, so "%yearly" gives "2023ly"; longer words must be tried before shorter ones, or
  // "%minute" would end as "5ute". An unknown word disappears together with its flags.
  const FormatCase cases[] = {
      {"%0hour:%0min %.ampm", "01:05 pm"},
      {"%hour %ampm", "1 PM"},
      {"%24hour/%024hour", "13/13"},
      {"%year %0year %100year %0100year", "2023 2023 23 23"},
      {"%month|%.month|%#month|%0month|%#0month", "January|Jan|1|01|01"},
      {"%weekday|%.weekday|%#weekday|%0#weekday", "Sunday|Sun|0|0"},
      {"%day|%.day|%#day|%0day", "22nd|22|22|22"},
      {"%minute %0minute %min %0min", "5 05 5 05"},
      {"%second %0second %sec %0sec", "9 09 9 09"},
      {"%msec %0msec %millisecond %0millisecond %millisec %0millisec", "7 007 7 007 7 007"},
      {"%ampm %.ampm", "PM pm"},
      {"100%% sure, %%day", "100% sure, %day"},
      {"no fields", "no fields"},
      {"", ""},
      {"a%xyz-b", "a-b"},
      {"a%0#.xyz b", "a b"},
      {"[%24x]", "[24x]"},  // not a keyword: only the letters after '%' are dropped
      {"ends%", "ends"},
      {"ends%0#.", "ends"},
      {"%yearly", "2023ly"},
      {"%date", "Sunday, January 22nd, 2023 1:05:09 PM"},
      {"%.date", "Sun, Jan 22, 2023 1:05:09 PM"},
      {"%#date", "2023/01/22 13:05:09.007"},
      {"%#.date", "20230122130509007"},
      {"%.#date", "20230122130509007"},
      {"(%0date)", "(Sunday, January 22nd, 2023 1:05:09 PM)"},
  };
  expect_formats(t, cases, sizeof cases / sizeof cases[0]);
}

// Midnight is 12 AM on the twelve-hour clock but 0 on the other, and noon is 12 PM. The two
// single-row tables check that 11 takes "th" although it ends in 1, while 1 itself takes "st".
TEST(TimeFormat, FieldsOfAMorningInSummer) {
  // Tuesday 2023-07-04 00:07:03.450, summer time.
  const Time t = local_time(2023, 7, 4, 0, 7, 3, 450);
  const FormatCase cases[] = {
      {"%hour:%0min %ampm", "12:07 AM"},
      {"%0hour %024hour %24hour", "12 00 0"},
      {"%day %weekday %#weekday", "4th Tuesday 2"},
      {"%#month/%#day/%year %hour:%0min:%0sec %ampm", "7/4/2023 12:07:03 AM"},
      {"%date", "Tuesday, July 4th, 2023 12:07:03 AM"},
      {"%.date", "Tue, Jul 4, 2023 12:07:03 AM"},
      {"%#date", "2023/07/04 00:07:03.450"},
      {"%#.date", "20230704000703450"},
  };
  expect_formats(t, cases, sizeof cases / sizeof cases[0]);
  const FormatCase ordinals[] = {{"%day", "11th"}};
  expect_formats(local_time(2023, 3, 11, 12, 0, 0), ordinals, 1);
  const FormatCase first[] = {{"%day %hour %ampm", "1st 12 PM"}};
  expect_formats(local_time(2023, 3, 1, 12, 0, 0), first, 1);
}

TEST(TimeFormat, TextThatDoesNotFitIsCutAtTheBuffer) {
  const Time t = local_time(2023, 1, 22, 13, 5, 9, 7);
  constexpr size_t kGuard = 64;
  char buffer[OS_TEXT_BUFFER_SIZE + kGuard];

  // The text may hold 1023 characters and a terminator. After 1021 characters there is room for
  // two more, so "2023" is cut to "20" and the result is the negated error; after 1019 the year
  // just fits. A cut can thus fall inside a field, and the text is still terminated.
  struct Case {
    std::string pattern;
    int result;
    std::string text;
  } cases[] = {
      {std::string(1023, 'x'), 1023, std::string(1023, 'x')},
      {std::string(1024, 'x'), -Err_Exceed, std::string(1023, 'x')},
      {std::string(5000, 'x'), -Err_Exceed, std::string(1023, 'x')},
      {std::string(1021, 'x') + "%year", -Err_Exceed, std::string(1021, 'x') + "20"},
      {std::string(1019, 'x') + "%year", 1023, std::string(1019, 'x') + "2023"},
      {std::string(1000, 'x') + "%date", -Err_Exceed,
       (std::string(1000, 'x') + "Sunday, January 22nd, 2023 1:05:09 PM").substr(0, 1023)},
      {std::string(1022, 'x') + "%%%%", -Err_Exceed, std::string(1022, 'x') + "%"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pattern.size());
    // The guard bytes behind the official size are filled with a known pattern, so a single byte
    // written too far is found even if the text itself looks right.
    std::memset(buffer, 0x5A, sizeof buffer);
    EXPECT_EQ(Time_Format(&t, c.pattern.c_str(), buffer), c.result);
    EXPECT_EQ(std::string(buffer), c.text);
    for (size_t i = OS_TEXT_BUFFER_SIZE; i < sizeof buffer; ++i)
      ASSERT_EQ(buffer[i], 0x5A) << "written past the buffer at " << i;
  }
}

// ---- Reading dates ----

constexpr uint32_t kNone = 0xFFFFFFFFu;

TEST(TimeStringToData, ReadsDateWordsNumbersAndTimes) {
  // A lone number up to 31 is a day, 81 and 99 become 1981 and 1999, and larger ones such as 1850
  // are taken as they are; 45 and 80 fit nowhere and are dropped. "7:05 pm" adds twelve to give
  // 19, while 12:30 pm stays 12. Once something was recognised, the seconds are 0 and other
  // missing fields stay kNone.
  struct Case {
    const char *text;
    int result;
    TimeData data;  // a year of kNone here stands for the defaulted year
  } cases[] = {
      {"Tue, 14 Dec 1999 10:30:05 GMT", 1, {1999, 12, 2, 14, 10, 30, 5, 0}},
      {"Thursday, 02-Mar-2000 08:00:00", 1, {kNone, kNone, 4, 2, 8, 0, 0, 0}},  // one token: 2
      {"Jul  4 2023", 1, {2023, 7, kNone, 4, kNone, kNone, 0, 0}},
      {"Saturday", 1, {kNone, kNone, 2, kNone, kNone, kNone, 0, 0}},  // "tu" comes first
      {"Sat", 1, {kNone, kNone, 6, kNone, kNone, kNone, 0, 0}},
      {"Sun Mon", 1, {kNone, kNone, 0, kNone, kNone, kNone, 0, 0}},  // "mon": no month fragment
      {"MONDAY MARCH 3", 1, {kNone, 3, 1, 3, kNone, kNone, 0, 0}},
      {"7:05 pm", 1, {kNone, kNone, kNone, kNone, 19, 5, 0, 0}},
      {"7:05 PM", 1, {kNone, kNone, kNone, kNone, 19, 5, 0, 0}},
      {"12:30 pm", 1, {kNone, kNone, kNone, kNone, 12, 30, 0, 0}},
      {"12:00 am", 1, {kNone, kNone, kNone, kNone, 12, 0, 0, 0}},
      {"99", 1, {1999, kNone, kNone, kNone, kNone, kNone, 0, 0}},
      {"81", 1, {1981, kNone, kNone, kNone, kNone, kNone, 0, 0}},
      {"1850", 1, {1850, kNone, kNone, kNone, kNone, kNone, 0, 0}},
      {"12345", 1, {12345, kNone, kNone, kNone, kNone, kNone, 0, 0}},
      {"31", 1, {kNone, kNone, kNone, 31, kNone, kNone, 0, 0}},
      {"45", 0, {kNone, kNone, kNone, kNone, kNone, kNone, 0, 0}},
      {"80 hello", 0, {kNone, kNone, kNone, kNone, kNone, kNone, 0, 0}},
      {"", 0, {kNone, kNone, kNone, kNone, kNone, kNone, 0, 0}},
      {" ,\t\r\n", 0, {kNone, kNone, kNone, kNone, kNone, kNone, 0, 0}},
      {"pm", 0, {kNone, kNone, kNone, kNone, kNone, kNone, 0, 0}},
  };
  TimeData now;
  Time_GetData(&now);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    TimeData d;
    EXPECT_EQ(Time_StringToData(c.text, &d), c.result);
    TimeData want = c.data;
    // Mirrors the default for a missing year: a month later than the current one must belong to
    // last year. A missing month is kNone, larger than any real month, so it also leads to last
    // year.
    if (c.result == 1 && want.year == kNone)
      want.year = want.month > now.month ? now.year - 1 : now.year;
    expect_data(d, want);
  }
}

// January can never lie after the current month, so it gets this year whenever the test runs.
// December gets this year only in December itself.
TEST(TimeStringToData, MissingYearIsTheLatestOneNotAfterToday) {
  TimeData now;
  Time_GetData(&now);
  TimeData d;
  ASSERT_EQ(Time_StringToData("Dec 14 10:30", &d), 1);
  expect_data(d, TimeData{now.month == 12 ? now.year : now.year - 1, 12, kNone, 14, 10, 30, 0, 0});
  ASSERT_EQ(Time_StringToData("Jan 14 10:30", &d), 1);
  EXPECT_EQ(d.year, now.year);
  ASSERT_EQ(Time_StringToData("14 10:30", &d), 1);  // no month: the year before
  EXPECT_EQ(d.year, now.year - 1);
}

// The reader accepts partial dates, but this function needs enough to name a minute and returns
// null otherwise. A missing second counts as 0, which is why the last value is 5 less than the one
// before it.
TEST(TimeFromString, NeedsMonthDayHourAndMinute) {
  Time t{1, 1};
  EXPECT_EQ(Time_FromString("Dec 14 1999", &t), nullptr);
  EXPECT_EQ(Time_FromString("14 1999 10:30", &t), nullptr);
  EXPECT_EQ(Time_FromString("", &t), nullptr);
  // The fields are read as local time, whatever zone the text names.
  EXPECT_EQ(Time_FromString("Tue, 14 Dec 1999 10:30:05 GMT", &t), &t);
  EXPECT_EQ(t.seconds, 945163805u);
  EXPECT_EQ(t.milliseconds, 0u);
  EXPECT_EQ(Time_FromString("Dec 14 1999 10:30", &t), &t);
  EXPECT_EQ(t.seconds, 945163800u);
}

}  // namespace
