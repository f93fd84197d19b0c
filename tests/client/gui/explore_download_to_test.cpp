// A remote file double-clicked in an Explore window of the running program,
// on a display of its own: the "Download To" folder chooser opens (the file
// is not opened), a folder picked there with the keys takes the download,
// and the file arrives in it whole. Screenshots go into the build folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "client_test_files.h"
#include "common/fw_test.h"
#include "gui/gui_session.h"
#include "peers/real_peers.h"
#include "program_runner.h"

namespace {

namespace fs = std::filesystem;

class ExploreDownloadToTest : public ::testing::Test {
 protected:
  std::map<std::string, std::optional<std::string>> environment(const std::string &log) {
    return program_environment(display_.name(), sandbox_ + "/" + log);
  }
  std::string log(const std::string &name) {
    return fwtest::read_whole_file(sandbox_ + "/" + name);
  }
  // Without a window manager the keys go to the window under the pointer
  // once the program has taken the pointer's coming in.
  void point_into(const std::string &window) {
    xdotool(display_.name(), {"mousemove", "--window", window, "40", "40"});
    events_handled(display_.name(), window, kPatienceMs);
  }
  void keys(const std::string &window, const std::vector<std::string> &names) {
    for (const std::string &name : names) {
      xdotool(display_.name(), {"key", name});
      events_handled(display_.name(), window, kPatienceMs);
    }
  }

  VirtualDisplay display_;
  const std::string sandbox_ = fwtest::sandbox();
};

// The files the server holds: enough rows to fill the first column of the
// item list from top to bottom, each with a text of its own, so that a
// double-click in that column meets a file whichever row it hits.
constexpr int kRemoteFiles = 80;
std::string remote_name(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "row%03d.txt", i);
  return name;
}
std::string remote_text(int i) { return "remote row " + std::to_string(i) + "\n"; }

TEST_F(ExploreDownloadToTest, ADoubleClickedRemoteFileGoesWhereDownloadToSays) {
  ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
  std::unique_ptr<fwpeers::ServerProcess> ftp = fwpeers::start_pyftpdlib();
  ASSERT_TRUE(ftp) << "pyftpdlib did not start";
  for (int i = 0; i < kRemoteFiles; ++i)
    std::ofstream(ftp->root() + "/" + remote_name(i)) << remote_text(i);
  const fs::path profiles = fs::path(std::getenv("XDG_CONFIG_HOME")) / "Nembrix";
  fs::create_directories(profiles);
  std::ofstream(profiles / "ExploreProfiles.txt")
      << "Name=Loopback Files\nProtocol=ftp\nAddress=127.0.0.1\nPort=" << ftp->port()
      << "\nUser=" << fwpeers::kUser << "\nPassword=" << fwpeers::kPassword << "\nStartPath=/\n";
  // The chooser starts in the folder Download To used last; the user picks
  // its subfolder.
  const fs::path last = fs::path(sandbox_) / "last";
  const fs::path chosen = last / "chosen";
  fs::create_directories(chosen);
  ASSERT_EQ("", store_profile_value("Explorer", "DownloadToPath", last.string(), false));

  fwtest::ProgramRun run = fwtest::start_program(
      FWCLIENT_PATH, {"-prefNoAskSched", "-explore", "Loopback Files"}, environment("run.log"));
  ASSERT_GT(run.pid, 0);
  const std::string explore = visible_window_on(display_.name(), "Loopback Files");
  ASSERT_FALSE(explore.empty()) << abandoned_program_report(run, sandbox_ + "/run.log");
  window_drawn(display_.name(), explore);
  // The item list's first column: the tree takes a quarter of the width.
  const Geometry frame = window_geometry(display_.name(), explore);
  const std::string x = std::to_string(frame.width / 4 + 30), y = std::to_string(frame.height / 2);
  // Double-clicks until the chooser shows (the listing may still be on its
  // way: a double-click below no row does nothing).
  std::string chooser;
  ASSERT_TRUE(wait_until([&] {
    xdotool(display_.name(), {"mousemove", "--window", explore, x, y, "click", "--repeat", "2",
                              "--delay", "120", "1"});
    events_handled(display_.name(), explore, kPatienceMs);
    chooser = visible_window_on(display_.name(), "Download To", 5000);
    return !chooser.empty();
  })) << "no Download To chooser\n"
      << log("run.log");
  point_into(chooser);
  window_drawn(display_.name(), chooser);
  screenshot(display_.name(), "fwclient_explore_download_to_chooser");
  std::error_code error;
  EXPECT_TRUE(fs::is_empty(chosen, error)) << "nothing is fetched before the folder is chosen";

  // The folder list starts on the last folder: Down highlights its
  // subfolder, Enter opens it, and Enter on the folder the user is in takes
  // it. (Without a window manager the list's Enter also presses OK, so the
  // first Enter may take it already.)
  keys(chooser, {"Down", "Return"});
  screenshot(display_.name(), "fwclient_explore_download_to_chosen");
  if (!wait_until([&] { return visible_window_on(display_.name(), "Download To", 0).empty(); },
                  5000))
    keys(chooser, {"Return"});
  EXPECT_TRUE(wait_until([&] {
    return visible_window_on(display_.name(), "Download To", 0).empty();
  })) << "the chooser stayed";

  // The file the double-click met arrives whole in the folder chosen, under
  // its own name, and nowhere else.
  std::string arrived;
  EXPECT_TRUE(wait_until([&] {
    for (int i = 0; i < kRemoteFiles; ++i)
      if (fwtest::read_whole_file((chosen / remote_name(i)).string()) == remote_text(i)) {
        arrived = remote_name(i);
        return true;
      }
    return false;
  })) << log("run.log");
  EXPECT_FALSE(arrived.empty());
  EXPECT_FALSE(fs::exists(last / arrived)) << "not into the folder the chooser started in";
  screenshot(display_.name(), "fwclient_explore_download_to_done");

  fwtest::ProgramRun quit = fwtest::start_program(FWCLIENT_PATH, {"/quit"}, environment("q.log"));
  EXPECT_EQ(0, fwtest::wait_program(quit, kPatienceMs).exit_code);
  fwtest::ProgramResult result = fwtest::wait_program(run, kPatienceMs);
  EXPECT_EQ(0, result.exit_code) << result.stderr_text;
}

}  // namespace
