// The FTP client against scripted servers: the command sequences of the
// firewall login types, how replies are judged and parsed, the data
// connection's address, transfers cut short, restart fallbacks, listings,
// shared sessions, the lock a running transfer holds and end replies that
// came with the opening reply.
#include <fwsdk/FTPc.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Proxy.h>
#include <gtest/gtest.h>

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
#include "peers/scripted_server.h"

namespace {

using fwpeers::ScriptedServer;
using namespace std::chrono_literals;
using Step = ScriptedServer::Step;

// The greeting with which a session opens. The client splits such a line into a code and a text,
// so the sharing test later finds 220 and "ready" in the reply it gets, without the line end.
const char *const kGreeting = "220 ready\r\n";

// Turns an absolute native path into the form the SDK's file calls take: "/tmp/x" becomes
// "/C|/tmp/x". The native path must begin with its own slash, since none is added here.
// WinOSFile_FileNameToDOSName goes the other way in the welcome file test.
std::string sdk_path(const std::string &native) { return "/C|" + native; }

// Opened in binary mode, so line ends are compared byte for byte. A file that cannot be opened
// gives an empty string, and the comparison in the caller then fails.
std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The 227 reply that sends the data connection to port of address a.b.c.d.
std::string passive_reply(const std::string &address, uint16_t port) {
  std::string dotted = address;
  for (char &c : dotted)
    if (c == '.') c = ',';
  // The port is sent as its high and its low byte: 50000 becomes 195,80, because 195 * 256 + 80 =
  // 50000. The client must put the two together again to reach the data server.
  return "227 Entering Passive Mode (" + dotted + "," + std::to_string(port / 256) + "," +
         std::to_string(port % 256) + ")\r\n";
}

// The greeting, then each command line the server expects and its reply.
using Exchange = std::vector<std::pair<std::string, std::string>>;
// Replies in an Exchange stand without a line end, because CR LF is added here; one that brought
// its own would put an empty line on the wire. An empty exchange leaves the greeting alone, which
// the firewall rows that fail before sending anything rely on.
std::vector<Step> greeted_exchange(const Exchange &exchange) {
  std::vector<Step> script = {ScriptedServer::send(kGreeting)};
  for (const auto &[line, reply] : exchange) {
    script.push_back(ScriptedServer::expect_line(line));
    script.push_back(ScriptedServer::send(reply + "\r\n"));
  }
  return script;
}

// Ends a session without a QUIT exchange the script does not play.
void drop(FTPc *session) {
  // Tests whose open is meant to fail pass their null session here, so they need no branch of
  // their own.
  if (session == nullptr) return;
  // The socket goes first, so FTPc_Close finds no connection on which to say goodbye. FTPc_Close
  // is still needed after it, to give up this owner's hold on the session.
  FTPc_CloseSocket(session);
  FTPc_Close(session, nullptr);
}

// The file system started on the sandbox (welcome and listing files need
// the cache and temporary folders).
class FtpScripted : public ::testing::Test {
 protected:
  // The folder must exist before the file system is started on it. The transcript test later looks
  // for its log files in this same folder.
  void SetUp() override {
    std::filesystem::create_directories(cache_);
    ASSERT_EQ(Err_None, File_InitSystem(1, nullptr, sdk_path(cache_).c_str()));
  }
  void TearDown() override { File_ExitSystem(); }

  // A session on the server, greeted (the script must begin with one).
  FTPc *open(ScriptedServer &server, uint32_t flags = 0, Proxy *proxy = nullptr,
             const char *host = "127.0.0.1", int port = -1) {
    // A port of -1 stands for the scripted server's own port; the firewall rows pass another one,
    // which then appears in the login commands. The result is checked with EXPECT, since a fatal
    // ASSERT cannot be used in a function that returns a value. The session may therefore come
    // back null, and callers check it themselves.
    FTPc *session = nullptr;
    ServerReply greeting{};
    Err result =
        FTPc_Open(proxy, host, port < 0 ? server.port() : port, flags, &session, &greeting);
    EXPECT_EQ(Err_None, result);
    return session;
  }

