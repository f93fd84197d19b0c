// The HTTP client against scripted servers: the headers it writes, the
// request targets it escapes, the responses it parses, chunked bodies,
// bodies that must not be waited for, redirects, reconnects, tunnels and
// their refusals, refused inputs and masked transcripts.
#include <fwsdk/Base64.h>
#include <fwsdk/File.h>
#include <fwsdk/HTTPc.h>
#include <fwsdk/OS.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Time.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/fw_test.h"
#include "net/http_fixture.h"

namespace {

using namespace httptest;
using namespace std::chrono_literals;

// --- Vocabulary ------------------------------------------------------------

TEST(HttpVocabulary, NamesIdsEncodingsAndReplies) {
  // The expected id carries the direction flags as well as the number, so a row fails when a
  // header is known under the right number but listed for the wrong direction. Content-Length, for
  // example, is 12 with both the request and the response flag.
  struct Case {
    const char *name;
    HTTPAttribute id;
  };
  // The names are in mixed case on purpose: "referer" and "CONTENT-LENGTH" have to be found, so
  // the lookup may not depend on case. An unknown name gives -1.
  const Case cases[] = {
      {"referer", 1 | HTTPAttribute_Request},
      {"CONTENT-LENGTH", 12 | HTTPAttribute_Request | HTTPAttribute_Response},
      {"Set-Cookie", 29 | HTTPAttribute_Response},
      {"Features", 30 | HTTPAttribute_Response},
      {"X-Unknown", static_cast<HTTPAttribute>(-1)},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(HTTPAttribute_ToType(c.name), c.id) << c.name;
    // The number sits in the low eight bits and the flags above them. Both calls must give the
    // same name, so a caller may pass an id with or without its flags. The -1 of an unknown name
    // is no id and is left out.
    if (c.id != static_cast<HTTPAttribute>(-1)) {
      EXPECT_STREQ(HTTPAttribute_ToString(c.id), HTTPAttribute_ToString(c.id & 0xFF));
    }
  }
  EXPECT_STREQ(HTTPAttribute_ToString(25), "Content-Range");
  EXPECT_EQ(HTTPAttribute_ToString(28), nullptr);  // the version has no name
  EXPECT_EQ(HTTPAttribute_ToString(11), nullptr);
  // As with header names, case does not matter, and a coding the client does not know gives -1 and
  // not a default.
  EXPECT_EQ(HTTPTransferEncoding_ToType("CHUNKED"), 1);
  EXPECT_EQ(HTTPTransferEncoding_ToType("gzip"), -1);
  EXPECT_STREQ(HTTPTransferEncoding_FromType(1), "chunked");
  // The reply texts are compared letter for letter, spelling included, so a change of wording in
  // the library has to be made here too.
  EXPECT_STREQ(HTTPReply_ToString(203), "kHTTPReply_Partial: Partial repsonse from GET command.");
  EXPECT_STREQ(HTTPReply_ToString(407),
               "kHTTPReply_ProxyAthentication: Client must authenticate with proxy.");
  EXPECT_EQ(HTTPReply_ToString(418), nullptr);
}

// --- Request headers ---------------------------------------------------------

TEST(HttpRequestHeaders, RangesAndLengthsAreWrittenInTheirForms) {
  // A range names its first and last byte, both inclusive, and UINT64_MAX as the last byte stands
  // for an open end.
  struct Case {
    HTTPAttribute id;
    HTTPRange range;
    const char *line;
  };
  // Range writes "bytes=" and Content-Range writes "bytes " with a blank. With a closed end
  // Content-Range adds a total, taken as the last byte plus one: {0, 99} gives 0-99/100. With an
  // open end no total can be derived, so {5, UINT64_MAX} stops after "5-".
  const Case cases[] = {
      {HTTPAttribute_Range, {100, UINT64_MAX}, "Range: bytes=100-"},
      {HTTPAttribute_Range, {0, 99}, "Range: bytes=0-99"},
      {HTTPAttribute_ContentRange, {0, 99}, "Content-Range: bytes 0-99/100"},
      {HTTPAttribute_ContentRange, {5, UINT64_MAX}, "Content-Range: bytes 5-"},
  };
  for (const Case &c : cases) {
    // A new server and connection for each row keep a range set for one row from reaching the
    // next.
    Script script;
    expect_request(script, "GET /r HTTP/1.1", {c.line});
    send(script, response("200 OK", "", ""));
    ScriptedServer server(script);
    Connection connection(server.port());
    ASSERT_EQ(connection.opened, Err_None);
    // The range is handed over as a binary structure with its size, not as text; the client does
    // the formatting when it writes the request.
    ASSERT_EQ(HTTPc_SetAttribute(connection.http, c.id, sizeof c.range, &c.range), Err_None);
    ServerReply reply{};
    Stream *body = nullptr;
    EXPECT_EQ(HTTPc_Get(connection.http, "/r", &reply, &body), Err_None) << c.line;
    EXPECT_TRUE(server.finished()) << c.line;
  }
}

// The optional headers of a request go with that request only; the ones
// always sent follow in id order, and the Host line names host and port.
TEST(HttpRequestHeaders, OptionalHeadersGoOnceAndTheHostNamesThePort) {
  // The first request is spelled out line by line, down to the blank line that ends its header
  // block, to pin the order of the headers as well as their text.
  Script script;
  script.push_back(ScriptedServer::expect_line("GET /a HTTP/1.1"));
  script.push_back(ScriptedServer::expect_line("Referer: http://from/here"));
  script.push_back(ScriptedServer::expect_line("User-Agent: FerrowynSDK/Win32"));
  script.push_back(ScriptedServer::expect_bytes(sizeof "Host: 127.0.0.1:12345\r\n" - 1));
  script.push_back(ScriptedServer::expect_line("Accept: */*"));
  script.push_back(ScriptedServer::expect_line("Content-length: 0"));
  script.push_back(ScriptedServer::expect_line(""));
  send(script, response("200 OK", "", "one"));
  // Accept was set once, before the first request, and is expected on the second one without being
  // set again.
  expect_request(script, "GET /b HTTP/1.1", {"Accept: */*"});
  send(script, response("200 OK", "", "two"));
  ScriptedServer server(script);
  Connection connection(server.port());
  ASSERT_EQ(connection.opened, Err_None);
  HTTPc *http = connection.http;
  ASSERT_EQ(HTTPc_SetStringAttribute(http, HTTPAttribute_Referer, "http://from/here"), Err_None);
  ASSERT_EQ(HTTPc_SetStringAttribute(http, HTTPAttribute_Accept, "*/*"), Err_None);
  // A length of zero that was set explicitly still has to produce a Content-length line; zero does
  // not mean "not set".
  ASSERT_EQ(HTTPc_SetContentLength(http, 0), Err_None);
  ServerReply reply{};
  Stream *body = nullptr;
  ASSERT_EQ(HTTPc_Get(http, "/a", &reply, &body), Err_None);
  EXPECT_EQ(read_body(body), "one");
  ASSERT_EQ(HTTPc_Get(http, "/b", &reply, &body), Err_None);
  EXPECT_EQ(read_body(body), "two");
  ASSERT_TRUE(server.finished());
  std::string sent = server.received();
  // This makes up for the Host line that the script could check by length alone: now the port is
  // known and the whole line can be compared.
  EXPECT_NE(sent.find("Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"),
            std::string::npos);
}

// CR, LF or NUL in anything that becomes part of a header or request line
// is refused before a byte is sent.
TEST(HttpRequestHeaders, LineBreaksInValuesAndTargetsAreRefused) {
  // The script waits for one byte that should not arrive, so whatever the client does send ends up
  // in the server's record for the last check.
  ScriptedServer server({ScriptedServer::expect_bytes(1)});
  Connection connection(server.port());
  ASSERT_EQ(connection.opened, Err_None);
  HTTPc *http = connection.http;
  // The explicit length keeps the NUL and the "b" after it. Built from the literal alone, the
  // string would end at the NUL and hold just "a".
  const std::string with_nul("a\0b", 3);
  struct Case {
    const char *what;
    std::function<Err()> call;
  };
  // These two stand before the table because the calls in it capture them by reference and run
  // later, in the loop.
  ServerReply reply{};
  Stream *body = nullptr;
  // In the last row CR and LF are percent-escaped inside the host of a URL, so looking for raw
  // line breaks in the argument would not find them.
  const Case cases[] = {
      {"referer",
       [&] { return HTTPc_SetStringAttribute(http, HTTPAttribute_Referer, "a\r\nX: 1"); }},
      {"nul in a value",
       [&] {
         // The call with a size is needed for this row, since a plain C string would end at the
         // NUL and the client would see a harmless "a".
         return HTTPc_SetAttribute(http, HTTPAttribute_Accept,
                                   static_cast<uint32_t>(with_nul.size()), with_nul.data());
       }},
      {"host", [&] { return HTTPc_SetStringAttribute(http, HTTPAttribute_Host, "h\nX: 1"); }},
      {"cookie", [&] { return HTTPc_SetCookie(http, "a=1\r\nX: 1"); }},
      {"user agent", [&] { return HTTPc_SetUserAgent("agent\r\nX: 1"); }},
      {"target", [&] { return HTTPc_Get(http, "/a\r\nX: 1", &reply, &body); }},
      {"host of a URL", [&] { return HTTPc_Get(http, "http://h%0d%0aX:1/a", &reply, &body); }},
  };
  for (const Case &c : cases) EXPECT_EQ(c.call(), Err_Invalid) << c.what;
  EXPECT_EQ(sent_before_close(server, connection), "");
}

// --- Request targets -----------------------------------------------------------

// A decoded path (what a caller or a parsed URL gives) goes out with every
// byte a request target may not hold raw escaped, '%' and '#' included, so
// that the server reads back the same bytes; a Location (escaped text from
// the server) goes out as it came.
struct TargetCase {
  const char *what;
  std::string method;    // GET, HEAD (a size probe) or PUT
  std::string asked;     // what the caller gives
  std::string location;  // when set, the first answer is a 302 with it
  std::string sent;      // the request line the server reads last
};

// GoogleTest finds this through the argument's namespace, so it has to stay in the same namespace
// as TargetCase. Without it a failing row would be shown as a dump of the structure's bytes.
void PrintTo(const TargetCase &c, std::ostream *os) { *os << c.what; }

class HttpRequestTarget : public ::testing::TestWithParam<TargetCase> {};

// A row runs in one or two exchanges. With a Location the client first asks for the path as given
// and gets a 302; the request line that follows, or the sole one without a Location, must carry
// the expected target.
TEST_P(HttpRequestTarget, IsWrittenSoTheServerReadsTheNamedResource) {
  const TargetCase &c = GetParam();
  Script script;
  // The first request line is compared with the path exactly as asked, without escaping. Rows with
  // a Location therefore have to ask for a path that needs none, such as "/old".
  if (!c.location.empty()) {
    expect_request(script, c.method + " " + c.asked + " HTTP/1.1");
    send(script, response("302 Found", "Location: " + c.location + "\r\n", ""));
  }
  script.push_back(ScriptedServer::expect_line(c.method + " " + c.sent + " HTTP/1.1"));
  // A PUT gets no answer at this point: starting it hands back a stream for the content, so the
  // call has to succeed on the request header alone.
  if (c.method != "PUT") send(script, response("200 OK", "", "body"));
  ScriptedServer server(script);
  Connection connection(server.port());
  ASSERT_EQ(connection.opened, Err_None);
  ServerReply reply{};
  if (c.method == "GET") {
    Stream *body = nullptr;
    ASSERT_EQ(HTTPc_Get(connection.http, c.asked.c_str(), &reply, &body), Err_None);
    EXPECT_EQ(read_body(body), "body");
  } else if (c.method == "HEAD") {
    // The size is not compared here; the row is about the request line, and the call just has to
    // succeed.
    int64_t size = -1;
    ASSERT_EQ(HTTPc_FileSize(connection.http, c.asked.c_str(), &size, &reply), Err_None);
  } else {
    Stream *stream = nullptr;
    ASSERT_EQ(HTTPc_StartPut(connection.http, c.asked.c_str(), &stream), Err_None);
  }
  // Starting a PUT does not wait for an answer, so the client can be done while the server is
  // still reading. The wait gives the server time to get through its script before the verdict.
  EXPECT_TRUE(server.wait(120s)) << fwpeers::printable(server.received());
}

// For a caller's path '%' becomes %25 and a blank %20, so "/a%41" goes out as "/a%2541". A full
// URL is decoded first and escaped again: "100%25%20done" is read as "100% done" and comes out
// unchanged. Escapes are written in lower-case hex, as in %c3%a9. In a Location a '%' with two hex
// digits stays as it is, while the one in "50% off" is followed by a blank and becomes %25. The
// URL rows name no port and are still sent on the open connection.
INSTANTIATE_TEST_SUITE_P(
    Targets, HttpRequestTarget,
    ::testing::Values(
        TargetCase{"percent and blank", "GET", "/odd/100% done.txt", "", "/odd/100%25%20done.txt"},
        TargetCase{"hash", "GET", "/odd/hash#name.txt", "", "/odd/hash%23name.txt"},
        TargetCase{"blank", "GET", "/odd/a b.txt", "", "/odd/a%20b.txt"},
        TargetCase{"URL of a percent name", "GET", "http://127.0.0.1/odd/100%25%20done.txt", "",
                   "/odd/100%25%20done.txt"},
        TargetCase{"URL of a hash name", "GET", "http://127.0.0.1/odd/hash%23name.txt", "",
                   "/odd/hash%23name.txt"},
        TargetCase{"an escape that looks valid stays the caller's bytes", "GET", "/a%41", "",
                   "/a%2541"},
        TargetCase{"bytes a target never holds raw", "GET", "/\"<>\\^`{|}[]\x7f", "",
                   "/%22%3c%3e%5c%5e%60%7b%7c%7d%5b%5d%7f"},
        TargetCase{"high bytes", "GET", "/caf\xc3\xa9", "", "/caf%c3%a9"},
        TargetCase{"kept characters and the query", "GET", "/~u/a@b:c&d?q", "", "/~u/a@b:c&d?q"},
        TargetCase{"size probe", "HEAD", "/odd/100% done.txt", "", "/odd/100%25%20done.txt"},
        TargetCase{"put", "PUT", "/odd/hash#name.txt", "", "/odd/hash%23name.txt"},
        TargetCase{"a Location goes out as it came", "GET", "/old", "/odd/100%25%20done;v=1?x=%26",
                   "/odd/100%25%20done;v=1?x=%26"},
        TargetCase{"a Location's fragment is not sent", "GET", "/old", "/odd/page#part",
                   "/odd/page"},
        TargetCase{"a Location's stray bytes are escaped", "GET", "/old", "/odd/50% off\"",
                   "/odd/50%25%20off%22"},
        TargetCase{"a probe follows a Location as it came", "HEAD", "/old", "/new%23name",
                   "/new%23name"}),
    [](const ::testing::TestParamInfo<TargetCase> &info) {
      // The labels hold blanks and apostrophes, which GoogleTest does not accept in a test name,
      // so the index is used. A row put in the middle renumbers the ones after it.
      return "Case" + std::to_string(info.index);
    });

// --- Responses ---------------------------------------------------------------

struct HeaderCase {
  // This also becomes the test's name, so it may hold just letters, digits and underscores and
  // must differ from row to row.
  const char *what;
  // Each line in here has to bring its own CR LF, because the Content-length line is appended
  // directly behind it.
  std::string headers;  // response header lines
  // Header lines are parsed while the GET runs, so a header the client refuses shows up as the
  // result of the GET itself.
  Err get;              // result of the GET
  // Runs on the connection after the GET and reads back what was stored. Rows whose GET fails have
  // an empty check.
  std::function<void(HTTPc *)> check;
};

class HttpResponseHeaders : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HttpResponseHeaders, AreStoredAsTheClientReadsThem) {
  const HeaderCase &c = GetParam();
  Script script;
  expect_request(script, "GET /h HTTP/1.1");
  // The response is put together by hand so that the row's headers come first and a correct length
  // of 2 for "ok" follows. A row that fails does so because of its own headers, not because of the
  // body.
  send(script, "HTTP/1.1 200 OK\r\n" + c.headers + "Content-length: 2\r\n\r\nok");
  ScriptedServer server(script);
  Connection connection(server.port());
  ASSERT_EQ(connection.opened, Err_None);
  ServerReply reply{};
  Stream *body = nullptr;
  // Stops the test when the result differs, so the check does not run on headers from an exchange
  // that went another way.
  ASSERT_EQ(HTTPc_Get(connection.http, "/h", &reply, &body), c.get);
  c.check(connection.http);
}

