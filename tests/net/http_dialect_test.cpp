// The dialect of the maker's servers against a scripted server: the Server
// word, the probe of "/~/", logins and account states, the WebSEAL
// junction, Features, range digests, final paths (decoded once), listings,
// PUT with a Content-Range, password changes and the logout on close.
#include <fwsdk/HTTPc.h>
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/http_fixture.h"

namespace {

using namespace httptest;

// "anna:pw" in Base64.
const std::string kAuthorization = "Authorization: basic YW5uYTpwdw==";

// Each header in headers must bring its own "\r\n", because the line end added here is the blank
// line that closes the head. With empty headers the answer is the status line followed directly by
// that blank line.
std::string head_answer(const std::string &status, const std::string &headers) {
  return "HTTP/1.1 " + status + "\r\n" + headers + "\r\n";
}

// The probe that finds a server of the maker.
void expect_root_probe(Script &script, const std::string &server) {
  // Script steps run in order, so a test has to add this pair at the point where the client first
  // needs to know what server it talks to.
  expect_request(script, "HEAD /~/ HTTP/1.1");
  send(script, head_answer("200 OK", "Server: " + server + "\r\nFeatures: ASC MD5\r\n"));
}

// MemoryStream_Get hands out a block that is released here with Memory_Delete, so the text is
// copied into the string first. The stream itself stays with the caller, who still has to delete
// it.
std::string memory_text(Stream *stream) {
  uint32_t size = 0;
  void *copy = nullptr;
  MemoryStream_Get(stream, &size, &copy);
  std::string text(static_cast<char *>(copy), size);
  Memory_Delete(copy);
  return text;
}

// The script holds one probe followed by one HEAD per file type, so a second probe would not match
// the next step. A Features header alone does not settle a file type: type 1 asks "/?ascii" and
// the 204 gives Err_None, type 0 asks "/?image" and the 403 gives Err_Unsupported.
TEST(HttpDialect, TheServerWordTellsTheMakersServerAndFeaturesEnableFileTypes) {
  Script script;
  expect_root_probe(script, "Zelvane-HTTP/3.0");
  expect_request(script, "HEAD /?ascii HTTP/1.1");
  send(script, head_answer("204 No Content", ""));
  expect_request(script, "HEAD /?image HTTP/1.1");
  send(script, head_answer("403 Forbidden", ""));
  ScriptedServer server(script);
  Connection connection(server.port());
  ASSERT_EQ(connection.opened, Err_None);
  EXPECT_TRUE(HTTPc_IsZelvaneServer(connection.http));
  EXPECT_TRUE(HTTPc_IsZelvaneServer(connection.http));  // known: no second probe
  ServerReply reply{};
  EXPECT_EQ(HTTPc_FileType(connection.http, 1, &reply), Err_None);
  EXPECT_EQ(HTTPc_FileType(connection.http, 0, &reply), Err_Unsupported);
  EXPECT_TRUE(server.finished());
}

// The script ends after the probe, so the calls below have to be refused by the client itself,
// without a request.
TEST(HttpDialect, OtherServersGetNoCommands) {
  Script script;
  expect_request(script, "HEAD /~/ HTTP/1.1");
  send(script, head_answer("404 Not Found", "Server: Apache/2.4\r\nContent-length: 0\r\n"));
  ScriptedServer server(script);
  Connection connection(server.port());
  ASSERT_EQ(connection.opened, Err_None);
  EXPECT_FALSE(HTTPc_IsZelvaneServer(connection.http));
  ServerReply reply{};
  uint32_t length = 0;
  uint8_t digest[16];
  Stream *listing = MemoryStream_New(0, nullptr);
  EXPECT_EQ(HTTPc_FileType(connection.http, 1, &reply), Err_Unsupported);
  EXPECT_EQ(HTTPc_RetrieveDigest(connection.http, 0, 10, "/f", &length, digest, &reply),
            Err_Unsupported);
  EXPECT_EQ(HTTPc_GetDirectoryListStream(connection.http, "/", 0, listing, &reply),
            Err_Unsupported);
  EXPECT_EQ(HTTPc_DeleteFile(connection.http, "/f", &reply), Err_Unsupported);
  char folder[1024];
  // The current folder is known to the client, so this call succeeds even with a server that takes
  // no commands, and starts at "/".
  EXPECT_EQ(HTTPc_CurrentDirectory(connection.http, folder, &reply), Err_None);
  EXPECT_STREQ(folder, "/");
  Stream_Delete(listing);
  EXPECT_TRUE(server.finished());
  // The first and the last "HEAD" in the received bytes are at the same place, which proves that
  // no second HEAD, for example "/?ascii", was sent.
  EXPECT_EQ(server.received().find("HEAD /~/"), server.received().rfind("HEAD"));
}

// One account state: what becomes the end of the test name, so it may hold letters, digits and
// underscores; status_header is a whole header line with its "\r\n", or empty; login is the result
// expected from HTTPc_Login.
struct AccountCase {
  const char *what;
  std::string status_header;
  Err login;
};

class HttpLogin : public ::testing::TestWithParam<AccountCase> {};

// A 202 accepts the name and password but still makes the login return an error, while reply keeps
// the 202. The Server word comes with this answer, so the script needs no "/~/" probe.
TEST_P(HttpLogin, AnAcceptedAnswerTellsTheAccountState) {
  const AccountCase &c = GetParam();
  Script script;
  expect_request(script, "HEAD /home/ HTTP/1.1",
                 {"Accept: */*", kAuthorization, "Connection: Keep-Alive"});
  send(script, head_answer("202 Accepted", "Server: Zelvane/3\r\n" + c.status_header));
  ScriptedServer server(script);
  Connection connection(server.port(), "anna", "pw", "/home/");
  ASSERT_EQ(connection.opened, Err_None);
  ServerReply reply{};
  EXPECT_EQ(HTTPc_Login(connection.http, "anna", "pw", &reply), c.login);
  EXPECT_EQ(reply.reply_code, 202);
  EXPECT_TRUE(server.finished());
}

// The state is read from Account-Status, and a 202 without that header counts as expired.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpLogin,
    ::testing::Values(AccountCase{"expired", "Account-Status: Expired\r\n", Err_AccountExpired},
                      AccountCase{"locked", "Account-Status: locked\r\n", Err_AccountLocked},
                      AccountCase{"not_named", "", Err_AccountExpired}),
    [](const ::testing::TestParamInfo<AccountCase> &info) { return std::string(info.param.what); });

