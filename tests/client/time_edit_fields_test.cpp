// The time edit's parts without a window: the locale's form, the texts of
// the parts, reading typed parts back and stepping them.
#include "controls/time_edit_fields.h"

#include <fwsdk/Time.h>
#include <gtest/gtest.h>

#include "local_time.h"

namespace {

// %r does not spell out the hour, the separator or the padding, so the second format has to supply
// them.
fwc::TimeEditLocale twelve_hour() {
  return fwc::TimeEditLocaleFrom("%r", "%I:%M:%S %p", "AM", "PM");
}

// The empty AM and PM texts are replaced by the defaults, which is why a 24-hour display below
// still reports AM or PM.
fwc::TimeEditLocale twenty_four_hour() { return fwc::TimeEditLocaleFrom("%H:%M:%S", "", "", ""); }

}  // namespace

TEST(TimeEditLocale, ReadFromTheLibraryDescriptions) {
  struct Case {
    const char *time_format, *ampm_format, *am, *pm;
    bool twenty_four, leading_zero;
    const char *separator, *am_text, *pm_text;
  } cases[] = {
      {"%r", "%I:%M:%S %p", "AM", "PM", false, true, ":", "AM", "PM"},  // en_US
      {"%T", "", "", "", true, true, ":", "AM", "PM"},                  // de_DE
      {"%H.%M.%S", "", "", "", true, true, ".", "AM", "PM"},            // fi_FI
      {"%l:%M:%S %p", "", "am", "pm", false, false, ":", "am", "pm"},   // unpadded 12-hour
      {"%-H:%M", "", "", "", true, false, ":", "AM", "PM"},             // unpadded 24-hour
      {"%p %I時%M分%S秒", "", "午前", "午後", false, true, "時", "午前", "午後"},
      {"", "", "", "", false, true, ":", "AM", "PM"},   // nothing known: the defaults
      {"%H", "", "", "", true, true, ":", "AM", "PM"},  // no minute: the default separator
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.time_format);
    fwc::TimeEditLocale locale = fwc::TimeEditLocaleFrom(c.time_format, c.ampm_format, c.am, c.pm);
    EXPECT_EQ(locale.twenty_four_hour, c.twenty_four);
    EXPECT_EQ(locale.leading_zero, c.leading_zero);
    EXPECT_EQ(locale.separator, c.separator);
    EXPECT_EQ(locale.am_text, c.am_text);
    EXPECT_EQ(locale.pm_text, c.pm_text);
  }
}

TEST(TimeEditDisplay, PartsFollowTheClockAndTheFocus) {
  fwc::TimeEditLocale unpadded = twelve_hour();
  unpadded.leading_zero = false;
  struct Case {
    // On the 12-hour clock hour 0 shows as 12 AM and 13 as 01 PM. Focus takes the padding off the
    // hour, so 9 is "09" at rest and "9" while it is being edited.
    uint32_t hour;
    fwc::TimeEditLocale locale;
    bool hour_focused;
    const char *hour_text, *ampm;
  } cases[] = {
      {0, twelve_hour(), false, "12", "AM"},      {9, twelve_hour(), false, "09", "AM"},
      {9, twelve_hour(), true, "9", "AM"},        {12, twelve_hour(), false, "12", "PM"},
      {13, twelve_hour(), false, "01", "PM"},     {13, unpadded, false, "1", "PM"},
      {0, twenty_four_hour(), false, "00", "AM"}, {23, twenty_four_hour(), true, "23", "PM"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.hour);
    fwc::TimeEditTexts texts = fwc::TimeEditDisplay(fwtest::LocalTime(2026, 12, 16, c.hour, 7, 5),
                                                    c.locale, c.hour_focused);
    EXPECT_EQ(texts.hour, c.hour_text);
    // Minute and second keep two digits whatever the locale or the focus.
    EXPECT_EQ(texts.minute, "07");
    EXPECT_EQ(texts.second, "05");
    EXPECT_EQ(texts.ampm, c.ampm);
  }
}

