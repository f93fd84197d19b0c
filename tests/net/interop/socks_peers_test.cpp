// Connections through a real SOCKS5 proxy (microsocks) to a loopback
// listener, with and without a login.
#include <arpa/inet.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/Sock.h>
#include <gtest/gtest.h>

#include <string>

#include "net/sock_fixture.h"
#include "peers/real_peers.h"

namespace {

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
    uint32_t done = 0;
    EXPECT_EQ(Sock_Write(client, 4, "ping", &done), 0);
    EXPECT_EQ(socktest::read_exactly(server, 4), "ping");
    EXPECT_EQ(Sock_Write(server, 4, "pong", &done), 0);
    EXPECT_EQ(socktest::read_exactly(client, 4), "pong");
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

}  // namespace
