/* Memory routines and the small process-wide services of the OS module. */
#ifndef FWSDK_OS_H
#define FWSDK_OS_H

#include <stdarg.h>
#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

/* Size of the SDK's usual text buffers (paths and most strings). */
#define OS_TEXT_BUFFER_SIZE 1024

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
