/*
 * Checks how a second start of the program finds the first one and hands its request over.
 * PrepareInstanceFolder must come first, because the lock and the socket both live in that private
 * folder. The lock then decides who is first; the holder runs an InstanceServer, and a start that
 * fails to get the lock connects with an InstanceClient. The folder is expected under the test
 * sandbox, so the runtime variable has to point there when a test begins.
 */
#include "core/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "common/fw_test.h"

namespace {

// Gives each test a folder that is already prepared for the current user.
class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fwc::DefaultInstanceFolder("Ferrowyn");
    std::string problem;
    ASSERT_EQ(fwc::PrepareInstanceFolder(folder_, ::geteuid(), &problem), 0) << problem;
  }
  std::string folder_;
};

TEST(InstanceFolder, PlacedInTheRuntimeFolderElseTemporaryPerUser) {
  EXPECT_EQ(fwc::DefaultInstanceFolder("Ferrowyn"), fwtest::sandbox() + "/runtime/Ferrowyn");
  ::unsetenv("XDG_RUNTIME_DIR");
  // The temporary folder is shared between users, so the user id in the name keeps their folders
  // apart.
  EXPECT_EQ(fwc::DefaultInstanceFolder("Ferrowyn"),
            fwtest::sandbox() + "/tmp/Ferrowyn-" + std::to_string(::geteuid()));
}

TEST(InstanceFolder, MadePrivateAndRefusedWhenOthersCouldReachIt) {
  std::string folder = fwtest::sandbox() + "/runtime/Ferrowyn";
  std::string problem;
  ASSERT_EQ(fwc::PrepareInstanceFolder(folder, ::geteuid(), &problem), 0) << problem;
  struct stat st;
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  struct Case {
    const char *what;
    mode_t mode;
    uid_t owner;
  } cases[] = {
      {"open to group and others", 0755, ::geteuid()},
      {"writable by the group", 0730, ::geteuid()},
      {"another owner", 0700, ::geteuid() + 1},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
    // A folder with the wrong mode is refused, not repaired. The last case expects a different
    // owner instead of changing the real one, which would need root rights.
    EXPECT_EQ(fwc::PrepareInstanceFolder(folder, c.owner, &problem), 13) << c.what;
    EXPECT_FALSE(problem.empty());
  }
  // The mode is private again, so the link below can be refused only for being a link.
  ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);

  // A link to a private folder and a plain file are refused too.
  std::string link = fwtest::sandbox() + "/runtime/Linked";
  ASSERT_EQ(::symlink(folder.c_str(), link.c_str()), 0);
  EXPECT_EQ(fwc::PrepareInstanceFolder(link, ::geteuid(), &problem), 13);
  std::string file = fwtest::write_sandbox_file("runtime/File", "");
  EXPECT_EQ(fwc::PrepareInstanceFolder(file, ::geteuid(), &problem), 13);
}

TEST_F(SingleInstance, OnlyOneHolderOfTheLock) {
  fwc::InstanceLock first, second;
  ASSERT_TRUE(first.TryAcquire(folder_));
  // Asking again while already holding the lock succeeds.
  EXPECT_TRUE(first.TryAcquire(folder_));
  int error = -1;
  EXPECT_FALSE(second.TryAcquire(folder_, &error));
  // An error of 0 beside a false result means that the lock is simply held elsewhere. The starting
  // -1 shows that the value was really written.
  EXPECT_EQ(error, 0);
  EXPECT_FALSE(second.AcquireWithin(folder_, 150));
  first.Release();
  EXPECT_TRUE(second.AcquireWithin(folder_, 1000));
  EXPECT_FALSE(first.TryAcquire(folder_));
}

TEST_F(SingleInstance, ASecondStartsRequestReachesTheFirst) {
  // The mutex guards the list in case the server calls the handler on another thread. Both are
  // declared before the server, so they outlive it.
  std::mutex seen_mutex;
  std::vector<fwc::HandoverMessage> seen;
  fwc::InstanceLock first_lock;
  ASSERT_TRUE(first_lock.TryAcquire(folder_));
  fwc::InstanceServer server;
  ASSERT_EQ(server.Start(folder_, ::geteuid(),
                         [&](const fwc::HandoverMessage &m) {
                           std::lock_guard<std::mutex> lock(seen_mutex);
                           seen.push_back(m);
                           // The return value travels back to the client as the result of its
                           // Send: 1 x 10 for the first message, 2 x 10 for the second.
                           return static_cast<int>(seen.size()) * 10;
                         }),
            0);
  struct stat st;
  ASSERT_EQ(::stat((folder_ + "/instance.sock").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The second start: the lock is taken, so it hands its request over.
  fwc::InstanceLock second_lock;
  ASSERT_FALSE(second_lock.TryAcquire(folder_));
  fwc::CommandLineOptions options = fwc::ParseOptions({"ftp://host/file.zip", "/hidden"});
  fwc::InstanceClient client;
  ASSERT_EQ(client.Connect(folder_, ::geteuid(), 2000), 0);
  fwc::HandoverMessage request;
  request.kind = fwc::FrameKind::kRequest;
  request.values = fwc::SaveCommandLineInfo(options);
  fwc::HandoverMessage purge;
  purge.kind = fwc::FrameKind::kPurge;
  purge.received = 1;
  purge.number = 0;
  int result = 0;
  ASSERT_EQ(client.Send(request, 2000, &result), 0);
  EXPECT_EQ(result, 10);
  ASSERT_EQ(client.Send(purge, 2000, &result), 0);
  EXPECT_EQ(result, 20);
  client.Close();

  {
    std::lock_guard<std::mutex> lock(seen_mutex);
    ASSERT_EQ(seen.size(), 2u);
    fwc::CommandLineOptions got = fwc::LoadCommandLineInfo(seen[0].values);
    EXPECT_EQ(got.file_name, "ftp://host/file.zip");
    EXPECT_TRUE(got.has(fwc::kSwitchHidden));
    // The purge message must arrive equal to the one sent, so its fields survive the trip.
    EXPECT_EQ(seen[1], purge);
  }
  // Nothing of the request was written to disk beside the lock and socket.
  size_t entries = 0;
  for (auto &e : std::filesystem::directory_iterator(folder_)) (void)e, ++entries;
  // The lock file and the socket are the two entries.
  EXPECT_EQ(entries, 2u);

  server.Stop();
  // Stopping removes the socket file, so a later Connect fails.
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/instance.sock"));
  EXPECT_NE(client.Connect(folder_, ::geteuid(), 100), 0);
}

TEST_F(SingleInstance, BothEndsCheckTheOtherUser) {
  fwc::InstanceServer server;
  int calls = 0;
  // A listener that accepts only another user turns this process away.
  ASSERT_EQ(
      server.Start(folder_, ::geteuid() + 1, [&](const fwc::HandoverMessage &) { return ++calls; }),
      0);
  fwc::InstanceClient client;
  // Connecting works because the client finds the user it expects. The server's refusal shows only
  // in the Send, and the handler must not have run by then.
  ASSERT_EQ(client.Connect(folder_, ::geteuid(), 2000), 0);
  fwc::HandoverMessage command;
  command.kind = fwc::FrameKind::kCommand;
  command.number = fwc::kCommandQuit;
  EXPECT_NE(client.Send(command, 2000), 0);
  EXPECT_EQ(calls, 0);
  // A client that expects another user does not talk to this listener.
  EXPECT_EQ(client.Connect(folder_, ::geteuid() + 1, 2000), 13);
}

}  // namespace
