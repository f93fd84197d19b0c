// The schedule sheet's pages without their windows: what each page loads
// from an event, what it refuses, the texts it shows and what it stores.
#include "schedule/schedule_pages.h"

#include <fwsdk/Schedule.h>
#include <fwsdk/Time.h>
#include <gtest/gtest.h>

namespace {

using fwc::LimitField;
using fwc::RepeatUnit;

Time LocalTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
               uint32_t second = 0, uint32_t millisecond = 0) {
  TimeData data{year, month, 0, day, hour, minute, second, millisecond};
  Time time;
  Time_FromData(&data, &time);
  return time;
}

TimeData LocalData(const Time &time) {
  TimeData data;
  Time_ToData(&time, &data);
  return data;
}

ScheduleEvent Absolute(const Time &time) {
  ScheduleEvent event = fwc::ZeroScheduleEvent();
  ScheduleEvent_SetAbsolute(&time, &event);
  return event;
}

ScheduleEvent Repeat(const Time &start, uint32_t period) {
  ScheduleEvent event = fwc::ZeroScheduleEvent();
  ScheduleEvent_SetRepeat(&start, period, &event);
  return event;
}

ScheduleEvent Limit(uint32_t mask, const TimeData &data) {
  ScheduleEvent event = fwc::ZeroScheduleEvent();
  ScheduleEvent_SetLimit(mask, &data, &event);
  return event;
}

// Whether two events make equivalent one-event schedules.
bool SameEvent(const ScheduleEvent &a, const ScheduleEvent &b) {
  Schedule *sa = Schedule_New(), *sb = Schedule_New();
  bool same = Schedule_AddEvent(sa, nullptr, &a) == 0 && Schedule_AddEvent(sb, nullptr, &b) == 0 &&
              Schedule_IsEquivalent(sa, sb) == 1;
  Schedule_Delete(sa);
  Schedule_Delete(sb);
  return same;
}

std::string Description(const ScheduleEvent &event) {
  char text[1024];
  Schedule_GetEventDescription(&event, text);
  return text;
}

// Made on first use, once the tests' time zone is set.
const Time &FixedNow() {
  static const Time now = LocalTime(2026, 12, 16, 9, 41, 27, 350);
  return now;
}

TEST(SchedulePages, EachEventKindOpensItsPage) {
  struct Case {
    uint32_t kind;
    fwc::SchedulePage page;
  } cases[] = {
      {0, fwc::SchedulePage::kAbsolute}, {1, fwc::SchedulePage::kRepeat},
      {2, fwc::SchedulePage::kLimit},    {3, fwc::SchedulePage::kLimit},
      {4, fwc::SchedulePage::kLimit},    {77, fwc::SchedulePage::kLimit},
  };
  for (const Case &c : cases) {
    ScheduleEvent event = fwc::ZeroScheduleEvent();
    event.kind = c.kind;
    EXPECT_EQ(fwc::PageOfEvent(event), c.page) << c.kind;
  }
}

TEST(SchedulePages, NumberFieldsRefuseValuesOutsideTheirRange) {
  struct Case {
    const char *text;
    long min, max;
    bool ok;
    long value;
  } cases[] = {
      {"1", 1, 32000, true, 1},
      {"32000", 1, 32000, true, 32000},
      {" 12 ", 1, 32000, true, 12},
      {"0", 1, 32000, false, 0},
      {"32001", 1, 32000, false, 0},
      {"-5", 1, 32000, false, 0},
      {"", 1, 32000, false, 0},
      {"12a", 1, 32000, false, 0},
      {"99999999999999999999999999", 1, 32000, false, 0},
      {"0", 0, 23, true, 0},
      {"1969", 1970, 2999, false, 0},
  };
  for (const Case &c : cases) {
    fwc::IntegerField field = fwc::ReadIntegerField(c.text, c.min, c.max);
    EXPECT_EQ(field.ok, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(field.value, c.value) << c.text;
      EXPECT_EQ(field.refusal, "") << c.text;
    } else {
      EXPECT_EQ(field.refusal, "Please enter an integer between " + std::to_string(c.min) +
                                   " and " + std::to_string(c.max) + ".")
          << c.text;
    }
  }
}

