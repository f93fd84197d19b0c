// Browse options: the default set and its sharing, the texts and flags,
// the proxy reference, the stored record and concurrent readers of texts
// that the user-interface thread replaces.
#include <fwsdk/File.h>
#include <fwsdk/FluxOptions.h>
#include <fwsdk/OS.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/Traverse.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "common/fw_test.h"
#include "common/record_bytes.h"

namespace {

using fwtest::Bytes;

int options_routine(Traverse *t, void *data) {
  return Traverse_FluxOptions(t, static_cast<FluxOptions **>(data));
}

class FluxOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cache_ = fwtest::sandbox() + "/cache";
    ASSERT_EQ(Err_None, File_InitSystem(1, nullptr, ("/C|" + cache_).c_str()));
    ASSERT_EQ(Err_None, FluxOptions_Init());
  }
  void TearDown() override {
    FluxOptions_Exit();
    File_ExitSystem();
  }
  std::string cache_;
};

std::string anonymous_password(FluxOptions *o) {
  char out[FLUX_OPTIONS_TEXT_SIZE];
  EXPECT_EQ(Err_None, FluxOptions_GetAnonymousPassword(o, out));
  return out;
}

TEST_F(FluxOptionsTest, DefaultSetIsSharedAndStartsWithItsValues) {
  FluxOptions *a = FluxOptions_New();
  FluxOptions *b = FluxOptions_Default();
  ASSERT_EQ(a, b);
  FluxSecurityOptions security;
  ASSERT_EQ(Err_None, FluxOptions_GetSecurity(a, &security));
  EXPECT_EQ(1, security.security_on);
  EXPECT_EQ(0, security.secure_only);
  EXPECT_STREQ("", security.certificate_file);
  EXPECT_NE("", anonymous_password(a));
  char desktop[OS_TEXT_BUFFER_SIZE];
  ASSERT_EQ(Err_None, Directory_GetSystem(SystemDirectory_Desktop, desktop));
  char destination[FLUX_OPTIONS_TEXT_SIZE];
  ASSERT_EQ(Err_None, FluxOptions_GetDefaultDestURL(a, destination));
  EXPECT_EQ(std::string("file://") + desktop, destination);
  EXPECT_EQ(0, FluxOptions_IsPASVMode(a));
  EXPECT_EQ(nullptr, FluxOptions_GetProxyData(a));

  // A setter on the set New gave changes what every later user sees, and
  // dropping references never frees the default set.
  FluxOptions_SetPASVMode(a, 1);
  FluxOptions_Dispose(a);
  FluxOptions_Dispose(b);
  FluxOptions *later = FluxOptions_New();
  EXPECT_EQ(1, FluxOptions_IsPASVMode(later));
  FluxOptions_Dispose(later);
}

TEST_F(FluxOptionsTest, TextsAreReplacedCutAndEmptiedToNothing) {
  FluxOptions *o = FluxOptions_New();
  ASSERT_EQ(Err_None, FluxOptions_SetAnonymousPassword(o, ""));
  EXPECT_EQ("", anonymous_password(o));
  ASSERT_EQ(Err_None, FluxOptions_SetAnonymousPassword(o, "me@host.example"));
  EXPECT_EQ("me@host.example", anonymous_password(o));

  const std::string long_text(3000, 'x');
  ASSERT_EQ(Err_None, FluxOptions_SetDefaultDestURL(o, long_text.c_str()));
  char out[FLUX_OPTIONS_TEXT_SIZE];
  ASSERT_EQ(Err_None, FluxOptions_GetDefaultDestURL(o, out));
  EXPECT_EQ(long_text.substr(0, FLUX_OPTIONS_TEXT_SIZE - 1), out);

  FluxRemoteAccessOptions access{};
  access.dialup_on = 1;
  std::strcpy(access.dialup_entry, "Office");
  ASSERT_EQ(Err_None, FluxOptions_SetRemoteAccess(o, &access));
  FluxRemoteAccessOptions back{};
  ASSERT_EQ(Err_None, FluxOptions_GetRemoteAccess(o, &back));
  EXPECT_EQ(1, back.dialup_on);
  EXPECT_STREQ("Office", back.dialup_entry);

  EXPECT_EQ(Err_Parameter, FluxOptions_SetAnonymousPassword(nullptr, "x"));
  EXPECT_EQ(Err_Parameter, FluxOptions_GetAnonymousPassword(nullptr, out));
  FluxOptions_Dispose(o);
}

