// The HTTP client against a real nginx: whole and ranged downloads, a
// range the server ignores, kept-alive connections the server ends,
// redirects, basic authentication, chunked bodies, HEAD and PUT, names
// holding '%', '#' and blanks.
#include <fwsdk/HTTPc.h>
#include <fwsdk/Sock.h>
#include <gtest/gtest.h>

#include <string>

#include "net/http_fixture.h"
#include "peers/real_peers.h"

namespace {

using fwpeers::SuitePeer;
using httptest::read_body;
using httptest::read_file;

// 20 MiB, that is 20971520 bytes.
constexpr size_t kBigSize = 20u << 20;

// Makes data in which a misplaced piece shows. i * 131 alone repeats every 256 bytes, so a shift
// by 256 would go unseen; i / 4099 adds one more every 4099 bytes and breaks that period. Bytes 0,
// 1 and 2 are 0, 131 and 6, and byte 4099 is 138 instead of 137.
std::string pattern(size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
  return data;
}

// Names that a request target must escape, and a content of each.
constexpr const char *kOddNames[] = {"100% done.txt", "hash#name.txt", "a b.txt"};
// The name at the end makes the contents differ, so a reply with the wrong one of these files
// fails the comparison.
std::string odd_content(const std::string &name) { return pattern(70000) + name; }

// The tests share one nginx and its files. The tests that read /hello.txt and /big.bin need them
// unchanged, so a test that writes uses a path of its own.
class HttpNginx : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    big_ = pattern(kBigSize);
    nginx_.start([] {
      fwpeers::NginxOptions options;
      // The reopening test counts on exactly this number. Other tests send more than two requests
      // on one connection and so cross the limit too.
      options.keepalive_requests = 2;
      // The redirects differ in code on purpose: the client follows the 302 and hands the 301 to
      // the caller. max_ranges 0 turns ranges off, so nginx answers such a request with 200 and
      // the whole file.
      options.extra_server_config =
          "    location = /moved { return 302 /hello.txt; }\n"
          "    location = /perm { return 301 /hello.txt; }\n"
          "    location = /loop { return 302 /loop; }\n"
          "    location = /to-odd { return 302 /odd/100%25%20done.txt; }\n"
          "    location /norange/ { max_ranges 0; }\n";
      auto server = fwpeers::start_nginx(options);
      server->write_file("root/hello.txt", "hello over http\n");
      server->write_file("root/big.bin", big_);
      server->write_file("root/norange/big.bin", big_);
      server->write_file("root/private/secret.txt", "secret\n");
      for (const char *name : kOddNames)
        server->write_file(std::string("root/odd/") + name, odd_content(name));
      // nginx replaces the include comments while it sends, so it cannot state the length ahead
      // and has to send the page chunked. The 64 includes of 4001 bytes make it about 256 KB long.
      std::string page;
      for (int i = 0; i < 64; ++i)
        page += "<p>line " + std::to_string(i) + "</p>\n<!--# include file=\"part.txt\" -->\n";
      server->write_file("root/ssi/page.html", page);
      server->write_file("root/ssi/part.txt", std::string(4000, 'p') + "\n");
      return server;
    });
  }
  static void TearDownTestSuite() { nginx_.stop(); }
  // If nginx did not start, the test fails here and its body, which needs the port, is not run.
  void SetUp() override { ASSERT_TRUE(nginx_.ready()); }

  static int port() { return nginx_->port(); }

  static SuitePeer nginx_;
  static std::string big_;
};
SuitePeer HttpNginx::nginx_;
std::string HttpNginx::big_;

TEST_F(HttpNginx, ABigFileArrivesWholeAndEndsWithItsLength) {
  httptest::Connection connection(port());
  ASSERT_EQ(connection.opened, Err_None);
  ServerReply reply{};
  Stream *body = nullptr;
  ASSERT_EQ(HTTPc_Get(connection.http, "/big.bin", &reply, &body), Err_None);
  ASSERT_EQ(reply.reply_code, 200);
  EXPECT_EQ(HTTPc_GetContentLength(connection.http), static_cast<int64_t>(kBigSize));
  Err last = Err_None;
  std::string data = read_body(body, &last);
  // Err_Ended is the normal end of a body, reached here once the stated length has been read while
  // the connection stays open.
  EXPECT_EQ(last, Err_Ended);
  ASSERT_EQ(data.size(), big_.size());
  // EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing 20 MiB of data. The size is
  // compared first to give a readable message.
  EXPECT_TRUE(data == big_);
}

