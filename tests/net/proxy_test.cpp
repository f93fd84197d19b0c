// Proxy record: slots, exclusions, routing answers, scrambled passwords and
// sharing by reference.
#include <fwsdk/Proxy.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/fw_test.h"

namespace {

// Exercises one proxy record through its C-style calls: server slots, flags, exclusion list,
// routing answers and credentials. The fixture gives each of its tests a new record and deletes it
// afterwards, so settings made in one test do not reach the next. Several routing checks need both
// a filled slot and an enabled record, which is why they call Proxy_SetServer and Proxy_SetEnabled
// before asking. The two reference tests work without the fixture because they count the deletes
// themselves.
struct ProxyHolder {
  Proxy *proxy = Proxy_New();
  ~ProxyHolder() { Proxy_Delete(proxy); }
};

class ProxyTest : public ::testing::Test {
 protected:
  ProxyHolder holder;
  // A borrowed copy of the holder's pointer. It must stay declared after holder, since members are
  // initialised in declaration order.
  Proxy *proxy = holder.proxy;
};

TEST_F(ProxyTest, NewRecordIsClearedAndAnswersDirect) {
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(Proxy_IsEnabled(proxy), 0);
  for (int slot = 0; slot < Proxy_SlotCount; ++slot) {
    EXPECT_EQ(Proxy_GetFlags(proxy, slot), 0);
    // The outs start with values the call could not produce itself, so the checks tell "left
    // alone" from "cleared": an empty slot keeps the server pointer but sets the port to 0.
    const char *server = "untouched";
    int port = -7;
    EXPECT_EQ(Proxy_GetAddress(proxy, slot, &server, &port), 0);
    EXPECT_STREQ(server, "untouched");
    EXPECT_EQ(port, 0);
    char user[PROXY_USER_SIZE] = "x";
    char password[PROXY_USER_SIZE] = "x";
    EXPECT_EQ(Proxy_GetUser(proxy, slot, user, password), 0);
    EXPECT_STREQ(user, "");
    EXPECT_STREQ(password, "");
  }
}

TEST_F(ProxyTest, SlotsAreKeptApartAndBadSlotsIgnored) {
  ASSERT_EQ(Proxy_SetServer(proxy, 0, "web.proxy", 3128), 0);
  ASSERT_EQ(Proxy_SetServer(proxy, 1, "fire.wall", 2121), 0);
  ASSERT_EQ(Proxy_SetServer(proxy, 2, "socks.proxy", 1080), 0);
  Proxy_SetFlags(proxy, 1, ProxyFirewall_Open);
  // A slot outside 0 to 2 is ignored and still answers 0, so the return value alone does not show
  // that anything was stored.
  EXPECT_EQ(Proxy_SetServer(proxy, 3, "ignored", 1), 0);
  EXPECT_EQ(Proxy_SetServer(proxy, -1, "ignored", 1), 0);
  Proxy_SetFlags(proxy, 3, 9);
  EXPECT_EQ(Proxy_SetEnabled(proxy, 1), 1);

  const char *names[] = {"web.proxy", "fire.wall", "socks.proxy"};
  const int ports[] = {3128, 2121, 1080};
  for (int slot = 0; slot < 3; ++slot) {
    const char *server = nullptr;
    int port = 0;
    EXPECT_EQ(Proxy_GetAddress(proxy, slot, &server, &port), 1);
    EXPECT_STREQ(server, names[slot]);
    EXPECT_EQ(port, ports[slot]);
  }
  EXPECT_EQ(Proxy_GetFlags(proxy, 1), ProxyFirewall_Open);
  EXPECT_EQ(Proxy_GetFlags(proxy, 0), 0);
  EXPECT_EQ(Proxy_GetFlags(proxy, 3), 0);

  const char *server = "untouched";
  int port = 99;
  EXPECT_EQ(Proxy_GetAddress(proxy, 3, &server, &port), 0);
  EXPECT_STREQ(server, "untouched");
  // Unlike an empty slot, which sets the port to 0, a bad slot leaves both outs alone.
  EXPECT_EQ(port, 99);
  EXPECT_EQ(Proxy_GetAddress(nullptr, 0, &server, &port), 0);

  // An enabled proxy whose slot was emptied again answers 0 and leaves the
  // server out alone.
  ASSERT_EQ(Proxy_SetServer(proxy, 2, nullptr, 0), 0);
  EXPECT_EQ(Proxy_GetAddress(proxy, 2, &server, &port), 0);
  EXPECT_STREQ(server, "untouched");
  EXPECT_EQ(port, 0);
}

TEST_F(ProxyTest, PortsOutsideTheRangeAndLongTextsAreRefused) {
  ASSERT_EQ(Proxy_SetServer(proxy, 0, "keep.me", 8080), 0);
  // Ports 1 to 65535 go with a named server. Port 0 is accepted only with an empty name, which
  // empties the slot, yet an empty name does not excuse 70000.
  struct Case {
    const char *server;
    int port;
    Err expected;
  } cases[] = {
      {"h", 0, Err_Invalid},
      {"h", -1, Err_Invalid},
      {"h", 65536, Err_Invalid},
      {"", 70000, Err_Invalid},
      {"h", 65535, 0},
      {"h", 1, 0},
      {"", 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Proxy_SetServer(proxy, 1, c.server, c.port), c.expected) << c.server << c.port;
  }
  // PROXY_SERVER_SIZE characters leave no room for the terminating zero, so this is the shortest
  // refused name; one character less is accepted below.
  std::string long_server(PROXY_SERVER_SIZE, 'h');
  EXPECT_EQ(Proxy_SetServer(proxy, 0, long_server.c_str(), 80), Err_Exceed);
  long_server.pop_back();
  const char *server = nullptr;
  int port = 0;
  Proxy_SetEnabled(proxy, 1);
  // Read between the refused and the accepted name: a refusal must keep the slot's earlier server
  // and port.
  Proxy_GetAddress(proxy, 0, &server, &port);
  EXPECT_STREQ(server, "keep.me");
  EXPECT_EQ(port, 8080);
  EXPECT_EQ(Proxy_SetServer(proxy, 0, long_server.c_str(), 80), 0);

  std::string long_list(PROXY_EXCLUSIONS_SIZE, 'x');
  EXPECT_EQ(Proxy_SetExclusions(proxy, "corp"), 0);
  EXPECT_EQ(Proxy_SetExclusions(proxy, long_list.c_str()), Err_Exceed);
  Proxy_SetServer(proxy, 0, "web.proxy", 80);
  // The refused list must leave "corp" in force. "mycorp" contains it and goes direct; had the
  // list been lost, the enabled proxy would answer 1.
  EXPECT_EQ(Proxy_CheckAddress(proxy, 0, "mycorp", 80, nullptr, nullptr), 0);
}

TEST_F(ProxyTest, ExclusionsAreCaseInsensitiveFragments) {
  ASSERT_EQ(Proxy_SetServer(proxy, 0, "web.proxy", 3128), 0);
  Proxy_SetEnabled(proxy, 1);
  // Comma, space, semicolon, tab and newline all separate fragments, and runs of them count as one
  // break.
  ASSERT_EQ(Proxy_SetExclusions(proxy, "intranet, .local;CORP\tlab\n"), 0);
  struct Case {
    const char *host;
    int excluded;
  } cases[] = {
      {"files.intranet.test", 1},
      {"printer.local", 1},
      {"files.corp.example", 1},
      {"MYCORP", 1},
      {"lab", 1},
      {"www.example.com", 0},
      {"local", 0},  // ".local" needs its dot
      {"", 0},
  };
  for (const Case &c : cases) {
    const char *connect = nullptr;
    int port = 0;
    // An excluded host gets its own name and port 80 back with answer 0; another host gets
    // web.proxy and 3128 with answer 1.
    EXPECT_EQ(Proxy_CheckAddress(proxy, 0, c.host, 80, &connect, &port), 1 - c.excluded);
    EXPECT_STREQ(connect, c.excluded ? c.host : "web.proxy");
    EXPECT_EQ(port, c.excluded ? 80 : 3128);
  }
  // Separators alone yield no fragment. An empty fragment would be found in every host name and
  // switch the proxy off for all of them.
  ASSERT_EQ(Proxy_SetExclusions(proxy, " ,; "), 0);
  EXPECT_EQ(Proxy_CheckAddress(proxy, 0, "anything", 80, nullptr, nullptr), 1);
}

TEST_F(ProxyTest, CheckAddressGoesDirectWhenDisabledUnsetOrBadSlot) {
  ASSERT_EQ(Proxy_SetServer(proxy, 2, "socks.proxy", 1080), 0);
  const char *connect = nullptr;
  int port = 0;
  EXPECT_EQ(Proxy_CheckAddress(proxy, 2, "dest", 21, &connect, &port), 0);  // disabled
  EXPECT_STREQ(connect, "dest");
  EXPECT_EQ(port, 21);
  Proxy_SetEnabled(proxy, 1);
  EXPECT_EQ(Proxy_CheckAddress(proxy, 2, "dest", 21, &connect, &port), 1);
  EXPECT_STREQ(connect, "socks.proxy");
  EXPECT_EQ(port, 1080);
  EXPECT_EQ(Proxy_CheckAddress(proxy, 0, "dest", 21, &connect, &port), 0);  // slot unset
  // The outs still held socks.proxy from the call before, so this shows that a direct answer
  // writes the destination too.
  EXPECT_STREQ(connect, "dest");
  EXPECT_EQ(Proxy_CheckAddress(proxy, 5, "dest", 21, &connect, &port), 0);
  EXPECT_EQ(Proxy_CheckAddress(nullptr, 2, "dest", 21, &connect, &port), 0);
  EXPECT_EQ(port, 21);
}

// The answer is 1 when the asked slot holds the same server and port as slot 0, the record is
// enabled and the host is not excluded. Each step below breaks one of these conditions.
TEST_F(ProxyTest, UsesHTTPOnlyWhenTheSlotIsTheHTTPProxy) {
  ASSERT_EQ(Proxy_SetServer(proxy, 0, "web.proxy", 3128), 0);
  ASSERT_EQ(Proxy_SetServer(proxy, 1, "web.proxy", 3128), 0);
  EXPECT_EQ(Proxy_UsesHTTP(proxy, 1, "h"), 0);  // disabled
  Proxy_SetEnabled(proxy, 1);
  EXPECT_EQ(Proxy_UsesHTTP(proxy, 1, "h"), 1);
  EXPECT_EQ(Proxy_UsesHTTP(proxy, 0, "h"), 1);
  EXPECT_EQ(Proxy_UsesHTTP(proxy, 2, "h"), 0);
  ASSERT_EQ(Proxy_SetServer(proxy, 1, "WEB.proxy", 3128), 0);  // exact comparison
  EXPECT_EQ(Proxy_UsesHTTP(proxy, 1, "h"), 0);
  ASSERT_EQ(Proxy_SetServer(proxy, 1, "web.proxy", 8080), 0);
  EXPECT_EQ(Proxy_UsesHTTP(proxy, 1, "h"), 0);
  // Restores the match with slot 0, so that only the exclusion can explain the next 0.
  ASSERT_EQ(Proxy_SetServer(proxy, 1, "web.proxy", 3128), 0);
  ASSERT_EQ(Proxy_SetExclusions(proxy, "inside"), 0);
  EXPECT_EQ(Proxy_UsesHTTP(proxy, 1, "ftp.inside.org"), 0);
  // Two empty slots are no HTTP proxy to go through.
  ASSERT_EQ(Proxy_SetServer(proxy, 0, "", 0), 0);
  ASSERT_EQ(Proxy_SetServer(proxy, 1, "", 0), 0);
  EXPECT_EQ(Proxy_UsesHTTP(proxy, 1, "h"), 0);
}

TEST_F(ProxyTest, PasswordsAreStoredScrambledAndComeBackPlain) {
  // 63 characters is the longest text accepted; the next test shows 64 refused.
  const std::string longest(63, 'p');
  struct Case {
    const char *user;
    const char *password;
  } cases[] = {{"alice", "s3cret:@/"}, {"", ""}, {"bob", longest.c_str()}};
  for (const Case &c : cases) {
    ASSERT_EQ(Proxy_SetUser(proxy, 1, c.user, c.password), 0);
    char user[PROXY_USER_SIZE];
    char password[PROXY_USER_SIZE];
    ASSERT_EQ(Proxy_GetUser(proxy, 1, user, password), 0);
    EXPECT_STREQ(user, c.user);
    EXPECT_STREQ(password, c.password);
  }
  // The plain password must not appear in the debug output either.
  EXPECT_EQ(fwtest::take_debug_output().find("s3cret"), std::string::npos);
}

TEST_F(ProxyTest, OverlongCredentialsAreRefusedAndLeaveTheSlot) {
  ASSERT_EQ(Proxy_SetUser(proxy, 2, "dave", "pw"), 0);
  const std::string too_long(64, 'x');
  EXPECT_EQ(Proxy_SetUser(proxy, 2, too_long.c_str(), "pw2"), Err_Exceed);
  // "erin" would fit, but user and password are stored together or not at all, so the overlong
  // password keeps "dave" in place.
  EXPECT_EQ(Proxy_SetUser(proxy, 2, "erin", too_long.c_str()), Err_Exceed);
  char user[PROXY_USER_SIZE];
  char password[PROXY_USER_SIZE];
  ASSERT_EQ(Proxy_GetUser(proxy, 2, user, password), 0);
  EXPECT_STREQ(user, "dave");
  EXPECT_STREQ(password, "pw");
  // Slots outside the table leave the outs untouched.
  std::strcpy(user, "same");
  EXPECT_EQ(Proxy_SetUser(proxy, 3, "x", "y"), 0);
  EXPECT_EQ(Proxy_GetUser(proxy, 3, user, password), 0);
  EXPECT_STREQ(user, "same");
}

// The count goes from 1 at creation to 2 with Proxy_Reference, back to 1 at the first delete and
// to 0 at the second.
TEST(ProxyReferences, LastDeleteFreesTheRecord) {
  Proxy *proxy = Proxy_New();
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(Proxy_Reference(proxy), proxy);
  EXPECT_EQ(Proxy_Reference(nullptr), nullptr);
  Proxy_Delete(proxy);  // drops the extra reference only
  ASSERT_EQ(Proxy_SetServer(proxy, 0, "still.alive", 80), 0);
  Proxy_SetEnabled(proxy, 1);
  EXPECT_EQ(Proxy_GetAddress(proxy, 0, nullptr, nullptr), 1);
  Proxy_Delete(proxy);  // frees; the sanitizer reports a leak otherwise
  Proxy_Delete(nullptr);
}

TEST(ProxyReferences, ReadersOnOtherThreadsSeeWholeSettings) {
  Proxy *proxy = Proxy_New();
  ASSERT_NE(proxy, nullptr);
  // Set before any reader starts; otherwise the empty first credentials would match neither pair
  // and count as torn.
  ASSERT_EQ(Proxy_SetUser(proxy, 2, "aaaaaaaa", "first-password"), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    // The reference is taken in the capture, on the creating thread, so the record is already held
    // for the reader before it runs.
    readers.emplace_back([&, shared = Proxy_Reference(proxy)] {
      char user[PROXY_USER_SIZE];
      char password[PROXY_USER_SIZE];
      while (!stop.load()) {
        Proxy_GetUser(shared, 2, user, password);
        bool a = std::strcmp(user, "aaaaaaaa") == 0 && std::strcmp(password, "first-password") == 0;
        bool b = std::strcmp(user, "bb") == 0 && std::strcmp(password, "2nd") == 0;
        // A user from one pair with the password of the other, or a half-written text, matches
        // neither and is counted.
        if (!a && !b) ++torn;
      }
      Proxy_Delete(shared);
    });
  }
  // Even rounds write the short pair and odd rounds the long one, so each write changes both texts
  // and their lengths.
  for (int i = 0; i < 500; ++i) {
    if (i % 2)
      Proxy_SetUser(proxy, 2, "aaaaaaaa", "first-password");
    else
      Proxy_SetUser(proxy, 2, "bb", "2nd");
  }
  stop = true;
  // Joining comes before torn is read and before the locals captured by reference go away.
  for (std::thread &reader : readers) reader.join();
  EXPECT_EQ(torn.load(), 0);
  Proxy_Delete(proxy);
}

}  // namespace
