// Each real server starts on 127.0.0.1 and answers a tiny raw-socket
// client; the scripted server plays its steps and records what it gets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "peers/real_peers.h"
#include "peers/scripted_server.h"
#include "peers/server_process.h"

namespace {

using namespace std::chrono_literals;
using fwpeers::ScriptedServer;
using fwpeers::ServerProcess;
using fwpeers::SuitePeer;

// A blocking client on 127.0.0.1 whose reads give up after five seconds.
class RawClient {
 public:
  explicit RawClient(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval limit = {5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient &) = delete;
  RawClient &operator=(const RawClient &) = delete;

  bool connected() const { return connected_; }
  int error() const { return error_; }

  bool send(const std::string &bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }

  // One line with its ending; shorter at the end of the stream.
  std::string line() {
    for (;;) {
      std::size_t end = buffer_.find('\n');
      if (end != std::string::npos) return take(end + 1);
      if (!fill()) return take(buffer_.size());
    }
  }

  std::string bytes(std::size_t count) {
    while (buffer_.size() < count && fill()) {
    }
    return take(std::min(count, buffer_.size()));
  }

  std::string until_close() {
    while (fill()) {
    }
    return take(buffer_.size());
  }

  // An FTP reply, all lines of a multi-line one ("ddd-" ... "ddd ").
  std::string ftp_reply() {
    std::string first = line();
    std::string reply = first;
    if (first.size() >= 4 && first[3] == '-') {
      std::string closing = first.substr(0, 3) + " ";
      for (;;) {
        std::string next = line();
        reply += next;
        if (next.empty() || next.compare(0, 4, closing) == 0) break;
      }
    }
    return reply;
  }

  std::string ftp_command(const std::string &command) {
    send(command + "\r\n");
    return ftp_reply();
  }

  // An HTTP response: head and a body of Content-Length bytes.
  std::string http_response() {
    std::string head;
    for (;;) {
      std::string next = line();
      head += next;
      if (next.empty() || next == "\r\n") break;
    }
    std::size_t length = 0;
    std::size_t at = lowered(head).find("content-length:");
    if (at != std::string::npos) length = std::stoul(head.substr(at + 15));
    return head + bytes(length);
  }

 private:
  static std::string lowered(std::string text) {
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }
  bool fill() {
    char chunk[4096];
    ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got < 0) error_ = errno;
    if (got <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }
  std::string take(std::size_t count) {
    std::string part = buffer_.substr(0, count);
    buffer_.erase(0, count);
    return part;
  }

  int fd_ = -1;
  bool connected_ = false;
  int error_ = 0;
  std::string buffer_;
};

std::string code_of(const std::string &reply) { return reply.substr(0, 3); }

// The data port of a 227 reply "(127,0,0,1,p1,p2)".
int passive_port(const std::string &reply) {
  std::size_t open = reply.find('(');
  if (open == std::string::npos) return -1;
  int h1, h2, h3, h4, p1, p2;
  if (std::sscanf(reply.c_str() + open, "(%d,%d,%d,%d,%d,%d)", &h1, &h2, &h3, &h4, &p1, &p2) != 6)
    return -1;
  return p1 * 256 + p2;
}

// --- FTP servers ---------------------------------------------------------

struct FtpCase {
  const char *name;
  std::function<std::unique_ptr<ServerProcess>()> launch;
  std::string user;
  std::string password;
};

void PrintTo(const FtpCase &c, std::ostream *out) { *out << c.name; }

class FtpPeer : public ::testing::TestWithParam<FtpCase> {};

// Logs in, then fetches a file over a passive data connection in the
// server's own port range.
TEST_P(FtpPeer, GreetsLogsInAndServesAFilePassively) {
  const FtpCase &c = GetParam();
  std::unique_ptr<ServerProcess> server = c.launch();
  server->write_file("root/hello.txt", "hello world");

  RawClient control(server->port());
  ASSERT_TRUE(control.connected());
  std::string greeting = control.ftp_reply();
  EXPECT_EQ("220", code_of(greeting)) << greeting;
  std::string user = control.ftp_command("USER " + c.user);
  EXPECT_EQ("331", code_of(user)) << user;
  std::string pass = control.ftp_command("PASS " + c.password);
  ASSERT_EQ("230", code_of(pass)) << pass << server->log();

  EXPECT_EQ("200", code_of(control.ftp_command("TYPE I")));
  std::string pasv = control.ftp_command("PASV");
  ASSERT_EQ("227", code_of(pasv)) << pasv;
  int data_port = passive_port(pasv);
  EXPECT_GE(data_port, server->data_port_first) << pasv;
  EXPECT_LE(data_port, server->data_port_last) << pasv;
  {
    RawClient data(static_cast<uint16_t>(data_port));
    ASSERT_TRUE(data.connected());
    std::string opening = control.ftp_command("RETR hello.txt");
    EXPECT_TRUE(code_of(opening) == "150" || code_of(opening) == "125") << opening;
    EXPECT_EQ("hello world", data.until_close());
  }  // proftpd sends 226 only once the client has closed its end too
  std::string done = control.ftp_reply();
  EXPECT_EQ("226", code_of(done)) << done << server->log();
  EXPECT_EQ("221", code_of(control.ftp_command("QUIT")));
}

INSTANTIATE_TEST_SUITE_P(
    RealServers, FtpPeer,
    ::testing::Values(FtpCase{"pyftpdlib", [] { return fwpeers::start_pyftpdlib(); },
                              fwpeers::kUser, fwpeers::kPassword},
                      FtpCase{"pyftpdlib_anonymous", [] { return fwpeers::start_pyftpdlib(); },
                              "anonymous", "guest@example.com"},
                      FtpCase{"vsftpd_anonymous", [] { return fwpeers::start_vsftpd(); },
                              "anonymous", "guest@example.com"},
                      FtpCase{"pure_ftpd", [] { return fwpeers::start_pure_ftpd(); },
                              fwpeers::kUser, fwpeers::kPassword},
                      FtpCase{"proftpd", [] { return fwpeers::start_proftpd(); }, fwpeers::kUser,
                              fwpeers::kPassword},
                      FtpCase{"proftpd_anonymous", [] { return fwpeers::start_proftpd(); },
                              "anonymous", "guest@example.com"}),
    [](const ::testing::TestParamInfo<FtpCase> &info) { return std::string(info.param.name); });

TEST(FtpPeers, PureFtpdGreetsWithAMultiLineReplyAndTakesAnonymous) {
  auto server = fwpeers::start_pure_ftpd();
  RawClient control(server->port());
  std::string greeting = control.ftp_reply();
  EXPECT_EQ("220-", greeting.substr(0, 4)) << greeting;
  EXPECT_NE(std::string::npos, greeting.find("\n220 ")) << greeting;
  // It takes anonymous users without asking for a password.
  std::string user = control.ftp_command("USER anonymous");
  EXPECT_EQ("230", code_of(user)) << user;
}

TEST(FtpPeers, VsftpdTakesAnonymousUploads) {
  auto server = fwpeers::start_vsftpd({true, ""});
  RawClient control(server->port());
  EXPECT_EQ("220", code_of(control.ftp_reply()));
  control.ftp_command("USER anonymous");
  ASSERT_EQ("230", code_of(control.ftp_command("PASS guest@example.com")));
  std::string pasv = control.ftp_command("PASV");
  ASSERT_EQ("227", code_of(pasv)) << pasv;
  {
    RawClient data(static_cast<uint16_t>(passive_port(pasv)));
    std::string opening = control.ftp_command("STOR upload/sent.txt");
    ASSERT_EQ("150", code_of(opening)) << opening << server->log();
    data.send("uploaded");
  }
  std::string done = control.ftp_reply();
  EXPECT_EQ("226", code_of(done)) << done;
  std::string size = control.ftp_command("SIZE upload/sent.txt");
  EXPECT_EQ("213 8\r\n", size);
}

TEST(FtpPeers, PyftpdlibTakesAHandlerSubclass) {
  fwpeers::PyFtpdOptions options;
  options.python =
      "class Handler(FTPHandler):\n"
      "    def ftp_NOOP(self, line):\n"
      "        self.respond('200 scripted noop')\n";
  auto server = fwpeers::start_pyftpdlib(options);
  RawClient control(server->port());
  EXPECT_EQ("220", code_of(control.ftp_reply()));
  EXPECT_EQ("200 scripted noop\r\n", control.ftp_command("NOOP"));
}

TEST(FtpPeers, ProftpdAnswersDigestCommands) {
  auto server = fwpeers::start_proftpd();
  server->write_file("root/hello.txt", "hello world");
  RawClient control(server->port());
  EXPECT_EQ("220", code_of(control.ftp_reply()));
  control.ftp_command(std::string("USER ") + fwpeers::kUser);
  ASSERT_EQ("230", code_of(control.ftp_command(std::string("PASS ") + fwpeers::kPassword)));
  std::string digest = control.ftp_command("XMD5 hello.txt");
  EXPECT_EQ("250", code_of(digest)) << digest;
  EXPECT_NE(std::string::npos, digest.find("5EB63BBBE01EEED093CB22BB8F5ACDC3")) << digest;
}

// --- HTTP: nginx and tinyproxy ---------------------------------------------

class HttpPeers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    nginx_.start([] {
      auto server = fwpeers::start_nginx();
      server->write_file("root/hello.txt", "hello over http\n");
      server->write_file("root/private/secret.txt", "secret\n");
      return server;
    });
    proxy_.start([] { return fwpeers::start_tinyproxy(); });
    guarded_proxy_.start([] {
      return fwpeers::start_tinyproxy({fwpeers::kUser, fwpeers::kPassword});
    });
  }
  static void TearDownTestSuite() {
    guarded_proxy_.stop();
    proxy_.stop();
    nginx_.stop();
  }
  void SetUp() override { ASSERT_TRUE(nginx_.ready()); }

