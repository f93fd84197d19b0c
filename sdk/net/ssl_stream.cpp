// The security layer's interface without a security layer behind it.
#include <fwsdk/SSLStream.h>

extern "C" {

// Nothing here keeps state: the version is 0, the certificate import reports Err_Unsupported
// without looking at its argument, and the setters discard the callbacks they are given, so these
// are never called from here.
FWSDK_API int SSLStream_GetVersion(void) { return 0; }
FWSDK_API const char *SSLStream_GetVersionString(void) { return "No Security Version"; }
FWSDK_API const char *SSLStream_GetTailTitleString(void) { return ""; }
FWSDK_API Err SSLStream_ImportCertFileToStore(const char *) { return Err_Unsupported; }
FWSDK_API void SSLStream_SetPEMPasswordProc(SSLStreamPEMPasswordProc) {}
FWSDK_API void SSLStream_ResetPEMPassword(void) {}
FWSDK_API void SSLStream_SetCertificateErrorProc(SSLStreamCertificateErrorProc) {}
FWSDK_API void SSLStream_SetCertificateUserVerifyProc(SSLStreamCertificateUserVerifyProc) {}

}  // extern "C"
