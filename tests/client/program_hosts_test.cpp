/*
 * Tests the two host classes that tie the program to its surroundings: one starts and stops the
 * SDK, the other deals with a second start while an instance is already running. For the second, a
 * helper class plays the running instance inside the test process by holding the instance lock and
 * serving the hand-over channel. Each such test creates that helper first, then a
 * ProgramInstanceHost that must find the lock taken, and finally compares the recorded frames with
 * the expected ones.
 */
#include "core/program_hosts.h"

#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Registry.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>

#include "common/fw_test.h"

namespace {

TEST(ProgramSdkHost, StartsTheSdkWithTheProgramsIdentityAndCacheFolder) {
  fwc::ProgramSdkHost host;
  std::string cache = fwtest::sandbox() + "/ZelvaneCache";
  std::filesystem::create_directory(cache);
  ASSERT_EQ(host.OsInit(cache, "ZelvaneQRTPrefs"), 0);
  EXPECT_STREQ(OS_GetApplicationName(), "Ferrowyn");
  EXPECT_STREQ(OS_GetCompanyName(), "Nembrix");
  char text[OS_TEXT_BUFFER_SIZE];
  ASSERT_EQ(Directory_GetSystem(SystemDirectory_Cache, text), 0);
  // The SDK reports paths with a drive part, so the plain path is expected behind "/C|".
  EXPECT_EQ(std::string(text), "/C|" + cache);
  ASSERT_NE(WinOSRegistry_GetIDString(0, text), nullptr);
  EXPECT_STREQ(text, "{27B9B757-0510-11D0-9486-00A024805DED}");
  // Without the engine's agent classes there is no update object; the
  // start-up goes on after reporting it.
  fwtest::take_debug_output();
  // All three calls are made although no update object exists, so running and deleting must cope
  // with its absence.
  host.CreateUpdateObject();
  host.RunSoftwareUpdate();
  host.DeleteUpdateObject();
  host.OsExit(0);
  EXPECT_EQ(OS_Inited(), 0);

  // The same host object starts again after its exit. With an empty cache path the SDK picks its
  // own folder, which must contain the company and program names.
  ASSERT_EQ(host.OsInit("", ""), 0);
  ASSERT_EQ(Directory_GetSystem(SystemDirectory_Cache, text), 0);
  EXPECT_NE(std::string(text).find("/Nembrix/Ferrowyn"), std::string::npos) << text;
  host.OsExit(0);

  // Two parent steps drop the file name and its folder, so "/b/app/prog" leads to
  // "/b/tests/client/ZelvaneCache".
  EXPECT_EQ(host.CacheFolderBesideProgram(),
            std::filesystem::path(FWCLIENT_PATH).parent_path().parent_path().string() +
                "/tests/client/ZelvaneCache");
}

// A running instance in this process: it records the frames and, on a
// quit command, lets its lock go when told to; it refuses the frames of
// the kind it is given to refuse.
class RunningInstance {
 public:
  // The lock is taken here, so a ProgramInstanceHost created later finds itself second. The
  // callback captures this, so the object must stay in place while the server runs.
  explicit RunningInstance(bool quits, std::optional<fwc::FrameKind> refuses = std::nullopt)
      : quits_(quits), refuses_(refuses) {
    folder_ = fwc::DefaultInstanceFolder("Ferrowyn");
    std::string problem;
    fwc::PrepareInstanceFolder(folder_, ::geteuid(), &problem);
    lock_.TryAcquire(folder_);
    server_.Start(folder_, ::geteuid(), [this](const fwc::HandoverMessage &m) {
      // Frames arrive through the server while the test may be reading the list, so both sides
      // take the mutex. The frame is stored before the verdict, which is why refused frames also
      // appear in seen().
      std::lock_guard<std::mutex> guard(seen_mutex_);
      seen_.push_back(m);
      if (quits_ && m.kind == fwc::FrameKind::kCommand && m.number == fwc::kCommandQuit)
        lock_.Release();
      // An empty optional equals no kind, so without a kind to refuse every frame is accepted.
      return refuses_ == m.kind ? Err_Invalid : 0;
    });
  }
  // Returns a copy made under the mutex, so the caller can walk through it while more frames
  // arrive.
  std::vector<fwc::HandoverMessage> seen() {
    std::lock_guard<std::mutex> guard(seen_mutex_);
    return seen_;
  }