// Reads a header as text. A failed read and an empty value both come back as an empty string, so a
// caller that must tell them apart passes a result pointer. The size is the room the client is
// told of, including the NUL, and may not go beyond the 1024 bytes of the buffer.
std::string text_attribute(HTTPc *http, HTTPAttribute id, uint32_t size = 256,
                           Err *result = nullptr) {
  char buffer[1024] = "";
  uint32_t length = 0;
  Err got = HTTPc_GetAttribute(http, id, size, &length, buffer);
  if (result != nullptr) *result = got;
  return got == Err_None ? std::string(buffer) : "";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpResponseHeaders,
    ::testing::Values(
        HeaderCase{"server_fits_only_with_room_for_the_nul", "Server: abcde\r\n", Err_None,
                   [](HTTPc *http) {
                     uint32_t length = 0;
                     char buffer[8];
                     // "abcde" needs six bytes with its NUL, so room for five is refused. The
                     // length is reported all the same, without the NUL, so a caller can come back
                     // with length plus one, as the read below does with 6.
                     EXPECT_EQ(HTTPc_GetAttribute(http, HTTPAttribute_Server, 5, &length, buffer),
                               Err_Exceed);
                     EXPECT_EQ(length, 5u);
                     EXPECT_EQ(text_attribute(http, HTTPAttribute_Server, 6), "abcde");
                   }},
        HeaderCase{"cookies_join_without_attributes",
                   "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\nSet-Cookie: a=1\r\n", Err_None,
                   [](HTTPc *http) {
                     // The call takes no size, so the buffer has to be as large as the client's
                     // own field size.
                     char cookie[HTTP_FIELD_SIZE];
                     ASSERT_EQ(HTTPc_GetCookie(http, cookie), Err_None);
                     // Of the three Set-Cookie lines the first loses "; path=/", the second is
                     // joined on with a comma, and the third repeats a=1 and adds nothing.
                     EXPECT_STREQ(cookie, "a=1,b=2");
                   }},
        HeaderCase{"dates_are_times", "Last-Modified: Tue, 14 Dec 1999 10:30:05 GMT\r\n", Err_None,
                   [](HTTPc *http) {
                     // A date header is handed out as a Time structure and not as its text, so the
                     // size passed is that of the structure.
                     Time time{};
                     uint32_t length = 0;
                     ASSERT_EQ(HTTPc_GetAttribute(http, HTTPAttribute_LastModified, sizeof time,
                                                  &length, &time),
                               Err_None);
                     // Seconds since 1970 in GMT: 10939 whole days make 945129600, and 10:30:05
                     // adds 37805.
                     EXPECT_EQ(time.seconds, 945167405u);
                     // A date header that the response did not have is reported as not found and
                     // not as time zero.
                     EXPECT_EQ(
                         HTTPc_GetAttribute(http, HTTPAttribute_Date, sizeof time, &length, &time),
                         Err_NotFound);
                   }},
        HeaderCase{"absent_content_range_is_not_found", "", Err_None,
                   [](HTTPc *http) {
                     HTTPRange range{};
                     uint32_t length = 0;
                     EXPECT_EQ(HTTPc_GetAttribute(http, HTTPAttribute_ContentRange, sizeof range,
                                                  &length, &range),
                               Err_NotFound);
                     // The 2 comes from the Content-length line that the test body appends to
                     // every row's headers.
                     EXPECT_EQ(HTTPc_GetContentLength(http), 2);
                   }},
        HeaderCase{"content_range_needs_three_numbers", "Content-Range: bytes */100\r\n", Err_None,
                   [](HTTPc *http) {
                     HTTPRange range{};
                     uint32_t length = 0;
                     EXPECT_EQ(HTTPc_GetAttribute(http, HTTPAttribute_ContentRange, sizeof range,
                                                  &length, &range),
                               Err_NotFound);
                   }},
        HeaderCase{"long_location_is_refused_not_cut",
                   "Location: http://h/" + std::string(300, 'x') + "\r\n", Err_Exceed,
                   [](HTTPc *) {}},
        HeaderCase{"long_server_is_cut", "Server: " + std::string(300, 's') + "\r\n", Err_None,
                   [](HTTPc *http) {
                     // The room of 1024 bytes is far more than the value needs, so the cut from
                     // 300 to 255 characters happened when the header was stored and not when it
                     // was read. A shortened Server text does no harm, whereas a shortened
                     // Location would name another resource and is refused in the row above.
                     EXPECT_EQ(text_attribute(http, HTTPAttribute_Server, 1024),
                               std::string(255, 's'));
                   }},
        HeaderCase{
            "header_lines_of_8_kib_are_read",
            "X-Big: " + std::string(8000, 'b') + "\r\nServer: after\r\n", Err_None,
            [](HTTPc *http) { EXPECT_EQ(text_attribute(http, HTTPAttribute_Server), "after"); }},
        HeaderCase{"longer_header_lines_are_refused", "X-Big: " + std::string(9000, 'b') + "\r\n",
                   Err_Exceed, [](HTTPc *) {}},
        HeaderCase{"a_boundary_does_not_hold_the_header_block_open",
                   "Content-type: multipart/mixed; boundary=XyZ\r\n", Err_None,
                   [](HTTPc *http) {
                     // The boundary parameter stays part of the stored value; it must not be taken
                     // as a sign that more header lines follow.
                     EXPECT_EQ(text_attribute(http, HTTPAttribute_ContentType),
                               "multipart/mixed; boundary=XyZ");
                   }},
        HeaderCase{"transfer_encoding_is_a_number_of_four_bytes", "", Err_None,
                   [](HTTPc *http) {
                     int type = 0;
                     uint32_t length = 0;
                     EXPECT_EQ(HTTPc_GetAttribute(http, HTTPAttribute_TransferEncoding, 8, &length,
                                                  &type),
                               Err_NotFound);
                   }},
        HeaderCase{"a_line_without_colon_is_invalid", "Nonsense\r\n", Err_Invalid, [](HTTPc *) {}}),
    [](const ::testing::TestParamInfo<HeaderCase> &info) { return std::string(info.param.what); });

