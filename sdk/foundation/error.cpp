// Error codes, their texts, system error mapping and the debug report.
#include <fwsdk/Error.h>
#include <fwsdk/String.h>

#include <cstdarg>
#include <cstdio>

#include "platform/debug_output.h"
#include "platform/system_error.h"

namespace {

const StringLookup kShortTexts[] = {
    {0, "None"},       {1, "Fail"},         {2, "System"},         {3, "Memory"},
    {4, "Invalid"},    {5, "Inited"},       {6, "Not Inited"},     {7, "Exists"},
    {8, "Not Found"},  {9, "Ended"},        {10, "Exceed"},        {11, "Block"},
    {12, "Locked"},    {13, "No Access"},   {14, "Cancel"},        {15, "Timeout"},
    {16, "Retry"},     {17, "Unsupported"}, {18, "Unimplemented"}, {19, "Syntax"},
    {20, "Parameter"}, {24, "Mark"},
};

const StringLookup kLongTexts[] = {
    {0, "None: Success"},
    {1, "Fail: Generic failure"},
    {2, "System: A system/subsystem is not operational"},
    {3, "Memory: Out of memory"},
    {4, "Invalid: Invalid data/address/format"},
    {5, "Inited: System/module/variable already inited"},
    {6, "NotInited: System/Variable not inited correctly"},
    {7, "Exists: Item/index/lookup/file already exists"},
    {8, "NotFound: Item/index/lookup/file/address not found"},
    {9, "Ended: Hit end of buffer/file/socket"},
    {10, "Exceed: Exceeded buffer/file/network/allowed size"},
    {11, "Block: operation blocked/in use"},
    {12, "Locked: Resource/item locked or in use"},
    {13, "NoAccess: No access to resource/file/network"},
    {14, "Cancel: Interrupted"},
    {15, "Timeout: Operation timed out"},
    {16, "Retry: Must try again"},
    {17, "Unsupported: Functionality not supported by protocol or standard"},
    {18, "Unimplemented: Functionality could be available, but is not implemented"},
    {19, "Syntax: Command or syntax incorrect"},
    {20, "Parameter: Missing required parameter or invalid parameter"},
    {21, "AccountExpired: Account has expired"},
    {22, "AccountLocked: Account has been locked"},
    {24, "Mark: Hit or found marker"},
};

#define FW_COUNT(table) static_cast<int>(sizeof(table) / sizeof((table)[0]))

// Written by OS_Init; read by nobody in this system (reports always go to the
// debugger output), kept for callers that ask.
int sys_log_flag = 1;

}  // namespace

extern "C" {

FWSDK_API void Error(const char *format, ...) {
  char message[1024];
  char line[1024];
  va_list args;
  va_start(args, format);
  // Both formats are bounded: a longer message is cut to fit its buffer.
  int length = vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (length < 0) message[0] = '\0';
  // A cut final line loses its line end, as a cut message loses its tail.
  if (snprintf(line, sizeof line, "#### Error: %s\n", message) < 0) return;
  fwplat::debug_output(line);
}

FWSDK_API const char *Error_ToString(Err code) {
  const char *text = StringLookup_ByIndex(kShortTexts, FW_COUNT(kShortTexts), code);
  return text != nullptr ? text : "(no error string)";
}

FWSDK_API const char *Error_ToLongString(Err code) {
  const char *text = StringLookup_ByIndex(kLongTexts, FW_COUNT(kLongTexts), code);
  return text != nullptr ? text : "(no long error string)";
}

FWSDK_API int Error_EnableSysLogFile(int flag) {
  sys_log_flag = flag;
  return sys_log_flag;
}

FWSDK_API Err WinOSError_FromSystem(const char *, const char *, uint32_t system_error) {
  switch (system_error) {
    case 0:
      return Err_None;
    case 2:  // file not found
    case 3:  // path not found
      return Err_NotFound;
    case 5:
      return Err_NoAccess;  // access denied
    case 32:
      return Err_System;  // sharing violation
    case 112:
      return Err_Exceed;  // disk full
    case 123:
      return Err_Invalid;  // invalid name
    default:
      return Err_Fail;
  }
}

FWSDK_API Err Error_FromErrno(int errno_value) { return errno_value == 0 ? Err_None : Err_Fail; }

}  // extern "C"
