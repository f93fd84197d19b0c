// Connections through real SOCKS5 proxies on loopback: CONNECT through
// microsocks with and without a login; BIND through dante, as a listener
// the proxy opens for us and as the data connection of active-mode FTP.
#include <arpa/inet.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/Sock.h>
#include <gtest/gtest.h>

#include <fwsdk/FTPc.h>
#include <fwsdk/File.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/fw_test.h"
#include "net/sock_fixture.h"
#include "peers/real_peers.h"

namespace {

// A message each way between the two ends of a connection.
void exchange(Sock *one, Sock *other) {
  uint32_t done = 0;
  EXPECT_EQ(Sock_Write(one, 4, "ping", &done), 0);
  EXPECT_EQ(socktest::read_exactly(other, 4), "ping");
  EXPECT_EQ(Sock_Write(other, 4, "pong", &done), 0);
  EXPECT_EQ(socktest::read_exactly(one, 4), "pong");
}

class SocksThroughMicrosocks : public ::testing::Test {
 protected:
  void TearDown() override {
    Sock_SetGlobalProxyData(nullptr);
    Proxy_Delete(proxy_);
  }
  void use_proxy(int port, const char *user, const char *password) {
    proxy_ = Proxy_New();
    Proxy_SetEnabled(proxy_, 1);
    ASSERT_EQ(Proxy_SetServer(proxy_, Proxy_SlotSOCKS, "127.0.0.1", port), 0);
    ASSERT_EQ(Proxy_SetUser(proxy_, Proxy_SlotSOCKS, user, password), 0);
    Sock_SetGlobalProxyData(proxy_);
  }
  // Connects through the proxy to a local listener and echoes a message.
  void round_trip() {
    socktest::Listener target;
    Sock *client = nullptr;
    ASSERT_EQ(Sock_OpenConnect("127.0.0.1", target.port, &client), 0);
    EXPECT_TRUE(Sock_IsSOCKS(client));
    Sock *server = nullptr;
    ASSERT_EQ(Sock_Accept(target.sock, &server), 0);
    exchange(client, server);
    Sock_Delete(server);
    Sock_Delete(client);
  }
  Proxy *proxy_ = nullptr;
};

TEST_F(SocksThroughMicrosocks, WithoutLogin) {
  auto socks = fwpeers::start_microsocks();
  use_proxy(socks->port(), nullptr, nullptr);
  round_trip();
}

TEST_F(SocksThroughMicrosocks, WithLoginAndWrongPassword) {
  auto socks = fwpeers::start_microsocks({"socksuser", "sockspass"});
  use_proxy(socks->port(), "socksuser", "sockspass");
  round_trip();
  ASSERT_EQ(Proxy_SetUser(proxy_, Proxy_SlotSOCKS, "socksuser", "wrong"), 0);
  socktest::Listener target;
  Sock *client = reinterpret_cast<Sock *>(1);
  EXPECT_EQ(Sock_OpenConnect("127.0.0.1", target.port, &client), 13);
  EXPECT_EQ(client, nullptr);
}

// BIND through dante: the proxy listens for us, reports where, and the
// accept returns once a peer has connected there.
class SocksThroughDante : public ::testing::Test {
 protected:
  void SetUp() override {
    dante_ = fwpeers::start_dante();
    proxy_ = Proxy_New();
    Proxy_SetEnabled(proxy_, 1);
    ASSERT_EQ(Proxy_SetServer(proxy_, Proxy_SlotSOCKS, "127.0.0.1", dante_->port()), 0);
    Sock_SetGlobalProxyData(proxy_);
  }
  void TearDown() override {
    Sock_SetGlobalProxyData(nullptr);
    Proxy_Delete(proxy_);
  }
  std::unique_ptr<fwpeers::ServerProcess> dante_;
  Proxy *proxy_ = nullptr;
};

TEST_F(SocksThroughDante, ListenerOpenedByTheProxyAcceptsAPeer) {
  Sock *listener = nullptr;
  ASSERT_EQ(Sock_OpenListen(0, 1, &listener), 0);
  EXPECT_TRUE(Sock_IsSOCKS(listener));
  uint32_t address = 0;
  uint16_t port = 0;
  ASSERT_EQ(Sock_GetPeerName(listener, &address, &port), 0);
  EXPECT_EQ(address, htonl(INADDR_LOOPBACK));  // dante's external address
  ASSERT_NE(port, 0);
  // The peer connects straight to the address the proxy reported.
  Sock_SetGlobalProxyData(nullptr);
  Sock *peer = nullptr;
  ASSERT_EQ(Sock_OpenConnect("127.0.0.1", ntohs(port), &peer), 0);
  Sock *accepted = nullptr;
  ASSERT_EQ(Sock_AcceptBuffer(listener, 0, &accepted), 0);
  exchange(peer, accepted);
  Sock_Delete(accepted);
  Sock_Delete(peer);
  Sock_Delete(listener);
}

// Active-mode FTP through dante: the control connection goes through the
// proxy, PORT names the place the proxy bound, and pyftpdlib's data
// connection reaches us through it.
TEST_F(SocksThroughDante, ActiveModeFTPFetchesAFile) {
  auto ftp = fwpeers::start_pyftpdlib();
  std::string content;
  for (int i = 0; i < 50000; ++i) content += "line " + std::to_string(i) + "\n";
  std::ofstream(ftp->root() + "/through-socks.txt", std::ios::binary) << content;
  for (const uint32_t flags : {0u, static_cast<uint32_t>(FTPc_FlagPassive)}) {
    SCOPED_TRACE(flags ? "passive" : "active");
    FTPc *session = nullptr;
    ServerReply reply{};
    ASSERT_EQ(FTPc_Open(nullptr, "127.0.0.1", ftp->port(), flags, &session, &reply), 0);
    EXPECT_TRUE(Sock_IsSOCKS(Sock_FromStream(FTPc_GetControlStream(session))));
    ASSERT_EQ(FTPc_Login(session, fwpeers::kUser, fwpeers::kPassword, &reply), 0);
    ASSERT_EQ(FTPc_FileType(session, 'I', 'N', &reply), 0);
    const std::string target = fwtest::sandbox() + "/fetched-" + std::to_string(flags);
    File *file = nullptr;
    ASSERT_EQ(File_Open(("/C|" + target).c_str(), FileOpenMode_Write, &file), 0);
    uint64_t moved = 0;
    EXPECT_EQ(FTPc_Retrieve64(session, "through-socks.txt", File_GetStream(file), &moved, &reply),
              0)
        << reply.reply_code << " " << reply.text;
    File_Close(file);
    EXPECT_EQ(moved, content.size());
    std::ifstream in(target, std::ios::binary);
    std::stringstream fetched;
    fetched << in.rdbuf();
    EXPECT_EQ(fetched.str(), content);
    EXPECT_EQ(FTPc_GetFlags(session) & FTPc_FlagPassive, flags);
    FTPc_Close(session, nullptr);
  }
}

}  // namespace
