/* The interface of the security layer. This system has no security layer
 * behind it: it reports version 0, the callbacks are stored nowhere and are
 * never called, and certificates cannot be imported. */
#ifndef FWSDK_SSLSTREAM_H
#define FWSDK_SSLSTREAM_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

/* Asks the user for the pass phrase of a PEM key into buffer (size bytes);
 * returns its length. */
typedef int (*SSLStreamPEMPasswordProc)(char *buffer, int size, int rw_flag, void *context);
/* Reports a certificate error to the user. */
typedef void (*SSLStreamCertificateErrorProc)(int error, const char *text);
/* Asks the user whether to accept a certificate; nonzero to accept. */
typedef int (*SSLStreamCertificateUserVerifyProc)(const char *subject, const char *issuer,
                                                  const char *problem);

/* 0: no security layer. */
FWSDK_API int SSLStream_GetVersion(void);
/* "No Security Version". */
FWSDK_API const char *SSLStream_GetVersionString(void);
/* The text appended to window titles: "". */
FWSDK_API const char *SSLStream_GetTailTitleString(void);
/* 17 (unsupported) for every path. */
FWSDK_API Err SSLStream_ImportCertFileToStore(const char *path);
/* These do nothing. */
FWSDK_API void SSLStream_SetPEMPasswordProc(SSLStreamPEMPasswordProc proc);
FWSDK_API void SSLStream_ResetPEMPassword(void);
FWSDK_API void SSLStream_SetCertificateErrorProc(SSLStreamCertificateErrorProc proc);
FWSDK_API void SSLStream_SetCertificateUserVerifyProc(SSLStreamCertificateUserVerifyProc proc);

FWSDK_EXTERN_C_END

#endif /* FWSDK_SSLSTREAM_H */