// A login that succeeds is answered from the saved reply the second time;
// the last close of a logged-in connection with a cookie logs out.
// A server that refuses every login is asked once more, not for ever.
TEST(HttpDialect, A401IsAnsweredWithOneLoginOnly) {
  const std::string refused = response("401 Unauthorized", "Server: Zelvane/3\r\n", "");
  Script script;
  expect_request(script, "GET /x HTTP/1.1");
  send(script, refused);
  // The login comes in over a second connection, so the server has to accept again before it can
  // read the HEAD.
  script.push_back(ScriptedServer::accept());
  expect_request(script, "HEAD /s HTTP/1.1",
                 {"Accept: */*", kAuthorization, "Connection: Keep-Alive"});
  send(script, refused);
  expect_request(script, "GET /s HTTP/1.1", {"Accept: */*", kAuthorization});
  send(script, refused);
  expect_request(script, "GET /x HTTP/1.1", {"Accept: */*", kAuthorization});
  send(script, refused);
  ScriptedServer server(script);
  Connection connection(server.port(), "anna", "pw", "/s");
  ASSERT_EQ(connection.opened, Err_None);
  ServerReply reply{};
  Stream *body = nullptr;
  EXPECT_EQ(HTTPc_Get(connection.http, "/x", &reply, &body), Err_NoAccess);
  EXPECT_EQ(reply.reply_code, 401);
  EXPECT_TRUE(server.finished());
}