// --- Bodies ------------------------------------------------------------------

// A body the connection ends early gives 6 after what came, never the 9
// that ends a whole body (a pump takes 9 for "all there").
constexpr Err kCutShort = Err_NotInited;

struct ChunkCase {
  // This also becomes the test's name, so the same limits on characters apply as for the header
  // rows.
  const char *what;
  std::string body;  // after the header block
  // For a row that ends in an error this is what arrives before the error, since good data is
  // delivered first.
  std::string data;  // what the body stream delivers
  Err last;          // the result that ends it
  // Standing last and with a default, this can be left out by the chunked rows. The row with a
  // counted body replaces it by a Content-length line to show that both kinds of body report an
  // early end in the same way.
  std::string framing = "Transfer-Encoding: chunked\r\n";
};

class HttpChunkedBody : public ::testing::TestWithParam<ChunkCase> {};

// Reads one body to its end or its error and checks both the data and the final result. After a
// good end a second request on the same connection shows that the body was consumed to its last
// byte.
TEST_P(HttpChunkedBody, DecodesOrRefuses) {
  const ChunkCase &c = GetParam();
  Script script;
  expect_request(script, "GET /c HTTP/1.1");
  send(script, "HTTP/1.1 200 OK\r\nServer: good\r\n" + c.framing + "\r\n" + c.body);
  if (c.last == Err_Ended) {
    // A well-ended body leaves the connection ready for the next request.
    expect_request(script, "GET /next HTTP/1.1");
    send(script, response("200 OK", "", "next"));
  } else {
    // Closing is what makes the cut rows end: the client sees the end of the connection instead of
    // waiting for more data until its time-out.
    script.push_back(ScriptedServer::close());
  }
  ScriptedServer server(script);
  Connection connection(server.port());
  ASSERT_EQ(connection.opened, Err_None);
  ServerReply reply{};
  Stream *body = nullptr;
  // The GET succeeds for the broken bodies too, because the header block is in order and the
  // chunks are decoded later, as the stream is read.
  ASSERT_EQ(HTTPc_Get(connection.http, "/c", &reply, &body), Err_None);
  Err last = Err_None;
  EXPECT_EQ(read_body(body, &last), c.data);
  EXPECT_EQ(last, c.last);
  // The end, or the error, stays for any later read.
  char byte = 0;
  uint32_t got = 0;
  // One more read must repeat the final result and not start on the bytes that lie behind it.
  EXPECT_EQ(Stream_Read(body, 1, &byte, &got), c.last);
  // Trailers never replace the response's own headers.
  EXPECT_EQ(text_attribute(connection.http, HTTPAttribute_Server), "good");
  if (c.last == Err_Ended) {
    // The script has no new accept before this request, so it runs on the same connection. If the
    // decoder had left the trailers or the last blank line unread, they would be taken for the
    // start of this response.
    ASSERT_EQ(HTTPc_Get(connection.http, "/next", &reply, &body), Err_None);
    EXPECT_EQ(read_body(body), "next");
    EXPECT_TRUE(server.finished());
  }
}

