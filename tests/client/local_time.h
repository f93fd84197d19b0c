// Local dates and times for the tests of the time and date controls.
#pragma once

#include <fwsdk/Time.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace fwtest {

// The Time of a local date and time of day.
inline Time LocalTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour = 12,
                      uint32_t minute = 0, uint32_t second = 0) {
  TimeData data{year, month, 0, day, hour, minute, second, 0};
  Time time;
  Time_FromData(&data, &time);
  return time;
}

// The local fields of a Time.
inline TimeData LocalFields(const Time &time) {
  TimeData data;
  Time_ToData(&time, &data);
  return data;
}

// Whether a Time falls on a local date.
inline ::testing::AssertionResult IsLocalDate(const Time &time, uint32_t year, uint32_t month,
                                              uint32_t day) {
  TimeData data = LocalFields(time);
  if (data.year == year && data.month == month && data.day == day)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << data.year << "-" << data.month << "-" << data.day
                                       << " is not " << year << "-" << month << "-" << day;
}

}  // namespace fwtest
