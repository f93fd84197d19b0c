// The Manager window on a display of its own: a transfer queued by one
// run comes back from its cache file in the next, real clicks and keys run
// its commands, and the progress and information windows open. A
// screenshot of each window goes into the build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

#include "client_test_files.h"
#include "common/fw_test.h"
#include "gui/gui_session.h"
#include "program_runner.h"

namespace {

namespace fs = std::filesystem;

class ManagerWindowTest : public ::testing::Test {
 protected:
  std::map<std::string, std::optional<std::string>> environment(const std::string &log) {
    return program_environment(display_.name(), sandbox_ + "/" + log);
  }
  void quit_running_instance(fwtest::ProgramRun &running) {
    fwtest::ProgramRun quit = fwtest::start_program(FWCLIENT_PATH, {"/quit"}, environment("q.log"));
    EXPECT_EQ(fwtest::wait_program(quit, kPatienceMs).exit_code, 0);
    fwtest::ProgramResult result = fwtest::wait_program(running, kPatienceMs);
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
  }
  // The window whose name holds the text, "" when none shows in time.
  std::string find_window(const std::string &name) {
    std::string id;
    wait_until([&] {
      std::istringstream lines(xdotool(display_.name(), {"search", "--name", name}));
      std::getline(lines, id);
      return !id.empty();
    });
    return id;
  }
  // Moves a window and waits until it is drawn there.
  void move(const std::string &window, int x, int y) {
    EXPECT_TRUE(move_window_on(display_.name(), window, x, y)) << "the window did not move";
    window_drawn(display_.name(), window);
  }
  // The question the program asks in a message box of its own name.
  std::string question() { return find_window("^Ferrowyn$"); }
  // The log files of the transfer entries (the lines Information shows).
  std::string entry_log() {
    std::string text;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(sandbox_ + "/cache", error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.rfind("info", 0) == 0 && it->path().extension() == ".txt")
        text += fwtest::read_whole_file(it->path().string());
    }
    return text;
  }
  void click(const std::string &window, int x, int y) {
    xdotool(display_.name(),
            {"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
  }

  VirtualDisplay display_;
  const std::string sandbox_ = fwtest::sandbox();
};

TEST_F(ManagerWindowTest, EntriesFromCacheFilesCommandsAndWindows) {
  ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
  const std::string socket = sandbox_ + "/runtime/Ferrowyn/instance.sock";
  fs::create_directories(sandbox_ + "/dl");

  // A first run queues a download from a port where nothing listens; the
  // entry is kept in its cache file.
  fwtest::ProgramRun first =
      fwtest::start_program(FWCLIENT_PATH, {"ftp://127.0.0.1:9/pub/report.zip", sandbox_ + "/dl"},
                            environment("first.log"));
  ASSERT_TRUE(wait_until([&] { return !entry_cache_files(sandbox_).empty(); }))
      << fwtest::read_whole_file(sandbox_ + "/first.log");
  // The first attempt fails and leaves its lines in the entry's log file.
  EXPECT_TRUE(wait_until([&] {
    return entry_log().find("Connection failed.") != std::string::npos;
  })) << fwtest::read_whole_file(sandbox_ + "/first.log");
  quit_running_instance(first);
  ASSERT_EQ(entry_cache_files(sandbox_).size(), 1u);

  // The next run lists it.
  fwtest::ProgramRun second = fwtest::start_program(FWCLIENT_PATH, {}, environment("second.log"));
  ASSERT_TRUE(wait_until([&] { return fs::exists(socket); }));
  const std::string manager = find_window("Manager - Nembrix");
  ASSERT_FALSE(manager.empty()) << fwtest::read_whole_file(sandbox_ + "/second.log");
  move(manager, 0, 0);
  screenshot(display_.name(), "fwclient_manager_window");

  // A click on the row selects it; Information opens its log.
  const std::string information =
      open_first_rows_information(display_.name(), manager, "report.zip");
  EXPECT_FALSE(information.empty());
  if (!information.empty()) {
    // It opens wholly on the screen, over the Manager.
    window_drawn(display_.name(), information);
    const Geometry placed = window_geometry(display_.name(), information);
    const Geometry under = window_geometry(display_.name(), manager);
    EXPECT_GE(placed.x, 0);
    EXPECT_GE(placed.y, 0);
    EXPECT_LE(placed.x + placed.width, 1024);
    EXPECT_LE(placed.y + placed.height, 768);
    EXPECT_LT(placed.x, under.x + under.width);
    EXPECT_LT(placed.y, under.y + under.height);
    screenshot(display_.name(), "fwclient_information_window_opened");
    move(information, 300, 420);
    screenshot(display_.name(), "fwclient_information_window");
    // The log's lines keep a margin: a strip inside the box's left edge,
    // over the lines' height, is all background.
    const std::string strip = sandbox_ + "/info-strip.rgb";
    fwtest::ProgramRun crop = fwtest::start_program(
        "/usr/bin/import",
        {"-window", information, "-crop", "4x120+3+8", "+repage", "-depth", "8", "rgb:" + strip},
        {{"DISPLAY", display_.name()}});
    fwtest::wait_program(crop, kPatienceMs);
    const std::string pixels = fwtest::read_whole_file(strip);
    ASSERT_EQ(pixels.size(), 4u * 120u * 3u);
    EXPECT_EQ(pixels.find_first_not_of(static_cast<char>(192)), std::string::npos)
        << "text within 7 pixels of the left edge";
    // Escape closes it.
    xdotool(display_.name(), {"windowfocus", "--sync", information});
    events_handled(display_.name(), information, kPatienceMs);
    xdotool(display_.name(), {"key", "Escape"});
    EXPECT_TRUE(wait_until([&] {
      return xdotool(display_.name(), {"search", "--onlyvisible", "--name", "report.zip"}).empty();
    })) << "Escape left the information window open";
  }

  // The toolbar's Progress button (after Explore) opens the progress
  // window.
  click(manager, 433, 45);
  const std::string progress = find_window("Progress - ");
  EXPECT_FALSE(progress.empty());
  if (!progress.empty()) {
    move(progress, 560, 380);
    screenshot(display_.name(), "fwclient_progress_window");
    xdotool(display_.name(), {"windowunmap", progress});
  }

  // The Delete key on the selected row asks once: Escape answers No and
  // the entry stays (the key once also reached the menu's accelerator and
  // asked a second time). Yes removes the entry and its cache file.
  click(manager, 60, 102);
  xdotool(display_.name(), {"windowfocus", "--sync", manager});
  xdotool(display_.name(), {"key", "Delete"});
  std::string asked = question();
  ASSERT_FALSE(asked.empty()) << "Delete asked nothing";
  xdotool(display_.name(), {"key", "Escape"});
  EXPECT_TRUE(wait_until([&] {
    return xdotool(display_.name(), {"search", "--onlyvisible", "--name", "^Ferrowyn$"}).empty();
  }));
  // A second question would come from the same key: it shows before the
  // program has handled what follows the Escape and drawn its window.
  events_handled(display_.name(), manager, kPatienceMs);
  window_drawn(display_.name(), manager);
  EXPECT_EQ("", xdotool(display_.name(), {"search", "--onlyvisible", "--name", "^Ferrowyn$"}))
      << "no second question";
  EXPECT_FALSE(entry_cache_files(sandbox_).empty()) << "Escape kept the entry";
  xdotool(display_.name(), {"windowfocus", "--sync", manager});
  xdotool(display_.name(), {"key", "Delete"});
  asked = question();
  ASSERT_FALSE(asked.empty()) << "Delete asked nothing";
  window_drawn(display_.name(), asked);
  screenshot(display_.name(), "fwclient_remove_question");
  xdotool(display_.name(), {"key", "Return"});
  EXPECT_TRUE(wait_until([&] { return entry_cache_files(sandbox_).empty(); }));
  window_drawn(display_.name(), manager);
  screenshot(display_.name(), "fwclient_manager_after_remove");

  quit_running_instance(second);
}

}  // namespace