// Sizes are hexadecimal: "1a" announces 26 bytes, "A" announces 10 and "2000" announces 8192, of
// which 4196 arrive before the cut. "000000001" has the value 1 and is refused for its nine digits
// alone. In "abcdXY0" the four bytes are delivered first, and the error follows because XY stands
// where CR LF has to be. Malformed framing gives Err_Syntax, while a connection that ends too
// early gives kCutShort.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpChunkedBody,
    ::testing::Values(
        ChunkCase{"one_chunk", "4\r\nabcd\r\n0\r\n\r\n", "abcd", Err_Ended},
        ChunkCase{"extension_after_the_size",
                  "1a;ext=1\r\n" + std::string(26, 'z') + "\r\n0\r\n\r\n", std::string(26, 'z'),
                  Err_Ended},
        ChunkCase{"odd_digit_count_and_several_chunks", "A\r\n0123456789\r\n3\r\nabc\r\n0\r\n\r\n",
                  "0123456789abc", Err_Ended},
        ChunkCase{"trailers_are_skipped", "2\r\nhi\r\n0\r\nServer: evil\r\nX-T: 1\r\n\r\n", "hi",
                  Err_Ended},
        ChunkCase{"nine_digits_are_too_many", "000000001\r\nx\r\n0\r\n\r\n", "", Err_Syntax},
        ChunkCase{"a_sign_is_no_size", "-1\r\nx\r\n0\r\n\r\n", "", Err_Syntax},
        ChunkCase{"letters_are_no_size", "zz\r\nx\r\n0\r\n\r\n", "", Err_Syntax},
        ChunkCase{"empty_size_line", "\r\nx\r\n", "", Err_Syntax},
        ChunkCase{"chunk_not_ended_by_crlf", "4\r\nabcdXY0\r\n\r\n", "abcd", Err_Syntax},
        ChunkCase{"cut_inside_a_chunk", "8\r\nabc", "abc", kCutShort},
        ChunkCase{"cut_after_a_chunk", "4\r\nabcd\r\n", "abcd", kCutShort},
        ChunkCase{"cut_before_the_crlf_of_a_chunk", "4\r\nabcd", "abcd", kCutShort},
        ChunkCase{"cut_inside_a_size_line", "4\r\nabcd\r\n1", "abcd", kCutShort},
        ChunkCase{"cut_inside_a_chunk_larger_than_what_follows",
                  "2000\r\n" + std::string(4196, 'q'), std::string(4196, 'q'), kCutShort},
        ChunkCase{"counted_body_shorter_than_its_length", "abcd", "abcd", kCutShort,
                  "Content-length: 10\r\n"}),
    [](const ::testing::TestParamInfo<ChunkCase> &info) { return std::string(info.param.what); });