  static std::string get(const std::string &path, const std::string &extra_headers = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra_headers + "\r\n";
  }
  static std::string origin() { return "127.0.0.1:" + std::to_string(nginx_->port()); }

  static SuitePeer nginx_, proxy_, guarded_proxy_;
};
SuitePeer HttpPeers::nginx_, HttpPeers::proxy_, HttpPeers::guarded_proxy_;

TEST_F(HttpPeers, NginxServesFilesOnOneKeptAliveConnection) {
  RawClient client(nginx_->port());
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(client.send(get("/hello.txt")));
    std::string response = client.http_response();
    EXPECT_EQ(0u, response.find("HTTP/1.1 200 OK\r\n")) << response;
    EXPECT_NE(std::string::npos, response.find("\r\n\r\nhello over http\n")) << response;
  }
}

TEST_F(HttpPeers, NginxGuardsPrivateWithBasicAuthentication) {
  RawClient client(nginx_->port());
  client.send(get("/private/secret.txt"));
  std::string refused = client.http_response();
  EXPECT_EQ(0u, refused.find("HTTP/1.1 401")) << refused;
  // "fwuser:fwpass" in base64.
  client.send(get("/private/secret.txt", "Authorization: Basic Znd1c2VyOmZ3cGFzcw==\r\n"));
  std::string granted = client.http_response();
  EXPECT_EQ(0u, granted.find("HTTP/1.1 200")) << granted;
  EXPECT_NE(std::string::npos, granted.find("\r\n\r\nsecret\n")) << granted;
}

