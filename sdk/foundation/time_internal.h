// Time services shared inside the SDK.
#pragma once

#include <fwsdk/Base.h>

#include <cstddef>

namespace fwsdk {

// Time_Format into a caller's buffer of size bytes (size >= 1): the length
// written, or -Err_Exceed with the text cut to size - 1 characters when it
// would not fit. The result is always NUL-terminated.
int format_time(const Time *time, const char *pattern, size_t size, char *out);

// The Time of a date and time of day in universal time (month 1-12, fields
// already checked by the caller); false when it lies outside the range of
// Time (before 1970, or at or beyond the infinite Time).
bool time_from_utc(int year, int month, int day, int hour, int minute, int second, Time *out);

}  // namespace fwsdk