  // Set when the fixture is built, thus before SetUp creates the folder.
  std::string cache_ = fwtest::sandbox() + "/cache";
};

// ---- Login ----

struct FirewallCase {
  const char *name;
  int type;  // -1: no firewall (no Proxy)
  int port;  // the port given at open (the firewall is reached anyway)
  // Given to the proxy's FTP slot together with the password, and unused in the row without a
  // firewall. An empty text means that the value is missing, which types 1 and 4 answer with an
  // error of their own.
  const char *fire_user;
  const char *fire_password;
  Exchange exchange;  // line, reply
  Err expected;
};

TEST_F(FtpScripted, FirewallLoginTypesSendTheirSequences) {
  // The host is "h" in the firewall rows, so the commands show where it and the port end up. With
  // port 2121 the user line reads "anna@h:2121", with 21, the standard FTP port, just "anna@h".
  // Types 2 and 3 name the host in a command of its own, without the port. Two rows show replies
  // that do not stop the login: the 500 to OPEN of type 3 and the 530 to the USER line of type 4,
  // where the answer to PASS decides.
  const FirewallCase cases[] = {
      {"none", -1, -1, "", "", {{"USER anna", "331 pw"}, {"PASS secret", "230 in"}}, Err_None},
      {"type 0 with port",
       0,
       2121,
       "f",
       "fp",
       {{"USER anna@h:2121", "331 pw"}, {"PASS secret", "230 in"}},
       Err_None},
      {"type 0 on port 21",
       0,
       21,
       "f",
       "fp",
       {{"USER anna@h", "331 pw"}, {"PASS secret", "230 in"}},
       Err_None},
      {"type 1",
       1,
       2121,
       "fire",
       "firepw",
       {{"USER fire", "331 pw"},
        {"PASS firepw", "230 firewall"},
        {"USER anna@h:2121", "331 pw"},
        {"PASS secret", "230 in"}},
       Err_None},
      {"type 1 firewall takes the user alone",
       1,
       2121,
       "fire",
       "firepw",
       {{"USER fire", "230 firewall"}, {"USER anna@h:2121", "331 pw"}, {"PASS secret", "230 in"}},
       Err_None},
      {"type 2",
       2,
       2121,
       "",
       "",
       {{"SITE h", "200 ok"}, {"USER anna", "331 pw"}, {"PASS secret", "230 in"}},
       Err_None},
      {"type 3",
       3,
       2121,
       "",
       "",
       {{"OPEN h", "500 what"}, {"USER anna", "331 pw"}, {"PASS secret", "230 in"}},
       Err_None},
      {"type 4",
       4,
       2121,
       "fire",
       "firepw",
       {{"USER anna@fire@h:2121", "530 not judged"}, {"PASS secret@firepw", "230 in"}},
       Err_None},
      {"type 5",
       5,
       2121,
       "fire",
       "firepw",
       {{"USER fire@h:2121", "331 pw"},
        {"PASS firepw", "230 firewall"},
        {"USER anna", "331 pw"},
        {"PASS secret", "230 in"}},
       Err_None},
      {"type 6",
       6,
       2121,
       "fire",
       "firepw",
       {{"USER anna@h:2121 fire", "331 pw"},
        {"PASS secret", "332 account"},
        {"ACCT firepw", "230 in"}},
       Err_None},
      {"type 6 account refused",
       6,
       2121,
       "fire",
       "firepw",
       {{"USER anna@h:2121 fire", "331 pw"},
        {"PASS secret", "332 account"},
        {"ACCT firepw", "530 no"}},
       Err_NoAccess},
      {"type above 6 as 0",
       9,
       2121,
       "",
       "",
       {{"USER anna@h:2121", "331 pw"}, {"PASS secret", "230 in"}},
       Err_None},
      {"type 1 without firewall password", 1, 2121, "fire", "", {}, FTPC_ERR_FIREWALL_LOGIN},
      {"type 4 without firewall user", 4, 2121, "", "firepw", {}, FTPC_ERR_FIREWALL_LOGIN},
  };
  for (const FirewallCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Step> script = greeted_exchange(c.exchange);
    // A NOOP closes the script of each row. Where the exchange is empty it is the first line after
    // the greeting, so those rows also show that the login failed before a command went out.
    script.push_back(ScriptedServer::expect_line("NOOP"));
    script.push_back(ScriptedServer::send("200 end of login\r\n"));
    // The server must exist before the proxy is filled in, because the proxy needs its port.
    ScriptedServer server(script);
    Proxy *proxy = nullptr;
    if (c.type != -1) {
      proxy = Proxy_New();
      Proxy_SetEnabled(proxy, 1);
      // The proxy leads to the scripted server, so the connection is made there. The host "h"
      // given at open is not contacted and turns up in the command texts alone.
      ASSERT_EQ(Err_None, Proxy_SetServer(proxy, Proxy_SlotFTP, "127.0.0.1", server.port()));
      ASSERT_EQ(Err_None, Proxy_SetUser(proxy, Proxy_SlotFTP, c.fire_user, c.fire_password));
      // The login type travels as the flags of the FTP slot. The row with 9 shows that a value
      // above 6 gives the same command sequence as 0.
      Proxy_SetFlags(proxy, Proxy_SlotFTP, c.type);
    }
    FTPc *session = open(server, 0, proxy, c.type == -1 ? "127.0.0.1" : "h", c.port);
    ASSERT_NE(nullptr, session);
    // The session must report the firewall flag exactly when a proxy was passed, whatever the
    // type, including type 0.
    EXPECT_EQ(c.type != -1, (FTPc_GetFlags(session) & FTPc_FlagFirewall) != 0);
    ServerReply reply{};
    EXPECT_EQ(c.expected, FTPc_Login(session, "anna", "secret", &reply));
    // The next line the server sees follows the login directly.
    EXPECT_EQ(Err_None, FTPc_Ping(session));
    EXPECT_TRUE(server.finished());
    // The session goes before the proxy it was opened with, so the test does not depend on whether
    // the session still refers to it. In the row without a firewall the proxy is null at this
    // point.
    drop(session);
    Proxy_Delete(proxy);
  }
}

TEST_F(FtpScripted, LoginRepliesAreJudged) {
  struct Case {
    const char *name;
    Exchange exchange;
    Err expected;
  };
  // The same code can mean different things at the two steps: 530 to USER gives Err_Unsupported,
  // 530 to PASS gives Err_NoAccess. For 504 the reply text counts too, as a mention of SSL turns
  // Err_NoAccess into Err_Unimplemented. 537 and 538 mean locked and expired at either step. In
  // the last row 332 asks for an account, but without a firewall there is none to send, so no ACCT
  // follows and the login fails.
  const Case cases[] = {
      {"user alone logs in", {{"USER anna", "230 welcome"}}, Err_None},
      {"user refused", {{"USER anna", "530 not here"}}, Err_Unsupported},
      {"ssl demanded", {{"USER anna", "504 Use SSL first"}}, Err_Unimplemented},
      {"504 without ssl", {{"USER anna", "504 no"}}, Err_NoAccess},
      {"user expired", {{"USER anna", "538 expired"}}, Err_AccountExpired},
      {"user locked", {{"USER anna", "537 locked"}}, Err_AccountLocked},
      {"user other", {{"USER anna", "421 bye"}}, Err_NoAccess},
      {"wrong password",
       {{"USER anna", "331 pw"}, {"PASS secret", "530 Login incorrect"}},
       Err_NoAccess},
      {"password expired",
       {{"USER anna", "331 pw"}, {"PASS secret", "538 expired"}},
       Err_AccountExpired},
      {"password locked",
       {{"USER anna", "331 pw"}, {"PASS secret", "537 locked"}},
       Err_AccountLocked},
      {"account without firewall",
       {{"USER anna", "331 pw"}, {"PASS secret", "332 acct"}},
       Err_NoAccess},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Step> script = greeted_exchange(c.exchange);
    ScriptedServer server(script);
    FTPc *session = open(server);
    ASSERT_NE(nullptr, session);
    ServerReply reply{};
    EXPECT_EQ(c.expected, FTPc_Login(session, "anna", "secret", &reply));
    EXPECT_TRUE(server.finished());
    drop(session);
  }
}

TEST_F(FtpScripted, ASecondLoginSendsNothingAndGivesTheFirstReply) {
  ScriptedServer server({ScriptedServer::send(kGreeting), ScriptedServer::expect_line("USER anna"),
                         ScriptedServer::send("331 pw\r\n"),
                         ScriptedServer::expect_line("PASS secret"),
                         ScriptedServer::send("230 first login\r\n"),
                         ScriptedServer::expect_line("NOOP"), ScriptedServer::send("200 ok\r\n")});
  FTPc *session = open(server);
  ASSERT_NE(nullptr, session);
  ServerReply reply{};
  ASSERT_EQ(Err_None, FTPc_Login(session, "anna", "secret", &reply));
  ServerReply again{};
  // The password differs from the first one on purpose. The call still succeeds with the 230 of
  // the first login, so the answer comes from what the session kept and not from the server, whose
  // script expects NOOP next.
  EXPECT_EQ(Err_None, FTPc_Login(session, "anna", "other", &again));
  EXPECT_EQ(230, again.reply_code);
  EXPECT_STREQ("first login", again.text);
  EXPECT_EQ(Err_None, FTPc_Ping(session));
  EXPECT_TRUE(server.finished());
  drop(session);
}

TEST_F(FtpScripted, GreetingRefusedOrCutShort) {
  struct Case {
    const char *greeting;
    Err expected;
  };
  // Of the three greetings only 421 is refused. The second row pins down that a line too short to
  // hold a three-digit code still opens a session, the third that a greeting of several lines is
  // taken as one reply.
  const Case cases[] = {{"421 busy\r\n", Err_NoAccess},
                        {"22\r\n", Err_None},
                        {"220-hello\r\n220 there\r\n", Err_None}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.greeting);
    ScriptedServer server({ScriptedServer::send(c.greeting)});
    FTPc *session = nullptr;
    ServerReply greeting{};
    EXPECT_EQ(c.expected, FTPc_Open(nullptr, "127.0.0.1", server.port(), 0, &session, &greeting));
    // A session must be handed out exactly when the open succeeded; after a refusal the pointer
    // stays null and drop does nothing.
    EXPECT_EQ(c.expected == Err_None, session != nullptr);
    drop(session);
  }
}

// ---- Single commands ----

struct CommandCase {
  const char *name;
  std::string line;   // the command the server expects
  std::string reply;  // its answer
  Err expected;
  // Compared in the failing rows as well, where it is the untouched start value of the call: an
  // empty text for PWD, "0" for SIZE and MDTM.
  std::string value;  // what the call parsed, as text
};