TEST_F(HttpPeers, NginxTakesPutAndDeleteInUpload) {
  RawClient client(nginx_->port());
  client.send(
      "PUT /upload/new/file.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\n"
      "12345");
  std::string put = client.http_response();
  EXPECT_EQ(0u, put.find("HTTP/1.1 201")) << put << nginx_->log();
  client.send(get("/upload/new/file.txt"));
  std::string back = client.http_response();
  EXPECT_NE(std::string::npos, back.find("\r\n\r\n12345")) << back;
  client.send("DELETE /upload/new/file.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  std::string deleted = client.http_response();
  EXPECT_EQ(0u, deleted.find("HTTP/1.1 204")) << deleted;
}

TEST_F(HttpPeers, TinyproxyForwardsAGetAndTunnelsAConnect) {
  ASSERT_TRUE(proxy_.ready());
  {
    RawClient client(proxy_->port());
    client.send(get("http://" + origin() + "/hello.txt"));
    std::string response = client.http_response();
    EXPECT_EQ(0u, response.find("HTTP/1.1 200")) << response << proxy_->log();
    EXPECT_NE(std::string::npos, response.find("\r\n\r\nhello over http\n")) << response;
  }
  RawClient tunnel(proxy_->port());
  tunnel.send("CONNECT " + origin() + " HTTP/1.1\r\nHost: " + origin() + "\r\n\r\n");
  std::string established = tunnel.http_response();
  EXPECT_NE(std::string::npos, established.find(" 200 ")) << established << proxy_->log();
  tunnel.send(get("/hello.txt"));
  std::string response = tunnel.http_response();
  EXPECT_NE(std::string::npos, response.find("\r\n\r\nhello over http\n")) << response;
}

TEST_F(HttpPeers, TinyproxyWithBasicAuthRefusesStrangers) {
  ASSERT_TRUE(guarded_proxy_.ready());
  std::string target = "http://" + origin() + "/hello.txt";
  {
    RawClient client(guarded_proxy_->port());
    client.send(get(target));
    std::string refused = client.http_response();
    EXPECT_EQ(0u, refused.find("HTTP/1.0 407 ")) << refused;
  }
  RawClient client(guarded_proxy_->port());
  client.send(get(target, "Proxy-Authorization: Basic Znd1c2VyOmZ3cGFzcw==\r\n"));
  std::string granted = client.http_response();
  EXPECT_EQ(0u, granted.find("HTTP/1.1 200")) << granted;
}

// --- HTTP: lighttpd and squid ---------------------------------------------

class StreamingPeers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    lighttpd_.start([] {
      auto server = fwpeers::start_lighttpd();
      server->write_file("root/hello.txt", "hello from lighttpd\n");
      server->write_file("root/cgi/pieces.cgi",
                         "#!/bin/sh\n"
                         "printf 'Content-Type: text/plain\\r\\n\\r\\n'\n"
                         "printf 'one,'\nsleep 0.1\nprintf 'two'\n",
                         0755);
      return server;
    });
    squid_.start([] { return fwpeers::start_squid(); });
    guarded_squid_.start([] {
      return fwpeers::start_squid({fwpeers::kUser, fwpeers::kPassword, false});
    });
    refusing_squid_.start([] { return fwpeers::start_squid({"", "", true}); });
  }
  static void TearDownTestSuite() {
    refusing_squid_.stop();
    guarded_squid_.stop();
    squid_.stop();
    lighttpd_.stop();
  }
  void SetUp() override { ASSERT_TRUE(lighttpd_.ready()); }

  static std::string origin() { return "127.0.0.1:" + std::to_string(lighttpd_->port()); }
  static std::string request(const std::string &method, const std::string &target,
                             const std::string &extra_headers = "") {
    return method + " " + target + " HTTP/1.1\r\nHost: " + origin() + "\r\n" + extra_headers +
           "\r\n";
  }

  static SuitePeer lighttpd_, squid_, guarded_squid_, refusing_squid_;
};
SuitePeer StreamingPeers::lighttpd_, StreamingPeers::squid_, StreamingPeers::guarded_squid_,
    StreamingPeers::refusing_squid_;

