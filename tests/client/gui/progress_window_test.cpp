// The progress window follows a real download from nginx on the loopback
// interface at its full detail, and the file arrives whole. A screenshot is
// taken half-way. A progress window left shown when the program ended opens
// again at the next start, with no transfer to follow.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "client_test_files.h"
#include "common/fw_test.h"
#include "gui/gui_session.h"
#include "peers/real_peers.h"
#include "program_runner.h"

namespace {

namespace fs = std::filesystem;

TEST(ProgressWindow, FollowsADownloadFromNginx) {
  fwpeers::NginxOptions options;
  options.extra_server_config = "location /slow/ { limit_rate 256k; }";
  std::unique_ptr<fwpeers::ServerProcess> server = fwpeers::start_nginx(options);
  const std::string content =
      fwtest::write_random_file(server->root() + "/slow/payload.bin", 1536 * 1024, 11);

  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  const std::string sandbox = fwtest::sandbox();
  const std::string downloads = sandbox + "/downloads";
  fs::create_directories(downloads);
  std::map<std::string, std::optional<std::string>> environment =
      program_environment(display.name(), sandbox + "/run.log");
  const std::string url =
      "http://127.0.0.1:" + std::to_string(server->port()) + "/slow/payload.bin";
  fwtest::ProgramRun run = fwtest::start_program(
      FWCLIENT_PATH, {"-quitWhenDone", "-prefNoAskSched", "-prefDefPath", downloads, url},
      environment);
  ASSERT_GT(run.pid, 0);

  std::string progress;
  ASSERT_TRUE(wait_until([&] {
    std::istringstream lines(
        xdotool(display.name(), {"search", "--onlyvisible", "--name", "Progress - "}));
    std::getline(lines, progress);
    return !progress.empty();
  })) << fwtest::read_whole_file(sandbox + "/run.log");
  xdotool(display.name(), {"windowmove", progress, "560", "420"});
  // Half-way through (about six seconds at 256 KiB/s), once the program
  // has taken in the move.
  // (The data goes into a file of its own until it is whole.)
  EXPECT_TRUE(wait_until([&] {
    std::error_code error;
    return fs::file_size(downloads + "/payload.bin.qrtData", error) >= content.size() / 2 ||
           fs::exists(downloads + "/payload.bin");
  }));
  events_handled(display.name(), progress, kPatienceMs);
  screenshot(display.name(), "fwclient_progress_download");

  fwtest::ProgramResult result = fwtest::wait_program(run, 2 * kPatienceMs);
  EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
  EXPECT_TRUE(fwtest::read_whole_file(downloads + "/payload.bin") == content);
}

// "Palette"/"Visible" as the program leaves it: off, a start without
// transfers shows no progress window; on (the window was shown when the
// program ended), the window opens with the Manager, counts only.
TEST(ProgressWindow, OpensAtStartWhenItWasLeftShown) {
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  const std::string sandbox = fwtest::sandbox();
  for (bool left_shown : {false, true}) {
    SCOPED_TRACE(left_shown);
    ASSERT_EQ("", store_profile_value("Palette", "Visible", left_shown ? "1" : "0", true));
    const std::string log = sandbox + (left_shown ? "/shown.log" : "/not.log");
    fwtest::ProgramRun run =
        fwtest::start_program(FWCLIENT_PATH, {}, program_environment(display.name(), log));
    ASSERT_GT(run.pid, 0);
    const std::string manager = visible_window_on(display.name(), "Manager - ");
    ASSERT_FALSE(manager.empty()) << fwtest::read_whole_file(log);
    window_drawn(display.name(), manager);
    // The window is shown (or not) as the windows open, before the Manager.
    const std::string progress = visible_window_on(display.name(), "Progress - ", 0);
    EXPECT_EQ(left_shown, !progress.empty()) << fwtest::read_whole_file(log);
    if (!progress.empty()) {
      window_drawn(display.name(), progress);
      screenshot(display.name(), "fwclient_progress_left_shown");
    }
    fwtest::ProgramRun quit = fwtest::start_program(
        FWCLIENT_PATH, {"/quit"}, program_environment(display.name(), sandbox + "/quit.log"));
    EXPECT_EQ(0, fwtest::wait_program(quit, kPatienceMs).exit_code);
    fwtest::ProgramResult result = fwtest::wait_program(run, kPatienceMs);
    EXPECT_EQ(0, result.exit_code) << result.stderr_text;
  }
}

}  // namespace