// 204, 304 and HEAD answers carry no body even when they name a length: the
// client neither waits for one nor takes the next response for it.
TEST(HttpBodies, NoBodyIsReadFor204And304) {
  for (const char *status : {"204 No Content", "304 Not Modified"}) {
    Script script;
    expect_request(script, "GET /empty HTTP/1.1");
    // The length names ten bytes that are not sent. A client that believed it would take "HTTP/1.1
    // 2", the first ten bytes of the next response, for this body.
    send(script, std::string("HTTP/1.1 ") + status + "\r\nContent-length: 10\r\n\r\n");
    expect_request(script, "GET /after HTTP/1.1");
    send(script, response("200 OK", "", "after"));
    ScriptedServer server(script);
    Connection connection(server.port());
    ASSERT_EQ(connection.opened, Err_None);
    ServerReply reply{};
    Stream *body = nullptr;
    // The clock covers the GET and the reading of the body, because a wait for the missing bytes
    // could happen in either.
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(HTTPc_Get(connection.http, "/empty", &reply, &body), Err_None);
    Err last = Err_None;
    EXPECT_EQ(read_body(body, &last), "");
    EXPECT_EQ(last, Err_Ended);
    // Far below the 61 s time-out a wait for the announced body would take.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << status;
    ASSERT_EQ(HTTPc_Get(connection.http, "/after", &reply, &body), Err_None);
    EXPECT_EQ(reply.reply_code, 200);
    EXPECT_EQ(read_body(body), "after") << status;
    EXPECT_TRUE(server.finished()) << status;
  }
}

// A body the caller did not read is read away (when short) before the next
// request, so its bytes are never taken for the next response.
TEST(HttpBodies, AnUnreadBodyDoesNotSpillIntoTheNextResponse) {
  Script script;
  expect_request(script, "GET /first HTTP/1.1");
  // The body contains something close to a status line and ends in CR LF, so left-over bytes would
  // form a complete line in front of the real response.
  send(script, response("404 Not Found", "", "<html>HTTP/1.1 200 fake</html>\r\n"));
  expect_request(script, "GET /second HTTP/1.1");
  send(script, response("200 OK", "", "real"));
  ScriptedServer server(script);
  Connection connection(server.port());
  ASSERT_EQ(connection.opened, Err_None);
  ServerReply reply{};
  Stream *body = nullptr;
  ASSERT_EQ(HTTPc_Get(connection.http, "/first", &reply, &body), Err_None);
  // A 404 is an answer and not a failed call: the GET returns Err_None and the code has to be read
  // from the reply.
  EXPECT_EQ(reply.reply_code, 404);
  ASSERT_EQ(HTTPc_Get(connection.http, "/second", &reply, &body), Err_None);
  EXPECT_EQ(reply.reply_code, 200);
  EXPECT_EQ(read_body(body), "real");
  EXPECT_TRUE(server.finished());
}

// --- The request loop --------------------------------------------------------

TEST(HttpRequestLoop, ARedirectLoopEndsAfterFiveRedirects) {
  Script script;
  // Six exchanges are the first request plus five redirects. The sixth 302 is not followed and
  // turns into Err_NotFound.
  for (int i = 0; i < 6; ++i) {
    expect_request(script, "GET /loop HTTP/1.1");
    send(script, response("302 Found", "Location: /loop\r\n", ""));
  }
  ScriptedServer server(script);
  Connection connection(server.port());
  ASSERT_EQ(connection.opened, Err_None);
  ServerReply reply{};
  Stream *body = nullptr;
  EXPECT_EQ(HTTPc_Get(connection.http, "/loop", &reply, &body), Err_NotFound);
  EXPECT_TRUE(server.finished());
  // With the request failed there is no body to read, and the caller's pointer is still null.
  EXPECT_EQ(body, nullptr);
}

TEST(HttpRequestLoop, RedirectsOnTheSameServerAreFollowedOthersAnswered) {
  Script script;
  expect_request(script, "GET /old HTTP/1.1");
  // This redirect carries a body, which has to be out of the way before the next request can use
  // the same connection. The escaped blank must come back as it was sent, not as %2520.
  send(script, response("302 Found", "Location: /new%20name\r\n", "moved"));
  expect_request(script, "GET /new%20name HTTP/1.1");
  // The second Location names another host. The client does not leave its server for it but
  // returns the 302 as the answer, so the caller can decide what to do with the address.
  send(script, response("302 Found", "Location: http://elsewhere.test/x\r\n", ""));
  ScriptedServer server(script);
  Connection connection(server.port());
  ASSERT_EQ(connection.opened, Err_None);
  ServerReply reply{};
  Stream *body = nullptr;
  // A redirect that is not followed counts as a success, and the last Location is there for the
  // caller to read.
  ASSERT_EQ(HTTPc_Get(connection.http, "/old", &reply, &body), Err_None);
  EXPECT_EQ(reply.reply_code, 302);
  EXPECT_EQ(text_attribute(connection.http, HTTPAttribute_Location), "http://elsewhere.test/x");
  EXPECT_TRUE(server.finished());
}

// A kept-alive connection that the server dropped is reopened once and the
// request sent again.
TEST(HttpRequestLoop, AConnectionDroppedByTheServerIsReopened) {
  Script script;
  expect_request(script, "GET /one HTTP/1.1");
  send(script, response("200 OK", "", "first"));
  script.push_back(ScriptedServer::close());
  const size_t closed = script.size();  // steps passed once the server has closed
  script.push_back(ScriptedServer::accept());
  expect_request(script, "GET /two HTTP/1.1");
  send(script, response("200 OK", "", "second"));
  ScriptedServer server(script);
  Connection connection(server.port());
  ASSERT_EQ(connection.opened, Err_None);
  ServerReply reply{};
  Stream *body = nullptr;
  ASSERT_EQ(HTTPc_Get(connection.http, "/one", &reply, &body), Err_None);
  EXPECT_EQ(read_body(body), "first");
  // Without this wait the second request could go out before the close has taken place, and the
  // test would pass or fail by timing.
  ASSERT_TRUE(server.reached(closed)) << "the server did not close the first connection";
  ASSERT_EQ(HTTPc_Get(connection.http, "/two", &reply, &body), Err_None);
  EXPECT_EQ(read_body(body), "second");
  EXPECT_TRUE(server.finished());
  // Two connections show that the second request went over a new one and that the client did not
  // reconnect more often than needed.
  EXPECT_EQ(server.received_by_connection().size(), 2u);
}