// A download broken off after its first part is resumed at the right
// offset; a server that ignores the range is told apart by the missing
// Content-Range, so the caller never appends a whole body at an offset.
TEST_F(HttpNginx, ARangedGetResumesAndAnIgnoredRangeIsDetected) {
  const uint64_t offset = 3u << 20;
  for (const char *path : {"/big.bin", "/norange/big.bin"}) {
    httptest::Connection connection(port());
    ASSERT_EQ(connection.opened, Err_None);
    // The largest end value asks for everything from the offset on, so the caller need not know
    // the file's size.
    HTTPRange range{offset, UINT64_MAX};
    ASSERT_EQ(HTTPc_SetAttribute(connection.http, HTTPAttribute_Range, sizeof range, &range),
              Err_None);
    ServerReply reply{};
    Stream *body = nullptr;
    ASSERT_EQ(HTTPc_Get(connection.http, path, &reply, &body), Err_None);
    HTTPRange got{};
    uint32_t length = 0;
    // The result is kept and judged per path below: the attribute exists for the partial reply and
    // is Err_NotFound for the whole one.
    Err ranged =
        HTTPc_GetAttribute(connection.http, HTTPAttribute_ContentRange, sizeof got, &length, &got);
    std::string data = read_body(body);
    if (std::string(path) == "/big.bin") {
      EXPECT_EQ(reply.reply_code, 206);
      ASSERT_EQ(ranged, Err_None);
      EXPECT_EQ(got.start, offset);
      // The end is inclusive, so the last byte of the file is 20971519. The body then holds the 17
      // MiB after the first 3 MiB.
      EXPECT_EQ(got.end, kBigSize - 1);
      EXPECT_TRUE(big_.substr(0, offset) + data == big_);
    } else {
      EXPECT_EQ(reply.reply_code, 200);
      EXPECT_EQ(ranged, Err_NotFound);
      // The body starts at byte 0 here although the offset was asked for, so it replaces what the
      // caller has instead of extending it.
      EXPECT_TRUE(data == big_);
    }
  }
}

// nginx ends a connection after two requests: the client opens a new one.
TEST_F(HttpNginx, AConnectionTheServerEndsIsReopened) {
  httptest::Connection connection(port());
  ASSERT_EQ(connection.opened, Err_None);
  std::vector<uint16_t> local_ports;
  for (int round = 0; round < 5; ++round) {
    ServerReply reply{};
    Stream *body = nullptr;
    ASSERT_EQ(HTTPc_Get(connection.http, "/hello.txt", &reply, &body), Err_None) << round;
    uint16_t local = 0;
    // The local port tells the connections apart: it stays the same while a connection is reused
    // and changes when the client opens another.
    ASSERT_EQ(Sock_GetSockName(Sock_FromStream(body), nullptr, &local), Err_None);
    local_ports.push_back(local);
    EXPECT_EQ(read_body(body), "hello over http\n") << round;
  }
  // With two requests per connection, rounds 0 and 1 share the first, 2 and 3 the second, and
  // round 4 is on a third.
  EXPECT_EQ(local_ports[0], local_ports[1]);
  EXPECT_NE(local_ports[1], local_ports[2]);
  EXPECT_EQ(local_ports[2], local_ports[3]);
  EXPECT_NE(local_ports[3], local_ports[4]);
}

