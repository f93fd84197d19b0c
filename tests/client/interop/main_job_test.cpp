// The program's main job end to end: fwclient on a virtual display of its
// own downloads a file from nginx on the loopback interface as a hidden,
// guaranteed transfer and ends by itself, with the status file telling how
// it went.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "common/fw_test.h"
#include "peers/real_peers.h"
#include "program_runner.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class MainJob : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = fwpeers::start_nginx().release(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // Runs fwclient -hidden -quitWhenDone -RemoveOnError -prefNoAskSched
  // -prefDefPath DIR -statusBAT FILE URL under xvfb-run.
  // More switches may come before the URL.
  fwtest::ProgramResult Run(const std::string &url, std::vector<std::string> more = {}) {
    fs::create_directories(downloads_);
    std::vector<std::string> arguments = {"-a",           FWCLIENT_PATH,     "-hidden",
                                          "-quitWhenDone", "-RemoveOnError", "-prefNoAskSched",
                                          "-prefDefPath", downloads_,        "-statusBAT",
                                          status_};
    arguments.insert(arguments.end(), more.begin(), more.end());
    arguments.push_back(url);
    fwtest::ProgramRun run = fwtest::start_program(
        "/usr/bin/xvfb-run", arguments,
        {{"NO_AT_BRIDGE", std::string("1")},
         {"LSAN_OPTIONS", std::string("suppressions=") + LSAN_SUPPRESSIONS}});
    EXPECT_GT(run.pid, 0);
    return fwtest::wait_program(run, 120000);
  }

  std::string Url(const std::string &name) const {
    return "http://127.0.0.1:" + std::to_string(server_->port()) + "/" + name;
  }

  static fwpeers::ServerProcess *server_;
  std::string downloads_ = fwtest::sandbox() + "/downloads";
  std::string status_ = fwtest::sandbox() + "/status.bat";
};

fwpeers::ServerProcess *MainJob::server_ = nullptr;

TEST_F(MainJob, DownloadEndsWithAnIdenticalFileAndDone) {
  std::string content(3 * 1024 * 1024 + 17, '\0');
  std::mt19937 random(7);
  for (char &c : content) c = static_cast<char>(random());
  std::ofstream(server_->root() + "/payload.bin", std::ios::binary) << content;

  fwtest::ProgramResult result = Run(Url("payload.bin"));
  ASSERT_EQ(0, result.exit_code) << result.stderr_text;
  ASSERT_TRUE(fs::exists(downloads_ + "/payload.bin")) << result.stderr_text;
  EXPECT_TRUE(read_file(downloads_ + "/payload.bin") == content);
  EXPECT_EQ("set ZelvaneStatus=DONE\r\ndel \"" + status_ + "\"", read_file(status_));
}

TEST_F(MainJob, MissingFileEndsWithTheErrorStatus) {
  // Without retries the failure is final at once and the entry leaves.
  fwtest::ProgramResult result = Run(Url("no-such-file.bin"), {"-prefRetries", "0"});
  EXPECT_EQ(0, result.exit_code) << result.stderr_text;
  EXPECT_FALSE(fs::exists(downloads_ + "/no-such-file.bin"));
  EXPECT_EQ("set ZelvaneStatus=ERROR\r\ndel \"" + status_ + "\"", read_file(status_));
}

}  // namespace