TEST(HttpRequestLoop, SecureUrlsAreRefusedAndNeverSent) {
  ScriptedServer server({ScriptedServer::expect_bytes(1)});
  Connection connection(server.port());
  ASSERT_EQ(connection.opened, Err_None);
  // Takes away what was logged before, so that the message looked for below must come from the
  // calls in this test.
  fwtest::take_debug_output();
  ServerReply reply{};
  Stream *body = nullptr;
  EXPECT_EQ(HTTPc_Get(connection.http, "https://127.0.0.1/x", &reply, &body), Err_Unsupported);
  // The scheme is recognised in capitals as well, and the HTTPSU form is refused like https.
  EXPECT_EQ(HTTPc_Get(connection.http, "HTTPSU://127.0.0.1/x", &reply, &body), Err_Unsupported);
  Stream *stream = nullptr;
  EXPECT_EQ(HTTPc_StartPut(connection.http, "https://127.0.0.1/x", &stream), Err_Unsupported);
  EXPECT_NE(fwtest::take_debug_output().find("security layer"), std::string::npos);
  HTTPc *secure = nullptr;
  // Port 443 is enough to be refused at opening, although no URL with a scheme is involved.
  EXPECT_EQ(HTTPc_Open(nullptr, "127.0.0.1", 443, nullptr, nullptr, nullptr, &secure),
            Err_Unsupported);
  EXPECT_EQ(secure, nullptr);
  EXPECT_EQ(sent_before_close(server, connection), "");
}

TEST(HttpRequestLoop, ARedirectToASecureUrlIsRefused) {
  Script script;
  expect_request(script, "GET /s HTTP/1.1");
  send(script, response("302 Found", "Location: https://127.0.0.1/s\r\n", ""));
  ScriptedServer server(script);
  Connection connection(server.port());
  ServerReply reply{};
  Stream *body = nullptr;
  // A redirect to a secure URL is an error, unlike one to another host, which is handed to the
  // caller as a plain 302. The target is on the same host, so it is the scheme that decides.
  EXPECT_EQ(HTTPc_Get(connection.http, "/s", &reply, &body), Err_Unsupported);
  EXPECT_TRUE(server.finished());
}

// --- Proxies -----------------------------------------------------------------

struct ProxyFixture {
  // The fixture owns the proxy settings and deletes them at its end. The tests declare it before
  // the Connection that gets the pointer, so that it is destroyed after that connection.
  Proxy *proxy = Proxy_New();
  // The port is that of the scripted server, which plays the proxy. The origin's name and port are
  // given to the Connection instead.
  explicit ProxyFixture(int port, bool with_user = true) {
    Proxy_SetEnabled(proxy, 1);
    Proxy_SetServer(proxy, Proxy_SlotHTTP, "127.0.0.1", port);
    if (with_user) Proxy_SetUser(proxy, Proxy_SlotHTTP, "pxuser", "pxpass");
  }
  ~ProxyFixture() { Proxy_Delete(proxy); }
};

// Scripts the whole header block of a CONNECT request, in order and with the blank line at its
// end. The credentials line belongs to the user and password that ProxyFixture sets, so the two
// must be changed together, and a fixture without a user does not fit this script.
void expect_connect(Script &script) {
  script.push_back(ScriptedServer::expect_line("CONNECT origin.test:8080 HTTP/1.1"));
  script.push_back(ScriptedServer::expect_line("Host: origin.test:8080"));
  script.push_back(ScriptedServer::expect_line("User-Agent: FerrowynSDK/Win32"));
  script.push_back(ScriptedServer::expect_line("Proxy-Connection: Keep-Alive"));
  script.push_back(ScriptedServer::expect_line("Proxy-Authorization: Basic " +
                                               std::string("cHh1c2VyOnB4cGFzcw==")));
  script.push_back(ScriptedServer::expect_line(""));
}

// Through the tunnel the site gets its own headers, the proxy its own; a
// reconnect inside the tunnel keeps the headers set for the request.
TEST(HttpProxy, TunnelKeepsTheRequestHeadersAcrossAReconnect) {
  Script script;
  expect_connect(script);
  send(script, "HTTP/1.0 200 Connection established\r\n\r\n");
  // Inside the tunnel the request line holds the path alone, and the proxy's credentials are not
  // repeated to the site.
  script.push_back(ScriptedServer::expect_line("GET /a HTTP/1.1"));
  script.push_back(ScriptedServer::expect_line("User-Agent: FerrowynSDK/Win32"));
  script.push_back(ScriptedServer::expect_line("Host: origin.test:8080"));
  script.push_back(ScriptedServer::expect_line(""));
  // The response announces the close and also sets a cookie; the cookie has to survive the
  // reconnect and appears in the second request.
  send(script, response("200 OK", "Connection: close\r\nSet-Cookie: s=1\r\n", "aaa"));
  script.push_back(ScriptedServer::close());
  script.push_back(ScriptedServer::accept());
  // A new connection to the proxy knows nothing of the old tunnel, so the CONNECT with its
  // credentials has to be sent again before the request.
  expect_connect(script);
  send(script, "HTTP/1.1 200 Connection established\r\n\r\n");
  script.push_back(ScriptedServer::expect_line("GET /b HTTP/1.1"));
  script.push_back(ScriptedServer::expect_line("User-Agent: FerrowynSDK/Win32"));
  script.push_back(ScriptedServer::expect_line("Host: origin.test:8080"));
  script.push_back(ScriptedServer::expect_line("Range: bytes=3-"));
  script.push_back(ScriptedServer::expect_line("Cookie: s=1"));
  script.push_back(ScriptedServer::expect_line(""));
  // Bytes 3 to 5 are three bytes, the "bbb" of the body, out of a total of 6.
  send(script, response("206 Partial Content", "Content-Range: bytes 3-5/6\r\n", "bbb"));
  ScriptedServer server(script);
  ProxyFixture fixture(server.port());
  Connection connection(8080, nullptr, nullptr, nullptr, fixture.proxy, "origin.test");
  ASSERT_EQ(connection.opened, Err_None) << server.received();
  ServerReply reply{};
  Stream *body = nullptr;
  ASSERT_EQ(HTTPc_Get(connection.http, "/a", &reply, &body), Err_None);
  EXPECT_EQ(read_body(body), "aaa");
  // The range is set while the old connection is already gone. It must not be used up or dropped
  // by the CONNECT that the reconnect sends first.
  HTTPRange range{3, UINT64_MAX};
  ASSERT_EQ(HTTPc_SetAttribute(connection.http, HTTPAttribute_Range, sizeof range, &range),
            Err_None);
  ASSERT_EQ(HTTPc_Get(connection.http, "/b", &reply, &body), Err_None);
  EXPECT_EQ(reply.reply_code, 206);
  EXPECT_EQ(read_body(body), "bbb");
  EXPECT_TRUE(server.finished());
}

