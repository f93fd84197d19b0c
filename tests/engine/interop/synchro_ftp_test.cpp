// The directory synchronizer with an FTP side on pyftpdlib: uploads and
// downloads of the differences, subfolders, and reruns that copy nothing
// in either direction.
#include <fwsdk/Synchro.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/synchro_fixture.h"
#include "peers/real_peers.h"

namespace {

// Servers list this half year's files to the minute and older ones to the
// day, so the times are recent ones.
const time_t kOld = time(nullptr) - 7200;
const time_t kNewer = time(nullptr) - 3600;

class SynchroFtp : public SynchroTest {
 protected:
  static void SetUpTestSuite() {
    peer_.start([] { return fwpeers::start_pyftpdlib(); });
  }
  static void TearDownTestSuite() { peer_.stop(); }

  void SetUp() override {
    SynchroTest::SetUp();
    ASSERT_TRUE(peer_.ready());
    remote_ = peer_->root() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(remote_);
  }

  std::string FtpUrl() const {
    return std::string("ftp://") + fwpeers::kUser + ":" + fwpeers::kPassword +
           "@127.0.0.1:" + std::to_string(peer_->port()) + "/" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  static fwpeers::SuitePeer peer_;
  std::string remote_;  // the server's folder of this test
};

fwpeers::SuitePeer SynchroFtp::peer_;

TEST_F(SynchroFtp, UploadsTheDifferencesWithSubfoldersThenCopiesNothing) {
  std::string local = Folder("local");
  Write(local + "/a.txt", "alpha", kOld);
  Write(local + "/sub/b.txt", std::string(200000, 'b'), kOld);
  Write(remote_ + "/a.txt", "alpha", kOld);  // already there
  SynchroFlags flags = SynchroFlag_ToDestination | SynchroFlag_ToSource | SynchroFlag_Recursive;

  Run first = Sync("up", flags, Url(local), FtpUrl());
  EXPECT_EQ(SynchroState_Done, first.state) << first.lines.back();
  EXPECT_EQ(1u, first.counters.copied_to_destination);
  EXPECT_EQ(0u, first.counters.copied_to_source);
  EXPECT_TRUE(first.Has("file > ftp: sub b.txt  -> None"));
  EXPECT_TRUE(Read(remote_ + "/sub/b.txt") == std::string(200000, 'b'));
  EXPECT_EQ((std::vector<std::string>{"b.txt"}), Names(remote_ + "/sub"));  // no temporary left

  // Both ways: the server's listing of what was stored is what the table
  // holds, so nothing travels back.
  Run again = Sync("up", flags, Url(local), FtpUrl());
  EXPECT_EQ(SynchroState_Done, again.state);
  EXPECT_EQ(0u, again.counters.copied_to_destination);
  EXPECT_EQ(0u, again.counters.copied_to_source);
  EXPECT_EQ("############ Done...", again.lines.back());
}

TEST_F(SynchroFtp, DownloadsNewServerFilesAndReplacesChangedOnes) {
  std::string local = Folder("local");
  Write(local + "/keep.txt", "old", kOld);
  Write(remote_ + "/keep.txt", "old", kOld);
  SynchroFlags flags = SynchroFlag_ToSource;  // from the server to the local folder
  ASSERT_EQ(SynchroState_Done, Sync("down", flags, Url(local), FtpUrl()).state);

  Write(remote_ + "/new.bin", std::string(70000, 'n'), kNewer);
  Write(remote_ + "/keep.txt", "changed", kNewer);
  Run run = Sync("down", flags, Url(local), FtpUrl());
  EXPECT_EQ(SynchroState_Done, run.state);
  EXPECT_EQ(2u, run.counters.copied_to_source);
  EXPECT_TRUE(Read(local + "/new.bin") == std::string(70000, 'n'));
  EXPECT_EQ("changed", Read(local + "/keep.txt"));
  EXPECT_EQ((std::vector<std::string>{"keep.txt", "new.bin"}), Names(local));

  Run again = Sync("down", flags, Url(local), FtpUrl());
  EXPECT_EQ(0u, again.counters.copied_to_source);
  EXPECT_EQ(SynchroState_Done, again.state);
}

TEST_F(SynchroFtp, CopiesFromServerToServer) {
  Write(remote_ + "/from/one.bin", std::string(50000, '1'), kOld);
  std::filesystem::create_directories(remote_ + "/to");
  Run run = Sync("fxp", SynchroFlag_ToDestination, FtpUrl() + "/from", FtpUrl() + "/to");
  EXPECT_EQ(SynchroState_Done, run.state);
  EXPECT_TRUE(run.Has("ftp > ftp:  one.bin  -> None"));
  EXPECT_TRUE(Read(remote_ + "/to/one.bin") == std::string(50000, '1'));
  EXPECT_EQ((std::vector<std::string>{"one.bin"}), Names(remote_ + "/to"));
  Run again = Sync("fxp", SynchroFlag_ToDestination, FtpUrl() + "/from", FtpUrl() + "/to");
  EXPECT_EQ(0u, again.counters.copied_to_destination);
}

TEST_F(SynchroFtp, AWrongPasswordFailsTheRunAndTouchesNothing) {
  std::string local = Folder("local");
  Write(local + "/a.txt", "alpha", kOld);
  std::string url = "ftp://" + std::string(fwpeers::kUser) +
                    ":wrong@127.0.0.1:" + std::to_string(peer_->port()) + "/x";
  Run run = Sync("login", SynchroFlag_ToDestination, Url(local), url);
  EXPECT_EQ(SynchroState_Failed, run.state);
  EXPECT_TRUE(run.Has("* Connection failed: "));
  for (const std::string &line : run.lines) EXPECT_EQ(std::string::npos, line.find("wrong"));
}

}  // namespace
