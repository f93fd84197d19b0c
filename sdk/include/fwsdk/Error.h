/* Error texts, system error mapping and the debug report. */
#ifndef FWSDK_ERROR_H
#define FWSDK_ERROR_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

/* Debug report: "#### Error: <message>\n" to the debugger output. */
FWSDK_API void Error(const char *format, ...) FWSDK_PRINTF(1, 2);

/* Short and long texts of a code; never NULL. */
FWSDK_API const char *Error_ToString(Err code);
FWSDK_API const char *Error_ToLongString(Err code);

/* Stores the system-log flag and returns it. */
FWSDK_API int Error_EnableSysLogFile(int flag);

/* Maps a Windows system error number; the two names are not used. */
FWSDK_API Err WinOSError_FromSystem(const char *caller, const char *call, uint32_t system_error);

/* 0 for 0, else 1 (Fail). */
FWSDK_API Err Error_FromErrno(int errno_value);

/* Trace points of the socket layer and the transfer client: no output. */
FWSDK_API void Trace_Print(const char *format, ...) FWSDK_PRINTF(1, 2);
FWSDK_API Err Trace_Init(void);
FWSDK_API void Trace_Exit(void);

FWSDK_EXTERN_C_END

#endif /* FWSDK_ERROR_H */