TEST(TimeEditRead, TypedPartsReadBackOntoTheDate) {
  // A part beyond its range is clamped and the reading marked invalid: 25 becomes 23, and 11:75:99
  // PM becomes 23:59:59. An empty part reads as 0 and stays valid. The very long hour must end at
  // 23 too, not wrap round to some small number.
  struct Case {
    const char *hour, *minute, *second, *ampm;
    bool twenty_four, show_seconds;
    uint32_t want_hour, want_minute, want_second;
    bool valid;
  } cases[] = {
      {"12", "30", "15", "AM", false, true, 0, 30, 15, true},   // 12 AM is midnight
      {"12", "30", "15", "PM", false, true, 12, 30, 15, true},  // 12 PM is noon
      {"1", "7", "0", "PM", false, true, 13, 7, 0, true},
      {"1", "7", "0", "pm", false, true, 1, 7, 0, true},  // PM must match exactly
      {"25", "00", "00", "", true, true, 23, 0, 0, false},
      {"11", "75", "99", "PM", false, true, 23, 59, 59, false},
      {"10", "20", "45", "", true, false, 10, 20, 0, true},  // seconds hidden read as 0
      {"", "", "", "", true, true, 0, 0, 0, true},
      {"99999999999999999999999", "1", "1", "", true, true, 23, 1, 1, false},
  };
  // On 29 March 2026 summer time begins in much of Europe. In such a zone midnight and 04:00 have
  // different offsets from UTC, so moving the stored time by a plain difference in seconds would
  // land an hour off.
  Time stored = fwtest::LocalTime(2026, 3, 29, 4, 0, 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.hour) + " " + c.minute + " " + c.second + " " + c.ampm);
    fwc::TimeEditReading reading =
        fwc::TimeEditRead(stored, {c.hour, c.minute, c.second, c.ampm}, c.show_seconds,
                          c.twenty_four ? twenty_four_hour() : twelve_hour());
    // The date must come through unchanged, since the typed parts replace only the time of day.
    TimeData read = fwtest::LocalFields(reading.time);
    EXPECT_EQ(reading.valid, c.valid);
    EXPECT_EQ(read.year, 2026u);
    EXPECT_EQ(read.month, 3u);
    EXPECT_EQ(read.day, 29u);
    EXPECT_EQ(read.hour, c.want_hour);
    EXPECT_EQ(read.minute, c.want_minute);
    EXPECT_EQ(read.second, c.want_second);
  }
}

TEST(TimeEditStep, EachPartMovesByItsUnitAndAmPmToggles) {
  // Each case starts again from 09:30:15, so the steps do not add up. For AM/PM the direction
  // makes no difference: up and down both turn 9 into 21.
  Time morning = fwtest::LocalTime(2026, 12, 16, 9, 30, 15);
  struct Case {
    fwc::TimeEditPart part;
    bool up;
    uint32_t hour, minute, second;
  } cases[] = {
      {fwc::TimeEditPart::kHour, true, 10, 30, 15},  {fwc::TimeEditPart::kHour, false, 8, 30, 15},
      {fwc::TimeEditPart::kMinute, true, 9, 31, 15}, {fwc::TimeEditPart::kSecond, false, 9, 30, 14},
      {fwc::TimeEditPart::kAmPm, true, 21, 30, 15},  {fwc::TimeEditPart::kAmPm, false, 21, 30, 15},
  };
  for (const Case &c : cases) {
    TimeData stepped = fwtest::LocalFields(fwc::TimeEditStep(morning, c.part, c.up));
    EXPECT_EQ(stepped.hour, c.hour);
    EXPECT_EQ(stepped.minute, c.minute);
    EXPECT_EQ(stepped.second, c.second);
  }
  // From the afternoon either arrow goes back to the morning.
  Time evening = fwtest::LocalTime(2026, 12, 16, 21, 0, 0);
  // The up arrow takes 21 to 9, so the part toggles rather than adding twelve hours each time.
  EXPECT_EQ(fwtest::LocalFields(fwc::TimeEditStep(evening, fwc::TimeEditPart::kAmPm, true)).hour,
            9u);
}