TEST(HttpDialect, LoginIsRememberedAndTheCloseLogsOut) {
  Script script;
  expect_request(script, "HEAD /home/ HTTP/1.1",
                 {"Accept: */*", kAuthorization, "Connection: Keep-Alive"});
  // Of "sid=42; path=/" just the pair "sid=42" goes back in the Cookie header; the attributes
  // after the semicolon are for the client.
  send(script, head_answer("200 Welcome", "Server: Ferrowyn/3\r\nSet-Cookie: sid=42; path=/\r\n"));
  expect_request(script, "GET /?X HTTP/1.1", {"Accept: */*", "Cookie: sid=42", kAuthorization});
  send(script, response("200 OK", "", "bye\r\n\r\n"));
  ScriptedServer server(script);
  Connection connection(server.port(), "anna", "pw", "/home/");
  ASSERT_EQ(connection.opened, Err_None);
  ServerReply reply{};
  ASSERT_EQ(HTTPc_Login(connection.http, "anna", "pw", &reply), Err_None);
  // A fresh reply is used so that the 200 and "Welcome" checked below must have been filled in by
  // the second call and cannot be left over from the first.
  ServerReply again{};
  ASSERT_EQ(HTTPc_Login(connection.http, "anna", "pw", &again), Err_None);
  EXPECT_EQ(again.reply_code, 200);
  EXPECT_STREQ(again.text, "Welcome");
  // The close is called by hand because it sends "GET /?X", which must be done before finished()
  // is checked. The pointer is cleared afterwards, as the handle must not be used again.
  HTTPc_Close(connection.http);
  connection.http = nullptr;
  EXPECT_TRUE(server.finished());
}

// Behind WebSEAL every request names the sync text until the junction is
// known; then the junction goes in front of every path, and above it the
// junction shows as a folder.
TEST(HttpDialect, AJunctionIsLearntAndPutInFrontOfPaths) {
  Script script;
  expect_request(script, "HEAD /~/ HTTP/1.1");
  send(script, head_answer("404 Not Found", "Server: WebSEAL/6.0\r\nContent-length: 0\r\n"));
  // The sync text is the login path itself, "/pub/f". The answer brings the junction back under
  // the same header name.
  expect_request(script, "HEAD /pub/f HTTP/1.1",
                 {"Accept: */*", kAuthorization, "Connection: Keep-Alive", "Sync-Request: /pub/f"});
  send(script, head_answer("200 OK", "Sync-Request: /junction/\r\n"));
  // Junction "/junction/" and path "/a" join with a single slash.
  expect_request(script, "HEAD /junction/a HTTP/1.1", {"Accept: */*", kAuthorization});
  send(script, head_answer("200 OK", "Content-length: 42\r\n"));
  expect_request(script, "HEAD /junction/b HTTP/1.1", {"Accept: */*", kAuthorization});
  send(script, head_answer("200 OK", "Content-length: 7\r\n"));
  ScriptedServer server(script);
  Connection connection(server.port(), "anna", "pw", "/pub/f");
  ASSERT_EQ(connection.opened, Err_None);
  HTTPc *http = connection.http;
  // The 404 to the probe does not matter here: the Server word decides, unlike the Apache answer
  // with the same status in the test above.
  EXPECT_TRUE(HTTPc_IsZelvaneServer(http));
  ServerReply reply{};
  ASSERT_EQ(HTTPc_Login(http, "anna", "pw", &reply), Err_None);
  int64_t size = 0;
  ASSERT_EQ(HTTPc_FileSize(http, "/a", &size, &reply), Err_None);
  EXPECT_EQ(size, 42);
  // A path that already starts with the junction is left as it is and does not become
  // "/junction/junction/b".
  ASSERT_EQ(HTTPc_FileSize(http, "/junction/b", &size, &reply), Err_None);
  EXPECT_EQ(size, 7);
  Stream *listing = MemoryStream_New(0, nullptr);
  // No step is left in the script, so the listing of "/" is made by the client: one folder line
  // with fixed owner and date, named after the junction without its slashes, and ending in "\n"
  // alone.
  ASSERT_EQ(HTTPc_GetDirectoryListStream(http, "/", 0, listing, &reply), Err_None);
  EXPECT_EQ(memory_text(listing), "d--------- 0 Junction Junction 0 Jan 1  2000 junction\n");
  Stream_Delete(listing);
  EXPECT_TRUE(server.finished());
}