TEST(SchedulePages, AbsolutePageShowsTheEventsTimeOrNow) {
  Time at = LocalTime(2027, 3, 5, 14, 30, 15, 250);
  Time shown = fwc::AbsolutePageTime(fwc::ZeroScheduleEvent(), FixedNow());
  EXPECT_EQ(Time_Compare(&shown, &FixedNow()), 0);
  shown = fwc::AbsolutePageTime(Absolute(at), FixedNow());
  EXPECT_EQ(Time_Compare(&shown, &at), 0);
  shown = fwc::AbsolutePageTime(Repeat(at, 60), FixedNow());
  EXPECT_EQ(Time_Compare(&shown, &FixedNow()), 0);
}

TEST(SchedulePages, StoredTimeTakesTheDateFieldsDayAndTheTimeFieldsClock) {
  Time date = LocalTime(2027, 7, 4, 23, 59, 59, 999);  // only the day counts
  Time clock = LocalTime(2026, 1, 31, 6, 5, 4, 3);     // only the time of day counts
  ScheduleEvent absolute = fwc::AbsolutePageEvent(date, clock);
  EXPECT_EQ(absolute.kind, 0u);
  Time expected = LocalTime(2027, 7, 4, 6, 5, 4, 3);
  EXPECT_EQ(Time_Compare(&absolute.u.absolute, &expected), 0);

  ScheduleEvent repeat = fwc::RepeatPageEvent(date, clock, 7200);
  EXPECT_EQ(repeat.kind, 1u);
  EXPECT_EQ(Time_Compare(&repeat.u.repeat.start, &expected), 0);
  EXPECT_EQ(repeat.u.repeat.period, 7200u);
}

TEST(SchedulePages, RepeatPeriodShownInTheLargestUnitThatDividesIt) {
  struct Case {
    uint32_t period;
    uint32_t number;
    RepeatUnit unit;
    uint32_t stored;
  } cases[] = {
      {7200, 2, RepeatUnit::kHours, 7200},
      {5400, 90, RepeatUnit::kMinutes, 5400},
      {2 * 86400, 2, RepeatUnit::kDays, 2 * 86400},
      {0, 1, RepeatUnit::kDays, 86400},
      {60, 1, RepeatUnit::kMinutes, 60},
      {90, 1, RepeatUnit::kMinutes, 60},  // seconds below a minute are not shown
      {3600, 1, RepeatUnit::kHours, 3600},
      {32000u * 86400u, 32000, RepeatUnit::kDays, 32000u * 86400u},
  };
  for (const Case &c : cases) {
    fwc::RepeatNumber shown = fwc::ShowRepeatPeriod(c.period);
    EXPECT_EQ(shown.number, c.number) << c.period;
    EXPECT_EQ(shown.unit, c.unit) << c.period;
    EXPECT_EQ(fwc::RepeatPeriod(shown), c.stored) << c.period;
  }
}

TEST(SchedulePages, RepeatUnitChangeKeepsWhatFitsTheNewUnit) {
  struct Case {
    uint32_t period;
    RepeatUnit unit;
    uint32_t number;
    uint32_t stored;
  } cases[] = {
      {5400, RepeatUnit::kHours, 1, 3600},     {5400, RepeatUnit::kDays, 1, 86400},
      {7200, RepeatUnit::kMinutes, 120, 7200}, {3 * 86400, RepeatUnit::kHours, 72, 3 * 86400},
      {0, RepeatUnit::kMinutes, 1, 60},
  };
  for (const Case &c : cases) {
    fwc::RepeatNumber shown = fwc::ChangeRepeatUnit(c.period, c.unit);
    EXPECT_EQ(shown.unit, c.unit);
    EXPECT_EQ(shown.number, c.number) << c.period;
    EXPECT_EQ(fwc::RepeatPeriod(shown), c.stored) << c.period;
  }
}

