/* Start-up and shutdown of the SDK, memory routines and the small
 * process-wide services of the OS module. */
#ifndef FWSDK_OS_H
#define FWSDK_OS_H

#include <fwsdk/Base.h>
#include <stdarg.h>

FWSDK_EXTERN_C_BEGIN

/* Size of the SDK's usual text buffers (paths and most strings). */
#define OS_TEXT_BUFFER_SIZE 1024

/* ---- Start-up and shutdown ---- */

/* The codes of OS_Init's argument list. Each code is passed as an int and is
 * followed by the arguments named here; the list ends with OSInit_End. */
typedef enum OSInitCode {
  OSInit_End = 0,               /* (none) end of the list */
  OSInit_LogPath = 1,           /* const char *: path of the SDK log file */
  OSInit_Win32 = 2,             /* (none) start the Win32 part, and take it down
                                 * again at OS_Exit */
  OSInit_CompanyName = 3,       /* const char *: company name (copied) */
  OSInit_Instance = 4,          /* void *, intptr_t: module instance handle
                                 * (WinOS_GetInstance) and a second word that is
                                 * kept, not used; implies the Win32 part */
  OSInit_Ole = 5,               /* (none) start OLE; implies the Win32 part.
                                 * There is no OLE on this system: nothing to
                                 * start, always succeeds */
  OSInit_RegistryID = 6,        /* const WinOSGUID *: registry identity of the
                                 * application (slot 0); implies the Win32 part */
  OSInit_NoStandardFolders = 7, /* (none) no standard folders of the user's
                                 * system: they take the program folder */
  OSInit_NoRandomSeed = 8,      /* (none) do not seed the random generator */
  OSInit_NoPrefsFile = 9,       /* (none) the preferences file is not written */
  OSInit_NoSysLogFile = 10,     /* (none) Error_EnableSysLogFile(0) */
  OSInit_NoServerStats = 11,    /* (none) server statistics files are not written */
  OSInit_CacheFolder = 12,      /* const char *: cache folder ("" = none) */
  OSInit_PrefsFileName = 13     /* const char *: preferences file name
                                 * ("" or NULL = the default name) */
} OSInitCode;

/* Starts the SDK once: application name (NULL = "app<pid>"), then codes and
 * their arguments, ending with OSInit_End. 0 when started; 5 when it already
 * is; 1 for a code outside 0-13 (reported, nothing started); the error of a
 * failing step otherwise. A code given twice is reported, the later value
 * counts. */
FWSDK_API Err OS_Init(const char *name, ...);
/* Takes the SDK down; the argument is not used. Does nothing when the SDK is
 * not started. */
FWSDK_API void OS_Exit(int value);
/* 1 when OS_Init completed and OS_Exit has not run since, else 0. */
FWSDK_API int OS_Inited(void);

/* Process-wide names, valid until the next OS_Init. */
FWSDK_API const char *OS_GetApplicationName(void);
FWSDK_API const char *OS_GetCompanyName(void);
FWSDK_API const char *OS_GetUserName(void);

/* Instance handle given to OS_Init with code 4, NULL when none. */
FWSDK_API void *WinOS_GetInstance(void);

/* Processor byte order: 0 = little-endian. */
FWSDK_API int OS_GetProcessorEndian(void);

/* Next value of the runtime's pseudo-random generator (rand). */
FWSDK_API int OS_Random(void);

/* Sleeps seconds x 1000 milliseconds, truncated to a whole number. */
FWSDK_API void OS_Delay(float seconds);

/* Formatted printing into a caller's buffer of OS_TEXT_BUFFER_SIZE bytes.
 * Returns the length written; when the text would not fit, the buffer holds
 * the text cut to 1,023 characters and the result is -Err_Exceed. */
FWSDK_API int OS_sprintf(char *buffer, const char *format, ...) FWSDK_PRINTF(2, 3);
FWSDK_API int OS_vsprintf(char *buffer, const char *format, va_list args) FWSDK_PRINTF(2, 0);

/* Memory: every SDK record and text is allocated and freed with these.
 * Argument order: length first, destination last. */
FWSDK_API void *Memory_New(size_t n);
FWSDK_API void *Memory_NewZero(size_t n);
FWSDK_API void *Memory_Realloc(void *block, size_t n);
FWSDK_API void *Memory_ReallocZero(void *block, size_t old_size, size_t new_size);
FWSDK_API void Memory_Delete(void *block);
FWSDK_API void Memory_Copy(size_t n, const void *source, void *destination);
FWSDK_API void Memory_Set(int value, size_t n, void *destination);
FWSDK_API int Memory_Compare(size_t n, const void *a, const void *b);

FWSDK_EXTERN_C_END

#endif /* FWSDK_OS_H */
