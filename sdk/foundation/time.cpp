// The clock, conversions between Time and local TimeData, file times and
// time arithmetic.
#include <fwsdk/Error.h>
#include <fwsdk/Time.h>

#include <climits>
#include <cstdint>
#include <ctime>

namespace fwsdk {
namespace {

// Converts between a Time (seconds since 1970 plus milliseconds), local calendar fields and file
// times, and does arithmetic on them. Calendar fields go in through local_fields_to_seconds and
// come out through localtime_r and fill_data, so a round trip through a Time also normalises them.
// The top seconds value is reserved for the infinite Time, and the conversions from calendar
// fields and file times reject it. A failed conversion gives Time{0, 0} or the first file day,
// depending on the output type.
constexpr uint32_t kInfiniteSeconds = 0xFFFFFFFFu;
constexpr uint32_t kInfiniteMilliseconds = 999;
// Largest seconds value a finite Time holds.
constexpr int64_t kLastFiniteSeconds = 0xFFFFFFFEll;

// File times count 100-ns intervals from 1601-01-01; this many seconds lie
// between that day and 1970-01-01.
constexpr int64_t kFileTimeEpochOffset = 11644473600ll;
constexpr uint64_t kFileTicksPerSecond = 10000000ull;
constexpr uint64_t kFileTicksPerMillisecond = 10000ull;
// The largest file time Windows converts to calendar fields.
constexpr uint64_t kLastFileTime = 0x7FFFFFFFFFFFFFFFull;

// Indexed by TimeUnit. The year and month entries are 0 because those units have no fixed length;
// Time_AddDataUnit moves them through the calendar fields instead. The 64-bit elements keep a
// product such as 604800 * n from overflowing int.
constexpr int64_t kSecondsPerUnit[] = {0, 0, 604800, 86400, 3600, 60, 1};

// struct tm counts years from 1900 and months from 0, hence the two offsets. The fields need not
// be local: WinOSTime_FromFileTime also passes the result of gmtime_r.
void fill_data(const struct tm &local, uint32_t milliseconds, TimeData *out) {
  out->year = static_cast<uint32_t>(local.tm_year + 1900);
  out->month = static_cast<uint32_t>(local.tm_mon + 1);
  out->weekday = static_cast<uint32_t>(local.tm_wday);
  out->day = static_cast<uint32_t>(local.tm_mday);
  out->hour = static_cast<uint32_t>(local.tm_hour);
  out->minute = static_cast<uint32_t>(local.tm_min);
  out->second = static_cast<uint32_t>(local.tm_sec);
  out->millisecond = milliseconds;
}

// The fallback of a Time the runtime cannot break down: 1601-01-01
// 00:00:00.000, a Monday (the first day of file time).
void fill_first_file_day(TimeData *out) { *out = TimeData{1601, 1, 1, 1, 0, 0, 0, 0}; }

// Guards the narrowing casts into struct tm. An all-ones field is rejected here instead of turning
// into -1.
bool fits_int(int64_t value) { return value >= INT_MIN && value <= INT_MAX; }

// Local calendar fields to seconds since 1970; false when the fields give no
// seconds value a finite Time can hold.
bool local_fields_to_seconds(const TimeData &data, uint32_t *seconds) {
  // Widened before the subtraction, because the field is unsigned: year 1969 has to become 69 and
  // year 1800 has to become -100, not a huge positive number.
  const int64_t year = static_cast<int64_t>(data.year) - 1900;
  const int64_t month = static_cast<int64_t>(data.month) - 1;
  if (!fits_int(year) || !fits_int(data.day) || !fits_int(data.hour) || !fits_int(data.minute) ||
      !fits_int(data.second))
    return false;
  // mktime carries surplus fields over, so 32 January is read as 1 February. The weekday is not
  // passed on, since mktime works it out from the date.
  struct tm fields = {};
  fields.tm_year = static_cast<int>(year);
  fields.tm_mon = static_cast<int>(month);
  fields.tm_mday = static_cast<int>(data.day);
  fields.tm_hour = static_cast<int>(data.hour);
  fields.tm_min = static_cast<int>(data.minute);
  fields.tm_sec = static_cast<int>(data.second);
  fields.tm_isdst = -1;  // the time zone rules decide
  // mktime's -1 for failure lies outside the range as well.
  const auto value = static_cast<int64_t>(mktime(&fields));
  if (value < 0 || value > kLastFiniteSeconds) return false;
  *seconds = static_cast<uint32_t>(value);
  return true;
}

// Floor division and its remainder (0 <= remainder < divisor).
int64_t floor_div(int64_t value, int64_t divisor) {
  // C++ division truncates toward zero, so a negative remainder means the quotient is one too
  // high. For -300 / 1000 it gives 0 with remainder -300, and the correction makes it -1, which
  // leaves 700.
  int64_t q = value / divisor;
  if (value % divisor < 0) --q;
  return q;
}

// Adds signed 64-bit amounts; the seconds wrap modulo 2^32 like the
// unsigned field they land in.
void add_time(const Time &time, int64_t seconds, int64_t milliseconds, Time *out) {
  // Whole seconds are split off first, then the rest is carried. Adding -1500 ms to 5 s 200 ms
  // gives ms = -300 and s = 4; the carry of -1 then makes it 3 s 700 ms.
  int64_t ms = static_cast<int64_t>(time.milliseconds) + milliseconds % 1000;
  int64_t s = static_cast<int64_t>(time.seconds) + seconds + milliseconds / 1000;
  const int64_t carry = floor_div(ms, 1000);
  s += carry;
  ms -= carry * 1000;
  // Both inputs have been read by now, so out may be the same object as time, as it is in
  // Time_AddDataUnit.
  out->seconds = static_cast<uint32_t>(static_cast<uint64_t>(s));
  out->milliseconds = static_cast<uint32_t>(ms);
}

}  // namespace
}  // namespace fwsdk

