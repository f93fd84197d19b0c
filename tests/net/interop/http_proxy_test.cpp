// The HTTP client through a real tinyproxy: a CONNECT tunnel, requests by
// absolute URL (when a front refuses tunnels with 503), Basic proxy
// authentication, and the proxy's 403 and 407 refusals.
#include <arpa/inet.h>
#include <fwsdk/HTTPc.h>
#include <fwsdk/Proxy.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/fw_test.h"
#include "net/http_fixture.h"
#include "peers/real_peers.h"
#include "peers/server_process.h"

namespace {

using fwpeers::SuitePeer;
using httptest::ProxyFor;
using httptest::read_body;

constexpr size_t kBigSize = 20u << 20;

// A front for a proxy that answers every CONNECT with 503 and passes every
// other connection through to the proxy, byte for byte: it makes a client
// fall back to absolute URLs against the real proxy behind it.
class TunnelRefusingFront {
 public:
  explicit TunnelRefusingFront(uint16_t proxy_port) : proxy_port_(proxy_port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr *>(&address), length);
    ::listen(listener_, 16);
    ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
  ~TunnelRefusingFront() {
    stop_ = true;
    acceptor_.join();
    for (std::thread &worker : workers_) worker.join();
    ::close(listener_);
  }
  uint16_t port() const { return port_; }
  int tunnels_refused() const { return refused_; }