TEST_F(FtpScripted, CommandRepliesAreParsed) {
  using Call = std::function<Err(FTPc *, std::string *)>;
  // Writes its value even when the call fails. The buffer starts empty, so a row that expects an
  // error also checks that no half-parsed path was left in it.
  auto pwd = [](FTPc *s, std::string *value) {
    char out[1024] = "";
    Err result = FTPc_CurrentDirectory(s, out, nullptr);
    *value = out;
    return result;
  };
  // The row with 12345678901 needs the 64-bit call: the number is above 4294967295, the largest a
  // 32-bit count can hold.
  auto size = [](FTPc *s, std::string *value) {
    uint64_t bytes = 0;
    Err result = FTPc_FileSize64(s, "f", &bytes, nullptr);
    *value = std::to_string(bytes);
    return result;
  };
  // The first 14 digits of the reply are read as a UTC time and a fraction after them is ignored;
  // 13 digits or letters among them are a syntax error. For 20240102030405, midnight of that day
  // is 1704153600, and 3 * 3600 + 4 * 60 + 5 = 11045 more seconds give 1704164645.
  auto mdtm = [](FTPc *s, std::string *value) {
    Time time{0, 0};
    Err result = FTPc_ModTime(s, "f", &time, nullptr);
    *value = std::to_string(time.seconds);
    return result;
  };
  // Builds the call for one letter and form. Both are captured by value, because the returned
  // function runs long after these parameters are gone. The form 'N' adds nothing after I, A or E,
  // but after L it stands for 8 bits; 'T' is sent as a letter and 36 as a number.
  auto type = [](int letter, int form) {
    return [letter, form](FTPc *s, std::string *value) {
      Err result = FTPc_FileType(s, letter, form, nullptr);
      *value = "";
      return result;
    };
  };
  struct Case {
    CommandCase c;
    Call call;
  };
  // The PWD path is what lies between the first and the last quote, so doubled quotes inside it
  // stay doubled, and fewer than two quotes are a syntax error. A refusal maps to Err_Unsupported
  // for PWD, SIZE and MDTM, but to Err_NoAccess for TYPE.
  const Case cases[] = {
      {{"pwd quoted", "PWD", "257 \"/pub\" is current", Err_None, "/pub"}, pwd},
      {{"pwd inner quotes kept", "PWD", "257 \"/a \"\"b\"\"\" here", Err_None, "/a \"\"b\"\""},
       pwd},
      {{"pwd without quotes", "PWD", "257 /pub", Err_Syntax, ""}, pwd},
      {{"pwd one quote", "PWD", "257 \"/pub", Err_Syntax, ""}, pwd},
      {{"pwd refused", "PWD", "550 no", Err_Unsupported, ""}, pwd},
      {{"size", "SIZE f", "213 4096", Err_None, "4096"}, size},
      {{"size beyond 32 bits", "SIZE f", "213 12345678901", Err_None, "12345678901"}, size},
      {{"size not a number", "SIZE f", "213 big", Err_Unsupported, "0"}, size},
      {{"size refused", "SIZE f", "550 no", Err_Unsupported, "0"}, size},
      // 2024-01-02 03:04:05 UTC, whatever the local time zone.
      {{"mdtm", "MDTM f", "213 20240102030405", Err_None, "1704164645"}, mdtm},
      {{"mdtm with fraction", "MDTM f", "213 20240102030405.123", Err_None, "1704164645"}, mdtm},
      {{"mdtm short", "MDTM f", "213 2024010203040", Err_Syntax, "0"}, mdtm},
      {{"mdtm letters", "MDTM f", "213 2024AB02030405", Err_Syntax, "0"}, mdtm},
      {{"mdtm refused", "MDTM f", "550 no", Err_Unsupported, "0"}, mdtm},
      {{"type image", "TYPE I", "200 ok", Err_None, ""}, type('I', 'N')},
      {{"type ascii telnet", "TYPE A T", "200 ok", Err_None, ""}, type('A', 'T')},
      {{"type local 8", "TYPE L 8", "200 ok", Err_None, ""}, type('L', 'N')},
      {{"type local 36", "TYPE L 36", "200 ok", Err_None, ""}, type('L', 36)},
      {{"type refused", "TYPE E", "504 no", Err_NoAccess, ""}, type('E', 'N')},
  };
  for (const Case &entry : cases) {
    const CommandCase &c = entry.c;
    SCOPED_TRACE(c.name);
    ScriptedServer server({ScriptedServer::send(kGreeting), ScriptedServer::expect_line(c.line),
                           ScriptedServer::send(c.reply + "\r\n")});
    FTPc *session = open(server);
    ASSERT_NE(nullptr, session);
    std::string value;
    EXPECT_EQ(c.expected, entry.call(session, &value));
    EXPECT_EQ(c.value, value);
    EXPECT_TRUE(server.finished());
    drop(session);
  }
}

TEST_F(FtpScripted, CommandResultsFollowTheReplyCodes) {
  using Call = std::function<Err(FTPc *)>;
  struct Case {
    const char *name;
    Exchange exchange;
    Call call;
    Err expected;
  };
  auto cwd = [](FTPc *s) { return FTPc_ChangeDirectory(s, "/x", nullptr); };
  // A rename takes two commands. RNTO is sent only after the 350 to RNFR, so the row with a
  // missing source has a script of one exchange. A refusal at either step comes back as
  // Err_NotFound.
  auto move = [](FTPc *s) { return FTPc_MoveFile(s, "a", "b", nullptr); };
  auto chpwd = [](FTPc *s) { return FTPc_ChangePassword(s, "u", "old", "new", nullptr); };
  // One reply code leads to different results, depending on the command: 550 is Err_NoAccess for
  // CWD and MKD, Err_Unsupported for DELE, Err_NotFound for a rename and Err_Fail for a password
  // change. FTPc_SendCommand does not judge the code: FEAT answered with 500 still gives Err_None,
  // and a caller must look at the reply. It does tidy the line, turning the blanks and tabs after
  // the verb into one space and dropping those at the end.
  const Case cases[] = {
      {"cwd ok", {{"CWD /x", "250 ok"}}, cwd, Err_None},
      {"cwd closing", {{"CWD /x", "421 bye"}}, cwd, Err_Ended},
      {"cwd refused", {{"CWD /x", "550 no"}}, cwd, Err_NoAccess},
      {"mkd",
       {{"MKD d", "550 no"}},
       [](FTPc *s) { return FTPc_MakeDirectory(s, "d", nullptr); },
       Err_NoAccess},
      {"rmd",
       {{"RMD d", "250 ok"}},
       [](FTPc *s) { return FTPc_RemoveDirectory(s, "d", nullptr); },
       Err_None},
      {"dele",
       {{"DELE f", "550 no"}},
       [](FTPc *s) { return FTPc_DeleteFile(s, "f", nullptr); },
       Err_Unsupported},
      {"rename", {{"RNFR a", "350 go"}, {"RNTO b", "250 ok"}}, move, Err_None},
      {"rename source missing", {{"RNFR a", "550 no"}}, move, Err_NotFound},
      {"rename target refused", {{"RNFR a", "350 go"}, {"RNTO b", "553 no"}}, move, Err_NotFound},
      {"vers", {{"SITE VERS", "200 5.1"}}, [](FTPc *s) { return FTPc_Vers(s, nullptr); }, Err_None},
      {"mirrors of a path",
       {{"SITE MIRR /f", "200 ftp://a/f;ftp://b/f"}},
       [](FTPc *s) { return FTPc_Mirrors(s, "/f", nullptr); },
       Err_None},
      {"mirrors",
       {{"SITE MIRR", "500 no"}},
       [](FTPc *s) { return FTPc_Mirrors(s, nullptr, nullptr); },
       Err_Unsupported},
      {"magic",
       {{"MAGC abc", "200 ok"}},
       [](FTPc *s) { return FTPc_Magic(s, "abc", nullptr); },
       Err_None},
      // user "u", old "old", new "new" in Base64.
      {"change password", {{"SITE CHPWD dQ== b2xk bmV3", "230 changed"}}, chpwd, Err_None},
      {"change password locked",
       {{"SITE CHPWD dQ== b2xk bmV3", "537 locked"}},
       chpwd,
       Err_AccountLocked},
      {"change password expired",
       {{"SITE CHPWD dQ== b2xk bmV3", "538 expired"}},
       chpwd,
       Err_AccountExpired},
      {"change password refused", {{"SITE CHPWD dQ== b2xk bmV3", "550 no"}}, chpwd, Err_Fail},
      {"command line split and trimmed",
       {{"SITE STCK md5 /f 00ff", "200 ok"}},
       [](FTPc *s) { return FTPc_SendCommand(s, "SITE \t STCK md5 /f 00ff  \t", nullptr); },
       Err_None},
      {"command verb alone",
       {{"FEAT", "500 no"}},
       [](FTPc *s) { return FTPc_SendCommand(s, "FEAT   ", nullptr); },
       Err_None},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Step> script = greeted_exchange(c.exchange);
    ScriptedServer server(script);
    FTPc *session = open(server);
    ASSERT_NE(nullptr, session);
    EXPECT_EQ(c.expected, c.call(session));
    EXPECT_TRUE(server.finished());
    drop(session);
  }
}