TEST_F(StreamingPeers, LighttpdSendsCgiOutputChunkedAsItComes) {
  RawClient client(lighttpd_->port());
  ASSERT_TRUE(client.send(request("GET", "/cgi/pieces.cgi", "Connection: close\r\n")));
  std::string response = client.until_close();
  EXPECT_EQ(0u, response.find("HTTP/1.1 200 OK\r\n")) << response << lighttpd_->log();
  EXPECT_NE(std::string::npos, response.find("Transfer-Encoding: chunked\r\n")) << response;
  // Each piece of the program's output is a chunk of its own (lighttpd
  // may pad a size with zeros), the closing chunk last.
  std::size_t first = response.find("4\r\none,\r\n");
  EXPECT_NE(std::string::npos, first) << response;
  EXPECT_EQ(first + 9, response.find("3\r\ntwo\r\n0\r\n\r\n")) << response;
}

TEST_F(StreamingPeers, SquidForwardsAbsoluteUrlsAndTunnels) {
  ASSERT_TRUE(squid_.ready());
  {
    RawClient client(squid_->port());
    client.send(request("GET", "http://" + origin() + "/hello.txt"));
    std::string response = client.http_response();
    EXPECT_EQ(0u, response.find("HTTP/1.1 200 OK\r\n")) << response << squid_->log();
    EXPECT_NE(std::string::npos, response.find("\r\n\r\nhello from lighttpd\n")) << response;
  }
  RawClient tunnel(squid_->port());
  tunnel.send(request("CONNECT", origin()));
  std::string established = tunnel.http_response();
  EXPECT_EQ(0u, established.find("HTTP/1.1 200 ")) << established << squid_->log();
  tunnel.send(request("GET", "/hello.txt"));
  std::string response = tunnel.http_response();
  EXPECT_NE(std::string::npos, response.find("\r\n\r\nhello from lighttpd\n")) << response;
}

