// fwclient on a display of its own: a second start hands its request to
// the first and ends, a third start with /quit ends the first. Screenshots
// go into the build folder.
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

TEST(TwoInstances, TheSecondStartsRequestReachesTheFirst) {
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  const std::string sandbox = fwtest::sandbox();
  auto environment = [&](const std::string &log) {
    return program_environment(display.name(), sandbox + "/" + log);
  };

  // The request's destination exists: the first instance queues it (the
  // server on port 9 refuses it) without asking anything.
  std::filesystem::create_directories(sandbox + "/dl");
  fwtest::ProgramRun first = fwtest::start_program(FWCLIENT_PATH, {}, environment("first.log"));
  ASSERT_GT(first.pid, 0);
  const std::string socket = sandbox + "/runtime/Ferrowyn/instance.sock";
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(socket); }));

  fwtest::ProgramRun second = fwtest::start_program(
      FWCLIENT_PATH, {"ftp://user:secret@127.0.0.1:9/two.zip", sandbox + "/dl"},
      environment("second.log"));
  fwtest::ProgramResult second_result = fwtest::wait_program(second, kPatienceMs);
  EXPECT_EQ(second_result.exit_code, 0) << second_result.stderr_text;

  const std::string expected =
      "Transfer request: Receive ftp://user:****@127.0.0.1:9/two.zip into " + sandbox + "/dl";
  EXPECT_TRUE(wait_until(
      [&] {
        return fwtest::read_whole_file(sandbox + "/first.log").find(expected) != std::string::npos;
      },
      kPatienceMs))
      << fwtest::read_whole_file(sandbox + "/first.log");
  // The first instance queued the request as an entry of its own, kept in
  // its cache file.
  EXPECT_TRUE(wait_until([&] { return entry_cache_files(sandbox).size() == 1; }));
  EXPECT_EQ(fwtest::read_whole_file(sandbox + "/first.log").find("secret"), std::string::npos);
  // The second start never became an instance of its own.
  EXPECT_EQ(fwtest::read_whole_file(sandbox + "/second.log").find("Transfer request"),
            std::string::npos);
  screenshot(display.name(), "fwclient_two_instances");

  fwtest::ProgramRun quit =
      fwtest::start_program(FWCLIENT_PATH, {"/quit"}, environment("quit.log"));
  fwtest::ProgramResult quit_result = fwtest::wait_program(quit, kPatienceMs);
  EXPECT_EQ(quit_result.exit_code, 0) << quit_result.stderr_text;
  fwtest::ProgramResult first_result = fwtest::wait_program(first, kPatienceMs);
  EXPECT_EQ(first_result.exit_code, 0) << first_result.stderr_text;
  EXPECT_FALSE(std::filesystem::exists(socket));
}

// Later starts in a burst, from parallel processes, each with a URL of
// its own: the first instance queues every one of them.
TEST(TwoInstances, ABurstOfHandOversFromParallelStartsIsKeptWhole) {
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  const std::string sandbox = fwtest::sandbox();
  auto environment = [&](const std::string &log) {
    return program_environment(display.name(), sandbox + "/" + log);
  };
  const std::string downloads = sandbox + "/dl";
  std::filesystem::create_directories(downloads);
  fwtest::ProgramRun first = fwtest::start_program(FWCLIENT_PATH, {}, environment("first.log"));
  ASSERT_GT(first.pid, 0);
  const std::string socket = sandbox + "/runtime/Ferrowyn/instance.sock";
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(socket); }));

  // Each start hands over a URL alone, which the first instance passes on
  // to the engine from a posted call; nothing listens on port 9.
  constexpr int kStarts = 6;
  std::vector<fwtest::ProgramRun> starts;
  for (int i = 0; i < kStarts; ++i)
    starts.push_back(
        fwtest::start_program(FWCLIENT_PATH,
                              {"-prefNoAskSched", "-prefDefPath", downloads,
                               "http://127.0.0.1:9/burst" + std::to_string(i) + ".bin"},
                              environment("start" + std::to_string(i) + ".log")));
  for (fwtest::ProgramRun &start : starts) {
    fwtest::ProgramResult result = fwtest::wait_program(start, kPatienceMs);
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
  }
  EXPECT_TRUE(wait_until([&] { return entry_cache_files(sandbox).size() == kStarts; }))
      << entry_cache_files(sandbox).size() << " entries\n"
      << fwtest::read_whole_file(sandbox + "/first.log");
  const std::string log = fwtest::read_whole_file(sandbox + "/first.log");
  for (int i = 0; i < kStarts; ++i)
    EXPECT_NE(
        log.find("Transfer request: Receive http://127.0.0.1:9/burst" + std::to_string(i) + ".bin"),
        std::string::npos)
        << i;
  screenshot(display.name(), "fwclient_handover_burst");

  fwtest::ProgramRun quit =
      fwtest::start_program(FWCLIENT_PATH, {"/quit"}, environment("quit.log"));
  EXPECT_EQ(fwtest::wait_program(quit, kPatienceMs).exit_code, 0);
  fwtest::ProgramResult first_result = fwtest::wait_program(first, kPatienceMs);
  EXPECT_EQ(first_result.exit_code, 0) << first_result.stderr_text;
}

}  // namespace