TEST_F(FtpScripted, ArgumentsWithLineEndsAreRefusedBeforeSending) {
  ScriptedServer server({ScriptedServer::send(kGreeting), ScriptedServer::expect_line("NOOP"),
                         ScriptedServer::send("200 ok\r\n")});
  FTPc *session = open(server);
  ASSERT_NE(nullptr, session);
  // Sent as it stands, this argument would reach the server as two commands, "CWD a" and "DELE x".
  // The calls below show that a lone LF and a lone CR are refused as well, and that login names
  // are checked like paths.
  EXPECT_EQ(Err_Invalid, FTPc_ChangeDirectory(session, "a\r\nDELE x", nullptr));
  EXPECT_EQ(Err_Invalid, FTPc_DeleteFile(session, "x\nRMD y", nullptr));
  EXPECT_EQ(Err_Invalid, FTPc_Login(session, "anna\r\nSITE x", "pw", nullptr));
  EXPECT_EQ(Err_Invalid, FTPc_SendCommand(session, "NOOP a\rb", nullptr));
  std::string long_verb(200, 'X');
  // Too long is reported apart from malformed: Err_Exceed for a verb of 200 characters and for a
  // user name or password of 80. The session stays usable after each refusal, as the ping below
  // shows.
  EXPECT_EQ(Err_Exceed, FTPc_SendCommand(session, long_verb.c_str(), nullptr));
  EXPECT_EQ(Err_Exceed, FTPc_Login(session, std::string(80, 'u').c_str(), "pw", nullptr));
  EXPECT_EQ(Err_Exceed, FTPc_Login(session, "anna", std::string(80, 'p').c_str(), nullptr));
  // Nothing of the refused commands reached the server.
  EXPECT_EQ(Err_None, FTPc_Ping(session));
  EXPECT_TRUE(server.finished());
  // Compares the full text the server received, so even part of a refused command would show up
  // here.
  EXPECT_EQ("NOOP\r\n", server.received());
  drop(session);
}

TEST_F(FtpScripted, PassiveModeSwitchesBothWays) {
  ScriptedServer server({ScriptedServer::send(kGreeting)});
  FTPc *session = open(server, FTPc_FlagCapture);
  ASSERT_NE(nullptr, session);
  uint32_t flags = FTPc_GetFlags(session);
  EXPECT_EQ(0u, flags & FTPc_FlagCapture);  // the capture bit is the session's own
  EXPECT_EQ(0u, flags & FTPc_FlagPassive);
  // The flag word is read and written back with one bit flipped, so the other flags return as they
  // were. The same step a second time switches passive mode off again.
  ASSERT_EQ(Err_None, FTPc_SetFlags(session, flags ^ FTPc_FlagPassive));
  EXPECT_EQ(static_cast<uint32_t>(FTPc_FlagPassive), FTPc_GetFlags(session) & FTPc_FlagPassive);
  ASSERT_EQ(Err_None, FTPc_SetFlags(session, FTPc_GetFlags(session) ^ FTPc_FlagPassive));
  EXPECT_EQ(0u, FTPc_GetFlags(session) & FTPc_FlagPassive);
  drop(session);
}

TEST_F(FtpScripted, GreetingAndLoginRepliesGoToTheWelcomeFile) {
  ScriptedServer server(
      {ScriptedServer::send("220-Welcome to the\r\n220-  test server\r\n220 Go\r\n"),
       ScriptedServer::expect_line("USER anna"), ScriptedServer::send("331 pw\r\n"),
       ScriptedServer::expect_line("PASS secret"),
       ScriptedServer::send("230-Quota 5 MB\r\n230 Logged in\r\n")});
  FTPc *session = open(server, FTPc_FlagCapture);
  ASSERT_NE(nullptr, session);
  // The message text holds the continuation lines without the closing "220 Go". Leading blanks of
  // a line are dropped, so "220-  test server" gives "test server", and the lines are joined by CR
  // LF.
  EXPECT_STREQ("Welcome to the\r\ntest server", FTPc_GetMessageText(session));
  char path[1024] = "";
  // Capturing runs from the greeting to the end of the login, so the file is not given out in
  // between.
  EXPECT_EQ(Err_NotFound, FTPc_InfoFile(session, path));  // still capturing
  ASSERT_EQ(Err_None, FTPc_Login(session, "anna", "secret", nullptr));
  ASSERT_EQ(Err_None, FTPc_InfoFile(session, path));
  char native[1024];
  ASSERT_EQ(Err_None, WinOSFile_FileNameToDOSName(path, native));
  // Unlike the message text, the file also holds the last line of each reply, including the "pw"
  // of the intermediate 331. Its lines end in a bare LF.
  EXPECT_EQ("Welcome to the\ntest server\nGo\npw\nQuota 5 MB\nLogged in\n", read_file(native));
  EXPECT_NE(std::string::npos, std::string(path).find("/welcome")) << path;
  EXPECT_EQ(Err_NotFound, FTPc_InfoFile(session, path));  // handed over once
  drop(session);
  EXPECT_TRUE(std::filesystem::exists(native));  // kept by the caller
}

// ---- Sharing ----

