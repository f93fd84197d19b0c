// A transfer survives its process being killed: the driver process saves
// the client record whenever a step reports a change; the test kills it
// with SIGKILL at several points of a throttled 16 MiB download, and each
// new process reads the record and carries on, until one finishes with a
// file identical to the server's. Against the maker's servers the new
// process confirms the prefix by digest and resumes where the data ended;
// against a foreign server a new process cannot trust the prefix and fetches
// from byte 0, so the working file holds only the new data.
#include <fwsdk/QRTClient.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/fw_test.h"
#include "engine/client/interop/transfer_peers.h"

namespace {

using fwengine_peers::kMiB;
using fwengine_peers::random_content;
using fwengine_peers::read_file;
using namespace std::chrono_literals;

constexpr uint64_t kThrottle = 4 * kMiB;  // bytes per second
constexpr auto kRunLimit = 300s;          // one driver run, at most

// The bytes in the destination folder other than the record: what the
// driver has received so far.
uint64_t received(const std::string &folder) {
  uint64_t total = 0;
  std::error_code ignored;
  for (const auto &entry : std::filesystem::directory_iterator(folder, ignored))
    if (entry.is_regular_file(ignored)) total += entry.file_size(ignored);
  return total;
}

struct Driver {
  pid_t pid = -1;
  std::string output;

  // Starts the driver with its output in a file.
  void start(const std::string &record, const std::string &url, const std::string &local,
             const std::string &output_path, const char *mode = nullptr) {
    output = output_path;
    pid = ::fork();
    if (pid == 0) {
      FILE *out = std::freopen(output_path.c_str(), "a", stdout);
      if (out == nullptr) ::_exit(126);
      ::dup2(::fileno(stdout), 2);
      ::execl(TRANSFER_DRIVER_PATH, TRANSFER_DRIVER_PATH, record.c_str(), url.c_str(),
              local.c_str(), mode, static_cast<char *>(nullptr));
      ::_exit(127);
    }
  }
  // Waits until `until` holds (true) or the driver ended (false).
  bool wait_for(const std::function<bool()> &until) {
    auto end = std::chrono::steady_clock::now() + kRunLimit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        exit_status = status;
        pid = -1;
        return false;
      }
      if (until()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  void kill() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &exit_status, 0);
    pid = -1;
  }
  // Waits for the driver to end by itself; its exit code, -1 on a signal or
  // time-out.
  int finish() {
    if (pid > 0) {
      wait_for([] { return false; });
      if (pid > 0) kill();
    }
    return WIFEXITED(exit_status) ? WEXITSTATUS(exit_status) : -1;
  }
  ~Driver() { kill(); }
  int exit_status = 0;
};

// Stops the server's processes (SIGSTOP to its group) while it lives, so
// the driver receives nothing beyond what the sockets already hold: a kill
// point is then reached before the end however slowly the machine runs.
// The socket buffers of loopback hold about 10 MB at most, so every kill
// point stays that far below the file's 16 MiB.
struct FrozenServer {
  explicit FrozenServer(const fwpeers::ServerProcess &server) : group(server.pid()) {
    ::kill(-group, SIGSTOP);
  }
  ~FrozenServer() { ::kill(-group, SIGCONT); }
  FrozenServer(const FrozenServer &) = delete;
  FrozenServer &operator=(const FrozenServer &) = delete;
  pid_t group;
};

struct KillCase {
  const char *name;
  std::function<std::unique_ptr<fwpeers::ServerProcess>()> start;
  const char *scheme;
  bool confirms_prefix;  // the maker's server: RTCK / ranged HEAD after a restart
};

class KillResumeTest : public ::testing::TestWithParam<KillCase> {};

