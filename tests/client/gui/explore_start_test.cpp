// fwclient -explore NAME on a display of its own: the Explore window opens
// on the named profile of a local folder, at the start and when a second
// start hands the same request over. Screenshots go into the build folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "client_test_files.h"
#include "common/fw_test.h"
#include "gui/gui_session.h"
#include "program_runner.h"

namespace {

namespace fs = std::filesystem;

// The program's windows whose name holds the text.
size_t count_windows(const std::string &display, const std::string &name) {
  std::istringstream lines(xdotool(display, {"search", "--name", name}));
  size_t count = 0;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) ++count;
  return count;
}

// The program's windows on screen whose name holds the text.
size_t visible_windows(const std::string &display, const std::string &name) {
  std::istringstream lines(xdotool(display, {"search", "--onlyvisible", "--name", name}));
  size_t count = 0;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) ++count;
  return count;
}

TEST(ExploreStart, TheExploreSwitchOpensTheProfilesWindowAtStartAndFromALaterStart) {
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  const std::string sandbox = fwtest::sandbox();
  auto environment = [&](const std::string &log) {
    return program_environment(display.name(), sandbox + "/" + log);
  };
  write_sandbox_site_profile(sandbox);

  fwtest::ProgramRun first =
      fwtest::start_program(FWCLIENT_PATH, {"-explore", "Sandbox Site"}, environment("first.log"));
  ASSERT_GT(first.pid, 0);
  EXPECT_TRUE(wait_until([&] { return count_windows(display.name(), "Sandbox Site") == 1; }))
      << fwtest::read_whole_file(sandbox + "/first.log");
  window_drawn(display.name(), visible_window_on(display.name(), "Sandbox Site"));
  screenshot(display.name(), "fwclient_explore_start");

  const std::string socket = sandbox + "/runtime/Ferrowyn/instance.sock";
  ASSERT_TRUE(wait_until([&] { return fs::exists(socket); }));
  fwtest::ProgramRun second =
      fwtest::start_program(FWCLIENT_PATH, {"-explore", "Sandbox Site"}, environment("second.log"));
  EXPECT_EQ(fwtest::wait_program(second, kPatienceMs).exit_code, 0);
  EXPECT_TRUE(wait_until([&] { return count_windows(display.name(), "Sandbox Site") == 2; }))
      << fwtest::read_whole_file(sandbox + "/first.log");

  // A name no profile has opens the profiles dialog, which offers the
  // profiles there are; nothing else opens. The program is then asked to
  // quit with the dialog still open: the dialog unwinds before the windows
  // go (it was destroyed under its own loop before).
  fwtest::ProgramRun unknown =
      fwtest::start_program(FWCLIENT_PATH, {"-explore", "Nowhere"}, environment("unknown.log"));
  EXPECT_EQ(fwtest::wait_program(unknown, kPatienceMs).exit_code, 0);
  EXPECT_TRUE(wait_until([&] {
    return visible_windows(display.name(), "Profiles - New Explore") >= 1;
  })) << fwtest::read_whole_file(sandbox + "/first.log");
  window_drawn(display.name(), visible_window_on(display.name(), "Profiles - New Explore"));
  screenshot(display.name(), "fwclient_explore_unknown_profile");
  EXPECT_EQ(2u, count_windows(display.name(), "Sandbox Site"));

  fwtest::ProgramRun quit =
      fwtest::start_program(FWCLIENT_PATH, {"/quit"}, environment("quit.log"));
  EXPECT_EQ(fwtest::wait_program(quit, kPatienceMs).exit_code, 0);
  fwtest::ProgramResult result = fwtest::wait_program(first, kPatienceMs);
  EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
}

}  // namespace
