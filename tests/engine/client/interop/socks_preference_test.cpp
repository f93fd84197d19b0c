// The SOCKS5 preference applies to the transfers: with it set, a download
// from nginx goes through microsocks (with its user and password) and
// arrives whole; pointed at a port where no proxy listens, the same
// download cannot connect at all, so it never went around the proxy.
#include <fwsdk/QRTClient.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/String.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/client/client_fixture.h"
#include "engine/client/interop/transfer_peers.h"
#include "peers/real_peers.h"

namespace {

class SocksPreferenceTest : public fwclienttest::ClientTest {
 protected:
  static void SetUpTestSuite() {
    web_.start([] { return fwpeers::start_nginx(); });
    socks_.start([] { return fwpeers::start_microsocks({"sockuser", "sockpass"}); });
  }
  static void TearDownTestSuite() {
    web_.stop();
    socks_.stop();
  }
  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_TRUE(web_.ready());
    ASSERT_TRUE(socks_.ready());
  }

  static void UseSocks(int port) {
    QRTPrefs *prefs = QRTPrefs_BeginAccess();
    ASSERT_NE(nullptr, prefs);
    prefs->use_proxy = 1;
    String_CopyMax("127.0.0.1", sizeof prefs->socks_host, prefs->socks_host);
    prefs->socks_port = static_cast<uint16_t>(port);
    String_CopyMax("sockuser", sizeof prefs->socks_user, prefs->socks_user);
    String_CopyMax("sockpass", sizeof prefs->socks_password, prefs->socks_password);
    QRTPrefs_EndAccess();
    ASSERT_EQ(Err_None, QRTPrefs_Changed());
  }

  // Steps a new download until it completes or an attempt ends.
  int Fetch(const std::string &name) {
    std::string url = "http://127.0.0.1:" + std::to_string(web_->port()) + "/" + name;
    QRTClient *c = Download(url.c_str(), Sdk(downloads_ + "/" + name).c_str());
    if (c == nullptr) return -1;
    for (int step = 0; step < 100000; ++step) {
      int result = QRTClient_Idle(c);
      if (result != QRTClientIdleResult_Nothing && result != QRTClientIdleResult_Changed)
        return result;
    }
    return -1;
  }

  static fwpeers::SuitePeer web_, socks_;
};
fwpeers::SuitePeer SocksPreferenceTest::web_, SocksPreferenceTest::socks_;

TEST_F(SocksPreferenceTest, TransfersGoThroughTheConfiguredProxy) {
  const std::string content = fwengine_peers::random_content().substr(0, 3 * fwengine_peers::kMiB);
  web_->write_file("root/via.bin", content);
  UseSocks(socks_->port());
  ASSERT_EQ(QRTClientIdleResult_Complete, Fetch("via.bin"));
  EXPECT_TRUE(fwengine_peers::read_file(downloads_ + "/via.bin") == content);

  // No proxy there: nothing reaches the server either.
  UseSocks(web_->data_port_first != 0 ? web_->data_port_first : 1);
  int result = Fetch("via.bin");
  EXPECT_TRUE(result == QRTClientIdleResult_Failed || result == QRTClientIdleResult_Ended)
      << result;
}

}  // namespace
