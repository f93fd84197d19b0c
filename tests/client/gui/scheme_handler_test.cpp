// fwclient as the desktop's handler of its URL schemes: -installQuit makes
// it the ftp handler that xdg-mime names, -uninstall takes that back and
// leaves other programs' handlers, and xdg-open of an ftp URL hands the URL
// to the running instance, which downloads it from a server on 127.0.0.1.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>

#include "client_test_files.h"
#include "common/fw_test.h"
#include "gui/gui_session.h"
#include "peers/real_peers.h"
#include "program_runner.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

// The standard output of a program run with the test's environment, line
// end removed.
std::string output_of(const std::vector<std::string> &words) {
  std::string out = program_output(words, environ);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

std::string ftp_handler() {
  return output_of({"xdg-mime", "query", "default", "x-scheme-handler/ftp"});
}

class SchemeHandler : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(display_.name().empty()) << "Xvfb did not start"; }
  std::map<std::string, std::optional<std::string>> environment(const std::string &log) {
    return program_environment(display_.name(), sandbox_ + "/" + log);
  }
  int run(const std::vector<std::string> &arguments, const std::string &log) {
    fwtest::ProgramRun program = fwtest::start_program(FWCLIENT_PATH, arguments, environment(log));
    fwtest::ProgramResult result = fwtest::wait_program(program, kPatienceMs);
    EXPECT_EQ(result.exit_code, 0) << result.stderr_text;
    return result.exit_code;
  }
  VirtualDisplay display_;
  const std::string sandbox_ = fwtest::sandbox();
};

TEST_F(SchemeHandler, InstallQuitRegistersTheFtpHandlerAndUninstallRemovesIt) {
  // Another program's handlers, before and after ours.
  const std::string other_app = sandbox_ + "/data/applications/other-ftp.desktop";
  fs::create_directories(fs::path(other_app).parent_path());
  std::ofstream(other_app) << "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %u\n"
                              "MimeType=x-scheme-handler/ftp;x-scheme-handler/http;\n";
  fwtest::write_sandbox_file("config/mimeapps.list",
                             "[Default Applications]\nx-scheme-handler/ftp=other-ftp.desktop;\n"
                             "x-scheme-handler/http=other-ftp.desktop;\n");
  ASSERT_EQ(ftp_handler(), "other-ftp.desktop");

  ASSERT_EQ(run({"-installQuit"}, "install.log"), 0);
  EXPECT_EQ(ftp_handler(), "ferrowyn-fwclient.desktop")
      << fwtest::read_whole_file(sandbox_ + "/config/mimeapps.list");
  EXPECT_EQ(output_of({"xdg-mime", "query", "default", "x-scheme-handler/qrt"}),
            "ferrowyn-fwclient.desktop");
  EXPECT_EQ(output_of({"xdg-mime", "query", "default", "x-scheme-handler/http"}),
            "other-ftp.desktop");
  // It ended without becoming the running instance.
  EXPECT_FALSE(fs::exists(sandbox_ + "/runtime/Ferrowyn/instance.sock"));

  ASSERT_EQ(run({"-uninstall"}, "uninstall.log"), 0);
  EXPECT_EQ(ftp_handler(), "other-ftp.desktop");
  EXPECT_EQ(output_of({"xdg-mime", "query", "default", "x-scheme-handler/qrt"}), "");
  EXPECT_EQ(fwtest::read_whole_file(sandbox_ + "/config/mimeapps.list"),
            "[Default Applications]\nx-scheme-handler/ftp=other-ftp.desktop;\n"
            "x-scheme-handler/http=other-ftp.desktop;\n");
  EXPECT_TRUE(fs::exists(other_app));
  EXPECT_FALSE(fs::exists(sandbox_ + "/data/applications/ferrowyn-fwclient.desktop"));
}

TEST_F(SchemeHandler, XdgOpenOfAnFtpURLQueuesTheDownloadInTheRunningInstance) {
  std::unique_ptr<fwpeers::ServerProcess> server = fwpeers::start_pyftpdlib();
  ASSERT_TRUE(server) << "pyftpdlib did not start";
  const std::string content =
      fwtest::write_random_file(server->root() + "/opened.bin", 64 * 1024, 21);
  const std::string downloads = sandbox_ + "/downloads";
  fs::create_directories(downloads);
  ASSERT_EQ(run({"-installQuit"}, "install.log"), 0);
  ASSERT_EQ(ftp_handler(), "ferrowyn-fwclient.desktop");

  fwtest::ProgramRun first = fwtest::start_program(
      FWCLIENT_PATH, {"-prefNoAskSched", "-prefDefPath", downloads}, environment("first.log"));
  ASSERT_GT(first.pid, 0);
  const std::string socket = sandbox_ + "/runtime/Ferrowyn/instance.sock";
  ASSERT_TRUE(wait_until([&] { return fs::exists(socket); }))
      << fwtest::read_whole_file(sandbox_ + "/first.log");

  // xdg-open starts the handler as a later start of the program, which
  // hands the URL over and ends.
  const std::string url = "ftp://127.0.0.1:" + std::to_string(server->port()) + "/opened.bin";
  fwtest::ProgramRun open =
      fwtest::start_program("/usr/bin/xdg-open", {url}, environment("open.log"));
  fwtest::ProgramResult opened = fwtest::wait_program(open, kPatienceMs);
  EXPECT_EQ(opened.exit_code, 0) << opened.stderr_text;
  EXPECT_TRUE(wait_until([&] {
    return fwtest::read_whole_file(downloads + "/opened.bin") == content;
  })) << fwtest::read_whole_file(sandbox_ + "/first.log");
  EXPECT_NE(
      fwtest::read_whole_file(sandbox_ + "/first.log").find("Transfer request: Receive " + url),
      std::string::npos);
  EXPECT_EQ(fwtest::read_whole_file(sandbox_ + "/open.log").find("Transfer request"),
            std::string::npos)
      << "the later start queued nothing of its own";
  screenshot(display_.name(), "fwclient_xdg_open_ftp");

  fwtest::ProgramRun quit =
      fwtest::start_program(FWCLIENT_PATH, {"/quit"}, environment("quit.log"));
  EXPECT_EQ(fwtest::wait_program(quit, kPatienceMs).exit_code, 0);
  fwtest::ProgramResult first_result = fwtest::wait_program(first, kPatienceMs);
  EXPECT_EQ(first_result.exit_code, 0) << first_result.stderr_text;
}

}  // namespace
