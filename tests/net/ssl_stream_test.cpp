// The security layer's interface answers as a system without one.
#include <fwsdk/SSLStream.h>
#include <gtest/gtest.h>

#include <string>

namespace {

int ask_pass_phrase(char *, int, int, void *) {
  ADD_FAILURE() << "a callback was called";
  return 0;
}
void report_error(int, const char *) { ADD_FAILURE() << "a callback was called"; }
int ask_accept(const char *, const char *, const char *) {
  ADD_FAILURE() << "a callback was called";
  return 1;
}

TEST(SSLStream, ReportsNoSecurityLayer) {
  // The answers hold on every call, also after the callbacks are set.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(0, SSLStream_GetVersion());
    EXPECT_STREQ("No Security Version", SSLStream_GetVersionString());
    EXPECT_STREQ("", SSLStream_GetTailTitleString());
    for (const char *path : {"/C|/etc/ssl/certs/ca-certificates.crt", "", "/C|/missing.pem"})
      EXPECT_EQ(Err_Unsupported, SSLStream_ImportCertFileToStore(path));
    SSLStream_SetPEMPasswordProc(ask_pass_phrase);
    SSLStream_SetCertificateErrorProc(report_error);
    SSLStream_SetCertificateUserVerifyProc(ask_accept);
    SSLStream_ResetPEMPassword();
  }
}

}  // namespace