TEST_F(StreamingPeers, SquidWithBasicAuthRefusesStrangers) {
  ASSERT_TRUE(guarded_squid_.ready());
  const std::string target = "http://" + origin() + "/hello.txt";
  {
    RawClient client(guarded_squid_->port());
    client.send(request("GET", target));
    std::string refused = client.http_response();
    EXPECT_EQ(0u, refused.find("HTTP/1.1 407 ")) << refused;
  }
  RawClient client(guarded_squid_->port());
  // "fwuser:fwpass" in base64.
  client.send(request("GET", target, "Proxy-Authorization: Basic Znd1c2VyOmZ3cGFzcw==\r\n"));
  std::string granted = client.http_response();
  EXPECT_EQ(0u, granted.find("HTTP/1.1 200 ")) << granted << guarded_squid_->log();
}

TEST_F(StreamingPeers, SquidWhoseParentRefusesTunnelsStillForwards) {
  ASSERT_TRUE(refusing_squid_.ready());
  {
    RawClient tunnel(refusing_squid_->port());
    tunnel.send(request("CONNECT", origin()));
    std::string refused = tunnel.http_response();
    EXPECT_EQ(0u, refused.find("HTTP/1.1 5")) << refused;
  }
  RawClient client(refusing_squid_->port());
  client.send(request("GET", "http://" + origin() + "/hello.txt"));
  std::string response = client.http_response();
  EXPECT_NE(std::string::npos, response.find("\r\n\r\nhello from lighttpd\n")) << response;
}

// --- SOCKS5: microsocks and dante ------------------------------------------

std::string bytes_of(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes += static_cast<char>(value);
  return bytes;
}

// A CONNECT request to 127.0.0.1:port.
std::string socks_connect(uint16_t port) {
  return bytes_of({5, 1, 0, 1, 127, 0, 0, 1, port >> 8, port & 0xff});
}

class SocksPeers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    target_.start([] { return fwpeers::start_aiosmtpd(); });
  }
  static void TearDownTestSuite() { target_.stop(); }
  void SetUp() override { ASSERT_TRUE(target_.ready()); }

  // Connects through an open SOCKS5 server to the SMTP server and reads
  // its greeting.
  static void expect_connect_through(RawClient &client) {
    client.send(socks_connect(target_->port()));
    std::string reply = client.bytes(10);
    ASSERT_EQ(10u, reply.size());
    EXPECT_EQ(bytes_of({5, 0, 0, 1}), reply.substr(0, 4));
    EXPECT_EQ("220", code_of(client.line()));
  }

  static SuitePeer target_;
};
SuitePeer SocksPeers::target_;

TEST_F(SocksPeers, MicrosocksConnectsWithoutAuthentication) {
  auto server = fwpeers::start_microsocks();
  RawClient client(server->port());
  client.send(bytes_of({5, 1, 0}));
  EXPECT_EQ(bytes_of({5, 0}), client.bytes(2));
  expect_connect_through(client);
}

TEST_F(SocksPeers, MicrosocksChecksUserAndPassword) {
  auto server = fwpeers::start_microsocks({"socksuser", "sockspass"});
  {
    RawClient client(server->port());
    client.send(bytes_of({5, 1, 2}));
    EXPECT_EQ(bytes_of({5, 2}), client.bytes(2));
    client.send(bytes_of({1, 9}) + "socksuser" + bytes_of({5}) + "wrong");
    std::string refused = client.bytes(2);
    ASSERT_EQ(2u, refused.size());
    EXPECT_NE(0, refused[1]);
  }
  RawClient client(server->port());
  client.send(bytes_of({5, 1, 2}));
  EXPECT_EQ(bytes_of({5, 2}), client.bytes(2));
  client.send(bytes_of({1, 9}) + "socksuser" + bytes_of({9}) + "sockspass");
  EXPECT_EQ(bytes_of({1, 0}), client.bytes(2));
  expect_connect_through(client);
}

