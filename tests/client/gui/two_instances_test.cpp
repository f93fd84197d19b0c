// fwclient on a display of its own: a second start hands its request to
// the first and ends (with an error exit code when the first refused it),
// a third start with /quit ends the first. Screenshots go into the build
// folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "client_test_files.h"
#include "common/fw_test.h"
#include "gui/gui_session.h"
#include "program_runner.h"

extern char **environ;

namespace {

// fwclient started without a request on a display of its own, listening
// for later starts; a later start with /quit ends it.
class TwoInstances : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
    // The requests' destination exists: the first instance queues them
    // (nothing listens on port 9) without asking anything.
    std::filesystem::create_directories(downloads_);
    first_ = fwtest::start_program(FWCLIENT_PATH, {}, Environment("first.log"));
    ASSERT_GT(first_.pid, 0);
    ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(socket_); }));
  }
  std::map<std::string, std::optional<std::string>> Environment(const std::string &log) const {
    return program_environment(display_.name(), sandbox_ + "/" + log);
  }
  std::string FirstLog() const { return fwtest::read_whole_file(sandbox_ + "/first.log"); }
  // Both programs end: the /quit start and the first instance, each with 0.
  void QuitFirst() {
    fwtest::ProgramRun quit =
        fwtest::start_program(FWCLIENT_PATH, {"/quit"}, Environment("quit.log"));
    fwtest::ProgramResult quit_result = fwtest::wait_program(quit, kPatienceMs);
    EXPECT_EQ(quit_result.exit_code, 0) << quit_result.stderr_text;
    fwtest::ProgramResult first_result = fwtest::wait_program(first_, kPatienceMs);
    EXPECT_EQ(first_result.exit_code, 0) << first_result.stderr_text;
  }

  VirtualDisplay display_;
  const std::string sandbox_ = fwtest::sandbox();
  const std::string downloads_ = sandbox_ + "/dl";
  const std::string socket_ = sandbox_ + "/runtime/Ferrowyn/instance.sock";
  fwtest::ProgramRun first_;
};

TEST_F(TwoInstances, TheSecondStartsRequestReachesTheFirst) {
  fwtest::ProgramRun second =
      fwtest::start_program(FWCLIENT_PATH, {"ftp://user:secret@127.0.0.1:9/two.zip", downloads_},
                            Environment("second.log"));
  fwtest::ProgramResult second_result = fwtest::wait_program(second, kPatienceMs);
  EXPECT_EQ(second_result.exit_code, 0) << second_result.stderr_text;

  const std::string expected =
      "Transfer request: Receive ftp://user:****@127.0.0.1:9/two.zip into " + downloads_;
  EXPECT_TRUE(
      wait_until([&] { return FirstLog().find(expected) != std::string::npos; }, kPatienceMs))
      << FirstLog();
  // The first instance queued the request as an entry of its own, kept in
  // its cache file.
  EXPECT_TRUE(wait_until([&] { return entry_cache_files(sandbox_).size() == 1; }));
  EXPECT_EQ(FirstLog().find("secret"), std::string::npos);
  // The second start never became an instance of its own.
  EXPECT_EQ(fwtest::read_whole_file(sandbox_ + "/second.log").find("Transfer request"),
            std::string::npos);
  screenshot(display_.name(), "fwclient_two_instances");

  QuitFirst();
  EXPECT_FALSE(std::filesystem::exists(socket_));
}

// A later start whose request the running instance refuses ends with a
// non-zero exit code, so that a script can tell: a URL that is no URL,
// shown (the running instance warns, and the answer does not wait for the
// warning to be closed) and hidden. A request that is taken ends with 0.
TEST_F(TwoInstances, ALaterStartWhoseRequestIsRefusedEndsWithAnError) {
  struct Case {
    std::vector<std::string> args;
    bool refused;
  };
  const Case cases[] = {
      {{"ftp://127.0.0.1:99999/x.bin"}, true},
      {{"-hidden", "ftp://127.0.0.1:99999/y.bin"}, true},
      {{"-hidden", "-prefNoAskSched", "ftp://127.0.0.1:9/taken.bin", downloads_}, false},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.args.back());
    fwtest::ProgramRun later =
        fwtest::start_program(FWCLIENT_PATH, test.args, Environment("later.log"));
    fwtest::ProgramResult result = fwtest::wait_program(later, kPatienceMs);
    EXPECT_NE(result.exit_code, -1) << "the later start did not end";
    EXPECT_EQ(result.exit_code != 0, test.refused) << result.stderr_text;
  }
  const std::string log = FirstLog();
  EXPECT_NE(log.find("URL is invalid: 'ftp://127.0.0.1:99999/x.bin'"), std::string::npos) << log;
  EXPECT_NE(log.find("URL is invalid: 'ftp://127.0.0.1:99999/y.bin'"), std::string::npos) << log;
  EXPECT_TRUE(wait_until([&] { return entry_cache_files(sandbox_).size() == 1; })) << FirstLog();
  QuitFirst();
}

// Later starts in a burst, from parallel processes, each with a URL of
// its own: the first instance queues every one of them.
TEST_F(TwoInstances, ABurstOfHandOversFromParallelStartsIsKeptWhole) {
  // Each start hands over a URL alone, which the first instance passes on
  // to the engine from a posted call; nothing listens on port 9.
  constexpr int kStarts = 6;
  std::vector<fwtest::ProgramRun> starts;
  for (int i = 0; i < kStarts; ++i)
    starts.push_back(
        fwtest::start_program(FWCLIENT_PATH,
                              {"-prefNoAskSched", "-prefDefPath", downloads_,
                               "http://127.0.0.1:9/burst" + std::to_string(i) + ".bin"},
                              Environment("start" + std::to_string(i) + ".log")));
  for (fwtest::ProgramRun &start : starts) {
    fwtest::ProgramResult result = fwtest::wait_program(start, kPatienceMs);
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
  }
  EXPECT_TRUE(wait_until([&] { return entry_cache_files(sandbox_).size() == kStarts; }))
      << entry_cache_files(sandbox_).size() << " entries\n"
      << FirstLog();
  const std::string log = FirstLog();
  for (int i = 0; i < kStarts; ++i)
    EXPECT_NE(
        log.find("Transfer request: Receive http://127.0.0.1:9/burst" + std::to_string(i) + ".bin"),
        std::string::npos)
        << i;
  screenshot(display_.name(), "fwclient_handover_burst");
  QuitFirst();
}

}  // namespace