extern "C" {

// One clock reading supplies both the calendar fields and the milliseconds, so they belong to the
// same instant.
FWSDK_API TimeData *Time_GetData(TimeData *out) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  const auto ms = static_cast<uint32_t>(now.tv_nsec / 1000000);
  if (localtime_r(&now.tv_sec, &local) == nullptr)
    fwsdk::fill_first_file_day(out);
  else
    fwsdk::fill_data(local, ms, out);
  return out;
}

FWSDK_API Time *Time_Get(Time *out) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  out->seconds = static_cast<uint32_t>(now.tv_sec);
  out->milliseconds = static_cast<uint32_t>(now.tv_nsec / 1000000);
  return out;
}

// Milliseconds are copied as they are, with no carry into the seconds. Fields that cannot be
// converted give Time{0, 0}, which is also the result for the first instant of 1970.
FWSDK_API Time *Time_FromData(const TimeData *data, Time *out) {
  const uint32_t milliseconds = data->millisecond;
  uint32_t seconds = 0;
  if (fwsdk::local_fields_to_seconds(*data, &seconds)) {
    out->seconds = seconds;
    out->milliseconds = milliseconds;
  } else {
    *out = Time{0, 0};
  }
  return out;
}

FWSDK_API TimeData *Time_ToData(const Time *time, TimeData *out) {
  const uint32_t milliseconds = time->milliseconds;
  // The seconds alone mark a Time as infinite; its milliseconds are not looked at.
  if (time->seconds == fwsdk::kInfiniteSeconds) {
    fwsdk::fill_first_file_day(out);
    return out;
  }
  const auto seconds = static_cast<time_t>(time->seconds);
  struct tm local;
  if (localtime_r(&seconds, &local) == nullptr)
    fwsdk::fill_first_file_day(out);
  else
    fwsdk::fill_data(local, milliseconds, out);
  return out;
}

// Normalises the fields by a round trip: 31 April comes back as 1 May, with the weekday recomputed
// whatever the input said.
FWSDK_API TimeData *Time_UpdateData(const TimeData *data, TimeData *out) {
  Time instant;
  Time_FromData(data, &instant);
  return Time_ToData(&instant, out);
}

// A Time already counts from 1970 in UTC, so neither direction has anything to shift and the
// caller gets its own pointer back.
FWSDK_API Time *Time_ToGMT(Time *time) { return time; }
FWSDK_API Time *Time_FromGMT(Time *time) { return time; }

