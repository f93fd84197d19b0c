// The client system as a whole: what its start brings to life and its end
// takes down, the add-transfer callback and the hand-over of outside URLs.
#include <fwsdk/Agent.h>
#include <fwsdk/OS.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/QRTPrefs.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/fw_test.h"

namespace {

// Each test starts the client system with or without a parameter record and checks what a caller
// then sees. The callback placed in that record is record_request, which appends its arguments to
// the global g_requests, so a test reads there what the system passed on. SetUp empties that
// vector and starts the OS layer, and TearDown ends the client system before the OS layer. The
// last test also registers an agent class whose two methods claim URLs ahead of the callback.
struct Request {
  std::string source, destination;
  int flags;
};
std::vector<Request> g_requests;

// A null pointer is stored as the text "(null)", because a std::string cannot be built from null
// and a test must tell an absent side from an empty one.
Err record_request(const char *source, const char *destination, int flags, void **out) {
  g_requests.push_back({source ? source : "(null)", destination ? destination : "(null)", flags});
  if (out != nullptr) *out = nullptr;
  return 42;  // passed back unchanged
}

class SystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_requests.clear();
    ASSERT_EQ(Err_None, OS_Init("SystemTest", OSInit_CompanyName, "Maker", OSInit_End));
  }
  // Runs also when a test stopped at a failed ASSERT, so the client system may not be started at
  // this point.
  void TearDown() override {
    QRTClientSystem_Exit();
    OS_Exit(0);
  }
};

TEST_F(SystemTest, StartBringsPreferencesAndProxyToLifeAndEndTakesThemDown) {
  EXPECT_EQ(nullptr, QRTPrefs_BeginAccess());
  EXPECT_EQ(nullptr, QRTClientSystem_GetProxyData());
  ASSERT_EQ(Err_None, QRTClientSystem_Init(0, nullptr));
  // A second start is refused, and the first one stays in force: the preferences read next come
  // from it.
  EXPECT_EQ(Err_Inited, QRTClientSystem_Init(0, nullptr));
  QRTPrefs *prefs = QRTPrefs_BeginAccess();
  ASSERT_NE(nullptr, prefs);
  EXPECT_EQ(7u, prefs->upgrade_interval);
  QRTPrefs_EndAccess();

  // The preferences' proxy settings reach the shared proxy.
  prefs = QRTPrefs_BeginAccess();
  // Edits are made between BeginAccess and EndAccess; QRTPrefs_Changed is called after the access
  // has ended, and the proxy is fetched after that.
  prefs->use_proxy = 1;
  std::snprintf(prefs->socks_host, sizeof prefs->socks_host, "socks.example");
  prefs->socks_port = 1080;
  QRTPrefs_EndAccess();
  ASSERT_EQ(Err_None, QRTPrefs_Changed());
  Proxy *proxy = QRTClientSystem_GetProxyData();
  ASSERT_NE(nullptr, proxy);
  const char *server = nullptr;
  int port = 0;
  EXPECT_TRUE(Proxy_GetAddress(proxy, Proxy_SlotSOCKS, &server, &port));
  EXPECT_STREQ("socks.example", server);
  EXPECT_EQ(1080, port);
  // The caller deletes the proxy it was given, so the server text is compared before this call.
  Proxy_Delete(proxy);

  QRTClientSystem_Exit();
  EXPECT_EQ(nullptr, QRTPrefs_BeginAccess());
  EXPECT_EQ(nullptr, QRTClientSystem_GetProxyData());
  // It starts again after an end.
  ASSERT_EQ(Err_None, QRTClientSystem_Init(0, nullptr));
  EXPECT_EQ(30, QRTUpgrade_GetVersion());
}

TEST_F(SystemTest, AddTransferWithoutCallbackIsUnsupported) {
  ASSERT_EQ(Err_None, QRTClientSystem_Init(0, nullptr));
  void *out = nullptr;
  EXPECT_EQ(Err_Unsupported, QRTClientSystem_AddTransfer("ftp://h.example/f", nullptr, 0, &out));
  EXPECT_EQ(Err_Unsupported, QRTClientSystem_HandleURL("ftp://h.example/f"));
}

