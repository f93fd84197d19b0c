/* Time values: the clock, conversions between Time (UTC seconds and
 * milliseconds) and TimeData (local broken-down time), arithmetic, English
 * texts of dates and durations, date formatting and a free-text date reader.
 * Time and TimeData are declared in Base.h. Inputs are passed by const
 * pointer, the output comes last and most functions return it. */
#ifndef FWSDK_TIME_H
#define FWSDK_TIME_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

/* Units of Time_AddDataUnit and Time_UnitName. */
typedef int TimeUnit;
enum {
  TimeUnit_Year = 0,
  TimeUnit_Month = 1,
  TimeUnit_Week = 2,
  TimeUnit_Day = 3,
  TimeUnit_Hour = 4,
  TimeUnit_Minute = 5,
  TimeUnit_Second = 6,
  TimeUnit_Millisecond = 7
};

/* A file time as Windows keeps it: 100-nanosecond intervals since
 * 1601-01-01 00:00 UTC, split into two 32-bit halves. */
typedef struct FILETIME {
  uint32_t low;
  uint32_t high;
} FILETIME;

/* ---- Current time and conversions ---- */

/* The local clock broken down, weekday included. */
FWSDK_API TimeData *Time_GetData(TimeData *out);
/* The system clock: seconds since 1970 UTC and milliseconds. */
FWSDK_API Time *Time_Get(Time *out);
/* Reads the fields as local time (weekday ignored; daylight saving decided
 * by the time zone rules); milliseconds copied. Fields that give no instant
 * between 1970 and 2106 (before the first or after the last representable
 * second, or beyond the runtime's range) give the unset Time {0, 0}. */
FWSDK_API Time *Time_FromData(const TimeData *data, Time *out);
/* Local broken-down time; the infinite Time (seconds 0xFFFFFFFF) gives
 * 1601-01-01 00:00:00.000, a Monday. */
FWSDK_API TimeData *Time_ToData(const Time *time, TimeData *out);
/* Round trip through Time: fills in the weekday of a valid date. out may be
 * the input. */
FWSDK_API TimeData *Time_UpdateData(const TimeData *data, TimeData *out);
/* A Time is already universal: both return their argument unchanged. */
FWSDK_API Time *Time_ToGMT(Time *time);
FWSDK_API Time *Time_FromGMT(Time *time);

/* With make_local set: the instant the file time stands for. Without it:
 * the file time's UTC calendar fields read as local time (for file times
 * stored in local form). A file time that gives no Time reports its failure
 * through Error, leaves {0, 0} and returns 1. */
FWSDK_API Err WinOSTime_FromFileTime(const FILETIME *file_time, int make_local, Time *out);
/* The file time of the local calendar fields (the inverse of the reading
 * without make_local), milliseconds included; 1 and a zero file time for the
 * infinite Time. */
FWSDK_API Err WinOSTime_ToFileTime(const Time *time, FILETIME *out);

/* ---- Arithmetic and comparison ---- */

FWSDK_API Time *Time_Zero(Time *out);     /* {0, 0} */
FWSDK_API Time *Time_Infinite(Time *out); /* {0xFFFFFFFF, 999} */
/* -1, 0 or 1: unsigned seconds, then milliseconds. */
FWSDK_API int Time_Compare(const Time *a, const Time *b);
/* b - a in milliseconds (or seconds), exact in 64 bits: never wraps. */
FWSDK_API double Time_DiffMilliseconds(const Time *a, const Time *b);
FWSDK_API double Time_DiffSeconds(const Time *a, const Time *b);
/* Adds signed amounts, carrying or borrowing whole seconds so that the
 * milliseconds stay 0-999. out may be the input. */
FWSDK_API Time *Time_Add(const Time *time, int seconds, int milliseconds, Time *out);
/* Years and months move the calendar (the day clamped to the new month);
 * weeks down to milliseconds are added as real elapsed time. out may be the
 * input. */
FWSDK_API TimeData *Time_AddDataUnit(const TimeData *data, int n, TimeUnit unit, TimeData *out);
/* Days of the month; every year divisible by 4 has a February 29. 0 for a
 * month outside 1-12. */
FWSDK_API int Time_DaysInMonth(uint32_t year, uint32_t month);
/* Clamps every field into its range (year 1970-2999, day 1-31); 1 when a
 * field changed, else 0. out may be the input. */
FWSDK_API int Time_ClampData(const TimeData *data, TimeData *out);

/* ---- Names and texts ---- */

/* English names; "(units)", "(month)" or "(weekday)" when out of range. */
FWSDK_API const char *Time_UnitName(TimeUnit unit);
FWSDK_API const char *Time_MonthName(uint32_t month);     /* 1-12 */
FWSDK_API const char *Time_WeekdayName(uint32_t weekday); /* 0-6, Sunday 0 */
/* "Tue Dec 14 10:30:05 1999" in local time. out holds OS_TEXT_BUFFER_SIZE
 * bytes. */
FWSDK_API char *Time_ToString(const Time *time, char *out);
/* A remaining time in words: "1 hour 5 minutes"; "(Unknown)" for
 * 0xFFFFFFFF. out holds OS_TEXT_BUFFER_SIZE bytes. */
FWSDK_API char *Time_CountdownString(uint32_t seconds, char *out);
/* Formats the local time of the Time by a pattern of '%' fields (%year,
 * %0month, %.weekday, %date, ... ; "%%" is a '%'). out holds
 * OS_TEXT_BUFFER_SIZE bytes. Returns the length written; when the text
 * would not fit, out holds it cut to 1,023 characters and the result is
 * -Err_Exceed. */
FWSDK_API int Time_Format(const Time *time, const char *pattern, char *out);

/* ---- Reading dates from free text ---- */

/* Reads weekday, month, day, year and time of day from text such as
 * "Tue, 14 Dec 1999 10:30:05 GMT". Fields not found are 0xFFFFFFFF (second
 * and millisecond 0); a missing year is the current one, or the one before
 * when the month is missing or later than the current month. 1 when any of
 * year, month, weekday, day, hour or minute was found, else 0. */
FWSDK_API int Time_StringToData(const char *text, TimeData *out);
/* Time_StringToData, then Time_FromData. NULL unless month, day, hour and
 * minute were all found. */
FWSDK_API Time *Time_FromString(const char *text, Time *out);

FWSDK_EXTERN_C_END

#endif /* FWSDK_TIME_H */