TEST_F(FluxOptionsTest, ProxyReferenceIsTakenReleasedAndCleared) {
  FluxOptions *o = FluxOptions_New();
  Proxy *proxy = Proxy_New();
  ASSERT_EQ(Err_None, Proxy_SetServer(proxy, Proxy_SlotHTTP, "proxy.example", 3128));
  FluxOptions_SetProxyData(o, proxy);
  Proxy_Delete(proxy);  // the set keeps its own reference
  Proxy *got = FluxOptions_GetProxyData(o);
  ASSERT_NE(nullptr, got);
  int port = 0;
  EXPECT_EQ(0, Proxy_GetAddress(got, Proxy_SlotHTTP, nullptr, &port));  // disabled
  EXPECT_EQ(3128, port);
  Proxy_Delete(got);
  FluxOptions_SetProxyData(o, nullptr);
  EXPECT_EQ(nullptr, FluxOptions_GetProxyData(o));
  FluxOptions_Dispose(o);
}

TEST_F(FluxOptionsTest, StoredRecordHasItsLayoutAndReadsBack) {
  FluxOptions *o = FluxOptions_New();
  FluxSecurityOptions security{};
  security.security_on = 1;
  security.tunnel = 1;
  std::strcpy(security.certificate_file, "/C|/cert.pem");
  ASSERT_EQ(Err_None, FluxOptions_SetSecurity(o, &security));
  ASSERT_EQ(Err_None, FluxOptions_SetAnonymousPassword(o, "a@b"));
  ASSERT_EQ(Err_None, FluxOptions_SetDefaultDestURL(o, "file:///C|/d"));
  FluxOptions_SetPASVMode(o, 1);
  FluxOptions_UseSingleConnection(o, 1);

  Bytes bytes;
  ASSERT_EQ(Err_None, fwtest::WriteRecord(options_routine, &o, &bytes));
  fwtest::Record expected;
  expected.u32(1)
      .u8(1)
      .u8(0)
      .u8(1)
      .text("/C|/cert.pem")
      .u32(0)
      .u8(0)
      .u8(0)
      .u32(0)
      .text("a@b")
      .text("file:///C|/d")
      .u8(0)
      .u32(0)
      .u8(1)
      .u8(1);
  ASSERT_GT(bytes.size(), expected.bytes.size());
  EXPECT_EQ(expected.bytes, Bytes(bytes.begin(), bytes.begin() + expected.bytes.size()));

  FluxOptions *back = nullptr;
  ASSERT_EQ(Err_None, fwtest::ReadRecord(bytes, options_routine, &back));
  ASSERT_NE(nullptr, back);
  ASSERT_NE(o, back);  // a record of its own, not the default set
  FluxSecurityOptions read{};
  ASSERT_EQ(Err_None, FluxOptions_GetSecurity(back, &read));
  EXPECT_EQ(1, read.tunnel);
  EXPECT_STREQ("/C|/cert.pem", read.certificate_file);
  EXPECT_STREQ("", read.key_file);
  EXPECT_EQ("a@b", anonymous_password(back));
  EXPECT_EQ(1, FluxOptions_IsSingleConnection(back));
  EXPECT_EQ(1, FluxOptions_IsPASVMode(back));
  Proxy *proxy = FluxOptions_GetProxyData(back);
  EXPECT_NE(nullptr, proxy);  // the empty record written for a set without one
  EXPECT_EQ(0, Proxy_IsEnabled(proxy));
  Proxy_Delete(proxy);
  FluxOptions_Dispose(back);  // frees the record read (ASan checks it)

  // A newer version and a cut record are refused, nothing left allocated.
  Bytes newer = bytes;
  newer[0] = 2;
  FluxOptions *none = nullptr;
  EXPECT_EQ(Err_NotFound, fwtest::ReadRecord(newer, options_routine, &none));
  EXPECT_EQ(nullptr, none);
  Bytes cut(bytes.begin(), bytes.begin() + 20);
  EXPECT_NE(Err_None, fwtest::ReadRecord(cut, options_routine, &none));
  EXPECT_EQ(nullptr, none);
  FluxOptions_Dispose(o);
}

// The user-interface thread replaces the texts while a session thread reads
// them: every read sees one whole text (ASan would catch a read of a freed
// one).
TEST_F(FluxOptionsTest, TextsReplacedWhileAnotherThreadReadsThem) {
  FluxOptions *o = FluxOptions_New();
  // The set starts with the default e-mail text: replace it before the
  // reader starts, so every text it sees is one of the two written here.
  FluxOptions_SetAnonymousPassword(o, "first@a.example");
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    char out[FLUX_OPTIONS_TEXT_SIZE];
    while (!done.load()) {
      FluxOptions_GetAnonymousPassword(o, out);
      std::string text(out);
      if (text != "first@a.example" && text != "second@b.example") torn.fetch_add(1);
    }
  });
  for (int i = 0; i < 20000; ++i)
    FluxOptions_SetAnonymousPassword(o, i % 2 ? "first@a.example" : "second@b.example");
  done.store(true);
  reader.join();
  EXPECT_EQ(0, torn.load());
  FluxOptions_Dispose(o);
}

}  // namespace
