// The Preferences sheet from the running program: the Manager's Edit menu
// opens it at the kept page, OK on another tab keeps that tab in the
// profile (MainWindow/PrefPage), and the next opening starts there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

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
  std::string find_window(const std::string &name, int timeout_ms = kPatienceMs) {
    return visible_window_on(display_.name(), name, timeout_ms);
  }
  // The profile value MainWindow/PrefPage as the registry store holds it.
  std::string stored_page() {
    fwtest::ProgramResult read = run_on_registry(
        "import sqlite3, sys\n"
        "rows = sqlite3.connect(sys.argv[1]).execute(\n"
        "    \"select data from vals where name = 'PrefPage'\").fetchall()\n"
        "sys.stderr.write(''.join(bytes(r[0]).decode().rstrip('\\0') for r in rows))\n",
        {});
    return read.stderr_text;
  }
  // Without a window manager the keys go to the window under the pointer
  // once the program has taken the pointer's coming in.
  void point_into(const std::string &window) {
    xdotool(display_.name(), {"mousemove", "--window", window, "200", "200"});
    events_handled(display_.name(), window, kPatienceMs);
  }
  // A key the program has handled when this returns.
  void key(const std::string &window, const std::string &name) {
    xdotool(display_.name(), {"key", name});
    events_handled(display_.name(), window, kPatienceMs);
  }
  void open_preferences(const std::string &manager) {
    point_into(manager);
    ASSERT_TRUE(open_menu_by_key(display_.name(), manager, "alt+e"))
        << "the Edit menu did not open";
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
  std::string sheet = find_window("Preferences - Ferrowyn");
  ASSERT_FALSE(sheet.empty()) << "Edit > Preferences opened no sheet";
  point_into(sheet);
  window_drawn(display_.name(), sheet);
  screenshot(display_.name(), "fwclient_preferences_general");
  // Three tabs on, to Security, and OK.
  for (int i = 0; i < 3; ++i) key(sheet, "ctrl+Next");
  window_drawn(display_.name(), sheet);
  screenshot(display_.name(), "fwclient_preferences_security");
  xdotool(display_.name(), {"key", "Return"});
  EXPECT_TRUE(wait_until([&] { return find_window("Preferences - ", 0).empty(); }));
  EXPECT_TRUE(wait_until([&] { return stored_page() == "3"; })) << stored_page();

  // Escape leaves the kept page as it was.
  open_preferences(manager);
  sheet = find_window("Preferences - Ferrowyn");
  ASSERT_FALSE(sheet.empty());
  point_into(sheet);
  window_drawn(display_.name(), sheet);
  screenshot(display_.name(), "fwclient_preferences_reopened");
  key(sheet, "ctrl+Next");
  xdotool(display_.name(), {"key", "Escape"});
  EXPECT_TRUE(wait_until([&] { return find_window("Preferences - ", 0).empty(); }));
  EXPECT_EQ("3", stored_page());

  fwtest::ProgramRun quit = fwtest::start_program(FWCLIENT_PATH, {"/quit"}, environment("q.log"));
  EXPECT_EQ(0, fwtest::wait_program(quit, kPatienceMs).exit_code);
  fwtest::ProgramResult result = fwtest::wait_program(run, kPatienceMs);
  EXPECT_EQ(0, result.exit_code) << result.stderr_text;
}

}  // namespace