TEST(SchedulePages, RepeatSpinStepsByOneAndStopsAtZero) {
  EXPECT_EQ(fwc::StepRepeatNumber(1, 1), 2u);
  EXPECT_EQ(fwc::StepRepeatNumber(1, -1), 0u);
  EXPECT_EQ(fwc::StepRepeatNumber(0, -1), 0u);
  EXPECT_EQ(fwc::StepRepeatNumber(32000, 1), 32001u);  // refused later by the range
  EXPECT_EQ(fwc::RepeatUnitText(RepeatUnit::kMinutes), "Minute(s)");
  EXPECT_EQ(fwc::RepeatUnitText(RepeatUnit::kHours), "Hour(s)");
  EXPECT_EQ(fwc::RepeatUnitText(RepeatUnit::kDays), "Day(s)");
}

TEST(SchedulePages, RepeatPageStartsFromARepeatEventOrNow) {
  Time start = LocalTime(2027, 1, 2, 3, 4, 5);
  fwc::RepeatPageValues values = fwc::RepeatPageStart(Repeat(start, 5400), FixedNow());
  EXPECT_EQ(Time_Compare(&values.start, &start), 0);
  EXPECT_EQ(values.period, 5400u);
  values = fwc::RepeatPageStart(Absolute(start), FixedNow());
  EXPECT_EQ(Time_Compare(&values.start, &FixedNow()), 0);
  EXPECT_EQ(values.period, 0u);
}

// Loading an event into its page and storing the page unchanged gives the
// same event back.
TEST(SchedulePages, UnchangedPagesStoreTheEventTheyLoaded) {
  TimeData may5 = {2027, 5, 3, 5, 14, 30, 0, 0};
  ScheduleEvent cases[] = {
      Absolute(LocalTime(2027, 3, 5, 14, 30, 15, 250)),
      Absolute(LocalTime(2026, 12, 31, 0, 0, 0)),
      Repeat(LocalTime(2027, 1, 2, 3, 4, 5), 60),
      Repeat(LocalTime(2027, 1, 2, 3, 4, 5), 5400),
      Repeat(LocalTime(2027, 1, 2, 3, 4, 5), 7200),
      Repeat(LocalTime(2027, 1, 2, 3, 4, 5), 3 * 86400),
      Limit(ScheduleLimit_Weekday, may5),
      Limit(ScheduleLimit_Month | ScheduleLimit_Day | ScheduleLimit_Hour, may5),
      Limit(ScheduleLimit_Year | ScheduleLimit_Month | ScheduleLimit_Weekday | ScheduleLimit_Day |
                ScheduleLimit_Hour | ScheduleLimit_Minute,
            may5),
      Limit(ScheduleLimit_Minute, may5),
  };
  TimeData now = LocalData(FixedNow());
  for (const ScheduleEvent &event : cases) {
    ScheduleEvent stored;
    switch (fwc::PageOfEvent(event)) {
      case fwc::SchedulePage::kAbsolute: {
        Time shown = fwc::AbsolutePageTime(event, FixedNow());
        stored = fwc::AbsolutePageEvent(shown, shown);
        break;
      }
      case fwc::SchedulePage::kRepeat: {
        fwc::RepeatPageValues values = fwc::RepeatPageStart(event, FixedNow());
        uint32_t period = fwc::RepeatPeriod(fwc::ShowRepeatPeriod(values.period));
        stored = fwc::RepeatPageEvent(values.start, values.start, period);
        break;
      }
      case fwc::SchedulePage::kLimit: {
        fwc::LimitPage page(event, now);
        fwc::LimitReading reading =
            fwc::ReadLimitControls(fwc::ShowLimitData(page.limit()), page.limit());
        ASSERT_TRUE(reading.ok) << reading.refusal;
        page.set_limit(reading.limit);
        stored = page.Event();
        break;
      }
    }
    EXPECT_TRUE(SameEvent(event, stored))
        << Description(event) << " became " << Description(stored);
  }
}

