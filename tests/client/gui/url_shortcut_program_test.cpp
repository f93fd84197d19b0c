// An Internet Shortcut file given to the program on a display of its own:
// its document opens in an empty view, and its URL is opened as Open URL
// opens one (a download entry in the Manager's list). A screenshot of the
// view goes into the build folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client_test_files.h"
#include "common/fw_test.h"
#include "gui/gui_session.h"
#include "program_runner.h"

namespace {

namespace fs = std::filesystem;

TEST(UrlShortcutProgram, AShortcutFileOpensItsViewAndItsUrl) {
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  const std::string sandbox = fwtest::sandbox();
  fs::create_directories(sandbox + "/links");
  const std::string shortcut = sandbox + "/links/report link.url";
  std::ofstream(shortcut) << "[InternetShortcut]\r\nURL=ftp://127.0.0.1:9/pub/linked.zip\r\n";
  auto environment = [&](const std::string &log) {
    return program_environment(display.name(), sandbox + "/" + log);
  };

  fwtest::ProgramRun run =
      fwtest::start_program(FWCLIENT_PATH, {shortcut}, environment("program.log"));
  const std::string view = visible_window_on(display.name(), "report link.url");
  ASSERT_FALSE(view.empty()) << fwtest::read_whole_file(sandbox + "/program.log");
  window_drawn(display.name(), view);
  screenshot(display.name(), "fwclient_url_shortcut_view");
  // The shortcut's URL became a download entry, as Open URL makes one.
  EXPECT_TRUE(wait_until([&] { return !entry_cache_files(sandbox).empty(); }))
      << fwtest::read_whole_file(sandbox + "/program.log");
  bool named = false;
  for (const fs::path &file : entry_cache_files(sandbox))
    named = named || fwtest::read_whole_file(file.string()).find("linked.zip") != std::string::npos;
  EXPECT_TRUE(named) << "no entry for the shortcut's URL";

  fwtest::ProgramRun quit =
      fwtest::start_program(FWCLIENT_PATH, {"/quit"}, environment("quit.log"));
  EXPECT_EQ(fwtest::wait_program(quit, kPatienceMs).exit_code, 0);
  fwtest::ProgramResult result = fwtest::wait_program(run, kPatienceMs);
  EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
}

}  // namespace