TEST_F(FtpScripted, OpenSingleSharesAReadySessionOfTheSameLogin) {
  // The accept step stands after the first login, so the script has room for exactly one more
  // connection. The open that shares a session must not use it up; the one with another password
  // must.
  ScriptedServer server({ScriptedServer::send(kGreeting), ScriptedServer::expect_line("USER anna"),
                         ScriptedServer::send("331 pw\r\n"),
                         ScriptedServer::expect_line("PASS secret"),
                         ScriptedServer::send("230 in\r\n"), ScriptedServer::accept(),
                         ScriptedServer::send("220 second\r\n")});
  FTPc *first = nullptr;
  ServerReply greeting{};
  ASSERT_EQ(Err_None, FTPc_OpenSingle(nullptr, "localhost", server.port(), "anna", "secret", 0,
                                      &first, &greeting));
  ASSERT_EQ(Err_None, FTPc_Login(first, "anna", "secret", nullptr));
  FTPc_SetUseByExplore(first, 1);
  EXPECT_FALSE(FTPc_IsBeingUsedByTransfer(first));

  FTPc *shared = nullptr;
  ServerReply copied{};
  // The host differs only in case and still matches. Had a new connection been made, the greeting
  // would read "second"; "ready" shows that the stored reply of the first session was copied.
  ASSERT_EQ(Err_None, FTPc_OpenSingle(nullptr, "LOCALHOST", server.port(), "anna", "secret", 0,
                                      &shared, &copied));
  EXPECT_EQ(first, shared);
  EXPECT_EQ(220, copied.reply_code);
  EXPECT_STREQ("ready", copied.text);
  EXPECT_TRUE(FTPc_IsBeingUsedByTransfer(first));  // two owners now

  FTPc *other = nullptr;
  ServerReply second{};
  // The password is part of what must match. With another one the call connects anew, although
  // host, port and user are the same.
  ASSERT_EQ(Err_None, FTPc_OpenSingle(nullptr, "localhost", server.port(), "anna", "different", 0,
                                      &other, &second));
  EXPECT_NE(first, other);
  EXPECT_STREQ("second", second.text);
  FTPc *none = nullptr;
  // The long password is refused before a session is made or shared, so the pointer stays null.
  EXPECT_EQ(Err_Exceed, FTPc_OpenSingle(nullptr, "localhost", server.port(), "anna",
                                        std::string(80, 'p').c_str(), 0, &none, nullptr));
  EXPECT_EQ(nullptr, none);
  EXPECT_TRUE(server.finished());
  // shared and first are the same session with two owners. This close gives up one hold, and the
  // drop below gives up the other and ends the connection.
  EXPECT_EQ(Err_None, FTPc_Close(shared, nullptr));  // an owner remains: nothing sent
  drop(first);
  drop(other);
}

// A second owner's command waits while the first owner's transfer runs, so
// it can never read that transfer's end reply as its own.
TEST_F(FtpScripted, ARunningTransferHoldsItsSession) {
  // The pause before the data gives the second thread time to try its NOOP while the transfer is
  // still open. The control script pauses too, before its 226.
  ScriptedServer data(
      {ScriptedServer::delay(300ms), ScriptedServer::send("payload"), ScriptedServer::close()});
  ScriptedServer server(
      {ScriptedServer::send(kGreeting), ScriptedServer::expect_line("PASV"),
       ScriptedServer::send(passive_reply("127.0.0.1", data.port())),
       ScriptedServer::expect_line("RETR f"), ScriptedServer::send("150 here (7 bytes)\r\n"),
       ScriptedServer::delay(300ms), ScriptedServer::send("226 done\r\n"),
       ScriptedServer::expect_line("NOOP"), ScriptedServer::send("200 noop\r\n")});
  FTPc *session = open(server, FTPc_FlagPassive);
  ASSERT_NE(nullptr, session);
  FTPc *second = FTPc_Reference(session);
  Stream *stream = nullptr;
  int64_t size = 0;
  // From here until the end reply has been read, the session belongs to the transfer. The size 7
  // is taken from "(7 bytes)" in the opening reply.
  ASSERT_EQ(Err_None, FTPc_StartRetrieve64(session, "f", &size, &stream, nullptr));
  EXPECT_EQ(7, size);
  ServerReply ping{};
  Err ping_result = Err_Fail;
  // The thread writes ping and ping_result without a lock, so they may be read only after the
  // join.
  std::thread other([&] { ping_result = FTPc_SendCommand(second, "NOOP", &ping); });
  std::string got(7, '\0');
  uint32_t read = 0;
  EXPECT_EQ(Err_None, Stream_ReadSync(stream, 7, got.data(), &read));
  EXPECT_EQ("payload", got);
  Stream_Delete(stream);
  ServerReply end{};
  // Reading the 226 ends the transfer and lets the waiting NOOP go ahead. The join must come after
  // this call: before it, the two threads would wait for each other.
  EXPECT_EQ(Err_None, FTPc_EndTransferSync(session, 5000, &end));
  EXPECT_EQ(226, end.reply_code);
  other.join();
  EXPECT_EQ(Err_None, ping_result);
  // Had the command not waited, it could have picked up 226, the end reply of the transfer,
  // instead of its own 200.
  EXPECT_EQ(200, ping.reply_code);
  EXPECT_TRUE(server.finished());
  FTPc_Close(second, nullptr);
  drop(session);
}

// ---- Data connections ----

TEST_F(FtpScripted, APassiveReplyNamingAnotherHostStillReachesTheServer) {
  // The data server listens on the local machine, while the PASV reply names 10.0.0.5. The
  // transfer can work only if the client takes the port from that reply and the address from its
  // control connection.
  ScriptedServer data({ScriptedServer::send("from the server"), ScriptedServer::close()});
  ScriptedServer server({ScriptedServer::send(kGreeting), ScriptedServer::expect_line("PASV"),
                         ScriptedServer::send(passive_reply("10.0.0.5", data.port())),
                         ScriptedServer::expect_line("RETR f"), ScriptedServer::send("150 go\r\n"),
                         ScriptedServer::send("226 done\r\n")});
  FTPc *session = open(server, FTPc_FlagPassive);
  ASSERT_NE(nullptr, session);
  Stream *out = MemoryStream_New(0, nullptr);
  uint64_t count = 0;
  EXPECT_EQ(Err_None, FTPc_Retrieve64(session, "f", out, &count, nullptr));
  EXPECT_EQ(15u, count);
  void *copy = nullptr;
  uint32_t size = 0;
  // The bytes come in a block that the caller owns, so it is freed here apart from the stream.
  ASSERT_EQ(Err_None, MemoryStream_Get(out, &size, &copy));
  EXPECT_EQ("from the server", std::string(static_cast<char *>(copy), size));
  Memory_Delete(copy);
  Stream_Delete(out);
  EXPECT_TRUE(server.finished());
  drop(session);
}