TEST(SchedulePages, LimitPageStartsFromNowOrTheLimitEvent) {
  TimeData now = LocalData(FixedNow());
  fwc::LimitData start = fwc::LimitPageStart(Absolute(FixedNow()), now);
  EXPECT_EQ(start.mask, 0u);
  EXPECT_EQ(start.data.year, 2026u);
  EXPECT_EQ(start.data.month, 12u);
  EXPECT_EQ(start.data.day, 16u);
  EXPECT_EQ(start.data.hour, 9u);
  EXPECT_EQ(start.data.minute, 41u);

  // Fields outside the mask are stored as 0; the page shows them clamped.
  TimeData day15 = {0, 0, 0, 15, 0, 0, 0, 0};
  start = fwc::LimitPageStart(Limit(ScheduleLimit_Day, day15), now);
  EXPECT_EQ(start.mask, static_cast<uint32_t>(ScheduleLimit_Day));
  EXPECT_EQ(start.data.year, 1970u);
  EXPECT_EQ(start.data.month, 1u);
  EXPECT_EQ(start.data.day, 15u);
  fwc::LimitControls shown = fwc::ShowLimitData(start);
  EXPECT_EQ(shown.checked, (std::array<bool, 6>{false, false, false, true, false, false}));
  EXPECT_EQ(shown.text[static_cast<int>(LimitField::kYear)], "1970");
  EXPECT_EQ(shown.text[static_cast<int>(LimitField::kDay)], "15");
  EXPECT_EQ(shown.index[static_cast<int>(LimitField::kMonth)], 0);
}

TEST(SchedulePages, LimitControlsReadBackIntoMaskAndData) {
  fwc::LimitControls controls;
  controls.checked = {true, true, true, true, true, true};
  controls.text = {"2030", "", "", "7", "18", "45"};
  controls.index = {0, 10, 1, 0, 0, 0};
  fwc::LimitData previous;
  previous.data = LocalData(FixedNow());
  fwc::LimitReading reading = fwc::ReadLimitControls(controls, previous);
  ASSERT_TRUE(reading.ok);
  EXPECT_EQ(reading.limit.mask, 63u);
  EXPECT_EQ(reading.limit.data.year, 2030u);
  EXPECT_EQ(reading.limit.data.month, 11u);   // index 10 is November
  EXPECT_EQ(reading.limit.data.weekday, 1u);  // Monday
  EXPECT_EQ(reading.limit.data.day, 7u);
  EXPECT_EQ(reading.limit.data.hour, 18u);
  EXPECT_EQ(reading.limit.data.minute, 45u);

  struct Refusal {
    LimitField field;
    const char *text;
    const char *message;
  } refusals[] = {
      {LimitField::kYear, "1969", "Please enter an integer between 1970 and 2999."},
      {LimitField::kYear, "3000", "Please enter an integer between 1970 and 2999."},
      {LimitField::kDay, "0", "Please enter an integer between 1 and 31."},
      {LimitField::kDay, "32", "Please enter an integer between 1 and 31."},
      {LimitField::kHour, "24", "Please enter an integer between 0 and 23."},
      {LimitField::kMinute, "60", "Please enter an integer between 0 and 59."},
      {LimitField::kMinute, "", "Please enter an integer between 0 and 59."},
  };
  for (const Refusal &r : refusals) {
    fwc::LimitControls bad = controls;
    bad.text[static_cast<int>(r.field)] = r.text;
    fwc::LimitReading refused = fwc::ReadLimitControls(bad, previous);
    EXPECT_FALSE(refused.ok) << r.text;
    EXPECT_EQ(refused.refused, r.field) << r.text;
    EXPECT_EQ(refused.refusal, r.message);
    // The boxes count, the values stay the last good ones.
    EXPECT_EQ(refused.limit.mask, 63u);
    EXPECT_EQ(refused.limit.data.year, previous.data.year);
    EXPECT_EQ(refused.limit.data.minute, previous.data.minute);
  }
}