TEST(HttpDialect, RangeDigestsComeAsContentMd5) {
  // MD5 of "hello world" and the Base64 of those 16 bytes.
  const uint8_t expected[16] = {0x5e, 0xb6, 0x3b, 0xbb, 0xe0, 0x1e, 0xee, 0xd0,
                                0x93, 0xcb, 0x22, 0xbb, 0x8f, 0x5a, 0xcd, 0xc3};
  Script script;
  expect_root_probe(script, "Zelvane/3");
  // The end of the range is the start plus the second number of the call, and both ends count: 0
  // and 99 give "0-99", which is 100 bytes, and 10 and 5 give "10-15".
  expect_request(script, "HEAD /f HTTP/1.1", {"Range: bytes=0-99"});
  send(script, head_answer("200 OK", "Content-MD5: XrY7u+Ae7tCTyyK7j1rNww==\r\n"));
  // A digest of another size is asked for once more, then refused.
  for (int i = 0; i < 2; ++i) {
    expect_request(script, "HEAD /g HTTP/1.1", {"Range: bytes=10-15"});
    // "AAAA" is valid Base64 but decodes to 3 bytes, not to the 16 of an MD5.
    send(script, head_answer("200 OK", "Content-MD5: AAAA\r\n"));
  }
  ScriptedServer server(script);
  Connection connection(server.port());
  ASSERT_EQ(connection.opened, Err_None);
  ASSERT_TRUE(HTTPc_IsZelvaneServer(connection.http));
  ServerReply reply{};
  uint8_t digest[16] = {};
  uint32_t length = 0;
  ASSERT_EQ(HTTPc_RetrieveDigest(connection.http, 0, 99, "/f", &length, digest, &reply), Err_None);
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(std::memcmp(digest, expected, 16), 0);
  EXPECT_EQ(HTTPc_RetrieveDigest(connection.http, 10, 5, "/g", &length, digest, &reply), 23);
  // The length tells the decoded size even when the digest is refused.
  EXPECT_EQ(length, 3u);
  EXPECT_TRUE(server.finished());
}

// A final path loses the listing mark and holds the bytes of the path
// asked for, decoded once: the caller's path as it is (an escape-like
// "%41" stays), a Location (escaped text) unescaped.
TEST(HttpDialect, FinalPathsLoseTheListingMarkAndAreDecodedOnce) {
  Script script;
  expect_root_probe(script, "Zelvane/3");
  expect_request(script, "HEAD /dir/?L HTTP/1.1");
  send(script, head_answer("200 OK", ""));
  expect_request(script, "HEAD /pub/file?L HTTP/1.1");
  send(script, head_answer("200 OK", "Content-length: 5\r\n"));
  expect_request(script, "HEAD /100%2541%20b/ HTTP/1.1");
  send(script, head_answer("200 OK", ""));
  expect_request(script, "HEAD /old/ HTTP/1.1");
  send(script, head_answer("302 Found", "Location: /moved%20here%2541/\r\n"));
  // A Location is already escaped, so it is asked for unchanged; escaping it again would turn
  // "%20" into "%2520".
  expect_request(script, "HEAD /moved%20here%2541/ HTTP/1.1");
  send(script, head_answer("200 OK", ""));
  ScriptedServer server(script);
  Connection connection(server.port());
  ASSERT_EQ(connection.opened, Err_None);
  HTTPc *http = connection.http;
  ASSERT_TRUE(HTTPc_IsZelvaneServer(http));
  ServerReply reply{};
  int folder = 0;
  ASSERT_EQ(HTTPc_IsDirectory(http, "/dir/?L", &folder, &reply), Err_None);
  EXPECT_EQ(folder, 1);
  ASSERT_EQ(HTTPc_ChangeDirectory(http, "/pub/file?L", &reply), Err_None);
  EXPECT_EQ(reply.reply_code, 200);
  char current[1024];
  // This is answered from the path the last change of folder ended at; the script has no request
  // for it.
  ASSERT_EQ(HTTPc_CurrentDirectory(http, current, &reply), Err_None);
  EXPECT_STREQ(current, "/pub/file");
  using Case = std::pair<const char *, const char *>;  // asked, final
  for (const auto &[asked, final] :
       {Case{"/100%41 b/", "/100%41 b/"}, Case{"/old/", "/moved here%41/"}}) {
    ASSERT_EQ(HTTPc_ChangeDirectory(http, asked, &reply), Err_None);
    ASSERT_EQ(HTTPc_CurrentDirectory(http, current, &reply), Err_None) << asked;
    EXPECT_STREQ(current, final) << asked;
  }
  EXPECT_TRUE(server.finished());
}

