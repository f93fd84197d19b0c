// Time services shared inside the SDK.
#pragma once

#include <fwsdk/Base.h>

#include <cstddef>

namespace fwsdk {

// Time_Format into a caller's buffer of size bytes (size >= 1): the length
// written, or -Err_Exceed with the text cut to size - 1 characters when it
// would not fit. The result is always NUL-terminated.
int format_time(const Time *time, const char *pattern, size_t size, char *out);

}  // namespace fwsdk