struct RefusalCase {
  const char *what;
  const char *answer;
  // The result that opening the connection has to give; the tunnel is set up at that point and not
  // with the first request.
  Err opened;
};

class HttpProxyRefusal : public ::testing::TestWithParam<RefusalCase> {};

// A refused tunnel is never taken for an open one.
TEST_P(HttpProxyRefusal, GivesAnErrorAndNoConnection) {
  const RefusalCase &c = GetParam();
  Script script;
  expect_connect(script);
  send(script, c.answer);
  ScriptedServer server(script);
  ProxyFixture fixture(server.port());
  Connection connection(8080, nullptr, nullptr, nullptr, fixture.proxy, "origin.test");
  EXPECT_EQ(connection.opened, c.opened);
  EXPECT_EQ(connection.http, nullptr);
  EXPECT_TRUE(server.finished());
}

// 407 is kept apart as Err_NoAccess, so a caller can ask for other credentials. Other refusals
// give Err_Fail, including the redirect, which is not followed, and an answer that is no HTTP
// status line gives Err_Invalid. There is no 5xx row because a 5xx answer does not end the
// attempt, as the next test shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpProxyRefusal,
    ::testing::Values(RefusalCase{"authentication",
                                  "HTTP/1.0 407 Proxy Authentication Required\r\n"
                                  "Content-length: 5\r\n\r\nnope!",
                                  Err_NoAccess},
                      RefusalCase{"forbidden", "HTTP/1.0 403 Forbidden\r\n\r\n", Err_Fail},
                      RefusalCase{"redirect", "HTTP/1.1 302 Found\r\nLocation: /x\r\n\r\n",
                                  Err_Fail},
                      RefusalCase{"garbage", "SSH-2.0-OpenSSH\r\n", Err_Invalid}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.what); });

// A proxy that answers the tunnel with 5xx is sent absolute URLs instead,
// with its credentials on every request, their paths escaped as on a
// direct connection.
TEST(HttpProxy, A5xxToTheTunnelSwitchesToAbsoluteUrls) {
  using Case = std::pair<std::string, std::string>;  // asked, sent
  const Case paths[] = {
      {"/f", "/f"}, {"/odd/100% done#.txt", "/odd/100%25%20done%23.txt"}, {"/g", "/g"}};
  Script script;
  expect_connect(script);
  send(script, "HTTP/1.1 503 Service Unavailable\r\nContent-length: 0\r\n\r\n");
  // The refused tunnel's connection is not used again; the client connects anew for its first
  // request with an absolute URL.
  script.push_back(ScriptedServer::accept());
  for (const auto &[asked, sent] : paths) {
    script.push_back(
        ScriptedServer::expect_line("GET http://origin.test:8080" + sent + " HTTP/1.1"));
    script.push_back(ScriptedServer::expect_line("User-Agent: FerrowynSDK/Win32"));
    script.push_back(ScriptedServer::expect_line("Host: origin.test:8080"));
    script.push_back(ScriptedServer::expect_line("Proxy-Authorization: Basic " +
                                                 std::string("cHh1c2VyOnB4cGFzcw==")));
    script.push_back(ScriptedServer::expect_line("Proxy-Connection: Keep-Alive"));
    script.push_back(ScriptedServer::expect_line(""));
    // The body repeats the path that was asked, which ties each answer to its request when the
    // client reads it back.
    send(script, response("200 OK", "", asked));
    // Through a proxy that takes absolute URLs each request has its own
    // connection.
    if (asked != "/g") {
      // The last path gets no close and accept, because no request follows it and the script would
      // wait for a connection that does not come.
      script.push_back(ScriptedServer::close());
      script.push_back(ScriptedServer::accept());
    }
  }
  ScriptedServer server(script);
  ProxyFixture fixture(server.port());
  Connection connection(8080, nullptr, nullptr, nullptr, fixture.proxy, "origin.test");
  ASSERT_EQ(connection.opened, Err_None) << server.received();
  for (const auto &[asked, sent] : paths) {
    ServerReply reply{};
    Stream *body = nullptr;
    ASSERT_EQ(HTTPc_Get(connection.http, asked.c_str(), &reply, &body), Err_None) << asked;
    EXPECT_EQ(read_body(body), asked);
  }
  // The connection is closed by hand before the server's verdict is taken, and the pointer is
  // cleared so that the closed handle is not used again.
  HTTPc_Close(connection.http);
  connection.http = nullptr;
  EXPECT_TRUE(server.finished());
}

// --- Transcripts ---------------------------------------------------------------

TEST(HttpTranscript, MasksCredentialsAndCookies) {
  const std::string cache = fwtest::sandbox() + "/cache";
  std::filesystem::create_directories(cache);
  // Maps the SDK's /C drive to the sandbox folder, which is where the transcript is looked for
  // later. The folder is created first and the log switched on afterwards, before the connection
  // is opened.
  ASSERT_EQ(File_InitSystem(1, nullptr, ("/C|" + cache).c_str()), Err_None);
  HTTPc_EnableLog(1);
  Script script;
  script.push_back(ScriptedServer::expect_line("GET /t HTTP/1.1"));
  script.push_back(ScriptedServer::expect_line("User-Agent: FerrowynSDK/Win32"));
  // As in the header test, the Host line is checked by its 23 bytes, since the port is not known
  // yet.
  script.push_back(ScriptedServer::expect_bytes(sizeof "Host: 127.0.0.1:12345\r\n" - 1));
  script.push_back(ScriptedServer::expect_line("Cookie: secretcookie=1"));
  script.push_back(ScriptedServer::expect_line("Authorization: basic c2VjcmV0"));
  script.push_back(ScriptedServer::expect_line("Passwd-Change: bm90aGluZw"));
  script.push_back(ScriptedServer::expect_line(""));
  send(script, response("200 OK", "Set-Cookie: servercookie=2; path=/\r\n", "body"));
  ScriptedServer server(script);
  {
    // The inner block ends the connection before the log is switched off and the file is read. The
    // server stays outside it, because its port is part of the file's name.
    Connection connection(server.port());
    ASSERT_EQ(connection.opened, Err_None);
    HTTPc *http = connection.http;
    ASSERT_EQ(HTTPc_SetCookie(http, "secretcookie=1"), Err_None);
    ASSERT_EQ(HTTPc_SetStringAttribute(http, HTTPAttribute_Authorization, "basic c2VjcmV0"),
              Err_None);
    ASSERT_EQ(HTTPc_SetStringAttribute(http, HTTPAttribute_PasswdChange, "bm90aGluZw"), Err_None);
    ServerReply reply{};
    Stream *body = nullptr;
    ASSERT_EQ(HTTPc_Get(http, "/t", &reply, &body), Err_None);
    EXPECT_TRUE(server.finished());
  }
  // The switch takes no connection, so it is turned off here to keep later connections from being
  // logged.
  HTTPc_EnableLog(0);
  File_ExitSystem();
  std::ifstream in(cache + "/127.0.0.1-" + std::to_string(server.port()) + ".log");
  std::stringstream all;
  all << in.rdbuf();
  std::string transcript = all.str();
  // Sent lines are marked "==>" and received ones "<==". These checks also show that there is a
  // transcript at all; with an empty one the search for secrets below would prove nothing.
  EXPECT_NE(transcript.find("==> GET /t HTTP/1.1\r\n"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("<== HTTP/1.1 200 OK\r\n"), std::string::npos) << transcript;
  // The header's name stays readable and its value is replaced by five dashes, whatever its
  // length.
  EXPECT_NE(transcript.find("==> Authorization: -----\r\n"), std::string::npos) << transcript;
  // The list covers both directions: three values that the client sent and the cookie that the
  // server set.
  for (const char *secret : {"c2VjcmV0", "bm90aGluZw", "secretcookie", "servercookie"})
    EXPECT_EQ(transcript.find(secret), std::string::npos) << secret << "\n" << transcript;
}

}  // namespace

