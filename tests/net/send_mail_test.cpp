// The SMTP greeting against a scripted mail server: which replies open the
// connection, which refuse it, and that every way out closes it.
#include <fwsdk/SendMail.h>
#include <fwsdk/Sock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "peers/scripted_server.h"
#include "peers/server_process.h"

namespace {

using fwpeers::ScriptedServer;

std::string helo_line() {
  char name[256] = "";
  if (::gethostname(name, sizeof name) != 0) name[0] = '\0';
  name[sizeof name - 1] = '\0';
  return std::string("HELO ") + (name[0] != '\0' ? name : "localhost");
}

TEST(SendMail, GreetingAndHelo) {
  const std::string long_text(700, 'x');
  struct Case {
    const char *name;
    std::vector<ScriptedServer::Step> steps;
    Err expected;
  } cases[] = {
      {"greeting and HELO accepted",
       {ScriptedServer::send("220 mail ready\r\n"), ScriptedServer::expect_line(helo_line()),
        ScriptedServer::send("250 hello\r\n")},
       Err_None},
      {"multi-line greeting and HELO reply",
       {ScriptedServer::send("220-mail.example\r\n220-second line\r\n220 ready\r\n"),
        ScriptedServer::expect_line(helo_line()),
        ScriptedServer::send("250-hello\r\n250 SIZE 1000\r\n")},
       Err_None},
      // The rest of an overlong line is dropped, never read as a line.
      {"greeting line longer than 512 characters",
       {ScriptedServer::send("220 " + long_text + "\r\n"), ScriptedServer::expect_line(helo_line()),
        ScriptedServer::send("250 hello\r\n")},
       Err_None},
      {"greeting refused", {ScriptedServer::send("554 no service here\r\n")}, Err_NoAccess},
      {"greeting of class 4", {ScriptedServer::send("421 busy\r\n")}, Err_NoAccess},
      {"HELO refused",
       {ScriptedServer::send("220 ready\r\n"), ScriptedServer::expect_line(helo_line()),
        ScriptedServer::send("501 bad name\r\n")},
       Err_NoAccess},
      {"code is no number", {ScriptedServer::send("2x0 ready\r\n")}, Err_Invalid},
      {"line too short", {ScriptedServer::send("22\r\n")}, Err_Invalid},
      {"closed before greeting", {ScriptedServer::close()}, Err_Ended},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ScriptedServer::Step> steps = c.steps;
    bool closed_by_server = steps.back().kind == ScriptedServer::Step::Kind::Close;
    // The client must end the connection: this last step then meets the end.
    if (!closed_by_server) steps.push_back(ScriptedServer::expect_line("(nothing more)"));
    ScriptedServer server(steps);
    SendMail *mail = reinterpret_cast<SendMail *>(&server);  // must be overwritten
    Err result = SendMail_Open("127.0.0.1", server.port(), 0, &mail);
    EXPECT_EQ(c.expected, result);
    EXPECT_EQ(c.expected == Err_None, mail != nullptr);
    SendMail_Close(mail);
    if (closed_by_server) {
      EXPECT_TRUE(server.finished());
    } else {
      server.wait(std::chrono::seconds(120));
      std::vector<std::string> failures = server.failures();
      ASSERT_EQ(1u, failures.size()) << server.received();
      EXPECT_NE(std::string::npos, failures[0].find("the client closed the connection"))
          << failures[0];
    }
    // Nothing beyond the greeting exchange is sent.
    std::string sent = server.received();
    EXPECT_TRUE(sent.empty() || sent == helo_line() + "\r\n") << fwpeers::printable(sent);
  }
}

TEST(SendMail, ConnectionErrorsComeFromTheSocketLayer) {
  SendMail *mail = reinterpret_cast<SendMail *>(&mail);
  // Nothing listens on a free port: the connection is refused.
  EXPECT_EQ(Err_NoAccess, SendMail_Open("127.0.0.1", fwpeers::free_port(), 0, &mail));
  EXPECT_EQ(nullptr, mail);
  EXPECT_EQ(Err_Invalid, SendMail_Open("127.0.0.1", 25, 0, nullptr));
}

}  // namespace
