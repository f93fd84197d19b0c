// The FTP connection kept for the next transfer to the same server: the
// next client to that server with the same credentials takes it over
// without connecting or logging in again; a client with other credentials
// connects anew; a connection whose use was stopped is not kept.
#include <fwsdk/QRTClient.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/client/client_fixture.h"
#include "engine/client/interop/transfer_peers.h"
#include "peers/real_peers.h"

namespace {

using fwclienttest::Calls;

class PreservedConnectionTest : public fwclienttest::ClientTest {
 protected:
  static void SetUpTestSuite() {
    peer_.start([] { return fwpeers::start_pyftpdlib(); });
  }
  static void TearDownTestSuite() { peer_.stop(); }

  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_TRUE(peer_.ready());
    peer_->write_file("root/a.bin", std::string(200000, 'a'));
    peer_->write_file("root/b.bin", std::string(300000, 'b'));
  }

  std::string Url(const std::string &login, const std::string &name) const {
    return "ftp://" + login + "127.0.0.1:" + std::to_string(peer_->port()) + "/" + name;
  }

  // Runs a new download to its end (or until `stop_after` steps); its
  // messages.
  std::vector<std::string> Fetch(const std::string &url, const std::string &name,
                                 int stop_after = 0) {
    Calls calls;
    QRTClient *c = nullptr;
    EXPECT_EQ(Err_None, QRTClient_NewDownload(url.c_str(), Sdk(downloads_ + "/" + name).c_str(),
                                              &calls, Calls::methods(), 0, &c));
    if (c == nullptr) return {};
    int result = 0;
    for (int step = 0; step < 100000; ++step) {
      result = QRTClient_Idle(c);
      if (result != QRTClientIdleResult_Nothing && result != QRTClientIdleResult_Changed) break;
      if (stop_after != 0 && step + 1 >= stop_after && c != nullptr) {
        QRTClient_Stop(c);
        result = QRTClient_Idle(c);
        break;
      }
    }
    if (stop_after == 0) {
      EXPECT_EQ(QRTClientIdleResult_Complete, result) << url;
    }
    QRTClient_Close(c);
    return calls.messages;
  }

  static bool Has(const std::vector<std::string> &messages, const std::string &text) {
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string &m) { return m.find(text) != std::string::npos; });
  }

  static fwpeers::SuitePeer peer_;
};
fwpeers::SuitePeer PreservedConnectionTest::peer_;

TEST_F(PreservedConnectionTest, TheNextTransferWithTheSameCredentialsTakesItOver) {
  std::string login = std::string(fwpeers::kUser) + ":" + fwpeers::kPassword + "@";
  std::vector<std::string> first = Fetch(Url(login, "a.bin"), "a.bin");
  EXPECT_TRUE(Has(first, "Connected.")) << "first transfer";
  std::vector<std::string> second = Fetch(Url(login, "b.bin"), "b.bin");
  EXPECT_FALSE(Has(second, "Connected.")) << "the kept connection was not used";
  EXPECT_TRUE(Has(second, "Logged in as \"fwuser\"..."));
  EXPECT_FALSE(Has(second, "Logging in as"));

  // Other credentials for the same server: a connection of their own.
  std::vector<std::string> anonymous = Fetch(Url("", "a.bin"), "a2.bin");
  EXPECT_TRUE(Has(anonymous, "Connected."));
  EXPECT_TRUE(Has(anonymous, "Logging in as"));
}

TEST_F(PreservedConnectionTest, AStoppedTransferLeavesNoConnectionBehind) {
  std::string login = std::string(fwpeers::kUser) + ":" + fwpeers::kPassword + "@";
  // Stopped in the middle of its data: the session is in no state to be
  // reused.
  Fetch(Url(login, "b.bin"), "b.bin", 40);
  std::vector<std::string> next = Fetch(Url(login, "a.bin"), "a.bin");
  EXPECT_TRUE(Has(next, "Connected."));

  // Closing every kept connection also makes the next one connect.
  Fetch(Url(login, "a.bin"), "a3.bin");
  QRTClient_CloseAllPreservedConnections();
  EXPECT_TRUE(Has(Fetch(Url(login, "b.bin"), "b3.bin"), "Connected."));
}

}  // namespace
