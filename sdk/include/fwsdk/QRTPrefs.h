/* The process-wide transfer preferences. */
#ifndef FWSDK_QRTPREFS_H
#define FWSDK_QRTPREFS_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

/* Enables (the default) or disables writing of the preferences file. */
FWSDK_API void QRTPrefs_EnableSavePrefFile(int flag);

FWSDK_EXTERN_C_END

#endif /* FWSDK_QRTPREFS_H */