namespace {

using namespace httptest;

// --- Sharing and stopping -----------------------------------------------------

TEST(HttpConnections, OpenSingleSharesByHostPortUserAndPassword) {
  ScriptedServer server({ScriptedServer::accept(), ScriptedServer::delay(300ms)});
  HTTPc *first = nullptr;
  HTTPc *same = nullptr;
  HTTPc *other = nullptr;
  HTTPc *anonymous = nullptr;
  // The second call with the same host, port, user and password returns the handle of the first
  // one and counts as another owner, so it needs a Close of its own.
  ASSERT_EQ(HTTPc_OpenSingle(nullptr, "127.0.0.1", server.port(), "u", "p", "/", &first), Err_None);
  ASSERT_EQ(HTTPc_OpenSingle(nullptr, "127.0.0.1", server.port(), "u", "p", "/", &same), Err_None);
  EXPECT_EQ(same, first);
  // Marks the explorer as one of the two owners, which leaves the other one to count as a
  // transfer.
  HTTPc_SetUseByExplore(first, 1);
  EXPECT_TRUE(HTTPc_IsBeingUsedByTransfer(first));  // two owners
  // Used by the explorer and a transfer at once: a stop changes nothing.
  EXPECT_EQ(HTTPc_StoppingConnection(first), 1);
  ASSERT_EQ(HTTPc_OpenSingle(nullptr, "127.0.0.1", server.port(), "u", "other", "/", &other),
            Err_None);
  EXPECT_NE(other, first);
  // Without a user and a password nothing is shared.
  ASSERT_EQ(
      HTTPc_OpenSingle(nullptr, "127.0.0.1", server.port(), nullptr, nullptr, "/", &anonymous),
      Err_None);
  EXPECT_NE(anonymous, first);
  // With two owners this gives up one of them and leaves the handle open, which is why it can
  // still be asked about on the next line.
  EXPECT_EQ(HTTPc_Close(same), Err_None);
  EXPECT_FALSE(HTTPc_IsBeingUsedByTransfer(first));  // the explorer's alone now
  EXPECT_EQ(HTTPc_Close(first), Err_None);
  EXPECT_EQ(HTTPc_Close(other), Err_None);
  EXPECT_EQ(HTTPc_Close(anonymous), Err_None);
  EXPECT_EQ(HTTPc_Close(nullptr), Err_Parameter);
}

TEST(HttpConnections, AStoppedConnectionEndsItsRequestsWithCancel) {
  ScriptedServer server({ScriptedServer::expect_bytes(1)});
  Connection connection(server.port());
  ASSERT_EQ(connection.opened, Err_None);
  // The result is 0 when the stop takes effect; the shared connection in the test above answers 1
  // instead.
  EXPECT_EQ(HTTPc_StoppingConnection(connection.http), 0);
  ServerReply reply{};
  Stream *body = nullptr;
  // The stop came before the request and still holds for it, and for the ping after it: a stopped
  // connection stays stopped.
  EXPECT_EQ(HTTPc_Get(connection.http, "/x", &reply, &body), Err_Cancel);
  EXPECT_EQ(HTTPc_Ping(connection.http), Err_Cancel);
  EXPECT_EQ(sent_before_close(server, connection), "");
}

// A stop from another thread ends a request that waits for a server that
// never answers at once, not after the socket's time-out (and its repeat).
TEST(HttpConnections, AStopFromAnotherThreadEndsAWaitingRequestAtOnce) {
  struct Case {
    const char *what;
    std::function<Err(HTTPc *)> call;
  };
  // Each of these calls sends its own kind of request and then waits for an answer, so each needs
  // to notice the stop in its wait.
  const Case cases[] = {
      {"GET",
       [](HTTPc *http) {
         ServerReply reply{};
         Stream *body = nullptr;
         return HTTPc_Get(http, "/never", &reply, &body);
       }},
      {"file size probe",
       [](HTTPc *http) {
         int64_t size = 0;
         return HTTPc_FileSize(http, "/never", &size, nullptr);
       }},
      {"folder probe",
       [](HTTPc *http) {
         int folder = 0;
         return HTTPc_IsDirectory(http, "/never/", &folder, nullptr);
       }},
      {"ping", [](HTTPc *http) { return HTTPc_Ping(http); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The server takes the first byte of the request and then stays silent for 120 s, longer than
    // the limit checked below, so an answer or a close from its side cannot pass for the stop.
    ScriptedServer server({ScriptedServer::expect_bytes(1), ScriptedServer::delay(120s)});
    Connection connection(server.port());
    ASSERT_EQ(connection.opened, Err_None);
    auto start = std::chrono::steady_clock::now();
    // The stop comes once the request has reached the server: the call
    // waits for the answer then, however slow the machine.
    std::atomic<bool> stopped{false};
    std::thread stopper([&connection, &server, &stopped] {
      EXPECT_TRUE(server.reached(1));
      // The flag is set before the stop itself. Set afterwards, it could still be false when the
      // cancelled call returns, and the check that the call had waited would fail by chance.
      stopped = true;
      EXPECT_EQ(HTTPc_StoppingConnection(connection.http), 0);
    });
    EXPECT_EQ(c.call(connection.http), Err_Cancel);
    // The flag and the time are both taken before the join. Once the thread is joined the flag
    // would be true even for a call that had returned too early.
    const bool waited = stopped;
    auto took = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_TRUE(waited);   // it did wait for the server until the stop
    EXPECT_LT(took, 60s);  // and ended with the stop, not with the server
  }
}

}  // namespace
