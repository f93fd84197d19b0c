// Dial-up: the stand-in service selected by FWSDK_DIALUP_TEST_BACKEND, the
// socket layer's dial before the first lookup and hang-up after the last
// socket, and the behaviour without a dial-up service.
#include <fwsdk/DialUp.h>
#include <fwsdk/Sock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/fw_test.h"
#include "peers/server_process.h"

namespace {

class DialUp : public ::testing::Test {
 protected:
  // The phone book of this test; the service is chosen at the first call of
  // the process, the book is read at every call.
  void book(const std::string &lines) {
    path_ = fwtest::write_sandbox_file("phonebook", lines);
    ::setenv("FWSDK_DIALUP_TEST_BACKEND", path_.c_str(), 1);
  }
  std::string log() const {
    std::ifstream in(path_ + ".log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void TearDown() override {
    Sock_SetRemoteAccess(nullptr, 0);
    ::unsetenv("FWSDK_DIALUP_TEST_BACKEND");
  }
  std::string path_;
};

TEST_F(DialUp, EntriesAndTheirState) {
  book("entry Office password\nentry Home\nconnected Home\n");
  ASSERT_TRUE(RemoteAccess_IsAvailable());
  char list[32];
  ASSERT_EQ(RemoteAccess_ListEntries(sizeof list, list), 0);
  EXPECT_EQ(std::string(list, 13), std::string("Office\0Home\0\0", 13));
  // Office (6) fits a 10-byte buffer with room for the final NUL; Home not.
  char small[10];
  ASSERT_EQ(RemoteAccess_ListEntries(sizeof small, small), 0);
  EXPECT_EQ(std::string(small, 10), std::string("Office\0\0\0\0", 10));
  EXPECT_TRUE(RemoteAccess_ValidEntry("Office"));
  EXPECT_FALSE(RemoteAccess_ValidEntry("office"));
  EXPECT_TRUE(RemoteAccess_HasPassword("Office"));
  EXPECT_FALSE(RemoteAccess_HasPassword("Home"));
  EXPECT_TRUE(RemoteAccess_IsConnected("Home"));
  EXPECT_FALSE(RemoteAccess_IsConnected("Office"));
}

TEST_F(DialUp, ConnectAndDisconnect) {
  book("entry Office\nentry Home\nconnected Home\nfail Broken\nentry Broken\n");
  EXPECT_EQ(RemoteAccess_Connect("Home", nullptr, nullptr), 0);  // connected: no dial
  EXPECT_EQ(RemoteAccess_Connect("Office", "bob", "pw"), 0);
  EXPECT_TRUE(RemoteAccess_IsConnected("Office"));
  EXPECT_EQ(RemoteAccess_Connect("Nowhere", nullptr, nullptr), 1);
  EXPECT_EQ(RemoteAccess_Connect("Broken", nullptr, nullptr), 1);
  EXPECT_EQ(RemoteAccess_Disconnect("Office"), 0);
  EXPECT_FALSE(RemoteAccess_IsConnected("Office"));
  EXPECT_EQ(RemoteAccess_Disconnect("Office"), 0);  // not connected
  EXPECT_EQ(log(), "dial Office bob *\ndial Broken - -\nhangup Office\n");
}

TEST_F(DialUp, BusyDeviceClearsDeadConnections) {
  book("entry Office\nbusy Office\ndead Home\nconnected Work\n");
  EXPECT_EQ(RemoteAccess_Connect("Office", nullptr, nullptr), 1);
  EXPECT_EQ(log(), "dial Office - -\nhangup Home\n");
  EXPECT_TRUE(RemoteAccess_IsConnected("Work"));
}

TEST_F(DialUp, SocketsDialFirstAndHangUpAfterTheLast) {
  book("entry Office\n");
  EXPECT_EQ(Sock_SetRemoteAccess("Nowhere", 1), 4);
  ASSERT_EQ(Sock_SetRemoteAccess("Office", 1), 0);
  Sock *first = nullptr;
  Sock *second = nullptr;
  ASSERT_EQ(Sock_NewCreate(&first), 0);
  ASSERT_EQ(Sock_NewCreate(&second), 0);
  // The lookup of a bind dials (a port of its own: suites run side by
  // side).
  ASSERT_EQ(Sock_Bind(first, "127.0.0.1", fwpeers::free_port()), 0);
  EXPECT_TRUE(RemoteAccess_IsConnected("Office"));
  EXPECT_EQ(Sock_SetRemoteAccess("Office", 1), 5);  // sockets still there
  EXPECT_EQ(Sock_Delete(first), 1);
  EXPECT_TRUE(RemoteAccess_IsConnected("Office"));
  EXPECT_EQ(Sock_Delete(second), 0);
  EXPECT_FALSE(RemoteAccess_IsConnected("Office"));
  EXPECT_EQ(log(), "dial Office - -\nhangup Office\n");
  EXPECT_EQ(Sock_CloseRemoteAccess(), 0);  // marks stay; the line is already down
}

TEST_F(DialUp, NoHangUpWhenNotAskedAndSwitchingOff) {
  book("entry Office\n");
  ASSERT_EQ(Sock_SetRemoteAccess("Office", 0), 0);
  Sock *sock = nullptr;
  ASSERT_EQ(Sock_NewCreate(&sock), 0);
  ASSERT_EQ(Sock_Bind(sock, "127.0.0.1", fwpeers::free_port()), 0);
  EXPECT_EQ(Sock_Delete(sock), 0);
  EXPECT_TRUE(RemoteAccess_IsConnected("Office"));
  EXPECT_EQ(Sock_CloseRemoteAccess(), 1);
  EXPECT_EQ(Sock_SetRemoteAccess("", 0), 0);
  EXPECT_EQ(log(), "dial Office - -\n");
}

// Without the stand-in there is no dial-up service. The process must not
// have chosen its service yet, so the checks run in a fresh copy of the
// test program.
TEST(DialUpMissingDeathTest, BehavesAsWithoutADialUpLibrary) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ::unsetenv("FWSDK_DIALUP_TEST_BACKEND");
  EXPECT_EXIT(
      {
        int failures = 0;
        char buffer[8];
        std::memset(buffer, 'x', sizeof buffer);
        failures += RemoteAccess_IsAvailable() != 0;
        failures += RemoteAccess_ListEntries(sizeof buffer, buffer) != 6;
        failures += RemoteAccess_ValidEntry("Office") != 0;
        failures += RemoteAccess_HasPassword("Office") != 0;
        failures += RemoteAccess_IsConnected("Office") != 0;
        failures += RemoteAccess_Connect("Office", nullptr, nullptr) != 6;
        failures += RemoteAccess_Disconnect("Office") != 6;
        failures += RemoteAccess_KillBadConnections() != 6;
        failures += Sock_SetRemoteAccess("Office", 1) != 4;
        failures += Sock_SetRemoteAccess("", 1) != 0;
        failures += Sock_CloseRemoteAccess() != 1;
        std::exit(failures);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