TEST(SchedulePages, LimitSpinsWrapPastTheirBoundsAndAreClamped) {
  struct Case {
    LimitField field;
    uint32_t value;
    int step;
    uint32_t expected;
  } cases[] = {
      {LimitField::kDay, 31, 1, 1},  // 0 past 31, clamped to 1
      {LimitField::kDay, 1, -1, 1},  // 0, clamped to 1
      {LimitField::kDay, 14, 1, 15},       {LimitField::kDay, 14, -1, 13},
      {LimitField::kHour, 23, 1, 0},       {LimitField::kHour, 0, -1, 0},
      {LimitField::kHour, 5, -3, 4},  // one per step whatever its size
      {LimitField::kMinute, 59, 1, 0},     {LimitField::kMinute, 10, -1, 9},
      {LimitField::kYear, 2026, 3, 2029},  {LimitField::kYear, 2999, 1, 2999},
      {LimitField::kYear, 1970, -1, 1970},
  };
  for (const Case &c : cases) {
    TimeData data = {2026, 6, 2, 14, 12, 30, 0, 0};
    switch (c.field) {
      case LimitField::kDay:
        data.day = c.value;
        break;
      case LimitField::kHour:
        data.hour = c.value;
        break;
      case LimitField::kMinute:
        data.minute = c.value;
        break;
      default:
        data.year = c.value;
        break;
    }
    TimeData stepped = fwc::StepLimitField(data, c.field, c.step);
    uint32_t got = c.field == LimitField::kDay      ? stepped.day
                   : c.field == LimitField::kHour   ? stepped.hour
                   : c.field == LimitField::kMinute ? stepped.minute
                                                    : stepped.year;
    EXPECT_EQ(got, c.expected) << static_cast<int>(c.field) << " " << c.value << " " << c.step;
  }
}

TEST(SchedulePages, LimitViewDescribesTheLimitAndEnablesItsFields) {
  TimeData now = LocalData(FixedNow());
  fwc::LimitPage page(fwc::ZeroScheduleEvent(), now);
  fwc::LimitView view = page.View();
  EXPECT_EQ(view.description, "");
  EXPECT_FALSE(view.ok_enabled);
  EXPECT_EQ(view.field_enabled, (std::array<bool, 6>{}));

  fwc::LimitControls controls = fwc::ShowLimitData(page.limit());
  controls.checked[static_cast<int>(LimitField::kWeekday)] = true;
  controls.index[static_cast<int>(LimitField::kWeekday)] = 1;
  fwc::LimitReading reading = fwc::ReadLimitControls(controls, page.limit());
  ASSERT_TRUE(reading.ok);
  page.set_limit(reading.limit);
  view = page.View();
  EXPECT_EQ(view.description, "Every week on Monday");
  EXPECT_TRUE(view.ok_enabled);
  EXPECT_EQ(view.field_enabled, (std::array<bool, 6>{false, false, true, false, false, false}));
  ScheduleEvent event = page.Event();
  EXPECT_EQ(event.kind, 2u);
  EXPECT_EQ(event.u.limit.mask, 4u);
  EXPECT_EQ(event.u.limit.target.weekday, 1u);
  EXPECT_EQ(event.u.limit.target.year, 0u);  // outside the mask

  TimeData may5 = {2027, 5, 3, 5, 14, 30, 0, 0};
  page.set_limit({ScheduleLimit_Month | ScheduleLimit_Day | ScheduleLimit_Hour, may5});
  EXPECT_EQ(page.View().description, "Every year in May, on the 5th, at 2 PM");
  page.set_limit(
      {ScheduleLimit_Year | ScheduleLimit_Month | ScheduleLimit_Day | ScheduleLimit_Hour, may5});
  EXPECT_EQ(page.View().description, "In 2027, in May, on the 5th, at 2 PM");

  page.set_limit({0, may5});
  view = page.View();
  EXPECT_EQ(view.description, "");
  EXPECT_FALSE(view.ok_enabled);
}

}  // namespace
