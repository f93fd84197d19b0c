// The program's explore profiles: a first run without a profiles file makes
// the default profiles at its start and writes them, privately, when its
// Manager window goes at the end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "client_test_files.h"
#include "common/fw_test.h"
#include "gui/gui_session.h"
#include "program_runner.h"

namespace {

TEST(ExploreProfilesProgram, AFirstRunWritesTheDefaultProfilesAtItsEnd) {
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  const std::string sandbox = fwtest::sandbox();
  const std::string socket = sandbox + "/runtime/Ferrowyn/instance.sock";
  const std::string file = sandbox + "/config/Nembrix/ExploreProfiles.txt";
  fwtest::ProgramRun running = fwtest::start_program(
      FWCLIENT_PATH, {}, program_environment(display.name(), sandbox + "/run.log"));
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(socket); }))
      << fwtest::read_whole_file(sandbox + "/run.log");
  EXPECT_FALSE(std::filesystem::exists(file));  // written when the Manager goes

  fwtest::ProgramRun quit = fwtest::start_program(
      FWCLIENT_PATH, {"/quit"}, program_environment(display.name(), sandbox + "/quit.log"));
  EXPECT_EQ(fwtest::wait_program(quit, kPatienceMs).exit_code, 0);
  fwtest::ProgramResult result = fwtest::wait_program(running, kPatienceMs);
  EXPECT_EQ(result.exit_code, 0) << result.stderr_text;

  const std::string home = std::getenv("HOME");
  EXPECT_EQ(fwtest::read_whole_file(file), "Name=/\nProtocol=file\nStartPath=/\nName=" + home +
                                               "\nProtocol=file\nStartPath=" + home + "\n");
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