 private:
  bool quits_;
  std::optional<fwc::FrameKind> refuses_;
  std::string folder_;
  fwc::InstanceLock lock_;
  std::mutex seen_mutex_;  // guards seen_
  std::vector<fwc::HandoverMessage> seen_;
  // Declared last and therefore destroyed first, while the lock, mutex and list used by its
  // callback still exist.
  fwc::InstanceServer server_;
};

// Sets only the kind and number and leaves the other fields at their defaults, for comparing whole
// messages.
fwc::HandoverMessage command(int number) {
  fwc::HandoverMessage m;
  m.kind = fwc::FrameKind::kCommand;
  m.number = number;
  return m;
}

// Every part of the request goes, in order; the hand-over is taken when
// each part reached the running instance and none was refused there.
TEST(ProgramInstanceHost, ASecondStartForwardsItsRequestInOrder) {
  // In the first row the URL becomes a request, the profile name an explore frame, and each of the
  // two delete switches its own purge frame. In the row with the 1024-character name only a
  // request arrives and the hand-over counts as not taken.
  struct Case {
    std::vector<std::string> args;
    std::vector<fwc::FrameKind> kinds;
    std::optional<fwc::FrameKind> refused;  // the kind the running instance refuses
    bool taken;
  } cases[] = {
      {{"ftp://h/a", "/explore", "Site", "/deleteSent", "3", "/deleteAllReceived"},
       {fwc::FrameKind::kRequest, fwc::FrameKind::kExplore, fwc::FrameKind::kPurge,
        fwc::FrameKind::kPurge},
       std::nullopt,
       true},
      {{"/uninstall"}, {fwc::FrameKind::kCommand}, std::nullopt, true},
      {{"/update", "/deleteAllSent"},
       {fwc::FrameKind::kCommand, fwc::FrameKind::kPurge},
       std::nullopt,
       true},
      // A name too long to hand over is not carried out.
      {{"/explore", std::string(1024, 'n')}, {fwc::FrameKind::kRequest}, std::nullopt, false},
      // A refused request; the parts after it still go.
      {{"ftp://127.0.0.1:99999/x.bin", "/deleteSent", "3"},
       {fwc::FrameKind::kRequest, fwc::FrameKind::kPurge},
       fwc::FrameKind::kRequest,
       false},
      {{"ftp://h/a", "/deleteSent", "3"},
       {fwc::FrameKind::kRequest, fwc::FrameKind::kPurge},
       fwc::FrameKind::kPurge,
       false},
  };
  for (const Case &c : cases) {
    // Created inside the loop so that its lock and server are gone before the next row sets up
    // another instance in the same folder.
    RunningInstance running(false, c.refused);
    fwc::ProgramInstanceHost second([](const fwc::HandoverMessage &) { return 0; });
    ASSERT_EQ(second.ClaimInstance(), fwc::InstanceHost::Claim::kSecond);
    EXPECT_EQ(second.ForwardToRunningInstance(fwc::ParseOptions(c.args)), c.taken) << c.args[0];
    std::vector<fwc::HandoverMessage> seen = running.seen();
    // A fatal check, because the loop below indexes the expected kinds by the number of frames
    // seen.
    ASSERT_EQ(seen.size(), c.kinds.size()) << c.args[0];
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].kind, c.kinds[i]) << c.args[0];
  }
  RunningInstance running(false);
  fwc::ProgramInstanceHost second([](const fwc::HandoverMessage &) { return 0; });
  ASSERT_EQ(second.ClaimInstance(), fwc::InstanceHost::Claim::kSecond);
  // The rows above compare only frame kinds; this run checks what the frames carry. The result is
  // not needed, since the recorded frames tell enough.
  second.ForwardToRunningInstance(
      fwc::ParseOptions({"/uninstall", "/explore", "Site", "/deleteSent", "3"}));
  std::vector<fwc::HandoverMessage> seen = running.seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], command(fwc::kCommandUninstall));
  EXPECT_EQ(seen[1].text, "Site");
  // "/deleteSent 3" travels as received = 0, meaning the sent side, with 3 as the number.
  EXPECT_EQ(seen[2].received, 0);
  EXPECT_EQ(seen[2].number, 3);
}

TEST(ProgramInstanceHost, QuitWaitsForTheLockAndGivesUpAfterSixSeconds) {
  {
    // The inner block ends this instance before the stubborn one below needs the same folder and
    // lock.
    RunningInstance running(true);
    fwc::ProgramInstanceHost second([](const fwc::HandoverMessage &) { return 0; });
    ASSERT_EQ(second.ClaimInstance(), fwc::InstanceHost::Claim::kSecond);
    EXPECT_TRUE(second.QuitRunningInstance());
    // Exactly one quit frame is expected, because the lock is released while that frame is handled
    // and no repeat is needed.
    EXPECT_EQ(running.seen(), std::vector<fwc::HandoverMessage>{command(fwc::kCommandQuit)});
  }
  // Records the quit command but keeps its lock, so the caller has to run into the timeout.
  RunningInstance stubborn(false);
  fwc::ProgramInstanceHost second([](const fwc::HandoverMessage &) { return 0; });
  ASSERT_EQ(second.ClaimInstance(), fwc::InstanceHost::Claim::kSecond);
  fwtest::take_debug_output();
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(second.QuitRunningInstance());
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::seconds(6));
  // The upper bound is loose so that a slow machine does not fail the test, yet a wait without end
  // is still caught.
  EXPECT_LT(waited, std::chrono::seconds(30));
  EXPECT_NE(fwtest::take_debug_output().find("Ferrowyn /quit timeout"), std::string::npos);
  // The quit request went out twice.
  EXPECT_EQ(stubborn.seen().size(), 2u);
}

// No instance holds the lock here, so the refusal can only come from the folder. Its mode is set
// explicitly because the one given at creation depends on the umask; 0755 lets group and others
// read and enter it.
TEST(ProgramInstanceHost, AnUnsafeInstanceFolderRefusesTheStart) {
  std::string folder = fwc::DefaultInstanceFolder("Ferrowyn");
  std::filesystem::create_directory(folder);
  std::filesystem::permissions(folder, std::filesystem::perms(0755));
  fwc::ProgramInstanceHost host([](const fwc::HandoverMessage &) { return 0; });
  fwtest::take_debug_output();
  EXPECT_EQ(host.ClaimInstance(), fwc::InstanceHost::Claim::kRefused);
  EXPECT_NE(fwtest::take_debug_output().find("open to other users"), std::string::npos);
}

}  // namespace