TEST_F(FtpScripted, ATransferCutShortIsAnError) {
  struct Case {
    const char *name;
    std::string opening;            // the 150 reply
    std::vector<Step> control_end;  // after the 150
    std::string data;               // what the data connection carries
    bool ascii;
    Err expected;
  };
  // A binary transfer must bring at least the announced size: 500 of 1000 bytes is Err_Ended,
  // while 500 where 10 were announced is accepted. In ASCII mode the count is not held against the
  // size, since converted line ends change it. The last two rows announce no size, so the control
  // connection decides: closed without an end reply is Err_Ended, a 426 is Err_Invalid.
  const Case cases[] = {
      {"fewer bytes than announced",
       "150 go (1000 bytes)",
       {ScriptedServer::send("226 ok\r\n")},
       std::string(500, 'x'),
       false,
       Err_Ended},
      {"ascii may differ from the size",
       "150 go (1000 bytes)",
       {ScriptedServer::send("226 ok\r\n")},
       std::string(500, 'x'),
       true,
       Err_None},
      {"more than announced (growing file)",
       "150 go (10 bytes)",
       {ScriptedServer::send("226 ok\r\n")},
       std::string(500, 'x'),
       false,
       Err_None},
      {"no end reply",
       "150 go",
       {ScriptedServer::close()},
       std::string(500, 'x'),
       false,
       Err_Ended},
      {"transfer aborted",
       "150 go",
       {ScriptedServer::send("426 broken\r\n")},
       std::string(500, 'x'),
       false,
       Err_Invalid},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer data({ScriptedServer::send(c.data), ScriptedServer::close()});
    std::vector<Step> script = {ScriptedServer::send(kGreeting)};
    // The type is set by a call of its own before the transfer, so its exchange has to stand ahead
    // of PASV in the script.
    if (c.ascii) {
      script.push_back(ScriptedServer::expect_line("TYPE A"));
      script.push_back(ScriptedServer::send("200 ok\r\n"));
    }
    script.push_back(ScriptedServer::expect_line("PASV"));
    script.push_back(ScriptedServer::send(passive_reply("127.0.0.1", data.port())));
    script.push_back(ScriptedServer::expect_line("RETR f"));
    script.push_back(ScriptedServer::send(c.opening + "\r\n"));
    // Keeps the opening reply apart from what ends the transfer, so the two do not arrive in one
    // piece.
    script.push_back(ScriptedServer::delay(100ms));
    for (const Step &step : c.control_end) script.push_back(step);
    ScriptedServer server(script);
    FTPc *session = open(server, FTPc_FlagPassive);
    ASSERT_NE(nullptr, session);
    if (c.ascii) {
      ASSERT_EQ(Err_None, FTPc_FileType(session, 'A', 'N', nullptr));
    }
    Stream *out = MemoryStream_New(0, nullptr);
    uint64_t count = 0;
    EXPECT_EQ(c.expected, FTPc_Retrieve64(session, "f", out, &count, nullptr));
    // The count tells how many bytes really came, also when the transfer failed.
    EXPECT_EQ(c.data.size(), count);
    Stream_Delete(out);
    drop(session);
  }
}

TEST_F(FtpScripted, ARefusedRestartFetchesTheWholeFileOverTheOldOne) {
  ScriptedServer data({ScriptedServer::send("whole"), ScriptedServer::close()});
  ScriptedServer server({ScriptedServer::send(kGreeting), ScriptedServer::expect_line("PASV"),
                         ScriptedServer::send(passive_reply("127.0.0.1", data.port())),
                         ScriptedServer::expect_line("REST 12"),
                         ScriptedServer::send("502 no restarts\r\n"),
                         ScriptedServer::expect_line("RETR f"), ScriptedServer::send("150 go\r\n"),
                         ScriptedServer::send("226 done\r\n")});
  FTPc *session = open(server, FTPc_FlagPassive);
  ASSERT_NE(nullptr, session);
  // The old content is 18 bytes long, more than the 5 that will arrive, so anything left of it
  // would show. Without a cut the file would end up as "wholetial download".
  std::string native = fwtest::write_sandbox_file("partial.bin", "a partial download");
  File *file = nullptr;
  ASSERT_EQ(Err_None, File_Open(sdk_path(native).c_str(), FileOpenMode_Update, &file));
  // The position is at the end, as for a download that goes on. After the refused REST the client
  // has to go back to the start and cut the file itself.
  ASSERT_EQ(Err_None, File_Seek64(file, SeekMode_End, 0));
  uint64_t count = 0;
  EXPECT_EQ(Err_None,
            FTPc_RetrieveRestart64(session, "f", File_GetStream(file), 12, &count, nullptr));
  // Counts the bytes of this transfer alone; the offset 12 is not added.
  EXPECT_EQ(5u, count);
  // The file is closed before it is read back by its native path, so that what was written has
  // reached it.
  File_Close(file);
  EXPECT_EQ("whole", read_file(native));
  EXPECT_TRUE(server.finished());
  drop(session);
}

TEST_F(FtpScripted, ARefusedRestartBeforeAStoreIsReturned) {
  // The data connection opens after PASV, before REST; it is left unused.
  ScriptedServer data({ScriptedServer::close()});
  ScriptedServer server({ScriptedServer::send(kGreeting), ScriptedServer::expect_line("PASV"),
                         ScriptedServer::send(passive_reply("127.0.0.1", data.port())),
                         ScriptedServer::expect_line("REST 5"),
                         ScriptedServer::send("502 no restarts\r\n"),
                         ScriptedServer::expect_line("NOOP"), ScriptedServer::send("200 ok\r\n")});
  FTPc *session = open(server, FTPc_FlagPassive);
  ASSERT_NE(nullptr, session);
  Stream *source = MemoryStream_New(3, "abc");
  uint64_t done = 0;
  // Unlike a retrieve, a store does not fall back to the whole file. The refusal is returned, and
  // the script shows that no STOR follows: the next line is the NOOP.
  EXPECT_EQ(Err_Unsupported,
            FTPc_StoreRestart64(session, "f", source, 5, UINT64_MAX, &done, nullptr));
  // The transfer had already begun with PASV, so its flag must be taken back on this error path
  // too. Otherwise the session would go on counting as busy.
  EXPECT_EQ(0u, FTPc_GetFlags(session) & FTPc_FlagTransfer);
  EXPECT_EQ(Err_None, FTPc_Ping(session));
  EXPECT_TRUE(server.finished());
  Stream_Delete(source);
  drop(session);
}

TEST_F(FtpScripted, RestartSupportIsProbedOnce) {
  // The probe sends REST 100 and then REST 0. The second sets the restart point back, so a later
  // transfer does not start at byte 100.
  ScriptedServer server({ScriptedServer::send(kGreeting), ScriptedServer::expect_line("REST 100"),
                         ScriptedServer::send("350 ok\r\n"), ScriptedServer::expect_line("REST 0"),
                         ScriptedServer::send("350 ok\r\n"), ScriptedServer::expect_line("NOOP"),
                         ScriptedServer::send("200 ok\r\n")});
  FTPc *session = open(server);
  ASSERT_NE(nullptr, session);
  int supported = 0;
  EXPECT_EQ(Err_None, FTPc_RestartSupported(session, &supported));
  EXPECT_EQ(1, supported);
  // Reset so that the 1 below must come from the second call. The script has no further REST, thus
  // the answer is one the session remembered.
  supported = 0;
  EXPECT_EQ(Err_None, FTPc_RestartSupported(session, &supported));
  EXPECT_EQ(1, supported);
  EXPECT_EQ(Err_None, FTPc_Ping(session));
  EXPECT_TRUE(server.finished());
  drop(session);
}

