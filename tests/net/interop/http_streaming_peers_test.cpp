// The HTTP client against a real lighttpd and through a real squid: whole
// and ranged downloads, a CGI answer streamed in chunks, CONNECT tunnels,
// absolute URLs where squid's parent refuses tunnels, Basic proxy
// authentication; every body byte for byte.
#include <fwsdk/HTTPc.h>
#include <fwsdk/OS.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/Stream.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/fw_test.h"
#include "net/http_fixture.h"
#include "peers/real_peers.h"

namespace {

using fwpeers::SuitePeer;
using httptest::ProxyFor;
using httptest::read_body;

constexpr size_t kBigSize = 8u << 20;
constexpr uint64_t kOffset = 3u << 20;

class HttpStreamingPeers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    big_.resize(kBigSize);
    for (size_t i = 0; i < kBigSize; ++i) big_[i] = static_cast<char>((i * 167 + i / 8191) & 0xFF);
    lighttpd_.start([] {
      auto server = fwpeers::start_lighttpd();
      std::string big = server->write_file("root/big.bin", big_);
      // The file as a CGI answer without a length: it goes out chunked, in
      // pieces as cat writes them.
      server->write_file("root/cgi/big.cgi",
                         "#!/bin/sh\n"
                         "printf 'Content-Type: application/octet-stream\\r\\n\\r\\n'\n"
                         "exec cat '" +
                             big + "'\n",
                         0755);
      return server;
    });
    squid_.start([] { return fwpeers::start_squid(); });
    guarded_.start([] {
      return fwpeers::start_squid({fwpeers::kUser, fwpeers::kPassword, false});
    });
    guarded_refusing_.start([] {
      return fwpeers::start_squid({fwpeers::kUser, fwpeers::kPassword, true});
    });
  }
  static void TearDownTestSuite() {
    guarded_refusing_.stop();
    guarded_.stop();
    squid_.stop();
    lighttpd_.stop();
  }
  void SetUp() override { ASSERT_TRUE(lighttpd_.ready()); }

  // A whole GET, a ranged GET and the chunked CGI answer on one
  // connection (twice, so it stays usable after each), byte for byte.
  static void expect_downloads(HTTPc *http) {
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      ServerReply reply{};
      Stream *body = nullptr;
      ASSERT_EQ(HTTPc_Get(http, "/big.bin", &reply, &body), Err_None);
      EXPECT_EQ(reply.reply_code, 200);
      Err last = Err_None;
      std::string data = read_body(body, &last);
      EXPECT_EQ(last, Err_Ended);
      ASSERT_EQ(data.size(), big_.size());
      EXPECT_TRUE(data == big_);

      HTTPRange range{kOffset, UINT64_MAX};
      ASSERT_EQ(HTTPc_SetAttribute(http, HTTPAttribute_Range, sizeof range, &range), Err_None);
      ASSERT_EQ(HTTPc_Get(http, "/big.bin", &reply, &body), Err_None);
      EXPECT_EQ(reply.reply_code, 206);
      HTTPRange got{};
      uint32_t length = 0;
      ASSERT_EQ(HTTPc_GetAttribute(http, HTTPAttribute_ContentRange, sizeof got, &length, &got),
                Err_None);
      EXPECT_EQ(got.start, kOffset);
      EXPECT_EQ(got.end, kBigSize - 1);
      data = read_body(body, &last);
      EXPECT_EQ(last, Err_Ended);
      EXPECT_TRUE(big_.substr(0, kOffset) + data == big_) << data.size();

      ASSERT_EQ(HTTPc_Get(http, "/cgi/big.cgi", &reply, &body), Err_None);
      EXPECT_EQ(reply.reply_code, 200);
      Stream *sink = MemoryStream_New(0, nullptr);
      Pipe pipe = {body, sink};
      uint64_t moved = 0;
      EXPECT_EQ(Pipe_Pump64(&pipe, UINT64_MAX, &moved), Err_None);
      uint32_t size = 0;
      void *copy = nullptr;
      ASSERT_EQ(MemoryStream_Get(sink, &size, &copy), Err_None);
      data.assign(static_cast<char *>(copy), size);
      Memory_Delete(copy);
      Stream_Delete(sink);
      EXPECT_EQ(moved, big_.size());
      EXPECT_TRUE(data == big_) << data.size();
    }
  }

  static SuitePeer lighttpd_, squid_, guarded_, guarded_refusing_;
  static std::string big_;
};
SuitePeer HttpStreamingPeers::lighttpd_, HttpStreamingPeers::squid_, HttpStreamingPeers::guarded_,
    HttpStreamingPeers::guarded_refusing_;
std::string HttpStreamingPeers::big_;

TEST_F(HttpStreamingPeers, LighttpdServesWholeRangedAndChunkedBodies) {
  httptest::Connection connection(lighttpd_->port());
  ASSERT_EQ(connection.opened, Err_None);
  expect_downloads(connection.http);
  // The CGI answer really came chunked.
  ServerReply reply{};
  Stream *body = nullptr;
  ASSERT_EQ(HTTPc_Get(connection.http, "/cgi/big.cgi", &reply, &body), Err_None);
  EXPECT_TRUE(httptest::came_chunked(connection.http));
  EXPECT_TRUE(read_body(body) == big_);
}

TEST_F(HttpStreamingPeers, SquidCarriesTheDownloadsThroughTunnelsAndByAbsoluteUrl) {
  struct Case {
    const char *what;
    const SuitePeer *proxy;
    const char *user;
    const char *password;
    const char *logged;  // how squid's access log shows the requests
  };
  const Case cases[] = {
      {"tunnel", &squid_, nullptr, nullptr, " CONNECT 127.0.0.1:"},
      {"tunnel with basic authentication", &guarded_, fwpeers::kUser, fwpeers::kPassword,
       " CONNECT 127.0.0.1:"},
      // The tunnel is answered with 5xx: absolute URLs, the credentials
      // with every request.
      {"absolute URLs with basic authentication", &guarded_refusing_, fwpeers::kUser,
       fwpeers::kPassword, " GET http://127.0.0.1:"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.proxy->ready());
    {
      ProxyFor proxy((*c.proxy)->port(), c.user, c.password);
      httptest::Connection connection(lighttpd_->port(), nullptr, nullptr, nullptr, proxy.proxy);
      ASSERT_EQ(connection.opened, Err_None) << fwtest::take_debug_output() << (*c.proxy)->log();
      expect_downloads(connection.http);
    }
    // squid logs a request once it is over (a tunnel once it is closed),
    // when it gets to it: looked for during two minutes at most.
    std::string log;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (log.find(c.logged) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      log = httptest::read_file((*c.proxy)->path("var/access.log"));
    }
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
  }
}

TEST_F(HttpStreamingPeers, SquidRefusesWrongCredentials) {
  for (const SuitePeer *squid : {&guarded_, &guarded_refusing_}) {
    ASSERT_TRUE(squid->ready());
    for (const char *password : {static_cast<const char *>(nullptr), "wrong"}) {
      ProxyFor proxy((*squid)->port(), password != nullptr ? fwpeers::kUser : nullptr, password);
      httptest::Connection connection(lighttpd_->port(), nullptr, nullptr, nullptr, proxy.proxy);
      EXPECT_EQ(connection.opened, Err_NoAccess) << fwtest::take_debug_output();
      EXPECT_EQ(connection.http, nullptr);
    }
  }
}

}  // namespace