 private:
  void accept_loop() {
    while (!stop_) {
      pollfd wait{listener_, POLLIN, 0};
      if (::poll(&wait, 1, 100) <= 0) continue;
      int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) workers_.emplace_back([this, client] { serve(client); });
    }
  }
  void serve(int client) {
    std::string head;
    char byte = 0;
    while (head.find('\n') == std::string::npos && !stop_) {
      pollfd wait{client, POLLIN, 0};
      if (::poll(&wait, 1, 100) <= 0) continue;
      if (::recv(client, &byte, 1, 0) != 1) break;
      head += byte;
    }
    if (head.rfind("CONNECT ", 0) == 0) {
      // The whole request is read first: closing on unread bytes would
      // reset the connection before the answer is read.
      while (head.find("\r\n\r\n") == std::string::npos && !stop_) {
        pollfd wait{client, POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0) continue;
        if (::recv(client, &byte, 1, 0) != 1) break;
        head += byte;
      }
      ++refused_;
      std::string answer = "HTTP/1.1 503 No tunnels here\r\nContent-length: 0\r\n\r\n";
      ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(client);
      return;
    }
    int proxy = fwpeers::connect_loopback(proxy_port_);
    if (proxy >= 0) {
      ::send(proxy, head.data(), head.size(), MSG_NOSIGNAL);
      relay(client, proxy);
      ::close(proxy);
    }
    ::close(client);
  }
  void relay(int a, int b) {
    char block[65536];
    while (!stop_) {
      pollfd waits[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
      if (::poll(waits, 2, 100) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if ((waits[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        ssize_t got = ::recv(waits[i].fd, block, sizeof block, 0);
        if (got <= 0) return;
        int other = i == 0 ? b : a;
        for (ssize_t at = 0; at < got;) {
          ssize_t sent = ::send(other, block + at, static_cast<size_t>(got - at), MSG_NOSIGNAL);
          if (sent <= 0) return;
          at += sent;
        }
      }
    }
  }

  uint16_t proxy_port_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> refused_{0};
  std::thread acceptor_;
  std::vector<std::thread> workers_;  // touched by the acceptor only until the join
};

class HttpThroughProxy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    big_.resize(kBigSize);
    for (size_t i = 0; i < kBigSize; ++i) big_[i] = static_cast<char>((i * 7 + i / 65521) & 0xFF);
    nginx_.start([] {
      auto server = fwpeers::start_nginx();
      server->write_file("root/big.bin", big_);
      server->write_file("root/hello.txt", "hello over http\n");
      return server;
    });
    proxy_.start([] { return fwpeers::start_tinyproxy(); });
    guarded_.start([] { return fwpeers::start_tinyproxy({fwpeers::kUser, fwpeers::kPassword}); });
    // A tinyproxy that tunnels to port 1 only: any other CONNECT is refused.
    strict_.start([] {
      auto server = std::make_unique<fwpeers::ServerProcess>("tinyproxy-strict");
      uint16_t port = fwpeers::free_port();
      std::string config = "Port " + std::to_string(port) +
                           "\nListen 127.0.0.1\nTimeout 60\nAllow 127.0.0.1\nConnectPort 1\n";
      if (::geteuid() == 0) config = "User nobody\nGroup nogroup\n" + config;
      std::string conf = server->write_file("tinyproxy.conf", config);
      server->answer_before_use(fwpeers::kHttpAnswer);
      server->start({fwpeers::find_program("tinyproxy"), "-d", "-c", conf}, port);
      return server;
    });
  }
  static void TearDownTestSuite() {
    strict_.stop();
    guarded_.stop();
    proxy_.stop();
    nginx_.stop();
  }
  void SetUp() override {
    ASSERT_TRUE(nginx_.ready());
    ASSERT_TRUE(proxy_.ready());
    ASSERT_TRUE(guarded_.ready());
    ASSERT_TRUE(strict_.ready());
  }

  static void expect_big_file(Proxy *proxy) {
    HTTPc *http = nullptr;
    ASSERT_EQ(HTTPc_Open(proxy, "127.0.0.1", nginx_->port(), nullptr, nullptr, nullptr, &http),
              Err_None)
        << fwtest::take_debug_output();
    for (int round = 0; round < 2; ++round) {
      ServerReply reply{};
      Stream *body = nullptr;
      ASSERT_EQ(HTTPc_Get(http, "/big.bin", &reply, &body), Err_None);
      EXPECT_EQ(reply.reply_code, 200);
      std::string data = read_body(body);
      ASSERT_EQ(data.size(), big_.size()) << round;
      EXPECT_TRUE(data == big_) << round;
    }
    HTTPc_Close(http);
  }

  static SuitePeer nginx_, proxy_, guarded_, strict_;
  static std::string big_;
};
SuitePeer HttpThroughProxy::nginx_, HttpThroughProxy::proxy_, HttpThroughProxy::guarded_,
    HttpThroughProxy::strict_;
std::string HttpThroughProxy::big_;

TEST_F(HttpThroughProxy, ABigFileArrivesWholeThroughATunnel) {
  ProxyFor proxy(proxy_->port());
  expect_big_file(proxy.proxy);
  EXPECT_NE(proxy_->log().find("CONNECT"), std::string::npos) << proxy_->log();
}

TEST_F(HttpThroughProxy, ABigFileArrivesWholeByAbsoluteUrl) {
  TunnelRefusingFront front(static_cast<uint16_t>(proxy_->port()));
  ProxyFor proxy(front.port());
  expect_big_file(proxy.proxy);
  EXPECT_EQ(front.tunnels_refused(), 1);
}

TEST_F(HttpThroughProxy, BasicAuthenticationGoesWithTunnelsAndAbsoluteUrls) {
  {
    ProxyFor proxy(guarded_->port(), fwpeers::kUser, fwpeers::kPassword);
    httptest::Connection connection(nginx_->port(), nullptr, nullptr, nullptr, proxy.proxy);
    ASSERT_EQ(connection.opened, Err_None) << guarded_->log();
    ServerReply reply{};
    Stream *body = nullptr;
    ASSERT_EQ(HTTPc_Get(connection.http, "/hello.txt", &reply, &body), Err_None);
    EXPECT_EQ(read_body(body), "hello over http\n");
  }
  TunnelRefusingFront front(static_cast<uint16_t>(guarded_->port()));
  ProxyFor proxy(front.port(), fwpeers::kUser, fwpeers::kPassword);
  httptest::Connection connection(nginx_->port(), nullptr, nullptr, nullptr, proxy.proxy);
  ASSERT_EQ(connection.opened, Err_None);
  for (int round = 0; round < 2; ++round) {
    ServerReply reply{};
    Stream *body = nullptr;
    ASSERT_EQ(HTTPc_Get(connection.http, "/hello.txt", &reply, &body), Err_None);
    EXPECT_EQ(reply.reply_code, 200) << round;
    EXPECT_EQ(read_body(body), "hello over http\n") << round;
  }
}

TEST_F(HttpThroughProxy, RefusedTunnelsGiveErrors) {
  struct Case {
    const char *what;
    int proxy_port;
    const char *user;
    const char *password;
    Err opened;
  };
  const Case cases[] = {
      {"no credentials", guarded_->port(), nullptr, nullptr, Err_NoAccess},
      {"wrong credentials", guarded_->port(), fwpeers::kUser, "wrong", Err_NoAccess},
      {"port not allowed", strict_->port(), nullptr, nullptr, Err_Fail},
  };
  for (const Case &c : cases) {
    ProxyFor proxy(c.proxy_port, c.user, c.password);
    httptest::Connection connection(nginx_->port(), nullptr, nullptr, nullptr, proxy.proxy);
    EXPECT_EQ(connection.opened, c.opened) << c.what << fwtest::take_debug_output();
    EXPECT_EQ(connection.http, nullptr) << c.what;
  }
}

}  // namespace