TEST_F(FtpScripted, AnEndReplyThatCameWithTheOpeningReplyIsReadAtOnce) {
  ScriptedServer data({ScriptedServer::send("abcde"), ScriptedServer::close()});
  ScriptedServer server({ScriptedServer::send(kGreeting), ScriptedServer::expect_line("PASV"),
                         ScriptedServer::send(passive_reply("127.0.0.1", data.port())),
                         ScriptedServer::expect_line("RETR f"),
                         ScriptedServer::send("150 go (5 bytes)\r\n226 done\r\n"),
                         ScriptedServer::expect_line("NOOP"), ScriptedServer::send("200 ok\r\n")});
  FTPc *session = open(server, FTPc_FlagPassive);
  ASSERT_NE(nullptr, session);
  Stream *stream = nullptr;
  int64_t size = 0;
  ASSERT_EQ(Err_None, FTPc_StartRetrieve64(session, "f", &size, &stream, nullptr));
  std::string got(5, '\0');
  uint32_t read = 0;
  EXPECT_EQ(Err_None, Stream_ReadSync(stream, 5, got.data(), &read));
  EXPECT_EQ("abcde", got);
  Stream_Delete(stream);
  // The 226 was received together with the 150: it is there to read, not
  // something to wait for.
  ServerReply end{};
  // FTPc_EndTransfer does not wait and gives Err_Block when there is nothing to read. Here it must
  // look at the bytes already received before it asks the socket, which has nothing more to offer.
  EXPECT_EQ(Err_None, FTPc_EndTransfer(session, &end));
  EXPECT_EQ(226, end.reply_code);
  EXPECT_EQ(Err_None, FTPc_Ping(session));
  EXPECT_TRUE(server.finished());
  drop(session);
}

// Replies are read through what one receive brought: a reply cut into
// pieces that arrive one by one is read whole, and replies that arrive in
// one piece are handed to their commands one each, in order, whether the
// command waits for its reply first (SIZE) or reads at once (MDTM, NOOP,
// PWD).
TEST_F(FtpScripted, RepliesAreReadWholeHoweverTheyArrive) {
  struct Piecing {
    const char *name;
    // After the greeting: the server's answer to "SIZE f", sent as these
    // pieces with a pause between them.
    std::vector<std::string> size_pieces;
    const char *size_message;  // the continuation text of that reply
    // Then, unless empty, what the server sends after "MDTM f" and after
    // "PWD" (NOOP is answered by what came earlier).
    std::string after_mdtm, after_pwd;
    // Zero means that the row ends after SIZE; the code below then leaves out MDTM, NOOP and PWD,
    // in the script and in the calls.
    int noop_code;
    const char *noop_message;
  };
  // The pieces of the third row join to "213-size", "213-of f" and "213 4096", cut inside a code,
  // between CR and LF and inside the number. In the fourth row four replies come as the answer to
  // SIZE, so the three later commands must find theirs in what was already received. In the last
  // row the answer to NOOP arrives behind that to MDTM and has several lines itself.
  const Piecing cases[] = {
      {"one byte at a time",
       {"2", "1", "3", " ", "4", "0", "9", "6", "\r", "\n"},
       nullptr,
       "",
       "",
       0,
       nullptr},
      {"cut between CR and LF", {"213 4096\r", "\n"}, nullptr, "", "", 0, nullptr},
      {"a multi-line reply cut inside its lines",
       {"213-size\r\n2", "13-of f\r", "\n213 40", "96\r\n"},
       "size\r\nof f",
       "",
       "",
       0,
       nullptr},
      {"every reply in one piece",
       {"213 4096\r\n213 20240102030405\r\n200 noop\r\n257 \"/pub\"\r\n"},
       nullptr,
       "",
       "",
       200,
       nullptr},
      {"a multi-line reply and the next in one piece",
       {"213 4096\r\n"},
       nullptr,
       "213 20240102030405\r\n211-first\r\n211-second\r\n211 end\r\n",
       "257 \"/pub\"\r\n",
       211,
       "first\r\nsecond"},
  };
  for (const Piecing &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Step> script = {ScriptedServer::send(kGreeting),
                                ScriptedServer::expect_line("SIZE f")};
    for (const std::string &piece : c.size_pieces) {
      script.push_back(ScriptedServer::send(piece));
      // Each piece its own segment, so a receive of the client meets a part.
      script.push_back(ScriptedServer::delay(20ms));
    }
    const bool more = c.noop_code != 0;
    if (more) {
      script.push_back(ScriptedServer::expect_line("MDTM f"));
      // An empty text means that this answer was sent earlier. The server still waits for the
      // command line, so the client must send each command although its reply is already there.
      if (!c.after_mdtm.empty()) script.push_back(ScriptedServer::send(c.after_mdtm));
      script.push_back(ScriptedServer::expect_line("NOOP"));
      script.push_back(ScriptedServer::expect_line("PWD"));
      if (!c.after_pwd.empty()) script.push_back(ScriptedServer::send(c.after_pwd));
    }
    ScriptedServer server(script);
    FTPc *session = open(server);
    ASSERT_NE(nullptr, session);
    ServerReply reply{};
    uint64_t size = 0;
    EXPECT_EQ(Err_None, FTPc_FileSize64(session, "f", &size, &reply));
    EXPECT_EQ(4096u, size);
    EXPECT_EQ(213, reply.reply_code);
    if (c.size_message != nullptr) {
      // Checked after SIZE and before the next command, since the text belongs to the latest
      // reply.
      ASSERT_NE(nullptr, FTPc_GetMessageText(session));
      EXPECT_STREQ(c.size_message, FTPc_GetMessageText(session));
    }
    if (more) {
      Time time{0, 0};
      EXPECT_EQ(Err_None, FTPc_ModTime(session, "f", &time, &reply));
      EXPECT_EQ(1704164645u, time.seconds);
      EXPECT_EQ(Err_None, FTPc_SendCommand(session, "NOOP", &reply));
      EXPECT_EQ(c.noop_code, reply.reply_code);
      if (c.noop_message != nullptr) {
        ASSERT_NE(nullptr, FTPc_GetMessageText(session));
        EXPECT_STREQ(c.noop_message, FTPc_GetMessageText(session));
      }
      char folder[1024] = "";
      EXPECT_EQ(Err_None, FTPc_CurrentDirectory(session, folder, &reply));
      EXPECT_STREQ("/pub", folder);
    }
    EXPECT_TRUE(server.finished());
    drop(session);
  }
}

TEST_F(FtpScripted, EndTransferSyncGivesUpAfterItsTime) {
  // The server stays silent (and connected) well past the wait.
  ScriptedServer server({ScriptedServer::send(kGreeting), ScriptedServer::delay(120s)});
  FTPc *session = open(server);
  ASSERT_NE(nullptr, session);
  auto start = std::chrono::steady_clock::now();
  // No transfer was started: both calls simply look for a reply on the control connection. This
  // one returns at once, the next keeps trying for 500 milliseconds.
  EXPECT_EQ(Err_Block, FTPc_EndTransfer(session, nullptr));
  EXPECT_EQ(Err_Timeout, FTPc_EndTransferSync(session, 500, nullptr));
  // Only the lower bound is checked, as a busy machine may take longer. The steady clock is not
  // moved by changes of the system time.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
  FTPc_CloseSocket(session);
  // A closed control connection has an error of its own, so a caller can tell it from a reply that
  // is merely late. The session itself is still valid and is released by drop.
  EXPECT_EQ(FTPC_ERR_CONTROL_CLOSED, FTPc_EndTransfer(session, nullptr));
  drop(session);
}

