/* Base types of the fwsdk30 interface: error codes, time values, record tags
 * and the export marker. Every other public header includes this one. */
#ifndef FWSDK_BASE_H
#define FWSDK_BASE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define FWSDK_EXTERN_C_BEGIN extern "C" {
#define FWSDK_EXTERN_C_END }
#else
#define FWSDK_EXTERN_C_BEGIN
#define FWSDK_EXTERN_C_END
#endif

/* Marks a function of the exported interface. The library is built with
 * hidden visibility, so nothing else leaves it. */
#define FWSDK_API __attribute__((visibility("default")))

/* printf-style checking of a format argument and its variadic list. */
#define FWSDK_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

FWSDK_EXTERN_C_BEGIN

/* Result of nearly every SDK function: 0 for success, else one of these. */
typedef int Err;
enum {
  Err_None = 0,
  Err_Fail = 1,
  Err_System = 2,
  Err_Memory = 3,
  Err_Invalid = 4,
  Err_Inited = 5,
  Err_NotInited = 6,
  Err_Exists = 7,
  Err_NotFound = 8,
  Err_Ended = 9,
  Err_Exceed = 10,
  Err_Block = 11,
  Err_Locked = 12,
  Err_NoAccess = 13,
  Err_Cancel = 14,
  Err_Timeout = 15,
  Err_Retry = 16,
  Err_Unsupported = 17,
  Err_Unimplemented = 18,
  Err_Syntax = 19,
  Err_Parameter = 20,
  Err_AccountExpired = 21,
  Err_AccountLocked = 22,
  Err_Mark = 24
};

/* An instant: seconds since 1970-01-01 00:00 UTC and milliseconds 0-999.
 * {0, 0} is unset; {0xFFFFFFFF, 999} is the infinite time ("never"). */
typedef struct Time {
  uint32_t seconds;
  uint32_t milliseconds;
} Time;

/* The same instant broken down in local time. Parsers put 0xFFFFFFFF in a
 * field that was not given. */
typedef struct TimeData {
  uint32_t year;        /* four digits */
  uint32_t month;       /* 1-12 */
  uint32_t weekday;     /* 0-6, Sunday 0 */
  uint32_t day;         /* 1-31 */
  uint32_t hour;        /* 0-23 */
  uint32_t minute;      /* 0-59 */
  uint32_t second;      /* 0-59 */
  uint32_t millisecond; /* 0-999 */
} TimeData;

/* Four-character record tag: the first letter in the most significant byte. */
#define FWSDK_TAG(a, b, c, d)                                                \
  ((uint32_t)(unsigned char)(a) << 24 | (uint32_t)(unsigned char)(b) << 16 | \
   (uint32_t)(unsigned char)(c) << 8 | (uint32_t)(unsigned char)(d))

FWSDK_EXTERN_C_END

#ifdef __cplusplus
namespace fwsdk {
/* constexpr form of FWSDK_TAG for C++ code: tag("qrtc"). */
constexpr uint32_t tag(const char (&text)[5]) {
  return (uint32_t)(unsigned char)text[0] << 24 | (uint32_t)(unsigned char)text[1] << 16 |
         (uint32_t)(unsigned char)text[2] << 8 | (uint32_t)(unsigned char)text[3];
}
}  // namespace fwsdk
#endif

#endif /* FWSDK_BASE_H */
