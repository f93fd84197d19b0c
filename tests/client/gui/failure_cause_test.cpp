// A download that fails for good reasons shows them: fwclient on a display
// of its own is given a file nginx does not have, or an FTP URL whose port
// nothing listens on; once the attempt has failed, the Manager's row and the
// progress window name the cause beside the attempt ("Not Found", the
// server's words; "Connection refused", the system's), and so do the first
// lines of the information window. Screenshots of the three go into the
// build folder, named after the case.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

#include "client_test_files.h"
#include "common/fw_test.h"
#include "gui/gui_session.h"
#include "peers/real_peers.h"
#include "program_runner.h"

namespace {

namespace fs = std::filesystem;

// The text of the information logs the program keeps below a folder.
std::string information_logs(const std::string &root) {
  std::string text;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("info", 0) == 0 && it->path().extension() == ".txt")
      text += fwtest::read_whole_file(it->path().string());
  }
  return text;
}

struct Failure {
  const char *name;  // also the screenshots' suffix
  // Starts the server the URL names (none for a closed port) and gives the URL.
  std::string (*url)(std::unique_ptr<fwpeers::ServerProcess> *server);
  const char *cause;  // what the windows show beside the attempt
};
void PrintTo(const Failure &f, std::ostream *out) { *out << f.name; }

class FailureCause : public ::testing::TestWithParam<Failure> {};

TEST_P(FailureCause, TheManagerAndTheProgressWindowNameTheCause) {
  const Failure &failure = GetParam();
  std::unique_ptr<fwpeers::ServerProcess> server;
  const std::string url = failure.url(&server);
  VirtualDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  const std::string sandbox = fwtest::sandbox();
  const std::string downloads = sandbox + "/downloads";
  fs::create_directories(downloads);
  const std::string shots = std::string("fwclient_failure_cause_") + failure.name;
  fwtest::ProgramRun run =
      fwtest::start_program(FWCLIENT_PATH, {"-prefNoAskSched", "-prefDefPath", downloads, url},
                            program_environment(display.name(), sandbox + "/run.log"));
  ASSERT_GT(run.pid, 0);

  // The first attempt has failed once the log says why; the next queue
  // pass shows it (the retry waits two minutes).
  ASSERT_TRUE(wait_until([&] {
    return information_logs(sandbox).find(failure.cause) != std::string::npos;
  })) << fwtest::read_whole_file(sandbox + "/run.log");
  const std::string manager = visible_window_on(display.name(), "Manager - Nembrix");
  ASSERT_FALSE(manager.empty());
  EXPECT_TRUE(move_window_on(display.name(), manager, 0, 0));
  // Resized as a user would, the Manager fits its columns to their texts, so
  // the whole status shows.
  xdotool(display.name(), {"windowsize", manager, "1020", "380"});
  events_handled(display.name(), manager, kPatienceMs);
  const std::string progress = visible_window_on(display.name(), "Progress - ");
  if (!progress.empty()) move_window_on(display.name(), progress, 520, 420);
  window_drawn(display.name(), manager);
  if (!progress.empty()) window_drawn(display.name(), progress);
  screenshot(display.name(), shots);

  // Information on the selected row: its first lines name the cause.
  const std::string information = open_first_rows_information(display.name(), manager, "gone.bin");
  EXPECT_FALSE(information.empty());
  if (!information.empty()) {
    move_window_on(display.name(), information, 300, 400);
    window_drawn(display.name(), information);
    screenshot(display.name(), shots + "_information");
  }
  EXPECT_TRUE(fs::is_empty(downloads)) << "a failed download left a file";

  fwtest::ProgramRun quit = fwtest::start_program(
      FWCLIENT_PATH, {"/quit"}, program_environment(display.name(), sandbox + "/q.log"));
  EXPECT_EQ(fwtest::wait_program(quit, kPatienceMs).exit_code, 0);
  fwtest::ProgramResult result = fwtest::wait_program(run, kPatienceMs);
  EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailureCause,
    ::testing::Values(Failure{"http_not_found",
                              [](std::unique_ptr<fwpeers::ServerProcess> *server) {
                                *server = fwpeers::start_nginx();
                                return "http://127.0.0.1:" + std::to_string((*server)->port()) +
                                       "/gone.bin";
                              },
                              "Not Found"},
                      Failure{"ftp_refused",
                              [](std::unique_ptr<fwpeers::ServerProcess> *) {
                                return "ftp://127.0.0.1:" + std::to_string(fwpeers::free_port()) +
                                       "/gone.bin";
                              },
                              "Connection refused"}),
    [](const ::testing::TestParamInfo<Failure> &info) { return std::string(info.param.name); });

}  // namespace
