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
    return std::map<std::string, std::optional<std::string>>{
        {"DISPLAY", display.name()},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"NO_AT_BRIDGE", std::string("1")},
        {"FWSDK_DEBUG", sandbox + "/" + log},
        {"LSAN_OPTIONS", std::string("suppressions=") + LSAN_SUPPRESSIONS}};
  };

  // The request's destination exists: the first instance queues it (the
  // server on port 9 refuses it) without asking anything.
  std::filesystem::create_directories(sandbox + "/dl");
  fwtest::ProgramRun first = fwtest::start_program(FWCLIENT_PATH, {}, environment("first.log"));
  ASSERT_GT(first.pid, 0);
  const std::string socket = sandbox + "/runtime/Ferrowyn/instance.sock";
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(socket); }, 30000));

  fwtest::ProgramRun second = fwtest::start_program(
      FWCLIENT_PATH, {"ftp://user:secret@127.0.0.1:9/two.zip", sandbox + "/dl"},
      environment("second.log"));
  fwtest::ProgramResult second_result = fwtest::wait_program(second, 60000);
  EXPECT_EQ(second_result.exit_code, 0) << second_result.stderr_text;

  const std::string expected =
      "Transfer request: Receive ftp://user:****@127.0.0.1:9/two.zip into /C|" + sandbox + "/dl";
  EXPECT_TRUE(wait_until(
      [&] {
        return fwtest::read_whole_file(sandbox + "/first.log").find(expected) != std::string::npos;
      },
      20000))
      << fwtest::read_whole_file(sandbox + "/first.log");
  // The first instance queued the request as an entry of its own, kept in
  // its cache file.
  EXPECT_TRUE(wait_until([&] { return entry_cache_files(sandbox).size() == 1; }, 20000));
  EXPECT_EQ(fwtest::read_whole_file(sandbox + "/first.log").find("secret"), std::string::npos);
  // The second start never became an instance of its own.
  EXPECT_EQ(fwtest::read_whole_file(sandbox + "/second.log").find("Transfer request"),
            std::string::npos);
  screenshot(display.name(), "fwclient_two_instances");

  fwtest::ProgramRun quit =
      fwtest::start_program(FWCLIENT_PATH, {"/quit"}, environment("quit.log"));
  fwtest::ProgramResult quit_result = fwtest::wait_program(quit, 60000);
  EXPECT_EQ(quit_result.exit_code, 0) << quit_result.stderr_text;
  fwtest::ProgramResult first_result = fwtest::wait_program(first, 30000);
  EXPECT_EQ(first_result.exit_code, 0) << first_result.stderr_text;
  EXPECT_FALSE(std::filesystem::exists(socket));
}

}  // namespace
