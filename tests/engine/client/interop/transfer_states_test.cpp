// The connection phase and the restart decisions of the transfer client
// against real FTP servers on 127.0.0.1: the anonymous user list, refused
// logins that ask for credentials and then fail for good, every mirror
// failing and being revived, and uploads whose remote copy is already
// whole or longer than the local file.
#include <fwsdk/QRTClient.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/String.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "engine/client/client_fixture.h"
#include "engine/client/interop/transfer_peers.h"
#include "peers/real_peers.h"

namespace {

using fwengine_peers::random_content;
using fwengine_peers::read_file;

constexpr const char *kEmail = "tester@example.com";

class TransferStates : public fwclienttest::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    QRTPrefs *prefs = QRTPrefs_BeginAccess();
    String_CopyMax(kEmail, QRTPREFS_TEXT_SIZE, prefs->email);
    QRTPrefs_EndAccess();
    QRTClient_EnableLog(1);
  }
  void TearDown() override {
    QRTClient_EnableLog(0);
    ClientTest::TearDown();
  }

  // Steps until a result other than 0 and 1 (bounded by time).
  static int Run(QRTClient *c) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      int result = QRTClient_Idle(c);
      if (result != QRTClientIdleResult_Nothing && result != QRTClientIdleResult_Changed)
        return result;
    }
    return -1;
  }

  int Count(const std::string &text) const {
    return static_cast<int>(std::count(calls_.messages.begin(), calls_.messages.end(), text));
  }
  std::string Messages() const {
    std::string out;
    for (const auto &m : calls_.messages) out += m + "\n";
    return out;
  }
  QRTClient *Upload(const std::string &local, const std::string &url) {
    QRTClient *c = nullptr;
    EXPECT_EQ(Err_None, QRTClient_NewUpload(Sdk(local).c_str(), url.c_str(), &calls_,
                                            fwclienttest::Calls::methods(), &c));
    return Keep(c);
  }
};

std::string url_of(const fwpeers::ServerProcess &s, const std::string &login, const char *scheme,
                   const std::string &name) {
  return std::string(scheme) + "://" + login + "127.0.0.1:" + std::to_string(s.port()) + "/" +
         name;
}

// A server that refuses "ftp" and "anonymous" but takes "public" with the
// e-mail address as password.
TEST_F(TransferStates, AnonymousLoginWalksTheUserList) {
  fwpeers::PyFtpdOptions options;
  options.anonymous = false;
  options.python = "authorizer.add_user('public', '" + std::string(kEmail) +
                   "', root, perm='elr')\n";
  auto server = fwpeers::start_pyftpdlib(options);
  server->write_file("root/small.bin", "hello\n");
  QRTClient *c = Download(url_of(*server, "", "ftp", "small.bin").c_str(),
                          Sdk(downloads_ + "/small.bin").c_str());
  ASSERT_NE(nullptr, c);
  ASSERT_EQ(QRTClientIdleResult_Complete, Run(c)) << Messages();
  EXPECT_EQ(1, Count("Can't log in as \"ftp\"")) << Messages();
  EXPECT_EQ(1, Count("Can't log in as \"anonymous\"")) << Messages();
  EXPECT_EQ(1, Count("Logging in as \"public\"...")) << Messages();
  EXPECT_EQ("hello\n", read_file(downloads_ + "/small.bin"));
}

// A refused password first asks for credentials (reason 23) and waits at
// the login; the caller's new credentials are tried on the next step, and
// refused again right after, the client gives up with reason 5.
TEST_F(TransferStates, RefusedLoginAsksForCredentials) {
  struct Case {
    const char *password;
    int result;
    QRTClientReason reason;
  };
  const Case cases[] = {
      {fwpeers::kPassword, QRTClientIdleResult_Complete, QRTClientReason_None},
      {"still wrong", QRTClientIdleResult_Ended, QRTClientReason_LoginRefusedAgain},
  };
  auto server = fwpeers::start_pyftpdlib();
  server->write_file("root/small.bin", "hello\n");
  for (const Case &test : cases) {
    SCOPED_TRACE(test.password);
    std::string local = downloads_ + "/" + test.password + ".bin";
    QRTClient *c = Download(url_of(*server, "fwuser:wrong@", "ftp", "small.bin").c_str(),
                            Sdk(local).c_str());
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(QRTClientIdleResult_Ended, Run(c)) << Messages();
    EXPECT_EQ(QRTClientReason_NeedCredentials, QRTClient_GetError(c));
    ASSERT_EQ(Err_None, QRTClient_SetUser(c, fwpeers::kUser, test.password));
    EXPECT_EQ(test.result, Run(c)) << Messages();
    EXPECT_EQ(test.reason, QRTClient_GetError(c));
    EXPECT_EQ(test.result == QRTClientIdleResult_Complete, read_file(local) == "hello\n");
  }
}

// With its only mirror refusing connections, the client reports that no
// mirror is left (reason 8); the next step revives the mirrors and the one
// after starts again with the first.
TEST_F(TransferStates, EveryMirrorFailedThenRevived) {
  std::string url = "ftp://127.0.0.1:" + std::to_string(fwpeers::free_port()) + "/x.bin";
  QRTClient *c = Download(url.c_str(), Sdk(downloads_ + "/x.bin").c_str());
  ASSERT_NE(nullptr, c);
  ASSERT_EQ(QRTClientIdleResult_Ended, Run(c)) << Messages();
  EXPECT_EQ(QRTClientReason_NoServer, QRTClient_GetError(c));
  EXPECT_EQ(1, Count("Connection failed.")) << Messages();
  EXPECT_EQ(1, Count("No server or mirror found.")) << Messages();
  QRTClient_Idle(c);
  EXPECT_EQ(1, Count("Reviving dead servers...")) << Messages();
  EXPECT_EQ(1, Count("Connection failed.")) << Messages();
  Run(c);
  EXPECT_EQ(2, Count("Connection failed.")) << Messages();
}

// Uploads to the maker's server: a remote copy that already equals the
// local file is confirmed by digest and nothing is sent; a remote copy
// longer than the local file is replaced from byte 0.
TEST_F(TransferStates, UploadRestartDependsOnTheRemoteCopy) {
  struct Case {
    const char *name;
    std::string remote;
    bool identical;
  };
  const std::string content = random_content().substr(0, 3 << 20);
  const std::vector<Case> cases = {
      {"same", content, true},
      {"longer", content + "more bytes at the end", false},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    calls_.messages.clear();
    auto server = fwengine_peers::start_maker_ftp();
    server->write_file(std::string("root/") + test.name + ".bin", test.remote);
    std::string local = fwtest::sandbox() + "/" + test.name + ".bin";
    std::ofstream(local, std::ios::binary) << content;
    QRTClient *c = Upload(local, url_of(*server, "fwuser:fwpass@", "ftpu",
                                        std::string(test.name) + ".bin"));
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(QRTClientIdleResult_Complete, Run(c)) << Messages() << server->log();
    EXPECT_TRUE(read_file(server->root() + "/" + test.name + ".bin") == content);
    EXPECT_EQ(test.identical ? 1 : 0, Count("Files are identical.")) << Messages();
    // A file that is sent carries its whole digest ahead of the data.
    std::string sites = read_file(server->path("site.log"));
    EXPECT_EQ(!test.identical, sites.find("STCK md5 ") != std::string::npos) << sites;
    std::string log = server->log();
    EXPECT_EQ(!test.identical, log.find("STOR ") != std::string::npos) << log;
    EXPECT_EQ(std::string::npos, log.find("REST ")) << log;
  }
}

}  // namespace