TEST_F(HttpNginx, RedirectsAreFollowedOrAnsweredAndLoopsEnd) {
  httptest::Connection connection(port());
  ASSERT_EQ(connection.opened, Err_None);
  ServerReply reply{};
  Stream *body = nullptr;
  // The caller sees just the final reply: code 200 and the target's body, not the 302.
  ASSERT_EQ(HTTPc_Get(connection.http, "/moved", &reply, &body), Err_None);
  EXPECT_EQ(reply.reply_code, 200);
  EXPECT_EQ(read_body(body), "hello over http\n");

  // The 301 is not followed. The caller gets the code and reads the new place from the Location
  // attribute.
  ASSERT_EQ(HTTPc_Get(connection.http, "/perm", &reply, &body), Err_None);
  EXPECT_EQ(reply.reply_code, 301);
  char location[256] = "";
  uint32_t length = 0;
  ASSERT_EQ(HTTPc_GetAttribute(connection.http, HTTPAttribute_Location, sizeof location, &length,
                               location),
            Err_None);
  // The configuration names just a path, but the attribute holds the absolute URL.
  EXPECT_EQ(std::string(location), "http://127.0.0.1:" + std::to_string(port()) + "/hello.txt");

  // /loop redirects to itself, so the client must give up at some point; it reports that as
  // Err_NotFound.
  EXPECT_EQ(HTTPc_Get(connection.http, "/loop", &reply, &body), Err_NotFound);
  // The connection still serves afterwards.
  ASSERT_EQ(HTTPc_Get(connection.http, "/hello.txt", &reply, &body), Err_None);
  EXPECT_EQ(read_body(body), "hello over http\n");
}

// Also once the connection knows it talks to an ordinary web server (as
// the transfer client asks first), whose login is only the basic
// authentication sent with the repeated request.
TEST_F(HttpNginx, BasicAuthenticationLogsInAfterTheFirst401) {
  for (bool identified : {false, true}) {
    SCOPED_TRACE(identified ? "identified" : "unknown server");
    // A new connection for each round, so that the second does not profit from a login made in the
    // first.
    httptest::Connection connection(port(), fwpeers::kUser, fwpeers::kPassword,
                                    "/private/secret.txt");
    ASSERT_EQ(connection.opened, Err_None);
    if (identified) {
      EXPECT_EQ(HTTPc_IsZelvaneServer(connection.http), 0);
    }
    ServerReply reply{};
    Stream *body = nullptr;
    // One call is enough: the client repeats the request with the login by itself, and the caller
    // sees the 200.
    ASSERT_EQ(HTTPc_Get(connection.http, "/private/secret.txt", &reply, &body), Err_None);
    EXPECT_EQ(reply.reply_code, 200);
    EXPECT_EQ(read_body(body), "secret\n");
  }
  httptest::Connection wrong(port(), fwpeers::kUser, "wrong", "/private/secret.txt");
  ASSERT_EQ(wrong.opened, Err_None);
  ServerReply reply{};
  Stream *body = nullptr;
  Err result = HTTPc_Get(wrong.http, "/private/secret.txt", &reply, &body);
  // A refused login may come back as an error or as the 401 reply itself. Both are accepted; a 200
  // is not.
  EXPECT_TRUE(result == Err_NoAccess || (result == Err_None && reply.reply_code == 401))
      << result << " " << reply.reply_code;
}

TEST_F(HttpNginx, ChunkedBodiesAreDecoded) {
  std::string expected;
  // The text has two line ends after the p's: one from the end of part.txt, one from the page
  // after the include.
  for (int i = 0; i < 64; ++i)
    expected += "<p>line " + std::to_string(i) + "</p>\n" + std::string(4000, 'p') + "\n\n";
  httptest::Connection connection(port());
  ASSERT_EQ(connection.opened, Err_None);
  // The second round uses the same connection. It works only if the first read took the chunked
  // body up to its very end, as leftover bytes would be taken for the next reply.
  for (int round = 0; round < 2; ++round) {
    ServerReply reply{};
    Stream *body = nullptr;
    ASSERT_EQ(HTTPc_Get(connection.http, "/ssi/page.html", &reply, &body), Err_None);
    // Makes sure the test covers what it is for: a reply with a stated length would give the same
    // text.
    EXPECT_TRUE(httptest::came_chunked(connection.http));
    Err last = Err_None;
    EXPECT_EQ(read_body(body, &last), expected);
    EXPECT_EQ(last, Err_Ended);
  }
}

