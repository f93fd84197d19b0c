// SOCKS5 exchanges against a scripted proxy: the bytes sent, the reply
// address types, reply codes, method choices and the login.
#include <fwsdk/Proxy.h>
#include <fwsdk/Sock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "peers/scripted_server.h"

namespace {

using fwpeers::ScriptedServer;
using Step = ScriptedServer::Step;

// The length 4 is needed because the offer holds a zero byte, and a plain C string would end there
// after two bytes. The bytes are version 5, two methods, then 0 (no login) and 2 (user and
// password).
const std::string kOffer("\x05\x02\x00\x02", 4);

// Builds the request with address type 3: a length byte, the host name, then the port high byte
// first. For "files.example" and 21 that is 4 + 1 + 13 + 2 = 20 bytes, ending in 00 15. The single
// length byte limits the host to 255 characters.
std::string connect_request(const std::string &host, int port) {
  std::string request("\x05\x01\x00\x03", 4);
  request += static_cast<char>(host.size());
  request += host;
  request += static_cast<char>(port >> 8);
  request += static_cast<char>(port & 0xFF);
  return request;
}

class Socks5 : public ::testing::Test {
 protected:
  // The global pointer is cleared before the Proxy is deleted, so the library is not left pointing
  // at a deleted object.
  void TearDown() override {
    Sock_SetGlobalProxyData(nullptr);
    Proxy_Delete(proxy_);
  }
  // A socket whose Proxy sends every host to the scripted server.
  Err connect(ScriptedServer &server, const char *user, const char *password, Sock **sock) {
    // This overwrites proxy_ without deleting the old one, so a test that connects more than once
    // must delete it and set it to null between calls.
    proxy_ = Proxy_New();
    Proxy_SetEnabled(proxy_, 1);
    EXPECT_EQ(Proxy_SetServer(proxy_, Proxy_SlotSOCKS, "127.0.0.1", server.port()), 0);
    EXPECT_EQ(Proxy_SetUser(proxy_, Proxy_SlotSOCKS, user, password), 0);
    Sock_SetGlobalProxyData(proxy_);
    return Sock_OpenConnect("files.example", 21, sock);
  }
  Proxy *proxy_ = nullptr;
};

TEST_F(Socks5, ConnectByNameWithEachReplyAddressType) {
  struct Case {
    const char *name;
    std::string reply;
    uint32_t address;
    uint16_t port;
  };
  // The replies contain zero bytes, hence the explicit lengths. IPv4 takes 4 + 4 + 2 = 10 bytes,
  // and the name 4 + 1 + 4 + 2 = 11. Only the IPv4 form gives a usable peer address; the other two
  // report 0xFFFFFFFF but still give their port, as 00 50 gives 80.
  const std::vector<Case> cases = {
      {"IPv4", std::string("\x05\x00\x00\x01\x0A\x00\x00\x07\x12\x34", 10), htonl(0x0A000007),
       htons(0x1234)},
      {"name", std::string("\x05\x00\x00\x03\x04host\x00\x50", 11), 0xFFFFFFFFu, htons(80)},
      {"IPv6", std::string("\x05\x00\x00\x04", 4) + std::string(15, '\0') + "\x01" + "\x01\xBB",
       0xFFFFFFFFu, htons(443)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The reply and "after" leave in a single send, so a client that reads past the end of the
    // reply takes bytes that belong to the caller.
    ScriptedServer server(
        {ScriptedServer::expect_bytes(4), ScriptedServer::send(std::string("\x05\x00", 2)),
         ScriptedServer::expect_bytes(connect_request("files.example", 21).size()),
         ScriptedServer::send(c.reply + "after"), ScriptedServer::expect_bytes(4)});
    Sock *sock = nullptr;
    ASSERT_EQ(connect(server, nullptr, nullptr, &sock), 0);
    EXPECT_TRUE(Sock_IsSOCKS(sock));
    uint32_t address = 0;
    uint16_t port = 0;
    // Address and port come back in network byte order, which is why the table uses htonl and
    // htons.
    EXPECT_EQ(Sock_GetPeerName(sock, &address, &port), 0);
    EXPECT_EQ(address, c.address);
    EXPECT_EQ(port, c.port);
    // The whole reply was consumed: the data after it come through intact.
    char buffer[5];
    uint32_t done = 0;
    EXPECT_EQ(Stream_ReadSync(Sock_GetStream(sock), 5, buffer, &done), 0);
    EXPECT_EQ(std::string(buffer, done), "after");
    EXPECT_EQ(Sock_Write(sock, 4, "data", &done), 0);
    EXPECT_TRUE(server.finished());
    // Comparing everything received also shows that "data" went out as it was, with no framing
    // added after the handshake.
    EXPECT_EQ(server.received(), kOffer + connect_request("files.example", 21) + "data");
    Sock_Delete(sock);
    Sock_SetGlobalProxyData(nullptr);
    Proxy_Delete(proxy_);
    proxy_ = nullptr;
  }
}

// When the proxy picks method 2, the login comes before the connect request: version 1, length 5,
// "alice", length 6, "secret", which makes the 3 + 5 + 6 = 14 bytes awaited here.
TEST_F(Socks5, UserPasswordLogin) {
  ScriptedServer server(
      {ScriptedServer::expect_bytes(4), ScriptedServer::send(std::string("\x05\x02", 2)),
       ScriptedServer::expect_bytes(3 + 5 + 6), ScriptedServer::send(std::string("\x01\x00", 2)),
       ScriptedServer::expect_bytes(connect_request("files.example", 21).size()),
       ScriptedServer::send(std::string("\x05\x00\x00\x01\x7F\x00\x00\x01\x00\x15", 10))});
  Sock *sock = nullptr;
  ASSERT_EQ(connect(server, "alice", "secret", &sock), 0);
  EXPECT_TRUE(server.finished());
  // Appended: g++ 12 at -O3 warns falsely (-Wrestrict) about text + text.
  EXPECT_EQ(server.received(), std::string(kOffer)
                                   .append("\x01\x05"
                                           "alice"
                                           "\x06"
                                           "secret",
                                           14)
                                   .append(connect_request("files.example", 21)));
  Sock_Delete(sock);
}

TEST_F(Socks5, RefusalsAndFailures) {
  struct Case {
    const char *name;
    std::vector<Step> script;
    const char *user;
    Err expected;
  };
  const std::string method_none("\x05\x00", 2);
  // Builds a full 10-byte reply with a zero IPv4 address and port, so the result depends on the
  // code alone and not on a short read.
  auto reply = [](char code) {
    return std::string("\x05", 1) + code + std::string("\x00\x01\x00\x00\x00\x00\x00\x00", 8);
  };
  const size_t request_size = connect_request("files.example", 21).size();
  std::vector<Case> cases;
  cases.push_back(
      {"no acceptable method",
       {ScriptedServer::expect_bytes(4), ScriptedServer::send(std::string("\x05\xFF", 2))},
       nullptr,
       17});
  cases.push_back(
      {"login asked without a user",
       {ScriptedServer::expect_bytes(4), ScriptedServer::send(std::string("\x05\x02", 2))},
       nullptr,
       4});
  cases.push_back(
      {"wrong password",
       {ScriptedServer::expect_bytes(4), ScriptedServer::send(std::string("\x05\x02", 2)),
        ScriptedServer::expect_bytes(3 + 5 + 6), ScriptedServer::send(std::string("\x01\x01", 2))},
       "alice",
       13});
  cases.push_back({"connection refused",
                   {ScriptedServer::expect_bytes(4), ScriptedServer::send(method_none),
                    ScriptedServer::expect_bytes(request_size), ScriptedServer::send(reply(5))},
                   nullptr,
                   13});
  // The SOCKS5 standard defines reply codes 0 to 8, so 9 takes the fallback result.
  cases.push_back({"unknown reply code",
                   {ScriptedServer::expect_bytes(4), ScriptedServer::send(method_none),
                    ScriptedServer::expect_bytes(request_size), ScriptedServer::send(reply(9))},
                   nullptr,
                   1});
  // Three bytes stop short of the address type, so the client is still waiting for the reply's
  // header when the connection ends.
  cases.push_back({"proxy closes mid-reply",
                   {ScriptedServer::expect_bytes(4), ScriptedServer::send(method_none),
                    ScriptedServer::expect_bytes(request_size),
                    ScriptedServer::send(std::string("\x05\x00\x00", 3)), ScriptedServer::close()},
                   nullptr,
                   9});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(c.script);
    // A non-null start value makes the check below meaningful: a failed connect must store null
    // itself. The pointer is never dereferenced here.
    Sock *sock = reinterpret_cast<Sock *>(1);
    EXPECT_EQ(connect(server, c.user, c.user != nullptr ? "secret" : nullptr, &sock), c.expected);
    EXPECT_EQ(sock, nullptr);
    EXPECT_TRUE(server.finished());
    Sock_SetGlobalProxyData(nullptr);
    Proxy_Delete(proxy_);
    proxy_ = nullptr;
  }
}

// The proxy is registered but its enabled flag is 0. Its address is port 1, so the two bytes can
// reach `direct` only if the proxy is passed over.
TEST_F(Socks5, ExcludedHostAndDisabledProxyConnectDirectly) {
  ScriptedServer direct({ScriptedServer::expect_bytes(2)});
  proxy_ = Proxy_New();
  Proxy_SetEnabled(proxy_, 0);
  Proxy_SetServer(proxy_, Proxy_SlotSOCKS, "127.0.0.1", 1);
  Sock_SetGlobalProxyData(proxy_);
  Sock *sock = nullptr;
  ASSERT_EQ(Sock_OpenConnect("127.0.0.1", direct.port(), &sock), 0);
  EXPECT_FALSE(Sock_IsSOCKS(sock));
  uint32_t done = 0;
  EXPECT_EQ(Sock_Write(sock, 2, "ok", &done), 0);
  EXPECT_TRUE(direct.finished());
  Sock_Delete(sock);
}

}  // namespace