TEST_P(KillResumeTest, KilledDriversLeaveARecordThatFinishesTheFile) {
  const KillCase &test = GetParam();
  std::unique_ptr<fwpeers::ServerProcess> server;
  try {
    server = test.start();
  } catch (const std::exception &e) {
    FAIL() << "server did not start: " << e.what();
  }
  server->write_file("root/big.bin", random_content());
  const std::string url =
      std::string(test.scheme) + "://127.0.0.1:" + std::to_string(server->port()) + "/big.bin";
  const std::string folder = fwtest::sandbox() + "/incoming";
  std::filesystem::create_directories(folder);
  const std::string local = folder + "/big.bin";
  const std::string record = fwtest::sandbox() + "/entry.qrtc";
  const std::string output = fwtest::sandbox() + "/driver.log";

  // Kill points: once data flows, then twice further on.
  const uint64_t points[] = {1, 2 * kMiB, 3 * kMiB};
  for (uint64_t point : points) {
    Driver driver;
    driver.start(record, url, local, output);
    ASSERT_TRUE(driver.wait_for([&] { return received(folder) >= point; }))
        << "the driver ended before " << point << " bytes:\n"
        << read_file(output);
    FrozenServer frozen(*server);
    driver.kill();
    uint64_t have = received(folder);
    ASSERT_LT(have, random_content().size()) << "the transfer finished before the kill";
    // A record is always there and whole: the next driver reads it.
    ASSERT_TRUE(std::filesystem::exists(record));
  }

  Driver last;
  last.start(record, url, local, output);
  EXPECT_EQ(0, last.finish()) << read_file(output);
  std::string log = read_file(output);
  EXPECT_NE(std::string::npos, log.find("\ndone\n")) << log;
  ASSERT_TRUE(std::filesystem::exists(local)) << log;
  EXPECT_TRUE(read_file(local) == random_content()) << "the file differs after the resume";
  // Only the destination is left behind: no working file, no old tail.
  EXPECT_EQ(random_content().size(), received(folder));
  if (test.confirms_prefix) {
    // Each new process proved the kept prefix before resuming from it, and
    // the whole file at the end.
    EXPECT_NE(std::string::npos, log.find("Recomputing digest...")) << log;
    EXPECT_EQ(std::string::npos, log.find("mismatch")) << log;
    EXPECT_NE(std::string::npos, log.find("Transfer guaranteed.")) << log;
  }
}

const KillCase kCases[] = {
    {"MakerFtp",
     [] {
       fwengine_peers::MakerFtpOptions options;
       options.send_limit = kThrottle;
       return fwengine_peers::start_maker_ftp(options);
     },
     "ftp", true},
    {"MakerHttp",
     [] {
       fwengine_peers::MakerHttpOptions options;
       options.send_limit = kThrottle;
       return fwengine_peers::start_maker_http(options);
     },
     "http", true},
    {"ForeignFtp", [] { return fwengine_peers::start_throttled_ftp(kThrottle); }, "ftp", false},
};

INSTANTIATE_TEST_SUITE_P(Servers, KillResumeTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KillCase> &info) {
                           return std::string(info.param.name);
                         });

// The same for an upload to the maker's FTP server, throttled on its
// receiving side: each new process confirms what the server holds and
// sends the rest.
TEST(KillResumeUpload, KilledDriversLeaveARecordThatFinishesTheUpload) {
  fwengine_peers::MakerFtpOptions options;
  options.receive_limit = kThrottle;
  std::unique_ptr<fwpeers::ServerProcess> server;
  try {
    server = fwengine_peers::start_maker_ftp(options);
  } catch (const std::exception &e) {
    FAIL() << "server did not start: " << e.what();
  }
  const std::string local = fwtest::write_sandbox_file("big.bin", random_content());
  const std::string url = std::string("ftpu://") + fwpeers::kUser + ":" + fwpeers::kPassword +
                          "@127.0.0.1:" + std::to_string(server->port()) + "/big.bin";
  const std::string remote = server->root() + "/big.bin";
  const std::string record = fwtest::sandbox() + "/upload.qrtc";
  const std::string output = fwtest::sandbox() + "/driver.log";
  auto stored = [&] {
    std::error_code ignored;
    auto size = std::filesystem::file_size(remote, ignored);
    return ignored ? uint64_t{0} : static_cast<uint64_t>(size);
  };
  for (uint64_t point : {uint64_t{1}, 3 * kMiB}) {
    Driver driver;
    driver.start(record, url, local, output, "upload");
    ASSERT_TRUE(driver.wait_for([&] { return stored() >= point; }))
        << "the driver ended before " << point << " bytes:\n"
        << read_file(output);
    {
      FrozenServer frozen(*server);
      driver.kill();
    }
    ASSERT_LT(stored(), random_content().size()) << "the upload finished before the kill";
  }
  Driver last;
  last.start(record, url, local, output, "upload");
  EXPECT_EQ(0, last.finish()) << read_file(output);
  EXPECT_TRUE(read_file(remote) == random_content()) << "the server's file differs";
  std::string log = read_file(output);
  EXPECT_NE(std::string::npos, log.find("Recomputing digest...")) << log;
  EXPECT_EQ(std::string::npos, log.find("mismatch")) << log;
  EXPECT_NE(std::string::npos, log.find("Transfer guaranteed.")) << log;
}

}  // namespace