TEST_F(HttpNginx, HeadGivesTheSizeOfFilesThatExist) {
  httptest::Connection connection(port());
  ASSERT_EQ(connection.opened, Err_None);
  int64_t size = 0;
  ServerReply reply{};
  ASSERT_EQ(HTTPc_FileSize(connection.http, "/big.bin", &size, &reply), Err_None);
  EXPECT_EQ(size, static_cast<int64_t>(kBigSize));
  // An error page's length is no file size.
  EXPECT_EQ(HTTPc_FileSize(connection.http, "/missing.bin", &size, &reply), Err_NotFound);
  EXPECT_EQ(reply.reply_code, 404);
  // The size is reset to -1, so the value from the call before cannot be mistaken for this file's.
  EXPECT_EQ(size, -1);
  // nginx is no server of the maker: its commands are not sent.
  EXPECT_FALSE(HTTPc_IsZelvaneServer(connection.http));
  // The command is refused with an error of its own, and the download below shows that the file is
  // still there.
  EXPECT_EQ(HTTPc_DeleteFile(connection.http, "/hello.txt", &reply), Err_Unsupported);
  ServerReply after{};
  Stream *body = nullptr;
  ASSERT_EQ(HTTPc_Get(connection.http, "/hello.txt", &after, &body), Err_None);
  EXPECT_EQ(read_body(body), "hello over http\n");
}

TEST_F(HttpNginx, PutStoresTheBodyAndAcceptsTheServersCreatedAndNoContent) {
  const std::string data = pattern(1u << 20);
  httptest::Connection connection(port());
  ASSERT_EQ(connection.opened, Err_None);
  // Both rounds write the same path, so their order matters: the first creates the file and gets
  // 201, the second replaces it and gets 204.
  for (int expected : {201, 204}) {
    // The length is set anew before each put, as nginx needs it to know where the body ends.
    ASSERT_EQ(HTTPc_SetContentLength(connection.http, data.size()), Err_None);
    Stream *stream = nullptr;
    ASSERT_EQ(HTTPc_StartPut(connection.http, "/upload/put.bin", &stream), Err_None);
    uint32_t written = 0;
    ASSERT_EQ(Stream_WriteSync(stream, static_cast<uint32_t>(data.size()), data.data(), &written),
              Err_None);
    ServerReply reply{};
    EXPECT_EQ(HTTPc_EndPut(connection.http, &reply), Err_None);
    EXPECT_EQ(reply.reply_code, expected);
    // Compares the file on the server's disk, so it shows what was stored and not just what was
    // answered.
    EXPECT_TRUE(read_file(nginx_->root() + "/upload/put.bin") == data);
  }
}

// Files whose names hold '%', '#' and blanks arrive whole, asked by their
// decoded path, by their escaped URL and through a redirect to one of them.
TEST_F(HttpNginx, NamesWithPercentHashAndBlanksArriveWhole) {
  httptest::Connection connection(port());
  ASSERT_EQ(connection.opened, Err_None);
  const std::string base = "http://127.0.0.1:" + std::to_string(port());
  // A plain path is taken literally, so its '%' is a character of the name; a full URL is taken as
  // already escaped. Both forms of the first name must reach the server as 100%25%20done.txt. A
  // '#' left as it is would start a fragment and cut the name to "hash".
  const struct {
    std::string asked;
    std::string name;
  } cases[] = {
      {"/odd/100% done.txt", "100% done.txt"},
      {"/odd/hash#name.txt", "hash#name.txt"},
      {"/odd/a b.txt", "a b.txt"},
      {base + "/odd/100%25%20done.txt", "100% done.txt"},
      {base + "/odd/hash%23name.txt", "hash#name.txt"},
      {base + "/odd/a%20b.txt", "a b.txt"},
      {"/to-odd", "100% done.txt"},
  };
  // Seven names go over one connection object, so the server's limit of two requests makes the
  // client reopen it along the way, the redirect included.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.asked);
    ServerReply reply{};
    Stream *body = nullptr;
    ASSERT_EQ(HTTPc_Get(connection.http, c.asked.c_str(), &reply, &body), Err_None);
    EXPECT_EQ(reply.reply_code, 200);
    EXPECT_TRUE(read_body(body) == odd_content(c.name));
  }
}

}  // namespace