// The folder is asked for with exactly one slash at its end: "/pub//" is sent as "/pub/" and
// "/locked" as "/locked/". The lines arrive in the caller's stream with their "\r\n" kept.
TEST(HttpDialect, ListingsAreCopiedLineByLine) {
  const std::string lines =
      "-rw-r--r-- 1 u g 5 Jan 1  2000 a.txt\r\n"
      "drwxr-xr-x 1 u g 0 Feb 2  2001 sub\r\n";
  Script script;
  expect_root_probe(script, "Zelvane/3");
  expect_request(script, "GET /pub/ HTTP/1.1");
  send(script, response("200 OK", "", lines));
  expect_request(script, "GET /locked/ HTTP/1.1");
  send(script, response("403 Forbidden", "", ""));
  ScriptedServer server(script);
  Connection connection(server.port());
  ASSERT_EQ(connection.opened, Err_None);
  ASSERT_TRUE(HTTPc_IsZelvaneServer(connection.http));
  ServerReply reply{};
  Stream *listing = MemoryStream_New(0, nullptr);
  ASSERT_EQ(HTTPc_GetDirectoryListStream(connection.http, "/pub//", 0, listing, &reply), Err_None);
  EXPECT_EQ(memory_text(listing), lines);
  EXPECT_EQ(HTTPc_GetDirectoryListStream(connection.http, "/locked", 0, listing, &reply),
            Err_NoAccess);
  Stream_Delete(listing);
  EXPECT_TRUE(server.finished());
}

// A delete asks for the file first and deletes it under its final path; the
// reply tells the outcome, the result is 0 either way.
TEST(HttpDialect, DeleteFollowsTheHeadToTheFinalPath) {
  Script script;
  expect_root_probe(script, "Zelvane/3");
  expect_request(script, "HEAD /old.txt HTTP/1.1");
  send(script, head_answer("302 Found", "Location: /pub/a%20b.txt\r\nContent-length: 0\r\n"));
  expect_request(script, "HEAD /pub/a%20b.txt HTTP/1.1");
  send(script, head_answer("200 OK", "Content-length: 3\r\n"));
  expect_request(script, "DELETE /pub/a%20b.txt HTTP/1.1");
  send(script, response("200 OK", "", "deleted\r\n\r\n"));
  expect_request(script, "HEAD /gone.txt HTTP/1.1");
  send(script, head_answer("404 Not Found", "Content-length: 0\r\n"));
  ScriptedServer server(script);
  Connection connection(server.port());
  ASSERT_EQ(connection.opened, Err_None);
  ASSERT_TRUE(HTTPc_IsZelvaneServer(connection.http));
  ServerReply reply{};
  EXPECT_EQ(HTTPc_DeleteFile(connection.http, "/old.txt", &reply), Err_None);
  EXPECT_EQ(reply.reply_code, 200);
  // The message text is the body of the answer without its closing line ends.
  EXPECT_STREQ(HTTPc_GetMessageText(connection.http), "deleted");
  EXPECT_EQ(HTTPc_DeleteFile(connection.http, "/gone.txt", &reply), Err_None);
  EXPECT_EQ(reply.reply_code, 404);
  EXPECT_TRUE(server.finished());
}