TEST_F(SystemTest, OutsideURLsGoToTheCallbackAsSourceOrDestination) {
  QRTClientSystemParams params{record_request};
  ASSERT_EQ(Err_None, QRTClientSystem_Init(sizeof params, &params));
  // Schemes ending in "u" name an upload target, so their URL arrives as the destination; the
  // others arrive as the source.
  struct {
    const char *url;
    const char *source, *destination;
  } cases[] = {
      {"ftpu://h.example/in/", "(null)", "ftpu://h.example/in/"},
      {"qrtu://h.example/in/", "(null)", "qrtu://h.example/in/"},
      {"httpu://h.example/in/", "(null)", "httpu://h.example/in/"},
      {"ftp://h.example/pub/f", "ftp://h.example/pub/f", "(null)"},
      {"http://h.example/f", "http://h.example/f", "(null)"},
  };
  for (const auto &c : cases) {
    // Emptied for each case, so a size of 1 means exactly one call for this URL and index 0 is its
    // record.
    g_requests.clear();
    EXPECT_EQ(42, QRTClientSystem_HandleURL(c.url)) << c.url;
    ASSERT_EQ(1u, g_requests.size()) << c.url;
    EXPECT_EQ(c.source, g_requests[0].source);
    EXPECT_EQ(c.destination, g_requests[0].destination);
    EXPECT_EQ(0, g_requests[0].flags);
  }
  g_requests.clear();
  // Starts as a non-null value that is never dereferenced, so finding null afterwards shows that
  // the callback received this pointer and wrote through it.
  void *out = reinterpret_cast<void *>(1);
  EXPECT_EQ(42, QRTClientSystem_AddTransfer("a", "b", 3, &out));
  EXPECT_EQ(nullptr, out);
  ASSERT_EQ(1u, g_requests.size());
  EXPECT_EQ(3, g_requests[0].flags);
}

TEST_F(SystemTest, AParameterRecordTooShortForTheSlotLeavesItEmpty) {
  // Part of a function pointer is no function: the slot stays empty.
  QRTClientSystemParams params{record_request};
  // The size passed is 2 bytes, less than the callback pointer needs; the start itself still
  // succeeds.
  ASSERT_EQ(Err_None, QRTClientSystem_Init(2, &params));
  EXPECT_EQ(Err_Unsupported, QRTClientSystem_HandleURL("ftp://h.example/f"));
  EXPECT_TRUE(g_requests.empty());
}

TEST_F(SystemTest, UpgradeCheckWaitsForAnOpenConnection) {
  ASSERT_EQ(Err_None, QRTClientSystem_Init(0, nullptr));
  // The interval has long passed (never checked), but no transfer
  // connection is open.
  EXPECT_EQ(0, QRTUpgrade_IsCheckTime());
}

// A class under the transfer agent class that takes file URLs and outside
// URLs whose path holds "take".
int g_taken_marker;
bool wants(AgentParam *param) {
  const char *url = nullptr;
  return AgentParam_String(param, "url", &url) && url != nullptr && std::strstr(url, "take");
}
int taker_check_url(void *, void *, AgentParam *param) {
  return wants(param) ? Err_None : Err_Cancel;
}
// The marker's address only serves as a non-null result for the caller's slot; its value is never
// read.
int taker_handle_url(void *, void *, AgentParam *param) {
  void **qrtc = nullptr;
  if (!wants(param) || !AgentParam_ObjectPtr(param, "qrtc", &qrtc)) return Err_Cancel;
  *qrtc = &g_taken_marker;
  return Err_None;
}
// The null pair ends the table, as no count is passed when the class is registered.
const AgentMethod kTakerMethods[] = {
    {"checkURL", taker_check_url}, {"handleURL", taker_handle_url}, {nullptr, nullptr}};

TEST_F(SystemTest, AgentClassesTakeURLsBeforeTheCallbackAndJudgeFileURLs) {
  QRTClientSystemParams params{record_request};
  ASSERT_EQ(Err_None, QRTClientSystem_Init(sizeof params, &params));
  ASSERT_EQ(Err_None, AgentClass_Register("QRTx", "UrlTaker", nullptr, kTakerMethods, 0, 0));

  EXPECT_EQ(Err_None, QRTClientSystem_HandleURL("ftp://h.example/take/f"));
  EXPECT_TRUE(g_requests.empty());
  EXPECT_EQ(42, QRTClientSystem_HandleURL("ftp://h.example/leave/f"));
  EXPECT_EQ(1u, g_requests.size());

  // Starts at 1 so that the 0 expected below must have been written by the check.
  int upload = 1;
  EXPECT_EQ(Err_None, QRTClient_CheckURL("file:///C|/take/it.txt", &upload));
  EXPECT_EQ(0, upload);
  EXPECT_NE(Err_None, QRTClient_CheckURL("file:///C|/leave/it.txt", &upload));
}

}  // namespace
