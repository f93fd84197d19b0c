// The program's main job end to end: fwclient on a virtual display of its
// own downloads a file from nginx on the loopback interface as a hidden,
// guaranteed transfer and ends by itself, with the status file telling how
// it went.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <memory>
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
  static void SetUpTestSuite() {
    // /slow/ goes out at 1 MiB/s, so a transfer can be killed half-way.
    fwpeers::NginxOptions options;
    options.extra_server_config = "location /slow/ { limit_rate 1m; }";
    server_ = fwpeers::start_nginx(options).release();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // Runs fwclient -hidden -quitWhenDone -RemoveOnError -prefNoAskSched
  // -prefDefPath DIR -statusBAT FILE URL under xvfb-run.
  // More switches may come before the URL.
  fwtest::ProgramRun Start(const std::string &url, std::vector<std::string> more = {}) {
    if (make_downloads_) fs::create_directories(downloads_);
    std::vector<std::string> arguments = {"-a",
                                          FWCLIENT_PATH,
                                          "-hidden",
                                          "-quitWhenDone",
                                          "-RemoveOnError",
                                          "-prefNoAskSched",
                                          "-prefDefPath",
                                          downloads_,
                                          "-statusBAT",
                                          status_};
    arguments.insert(arguments.end(), more.begin(), more.end());
    arguments.push_back(url);
    fwtest::ProgramRun run =
        fwtest::start_program("/usr/bin/xvfb-run", arguments,
                              {{"NO_AT_BRIDGE", std::string("1")},
                               {"LSAN_OPTIONS", std::string("suppressions=") + LSAN_SUPPRESSIONS}});
    EXPECT_GT(run.pid, 0);
    return run;
  }
  fwtest::ProgramResult Run(const std::string &url, std::vector<std::string> more = {}) {
    fwtest::ProgramRun run = Start(url, std::move(more));
    return fwtest::wait_program(run, 120000);
  }

  std::string Url(const std::string &name) const {
    return "http://127.0.0.1:" + std::to_string(server_->port()) + "/" + name;
  }

  static fwpeers::ServerProcess *server_;
  std::string downloads_ = fwtest::sandbox() + "/downloads";
  std::string status_ = fwtest::sandbox() + "/status.bat";
  bool make_downloads_ = true;  // Start makes the download folder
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

// The downloaded file is the user's: its mode is 0666 less the umask the
// program was started with. The program's own records stay private.
TEST_F(MainJob, DownloadedFilesFollowTheUmaskRecordsStayPrivate) {
  std::ofstream(server_->root() + "/mode.bin", std::ios::binary) << "mode\n";
  for (mode_t mask : {mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    fs::remove(downloads_ + "/mode.bin");
    const mode_t before = ::umask(mask);
    fwtest::ProgramResult result = Run(Url("mode.bin"));
    ::umask(before);
    ASSERT_EQ(0, result.exit_code) << result.stderr_text;
    struct stat st {};
    ASSERT_EQ(0, ::stat((downloads_ + "/mode.bin").c_str(), &st));
    EXPECT_EQ(0666 & ~mask, st.st_mode & 0777);
    std::error_code error;
    int records = 0;
    for (auto it = fs::recursive_directory_iterator(fwtest::sandbox(), error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.rfind("qrtEntry", 0) != 0 && name.rfind("info", 0) != 0) continue;
      if (!it->is_regular_file()) continue;
      ++records;
      EXPECT_EQ(0600, static_cast<int>(fs::status(it->path()).permissions() & fs::perms::all))
          << it->path();
    }
    EXPECT_GT(records, 0);
  }
}

TEST_F(MainJob, MissingFileEndsWithTheErrorStatus) {
  // Without retries the failure is final at once and the entry leaves.
  fwtest::ProgramResult result = Run(Url("no-such-file.bin"), {"-prefRetries", "0"});
  EXPECT_EQ(0, result.exit_code) << result.stderr_text;
  EXPECT_FALSE(fs::exists(downloads_ + "/no-such-file.bin"));
  EXPECT_EQ("set ZelvaneStatus=ERROR\r\ndel \"" + status_ + "\"", read_file(status_));
}

pid_t find_program(pid_t runner) {
  for (pid_t pid : fwpeers::descendant_processes(runner)) {
    std::string exe;
    std::error_code error;
    exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
    if (!error && fs::path(exe).filename() == "fwclient") return pid;
  }
  return -1;
}

// Killed half-way with SIGKILL, the program started again with the same
// request takes the saved entry up and finishes the same file.
TEST_F(MainJob, KilledMidTransferResumesFromItsCacheFile) {
  std::string content(6 * 1024 * 1024, '\0');
  std::mt19937 random(11);
  for (char &c : content) c = static_cast<char>(random());
  fs::create_directories(server_->root() + "/slow");
  std::ofstream(server_->root() + "/slow/big.bin", std::ios::binary) << content;

  fwtest::ProgramRun first = Start(Url("slow/big.bin"));
  pid_t program = -1;
  for (int i = 0; i < 2400 && program < 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    program = find_program(first.pid);
  }
  ASSERT_GT(program, 0);
  // Killed once data has arrived, with nginx stopped meanwhile, so the
  // program gets no more than what the sockets hold however slow the
  // machine is (1 MiB/s leaves little there).
  auto received = [&] {
    uintmax_t total = 0;
    std::error_code ignored;
    for (const auto &entry : fs::recursive_directory_iterator(downloads_, ignored))
      if (entry.is_regular_file(ignored)) total += entry.file_size(ignored);
    return total;
  };
  for (int i = 0; i < 24000 && received() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GT(received(), 0u) << "no data arrived";
  ::kill(-server_->pid(), SIGSTOP);
  ASSERT_EQ(0, ::kill(program, SIGKILL));
  fwtest::ProgramResult killed = fwtest::wait_program(first, 120000);
  ::kill(-server_->pid(), SIGCONT);
  EXPECT_NE(0, killed.exit_code);
  EXPECT_FALSE(fs::exists(downloads_ + "/big.bin")) << "not finished when killed";

  fwtest::ProgramResult result = Run(Url("slow/big.bin"));
  ASSERT_EQ(0, result.exit_code) << result.stderr_text;
  ASSERT_TRUE(fs::exists(downloads_ + "/big.bin"));
  EXPECT_TRUE(read_file(downloads_ + "/big.bin") == content);
  EXPECT_EQ("set ZelvaneStatus=DONE\r\ndel \"" + status_ + "\"", read_file(status_));
}

// How often nginx was asked for a path (GET lines of its access log).
int requests_for(const fwpeers::ServerProcess &server, const std::string &path) {
  std::istringstream log(read_file(server.path("logs/access.log")));
  int count = 0;
  for (std::string line; std::getline(log, line);)
    if (line.find("\"GET " + path + " ") != std::string::npos) ++count;
  return count;
}

// Killed with SIGKILL the moment its file takes its final name, three times
// over, the program started again finishes the entry from its cache file
// without asking the server for the file again: the record that says the
// data is whole was saved before the file was moved into place.
TEST_F(MainJob, KilledAsItsFileTakesItsNameNeverFetchesItAgain) {
  std::string content(16 * 1024 * 1024, '\0');
  std::mt19937 random(13);
  for (char &c : content) c = static_cast<char>(random());
  std::ofstream(server_->root() + "/end.bin", std::ios::binary) << content;
  const std::string local = downloads_ + "/end.bin";
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    fs::remove(local);
    fwtest::ProgramRun first = Start(Url("end.bin"));
    pid_t program = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(local) && std::chrono::steady_clock::now() < deadline) {
      if (program < 0) program = find_program(first.pid);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(fs::exists(local)) << "the file never arrived";
    if (program > 0) ::kill(program, SIGKILL);
    fwtest::wait_program(first, 120000);
    EXPECT_EQ(round, requests_for(*server_, "/end.bin"));

    // Started again without a request: the saved entry is finished.
    fwtest::ProgramRun again =
        fwtest::start_program("/usr/bin/xvfb-run",
                              {"-a", FWCLIENT_PATH, "-hidden", "-quitWhenDone", "-prefNoAskSched",
                               "-prefDefPath", downloads_},
                              {{"NO_AT_BRIDGE", std::string("1")},
                               {"LSAN_OPTIONS", std::string("suppressions=") + LSAN_SUPPRESSIONS}});
    fwtest::ProgramResult result = fwtest::wait_program(again, 120000);
    EXPECT_EQ(0, result.exit_code) << result.stderr_text;
    EXPECT_EQ(round, requests_for(*server_, "/end.bin")) << "fetched again";
    EXPECT_TRUE(read_file(local) == content);
    EXPECT_FALSE(fs::exists(local + ".qrtData"));
  }
}

// A hidden run opens no window, so the toolkit starts without OpenGL: on a
// display that no GL program has used yet (each run has an X server of its
// own), GTK would otherwise load the GL driver while it starts.
TEST_F(MainJob, HiddenRunLoadsNoGlDriver) {
  std::string content(6 * 1024 * 1024, '\0');
  std::mt19937 random(13);
  for (char &c : content) c = static_cast<char>(random());
  fs::create_directories(server_->root() + "/slow");
  std::ofstream(server_->root() + "/slow/nogl.bin", std::ios::binary) << content;

  fwtest::ProgramRun run = Start(Url("slow/nogl.bin"));
  // The throttled transfer has begun (its working file is there): the
  // toolkit started long before, and the program runs for seconds more.
  pid_t program = -1;
  bool transferring = false;
  for (int i = 0; i < 2400 && !transferring; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (program < 0) program = find_program(run.pid);
    transferring = program > 0 && fs::exists(downloads_ + "/nogl.bin.qrtData");
  }
  ASSERT_TRUE(transferring);
  std::string maps = read_file("/proc/" + std::to_string(program) + "/maps");
  ASSERT_NE(maps.find("libgtk-3"), std::string::npos) << "not the program's maps";
  EXPECT_EQ(maps.find("libGLX_mesa"), std::string::npos);
  EXPECT_EQ(maps.find("_dri.so"), std::string::npos);

  fwtest::ProgramResult result = fwtest::wait_program(run, 120000);
  ASSERT_EQ(0, result.exit_code) << result.stderr_text;
  EXPECT_TRUE(read_file(downloads_ + "/nogl.bin") == content);
  EXPECT_EQ("set ZelvaneStatus=DONE\r\ndel \"" + status_ + "\"", read_file(status_));
}

// Hidden, with nobody to ask, a download that cannot be placed ends the
// program with the error status: a destination with too little space (a
// small tmpfs), a download folder that does not exist (which is never
// created, nor replaced by a file of its name).
TEST_F(MainJob, HiddenDownloadThatNeedsTheUserEndsWithTheErrorStatus) {
  std::string content(2 * 1024 * 1024, 'x');
  std::ofstream(server_->root() + "/large.bin", std::ios::binary) << content;
  struct Case {
    const char *name;
    bool small_volume;  // else the download folder is missing
  };
  const Case cases[] = {{"too little space", true}, {"missing folder", false}};
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    std::unique_ptr<fwtest::SmallVolume> volume;
    std::string folder = fwtest::sandbox() + "/" + (test.small_volume ? "small" : "missing");
    if (test.small_volume) volume = std::make_unique<fwtest::SmallVolume>(folder, "256k");
    std::string saved = downloads_;
    downloads_ = folder;
    make_downloads_ = test.small_volume;
    fwtest::ProgramRun run = Start(Url("large.bin"));
    fwtest::ProgramResult result = fwtest::wait_program(run, 120000);
    downloads_ = saved;
    make_downloads_ = true;
    EXPECT_EQ(0, result.exit_code) << result.stderr_text;
    EXPECT_EQ("set ZelvaneStatus=ERROR\r\ndel \"" + status_ + "\"", read_file(status_));
    EXPECT_FALSE(fs::exists(folder + "/large.bin"));
    if (!test.small_volume) {
      EXPECT_FALSE(fs::exists(folder));
    }
  }
}

}  // namespace