// The range 100 to 199 includes both ends and so matches the 100 bytes of data. The total of 200
// is not set by the test; it is one past the last byte of the range.
TEST(HttpDialect, APutCarriesItsContentRange) {
  const std::string data(100, 'd');
  Script script;
  expect_request(
      script, "PUT /up/f.bin HTTP/1.1",
      {"Content-length: 100", "Content-type: text/plain", "Content-Range: bytes 100-199/200"});
  // The body has to be read before the answer is sent, so it is a step of its own between the
  // request and the 200.
  script.push_back(ScriptedServer::expect_bytes(100));
  send(script, response("200 OK", "", ""));
  ScriptedServer server(script);
  Connection connection(server.port());
  ASSERT_EQ(connection.opened, Err_None);
  HTTPRange range{100, 199};
  // The range and the length are set before HTTPc_StartPut because both travel in the request
  // head, ahead of the body.
  ASSERT_EQ(HTTPc_SetAttribute(connection.http, HTTPAttribute_ContentRange, sizeof range, &range),
            Err_None);
  ASSERT_EQ(HTTPc_SetContentLength(connection.http, data.size()), Err_None);
  Stream *stream = nullptr;
  ASSERT_EQ(HTTPc_StartPut(connection.http, "/up/f.bin", &stream), Err_None);
  ASSERT_EQ(Stream_WriteSync(stream, static_cast<uint32_t>(data.size()), data.data(), nullptr),
            Err_None);
  ServerReply reply{};
  EXPECT_EQ(HTTPc_EndPut(connection.http, &reply), Err_None);
  EXPECT_TRUE(server.finished());
  // The data must follow the blank line directly, which shows that the body is sent as it is,
  // without chunk sizes in between.
  EXPECT_NE(server.received().find("\r\n\r\n" + data), std::string::npos);
}

// User, old and new password are encoded one by one and joined by spaces, so the space inside "new
// pw" cannot be taken for a separator.
TEST(HttpDialect, APasswordChangeNamesUserOldAndNew) {
  Script script;
  expect_request(script, "HEAD /home/ HTTP/1.1",
                 {"Accept: */*", kAuthorization, "Connection: Keep-Alive"});
  send(script, head_answer("200 OK", "Server: Zelvane/3\r\n"));
  // Base64 of "anna", "pw" and "new pw".
  expect_request(script, "GET /?C HTTP/1.1",
                 {"Accept: */*", kAuthorization, "Passwd-Change: YW5uYQ== cHc= bmV3IHB3"});
  send(script, response("200 OK", "", "changed\r\n\r\n"));
  // After the 200 the connection logs in with the new password: this Authorization is the Base64
  // of "anna:new pw". The last word of Passwd-Change is "x".
  expect_request(script, "GET /?C HTTP/1.1",
                 {"Accept: */*", "Authorization: basic YW5uYTpuZXcgcHc=",
                  "Passwd-Change: YW5uYQ== bmV3IHB3 eA=="});
  // A 202 to a password change is read like a 202 to a login, so the account state becomes the
  // result.
  send(script, response("202 Accepted", "Account-Status: locked\r\n", ""));
  ScriptedServer server(script);
  Connection connection(server.port(), "anna", "pw", "/home/");
  ASSERT_EQ(connection.opened, Err_None);
  ServerReply reply{};
  ASSERT_EQ(HTTPc_Login(connection.http, "anna", "pw", &reply), Err_None);
  EXPECT_EQ(HTTPc_ChangePassword(connection.http, "anna", "pw", "new pw", &reply), Err_None);
  EXPECT_EQ(HTTPc_ChangePassword(connection.http, "anna", "new pw", "x", &reply),
            Err_AccountLocked);
  // An empty old password is refused before anything is sent; the script has no step for it.
  EXPECT_EQ(HTTPc_ChangePassword(connection.http, "anna", "", "x", &reply), Err_Parameter);
  EXPECT_TRUE(server.finished());
}

}  // namespace