// With make_local the file time is taken as an instant; without it, its UTC calendar fields are
// reread as local time. For a file time of 12:00 UTC in a zone two hours ahead, the first gives
// 12:00 UTC and the second 10:00 UTC, which is noon on the local clock. On failure out stays zero.
FWSDK_API Err WinOSTime_FromFileTime(const FILETIME *file_time, int make_local, Time *out) {
  *out = Time{0, 0};
  // The high half must be widened before the shift, or its bits would be lost.
  const uint64_t ticks = static_cast<uint64_t>(file_time->high) << 32 | file_time->low;
  const char *failure =
      make_local ? "FileTimeToLocalFileTime failed!" : "FileTimeToSystemTime failed!";
  if (ticks > fwsdk::kLastFileTime) {
    Error("%s", failure);
    return Err_Fail;
  }
  // Signed, because file times before 1970 give a negative value here.
  const int64_t unix_seconds =
      static_cast<int64_t>(ticks / fwsdk::kFileTicksPerSecond) - fwsdk::kFileTimeEpochOffset;
  const auto milliseconds = static_cast<uint32_t>(ticks / fwsdk::kFileTicksPerMillisecond % 1000);
  uint32_t seconds = 0;
  if (make_local) {
    // The file time is an instant in UTC, which is what a Time holds.
    if (unix_seconds < 0 || unix_seconds > fwsdk::kLastFiniteSeconds) {
      Error("%s", failure);
      return Err_Fail;
    }
    seconds = static_cast<uint32_t>(unix_seconds);
  } else {
    // The file time's calendar fields were stored in local form: read them
    // as local time.
    const auto utc_seconds = static_cast<time_t>(unix_seconds);
    struct tm fields;
    TimeData data;
    // No range check comes before this, because the zone shift can bring a value into range: 23:00
    // on 31 December 1969, reread in a zone five hours behind UTC, is 04:00 UTC on 1 January 1970.
    // local_fields_to_seconds checks the shifted result.
    if (gmtime_r(&utc_seconds, &fields) == nullptr) {
      Error("%s", failure);
      return Err_Fail;
    }
    fwsdk::fill_data(fields, milliseconds, &data);
    if (!fwsdk::local_fields_to_seconds(data, &seconds)) {
      Error("%s", failure);
      return Err_Fail;
    }
  }
  out->seconds = seconds;
  out->milliseconds = milliseconds;
  return Err_None;
}

// The counterpart of WinOSTime_FromFileTime without make_local: 10:00 UTC in a zone two hours
// ahead is stored as a file time of 12:00.
FWSDK_API Err WinOSTime_ToFileTime(const Time *time, FILETIME *out) {
  *out = FILETIME{0, 0};
  if (time->seconds == fwsdk::kInfiniteSeconds) return Err_Fail;
  const auto seconds = static_cast<time_t>(time->seconds);
  struct tm local;
  if (localtime_r(&seconds, &local) == nullptr) return Err_Fail;
  // The local calendar fields written as if they were UTC.
  const int64_t local_seconds =
      static_cast<int64_t>(seconds) + static_cast<int64_t>(local.tm_gmtoff);
  // The epoch offset far exceeds any zone offset, so the sum is positive before it is cast to
  // unsigned.
  const uint64_t ticks =
      static_cast<uint64_t>(local_seconds + fwsdk::kFileTimeEpochOffset) *
          fwsdk::kFileTicksPerSecond +
      static_cast<uint64_t>(time->milliseconds) * fwsdk::kFileTicksPerMillisecond;
  out->low = static_cast<uint32_t>(ticks);
  out->high = static_cast<uint32_t>(ticks >> 32);
  return Err_None;
}

FWSDK_API Time *Time_Zero(Time *out) {
  *out = Time{0, 0};
  return out;
}

// Its seconds lie above those of a finite Time, so Time_Compare sorts it last.
FWSDK_API Time *Time_Infinite(Time *out) {
  *out = Time{fwsdk::kInfiniteSeconds, fwsdk::kInfiniteMilliseconds};
  return out;
}

// Compares instead of subtracting, because an unsigned difference would wrap. Milliseconds only
// break a tie in seconds.
FWSDK_API int Time_Compare(const Time *a, const Time *b) {
  if (a->seconds != b->seconds) return a->seconds < b->seconds ? -1 : 1;
  if (a->milliseconds != b->milliseconds) return a->milliseconds < b->milliseconds ? -1 : 1;
  return 0;
}

// Positive when b is later. From 10 s 900 ms to 12 s 100 ms it computes 2 * 1000 - 800 = 1200.
FWSDK_API double Time_DiffMilliseconds(const Time *a, const Time *b) {
  const int64_t seconds = static_cast<int64_t>(b->seconds) - static_cast<int64_t>(a->seconds);
  const int64_t milliseconds =
      static_cast<int64_t>(b->milliseconds) - static_cast<int64_t>(a->milliseconds);
  return static_cast<double>(seconds * 1000 + milliseconds);
}