TEST_F(FtpScripted, AListingRefusingDashLaIsRepeatedWithoutIt) {
  // The first connection belongs to the refused "NLST -la" and carries nothing. The accept step
  // takes the second one on the same port, where the names arrive.
  ScriptedServer data({ScriptedServer::close(), ScriptedServer::accept(),
                       ScriptedServer::send("a.txt\r\nb.txt\r\n"), ScriptedServer::close()});
  ScriptedServer server({ScriptedServer::send(kGreeting), ScriptedServer::expect_line("CWD /pub"),
                         ScriptedServer::send("250 ok\r\n"), ScriptedServer::expect_line("PASV"),
                         ScriptedServer::send(passive_reply("127.0.0.1", data.port())),
                         ScriptedServer::expect_line("NLST -la"),
                         ScriptedServer::send("550 no such option\r\n"),
                         ScriptedServer::expect_line("PASV"),
                         ScriptedServer::send(passive_reply("127.0.0.1", data.port())),
                         ScriptedServer::expect_line("NLST"), ScriptedServer::send("150 go\r\n"),
                         ScriptedServer::send("226 done\r\n")});
  FTPc *session = open(server, FTPc_FlagPassive);
  ASSERT_NE(nullptr, session);
  DirectoryList *list = nullptr;
  ASSERT_EQ(Err_None, FTPc_StartDirectoryList(session, "/pub", 1, &list, nullptr));
  char line[1024];
  std::vector<std::string> lines;
  while (Directory_IterateList(list, line) == Err_None) lines.emplace_back(line);
  Directory_EndList(list);
  // The server sent bare names; the list puts the folder asked for in front of them and drops the
  // line ends.
  EXPECT_EQ((std::vector<std::string>{"/pub/a.txt", "/pub/b.txt"}), lines);
  EXPECT_TRUE(server.finished());
  EXPECT_EQ(Err_Fail, FTPc_GetDirectoryListStream(session, nullptr, 3, nullptr, 0, nullptr));
  EXPECT_EQ(Err_Parameter, FTPc_GetDirectoryListStream(session, nullptr, 4, nullptr, 0, nullptr));
  drop(session);
}

TEST_F(FtpScripted, AFailedListingLeavesNoFile) {
  ScriptedServer server({ScriptedServer::send(kGreeting), ScriptedServer::expect_line("PASV"),
                         ScriptedServer::send("500 no passive\r\n")});
  FTPc *session = open(server, FTPc_FlagPassive);
  ASSERT_NE(nullptr, session);
  std::string native = fwtest::sandbox() + "/list.txt";
  // The listing fails at PASV, before there is a data connection. The target file must then not
  // exist, so that a caller does not take an empty file for an empty folder.
  EXPECT_EQ(Err_Unsupported,
            FTPc_GetDirectoryList(session, nullptr, 2, sdk_path(native).c_str(), 0, nullptr));
  EXPECT_FALSE(std::filesystem::exists(native));
  drop(session);
}

TEST_F(FtpScripted, AnAbortInterruptsThenReadsTheAbortReply) {
  struct Case {
    const char *name;
    std::vector<std::string> replies;  // after ABOR
    int last_code;
  };
  const Case cases[] = {
      {"426 then the abort reply", {"426 aborted", "226 abort done"}, 226},
      {"transfer already over", {"226 nothing to abort"}, 226},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // While the data connection stays open the transfer cannot end by itself, so the abort is what
    // ends it.
    ScriptedServer data({ScriptedServer::delay(120s)});  // holds the data connection open
    // IAC IP and IAC DM arrive in line; the urgent byte itself does not.
    std::vector<Step> script = {ScriptedServer::send(kGreeting),
                                ScriptedServer::expect_line("PASV"),
                                ScriptedServer::send(passive_reply("127.0.0.1", data.port())),
                                ScriptedServer::expect_line("RETR f"),
                                ScriptedServer::send("150 go\r\n"),
                                ScriptedServer::expect_bytes(3),
                                ScriptedServer::expect_line("ABOR")};
    for (const std::string &reply : c.replies)
      script.push_back(ScriptedServer::send(reply + "\r\n"));
    script.push_back(ScriptedServer::expect_line("NOOP"));
    script.push_back(ScriptedServer::send("200 ok\r\n"));
    ScriptedServer server(script);
    FTPc *session = open(server, FTPc_FlagPassive);
    ASSERT_NE(nullptr, session);
    Stream *stream = nullptr;
    ASSERT_EQ(Err_None, FTPc_StartRetrieve64(session, "f", nullptr, &stream, nullptr));
    // The flag is set as soon as the transfer has started, and the abort must clear it again, as
    // checked below.
    EXPECT_NE(0u, FTPc_GetFlags(session) & FTPc_FlagTransfer);
    ServerReply reply{};
    EXPECT_EQ(Err_None, FTPc_AbortTransfer(session, &reply));
    // In the first row 426 is the end of the transfer and 226 the answer to ABOR, and the caller
    // gets the latter. In the second row a single 226 has to do, and the client must not wait for
    // another.
    EXPECT_EQ(c.last_code, reply.reply_code);
    EXPECT_EQ(0u, FTPc_GetFlags(session) & FTPc_FlagTransfer);
    Stream_Delete(stream);
    EXPECT_EQ(Err_None, FTPc_Ping(session));  // in step: no reply left over
    EXPECT_TRUE(server.finished());
    std::string received = server.received();
    // The 8 is the length of "RETR f" with its CR LF, so rest points at the first byte sent after
    // the command.
    size_t rest = received.find("RETR f\r\n") + 8;
    // In Telnet 0xff is IAC, 0xf4 is IP and 0xf2 is DM. The whole sequence is ff f4 ff f2; its
    // second 0xff is the urgent byte and therefore absent from what the server read, which leaves
    // the three bytes expected here.
    EXPECT_EQ(std::string("\xff\xf4\xf2"), received.substr(rest, 3))
        << fwpeers::printable(received);
    drop(session);
  }
}

TEST_F(FtpScripted, SessionsKeepTranscriptsWhileLoggingIsOn) {
  struct Case {
    bool thread_id;
  };
  for (const Case &c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.thread_id ? "with thread id" : "without thread id");
    ScriptedServer server(greeted_exchange({{"USER anna", "331 pw"}, {"PASS secret", "230 in"}}));
    // Both switches apply to the whole process and return the state now in force. They must be set
    // before the open, because a session takes them over at that point.
    EXPECT_EQ(1, FTPc_EnableLog(1));
    EXPECT_EQ(c.thread_id ? 1 : 0, FTPc_UseThreadIDInLogName(c.thread_id ? 1 : 0));
    FTPc *session = open(server);
    // Switched off right after the open, and ahead of the ASSERT, so that a failed open does not
    // leave logging on for other tests. The login below is still recorded, since the session
    // already has its transcript.
    FTPc_EnableLog(0);
    FTPc_UseThreadIDInLogName(0);
    ASSERT_NE(nullptr, session);
    EXPECT_EQ(Err_None, FTPc_Login(session, "anna", "secret", nullptr));
    EXPECT_TRUE(server.finished());
    // The session is ended before its transcript is read, so the file is complete by then.
    drop(session);
    std::string name = "127.0.0.1-" + std::to_string(server.port());
    std::string found;
    for (const auto &entry : std::filesystem::directory_iterator(cache_)) {
      std::string file = entry.path().filename().string();
      // Tests for a prefix, as the full name is known only without the thread id. The port in it
      // tells this server's file from those of other sessions.
      if (file.rfind(name, 0) == 0) found = entry.path().string();
    }
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(c.thread_id, found.find(name + ".log") == std::string::npos) << found;
    std::string text = read_file(found);
    EXPECT_NE(std::string::npos, text.find("> USER anna")) << text;
    EXPECT_NE(std::string::npos, text.find("> PASS -----")) << text;
    // The PASS line is written with dashes in place of the password, and the password must not
    // turn up anywhere else in the transcript either.
    EXPECT_EQ(std::string::npos, text.find("secret")) << text;
  }
}

}  // namespace
