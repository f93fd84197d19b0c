// The Preferences sheet from the running program: the Manager's Edit menu
// opens it at the kept page, OK on another tab keeps that tab in the
// profile (MainWindow/PrefPage), and the next opening starts there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

#include "client_test_files.h"
#include "common/fw_test.h"
#include "gui/gui_session.h"
#include "program_runner.h"

namespace {

class PreferencesProgramTest : public ::testing::Test {
 protected:
  std::map<std::string, std::optional<std::string>> environment(const std::string &log) {
    return program_environment(display_.name(), sandbox_ + "/" + log);
  }
  std::string find_window(const std::string &name, int timeout_ms = 20000) {
    return visible_window_on(display_.name(), name, timeout_ms);
  }
  // The profile value MainWindow/PrefPage as the registry store holds it.
  std::string stored_page() {
    const char *registry = std::getenv("FWSDK_REGISTRY");
    if (registry == nullptr) return "<no registry>";
    fwtest::ProgramRun run = fwtest::start_program(
        "/usr/bin/python3",
        {"-c",
         "import sqlite3, sys\n"
         "rows = sqlite3.connect(sys.argv[1]).execute(\n"
         "    \"select data from vals where name = 'PrefPage'\").fetchall()\n"
         "sys.stderr.write(''.join(bytes(r[0]).decode().rstrip('\\0') for r in rows))\n",
         registry},
        {});
    return fwtest::wait_program(run, 20000).stderr_text;
  }
  // Without a window manager the keys go to the window under the pointer.
  void point_into(const std::string &window) {
    xdotool(display_.name(), {"mousemove", "--window", window, "200", "200"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  void open_preferences(const std::string &manager) {
    point_into(manager);
    xdotool(display_.name(), {"key", "alt+e"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    xdotool(display_.name(), {"key", "r"});
  }

  VirtualDisplay display_;
  const std::string sandbox_ = fwtest::sandbox();
};

TEST_F(PreferencesProgramTest, TheEditMenuOpensTheSheetAtTheKeptPage) {
  ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start";
  fwtest::ProgramRun run = fwtest::start_program(FWCLIENT_PATH, {}, environment("run.log"));
  const std::string manager = find_window("Manager - Nembrix");
  ASSERT_FALSE(manager.empty()) << fwtest::read_whole_file(sandbox_ + "/run.log");

  open_preferences(manager);
  std::string sheet = find_window("Preferences - Ferrowyn", 10000);
  ASSERT_FALSE(sheet.empty()) << "Edit > Preferences opened no sheet";
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  point_into(sheet);
  screenshot(display_.name(), "fwclient_preferences_general");
  // Three tabs on, to Security, and OK.
  for (int i = 0; i < 3; ++i) {
    xdotool(display_.name(), {"key", "ctrl+Next"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  screenshot(display_.name(), "fwclient_preferences_security");
  xdotool(display_.name(), {"key", "Return"});
  EXPECT_TRUE(wait_until([&] { return find_window("Preferences - ", 0).empty(); }, 10000));
  EXPECT_TRUE(wait_until([&] { return stored_page() == "3"; }, 10000)) << stored_page();

  // Escape leaves the kept page as it was.
  open_preferences(manager);
  sheet = find_window("Preferences - Ferrowyn", 10000);
  ASSERT_FALSE(sheet.empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  point_into(sheet);
  screenshot(display_.name(), "fwclient_preferences_reopened");
  xdotool(display_.name(), {"key", "ctrl+Next"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  xdotool(display_.name(), {"key", "Escape"});
  EXPECT_TRUE(wait_until([&] { return find_window("Preferences - ", 0).empty(); }, 10000));
  EXPECT_EQ("3", stored_page());

  fwtest::ProgramRun quit = fwtest::start_program(FWCLIENT_PATH, {"/quit"}, environment("q.log"));
  EXPECT_EQ(0, fwtest::wait_program(quit, 60000).exit_code);
  fwtest::ProgramResult result = fwtest::wait_program(run, 30000);
  EXPECT_EQ(0, result.exit_code) << result.stderr_text;
}

}  // namespace