FWSDK_API double Time_DiffSeconds(const Time *a, const Time *b) {
  return Time_DiffMilliseconds(a, b) * 0.001;
}

FWSDK_API Time *Time_Add(const Time *time, int seconds, int milliseconds, Time *out) {
  fwsdk::add_time(*time, seconds, milliseconds, out);
  return out;
}

// Years and months move the calendar fields, while shorter units move the instant by a fixed
// length. A day is therefore 86400 seconds, and the local hour can shift across a daylight saving
// change. An unknown unit only normalises the data.
FWSDK_API TimeData *Time_AddDataUnit(const TimeData *data, int n, TimeUnit unit, TimeData *out) {
  TimeData moved = *data;
  if (unit == TimeUnit_Year || unit == TimeUnit_Month) {
    if (unit == TimeUnit_Year) {
      moved.year = static_cast<uint32_t>(static_cast<int64_t>(moved.year) + n);
    } else {
      // Months are counted from 0 so that floor division splits them cleanly: January 2000 minus
      // one month is 23999, which gives year 1999 and month 12.
      const int64_t months =
          static_cast<int64_t>(moved.year) * 12 + (static_cast<int64_t>(moved.month) - 1) + n;
      moved.year = static_cast<uint32_t>(fwsdk::floor_div(months, 12));
      moved.month = static_cast<uint32_t>(months - fwsdk::floor_div(months, 12) * 12 + 1);
    }
    // Without this limit 31 January plus one month would roll over into March when normalised. A
    // result of 0 means the month itself is out of range, and the day is then left alone.
    const auto last_day = static_cast<uint32_t>(Time_DaysInMonth(moved.year, moved.month));
    if (last_day != 0 && moved.day > last_day) moved.day = last_day;
    return Time_UpdateData(&moved, out);
  }
  Time instant;
  Time_FromData(&moved, &instant);
  if (unit >= TimeUnit_Week && unit <= TimeUnit_Second)
    fwsdk::add_time(instant, fwsdk::kSecondsPerUnit[unit] * n, 0, &instant);
  else if (unit == TimeUnit_Millisecond)
    fwsdk::add_time(instant, 0, n, &instant);
  return Time_ToData(&instant, out);
}

// Returns 0 for a month outside 1 to 12.
FWSDK_API int Time_DaysInMonth(uint32_t year, uint32_t month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  if (month == 2 && year % 4 == 0) return 29;
  return kDays[month - 1];
}

// Clamps each field on its own, without checking the day against the month. Returns 1 if a field
// had to change.
FWSDK_API int Time_ClampData(const TimeData *data, TimeData *out) {
  TimeData c = *data;
  auto clamp = [](uint32_t &field, uint32_t low, uint32_t high) {
    if (field < low) field = low;
    if (field > high) field = high;
  };
  clamp(c.year, 1970, 2999);
  clamp(c.month, 1, 12);
  clamp(c.weekday, 0, 6);
  clamp(c.day, 1, 31);
  clamp(c.hour, 0, 23);
  clamp(c.minute, 0, 59);
  clamp(c.second, 0, 59);
  clamp(c.millisecond, 0, 999);
  // Compared before the result is stored, so out may be the same object as data.
  const bool changed = c.year != data->year || c.month != data->month ||
                       c.weekday != data->weekday || c.day != data->day || c.hour != data->hour ||
                       c.minute != data->minute || c.second != data->second ||
                       c.millisecond != data->millisecond;
  *out = c;
  return changed ? 1 : 0;
}

}  // extern "C"

namespace fwsdk {

// timegm takes the fields as UTC, so the local zone plays no part. When the result is false, out
// is left untouched.
bool time_from_utc(int year, int month, int day, int hour, int minute, int second, Time *out) {
  struct tm fields {};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  const time_t seconds = ::timegm(&fields);
  // The negative check also catches timegm's -1 for failure, and UINT32_MAX is excluded because it
  // marks the infinite Time.
  if (seconds < 0 || static_cast<uint64_t>(seconds) >= UINT32_MAX) return false;
  out->seconds = static_cast<uint32_t>(seconds);
  out->milliseconds = 0;
  return true;
}

}  // namespace fwsdk