TEST_F(SocksPeers, DanteConnectsAndBinds) {
  auto server = fwpeers::start_dante();
  {
    RawClient client(server->port());
    client.send(bytes_of({5, 1, 0}));
    EXPECT_EQ(bytes_of({5, 0}), client.bytes(2));
    expect_connect_through(client);
  }
  // BIND: the first reply names the listening address, the second comes
  // when someone connects to it.
  RawClient client(server->port());
  client.send(bytes_of({5, 1, 0}));
  EXPECT_EQ(bytes_of({5, 0}), client.bytes(2));
  client.send(bytes_of({5, 2, 0, 1, 127, 0, 0, 1, 0, 0}));
  std::string bound = client.bytes(10);
  ASSERT_EQ(10u, bound.size()) << server->log();
  ASSERT_EQ(bytes_of({5, 0, 0, 1}), bound.substr(0, 4)) << server->log();
  uint16_t port = static_cast<uint16_t>((static_cast<unsigned char>(bound[8]) << 8) |
                                        static_cast<unsigned char>(bound[9]));
  RawClient incoming(port);
  ASSERT_TRUE(incoming.connected());
  std::string arrived = client.bytes(10);
  ASSERT_EQ(10u, arrived.size()) << server->log();
  EXPECT_EQ(bytes_of({5, 0, 0, 1}), arrived.substr(0, 4));
  incoming.send("through the bind\n");
  EXPECT_EQ("through the bind\n", client.line());
}

TEST_F(SocksPeers, DanteOffersUsernameMethodWhenAsked) {
  auto server = fwpeers::start_dante({true});
  RawClient client(server->port());
  client.send(bytes_of({5, 2, 0, 2}));
  EXPECT_EQ(bytes_of({5, 2}), client.bytes(2));
}

// --- SMTP and multipart forms ------------------------------------------------

TEST(MailAndFormPeers, AiosmtpdGreetsAndAnswersHelo) {
  auto server = fwpeers::start_aiosmtpd();
  RawClient client(server->port());
  std::string greeting = client.line();
  EXPECT_EQ("220", code_of(greeting)) << greeting;
  client.send("HELO fwtest\r\n");
  std::string helo = client.line();
  EXPECT_EQ("250", code_of(helo)) << helo;
}

TEST(MailAndFormPeers, FormEchoReturnsTheParsedMultipartForm) {
  auto server = fwpeers::start_form_echo();
  const std::string body =
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"title\"\r\n\r\n"
      "a title\r\n"
      "--XyZ\r\n"
      "Content-Disposition: form-data; name=\"upload\"; filename=\"a.txt\"\r\n"
      "Content-Type: text/plain\r\n\r\n"
      "file body\r\n"
      "--XyZ--\r\n";
  RawClient client(server->port());
  client.send(
      "POST /form HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
      "Content-Type: multipart/form-data; boundary=XyZ\r\n"
      "Content-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body);
  std::string response = client.until_close();
  EXPECT_NE(std::string::npos, response.find(" 200 ")) << response;
  EXPECT_NE(std::string::npos, response.find("\"form\": {\"title\": [\"a title\"]}")) << response;
  EXPECT_NE(std::string::npos, response.find("\"filename\": \"a.txt\"")) << response;
  EXPECT_NE(std::string::npos, response.find("\"data\": \"file body\"")) << response;
  EXPECT_NE(std::string::npos, response.find("\"path\": \"/form\"")) << response;
}

// --- The harness itself --------------------------------------------------------

TEST(ServerProcessTest, AServerThatEndsEarlyFailsWithItsLog) {
  ServerProcess server("broken");
  try {
    server.start({"/usr/bin/python3", "-c", "print('no such setting'); raise SystemExit(3)"},
                 fwpeers::free_port(), 120s);
    FAIL() << "start() returned";
  } catch (const fwpeers::PeerError &error) {
    std::string text = error.what();
    EXPECT_NE(std::string::npos, text.find("exit code 3")) << text;
    EXPECT_NE(std::string::npos, text.find("no such setting")) << text;
  }
  EXPECT_FALSE(server.running());
}

TEST(ServerProcessTest, StopEndsTheServerAndFreesItsPort) {
  ServerProcess server("listener");
  uint16_t port = fwpeers::free_port();
  std::string script =
      server.write_file("listen.py",
                        "import signal, socket, sys, time\n"
                        "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"  // only SIGKILL ends it
                        "s = socket.socket()\n"
                        "s.bind(('127.0.0.1', int(sys.argv[1])))\n"
                        "s.listen()\n"
                        "time.sleep(60)\n");
  server.stop_grace = 200ms;
  server.start({"/usr/bin/python3", script, std::to_string(port)}, port);
  EXPECT_TRUE(server.running());
  server.stop();
  EXPECT_FALSE(server.running());
  EXPECT_FALSE(fwpeers::wait_for_port(port, 0ms));
}

// A port that answers because another process listens on it (a server of a
// test running beside this one that picked the same port) is not taken for
// the server's: start() waits for its own listener and fails without it.
TEST(ServerProcessTest, APortAnotherProcessHoldsIsNotTakenForTheServer) {
  uint16_t port = fwpeers::free_port();
  int stranger = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(stranger, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, ::bind(stranger, reinterpret_cast<sockaddr *>(&address), sizeof address));
  // A backlog that the start's probes do not fill: nothing accepts them.
  ASSERT_EQ(0, ::listen(stranger, SOMAXCONN));
  ServerProcess server("never-listens");
  server.stop_grace = 200ms;
  EXPECT_THROW(server.start({"/usr/bin/python3", "-c", "import time; time.sleep(60)"}, port, 2s),
               fwpeers::PeerError);
  EXPECT_FALSE(server.running());
  ::close(stranger);
}

TEST(ServerProcessTest, MissingProgramsAreNamed) {
  EXPECT_THROW(fwpeers::find_program("no-such-server-program"), fwpeers::PeerError);
  EXPECT_EQ(0u, fwpeers::find_program("vsftpd").find('/'));
}

TEST(ScriptedServerTest, PlaysItsScriptAndRecordsWhatItGot) {
  ScriptedServer server({
      ScriptedServer::send("220 ready\r\n"),
      ScriptedServer::expect_line("HELLO there"),
      ScriptedServer::send("250 fine\r\n"),
      ScriptedServer::expect_bytes(4),
      ScriptedServer::delay(10ms),
      ScriptedServer::send("bye\r\n"),
      ScriptedServer::close(),
  });
  RawClient client(server.port());
  EXPECT_EQ("220 ready\r\n", client.line());
  client.send("HELLO there\r\n");
  EXPECT_EQ("250 fine\r\n", client.line());
  client.send("ABCD");
  EXPECT_EQ("bye\r\n", client.until_close());
  EXPECT_TRUE(server.finished());
  EXPECT_EQ("HELLO there\r\nABCD", server.received());
}

TEST(ScriptedServerTest, ReportsALineThatDidNotCome) {
  ScriptedServer server({ScriptedServer::expect_line("USER alice"), ScriptedServer::send("x")});
  RawClient client(server.port());
  client.send("USER bob\r\n");
  ASSERT_TRUE(server.wait(120s));
  EXPECT_FALSE(server.finished(0ms));
  std::vector<std::string> failures = server.failures();
  ASSERT_EQ(1u, failures.size());
  EXPECT_NE(std::string::npos, failures[0].find("USER alice")) << failures[0];
  EXPECT_NE(std::string::npos, failures[0].find("USER bob")) << failures[0];
  EXPECT_EQ("USER bob\r\n", server.received());
}

TEST(ScriptedServerTest, ResetsAndTakesTheNextConnection) {
  ScriptedServer server({
      ScriptedServer::expect_line("first"),
      ScriptedServer::reset(),
      ScriptedServer::accept(),
      ScriptedServer::expect_line("second"),
      ScriptedServer::send("ok\n"),
  });
  {
    RawClient client(server.port());
    client.send("first\n");
    EXPECT_EQ("", client.until_close());
    EXPECT_EQ(ECONNRESET, client.error());
  }
  RawClient client(server.port());
  client.send("second\n");
  EXPECT_EQ("ok\n", client.line());
  EXPECT_TRUE(server.finished());
  EXPECT_EQ((std::vector<std::string>{"first\n", "second\n"}), server.received_by_connection());
}

TEST(ScriptedServerTest, GivesUpOnASilentClient) {
  ScriptedServer server({ScriptedServer::expect_line("anything")}, 100ms);
  RawClient client(server.port());
  ASSERT_TRUE(server.wait(120s));
  ASSERT_EQ(1u, server.failures().size());
  EXPECT_NE(std::string::npos, server.failures()[0].find("timed out")) << server.failures()[0];
}

}  // namespace
