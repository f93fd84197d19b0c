// The program's main job end to end: fwclient on a virtual display of the
// test's own downloads a file from nginx on the loopback interface as a hidden,
// guaranteed transfer and ends by itself, with the status file telling how
// it went.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

#include "client_test_files.h"
#include "common/fw_test.h"
#include "core/profile_settings.h"
#include "peers/real_peers.h"
#include "program_runner.h"
#include "res/string_ids.h"
#include "virtual_display.h"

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
  // -prefDefPath DIR -statusBAT FILE URL on the test's display.
  // More switches may come before the URL.
  fwtest::ProgramRun Start(const std::string &url, std::vector<std::string> more = {}) {
    if (make_downloads_) fs::create_directories(downloads_);
    std::vector<std::string> arguments = {"-hidden",      "-quitWhenDone", "-prefNoAskSched",
                                          "-prefDefPath", downloads_,      "-statusBAT",
                                          status_};
    if (remove_on_error_) arguments.push_back("-RemoveOnError");
    arguments.insert(arguments.end(), more.begin(), more.end());
    arguments.push_back(url);
    fwtest::ProgramRun run = fwtest::start_program(FWCLIENT_PATH, arguments, Environment());
    EXPECT_GT(run.pid, 0);
    return run;
  }
  std::map<std::string, std::optional<std::string>> Environment() const {
    return {{"DISPLAY", display_.name()},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"NO_AT_BRIDGE", std::string("1")},
            {"LSAN_OPTIONS", std::string("suppressions=") + LSAN_SUPPRESSIONS}};
  }
  fwtest::ProgramResult Run(const std::string &url, std::vector<std::string> more = {}) {
    fwtest::ProgramRun run = Start(url, std::move(more));
    return Finish(run);
  }

  // Waits for a run of the program to end, as long as a machine busy with
  // other work may take (there a start under the sanitizers alone can take
  // a minute). A run that has not ended by then is killed, and its result
  // carries the end of the transfers' information logs and of the debug
  // log, so that the failure tells where the program stood.
  static fwtest::ProgramResult Finish(fwtest::ProgramRun &run) {
    fwtest::ProgramResult result = fwtest::wait_program(run, 300000);
    if (result.exit_code != -1) return result;
    result.stderr_text += "\n[the program had not ended after 300 s and was killed]\n";
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(fwtest::sandbox(), error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      const std::string name = it->path().filename().string();
      const bool log =
          (name.rfind("info", 0) == 0 && it->path().extension() == ".txt") || name == "debug.log";
      if (log) result.stderr_text += "--- " + it->path().string() + ":\n" + tail(it->path(), 30);
    }
    return result;
  }

  // The last lines of a file.
  static std::string tail(const fs::path &path, size_t lines) {
    std::istringstream text(read_file(path.string()));
    std::vector<std::string> kept;
    for (std::string line; std::getline(text, line);) {
      kept.push_back(line);
      if (kept.size() > lines) kept.erase(kept.begin());
    }
    std::string out;
    for (const std::string &line : kept) out += line + "\n";
    return out;
  }

  // How many entry records the profile holds.
  static size_t entry_records() {
    size_t count = 0;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(fwtest::sandbox(), error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
      if (it->path().filename().string().rfind("qrtEntry", 0) == 0) ++count;
    return count;
  }

  std::string Url(const std::string &name) const {
    return "http://127.0.0.1:" + std::to_string(server_->port()) + "/" + name;
  }

  static fwpeers::ServerProcess *server_;
  VirtualDisplay display_;
  std::string downloads_ = fwtest::sandbox() + "/downloads";
  std::string status_ = fwtest::sandbox() + "/status.bat";
  bool make_downloads_ = true;   // Start makes the download folder
  bool remove_on_error_ = true;  // Start gives -RemoveOnError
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

// A -quitWhenDone run of which a request failed ends with a non-zero exit
// code, for single files as for folders.
TEST_F(MainJob, MissingFileEndsWithTheErrorStatus) {
  // Without retries the failure is final at once and the entry leaves.
  fwtest::ProgramResult result = Run(Url("no-such-file.bin"), {"-prefRetries", "0"});
  EXPECT_NE(0, result.exit_code) << result.stderr_text;
  EXPECT_NE(-1, result.exit_code) << "the program did not end";
  EXPECT_FALSE(fs::exists(downloads_ + "/no-such-file.bin"));
  EXPECT_EQ("set ZelvaneStatus=ERROR\r\ndel \"" + status_ + "\"", read_file(status_));
}

// A request that failed for good stays in the list (no -RemoveOnError),
// as a script's plain call leaves it. The next call, with another URL,
// still fetches its file, says DONE and ends with 0: the program does not
// take the list, which holds nothing pending until the new request is in
// it, for a finished run.
TEST_F(MainJob, AFailedEntryLeftInTheListDoesNotEndTheNextRunBeforeItsRequest) {
  remove_on_error_ = false;
  fwtest::ProgramResult failed = Run(Url("never-there.bin"), {"-prefRetries", "0"});
  ASSERT_EQ(1, failed.exit_code) << failed.stderr_text;
  ASSERT_EQ(1u, entry_records()) << "the failed entry stays in the list";
  std::ofstream(server_->root() + "/after.bin", std::ios::binary) << "after the failure\n";

  status_ = fwtest::sandbox() + "/after.bat";
  fwtest::ProgramResult result = Run(Url("after.bin"), {"-prefRetries", "0"});
  EXPECT_EQ(0, result.exit_code) << result.stderr_text;
  EXPECT_EQ("after the failure\n", read_file(downloads_ + "/after.bin")) << result.stderr_text;
  EXPECT_EQ("set ZelvaneStatus=DONE\r\ndel \"" + status_ + "\"", read_file(status_));
}

// A script's next call with the same profile leaves the files the first
// call left, which hold what it would write again: the autostart entry
// (installed while the request is pending) and the explore profiles file
// keep their inode and their time.
TEST_F(MainJob, TheNextCallRewritesNeitherTheAutostartEntryNorTheExploreProfiles) {
  std::ofstream(server_->root() + "/one.bin", std::ios::binary) << "one\n";
  std::ofstream(server_->root() + "/two.bin", std::ios::binary) << "two\n";
  const std::string files[] = {fwtest::sandbox() + "/config/autostart/Ferrowyn- Autostart.desktop",
                               fwtest::sandbox() + "/config/Nembrix/ExploreProfiles.txt"};
  fwtest::ProgramResult first = Run(Url("one.bin"));
  ASSERT_EQ(0, first.exit_code) << first.stderr_text;
  struct stat before[2]{};
  for (int i = 0; i < 2; ++i) ASSERT_EQ(0, ::stat(files[i].c_str(), &before[i])) << files[i];

  status_ = fwtest::sandbox() + "/two.bat";
  fwtest::ProgramResult second = Run(Url("two.bin"));
  ASSERT_EQ(0, second.exit_code) << second.stderr_text;
  ASSERT_EQ("two\n", read_file(downloads_ + "/two.bin"));
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(files[i]);
    struct stat after {};
    ASSERT_EQ(0, ::stat(files[i].c_str(), &after));
    EXPECT_EQ(before[i].st_ino, after.st_ino);
    EXPECT_EQ(before[i].st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_EQ(before[i].st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  }
}

// The program itself: the process started, or one it started.
pid_t find_program(pid_t runner) {
  std::error_code error;
  if (fs::path(fs::read_symlink("/proc/" + std::to_string(runner) + "/exe", error)).filename() ==
      "fwclient")
    return runner;
  for (pid_t pid : fwpeers::descendant_processes(runner)) {
    std::string exe;
    std::error_code error;
    exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
    if (!error && fs::path(exe).filename() == "fwclient") return pid;
  }
  return -1;
}

// The memory map of the running program once its transfer is under way
// (as the condition says); "" when it did not get there.
std::string MapsOnceTransferring(const fwtest::ProgramRun &run,
                                 const std::function<bool()> &transferring) {
  pid_t program = -1;
  for (int i = 0; i < 2400; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (program < 0) program = find_program(run.pid);
    if (program > 0 && transferring())
      return read_file("/proc/" + std::to_string(program) + "/maps");
  }
  return "";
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
  fwtest::ProgramResult killed = Finish(first);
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

// A run that ends when nothing is left, started without a request, ends
// once the saved entries are done: at once with none saved, and also when
// the one saved was finished before (a run killed just after its file's
// end was written). It used to wait for a request that never came.
TEST_F(MainJob, AStartWithoutARequestEndsWhenNothingIsLeft) {
  std::ofstream(server_->root() + "/once.bin", std::ios::binary) << "once";
  for (const bool saved : {false, true}) {
    SCOPED_TRACE(saved ? "a finished entry saved" : "nothing saved");
    if (saved) {
      fwtest::ProgramResult fetched = Run(Url("once.bin"));
      ASSERT_EQ(0, fetched.exit_code) << fetched.stderr_text;
    }
    fwtest::ProgramRun idle = fwtest::start_program(
        FWCLIENT_PATH, {"-hidden", "-quitWhenDone", "-prefNoAskSched", "-prefDefPath", downloads_},
        Environment());
    fwtest::ProgramResult result = Finish(idle);
    EXPECT_EQ(0, result.exit_code) << result.stderr_text;
  }
  EXPECT_EQ(1, requests_for(*server_, "/once.bin"));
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
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (!fs::exists(local) && std::chrono::steady_clock::now() < deadline) {
      if (program < 0) program = find_program(first.pid);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(fs::exists(local)) << "the file never arrived";
    if (program > 0) ::kill(program, SIGKILL);
    Finish(first);
    EXPECT_EQ(round, requests_for(*server_, "/end.bin"));

    // Started again without a request: the saved entry is finished.
    fwtest::ProgramRun again = fwtest::start_program(
        FWCLIENT_PATH, {"-hidden", "-quitWhenDone", "-prefNoAskSched", "-prefDefPath", downloads_},
        Environment());
    fwtest::ProgramResult result = Finish(again);
    EXPECT_EQ(0, result.exit_code) << result.stderr_text;
    EXPECT_EQ(round, requests_for(*server_, "/end.bin")) << "fetched again";
    EXPECT_TRUE(read_file(local) == content);
    EXPECT_FALSE(fs::exists(local + ".qrtData"));
  }
}

// The answers nginx logged for a path: its status and the body bytes it
// sent, one pair per GET line of its access log.
std::vector<std::pair<int, uintmax_t>> answers_for(const fwpeers::ServerProcess &server,
                                                   const std::string &path) {
  std::istringstream log(read_file(server.path("logs/access.log")));
  std::vector<std::pair<int, uintmax_t>> answers;
  const std::string request = "\"GET " + path + " ";
  for (std::string line; std::getline(log, line);) {
    const size_t at = line.find(request);
    if (at == std::string::npos) continue;
    const size_t end = line.find('"', at + 1);
    if (end == std::string::npos) continue;
    std::istringstream fields(line.substr(end + 1));
    int status = 0;
    uintmax_t bytes = 0;
    if (fields >> status >> bytes) answers.emplace_back(status, bytes);
  }
  return answers;
}

// The server gone at 40 % of a download and back: the entry's retry in the
// same run asks only for the rest (nginx answers 206 with no more than the
// last 60 % of the file) and the file ends whole.
TEST_F(MainJob, ARetryInTheSameRunResumesPastWhatHadArrived) {
  const uintmax_t size = 6 * 1024 * 1024;
  std::string content(size, '\0');
  std::mt19937 random(17);
  for (char &c : content) c = static_cast<char>(random());
  fs::create_directories(server_->root() + "/slow");
  std::ofstream(server_->root() + "/slow/resume.bin", std::ios::binary) << content;

  // Retries as the program's default has them, whatever a run before left.
  fwtest::ProgramRun run = Start(Url("slow/resume.bin"), {"-prefRetries", "10"});
  // The data grows in the working file at 1 MiB/s.
  const std::string working = downloads_ + "/resume.bin.qrtData";
  auto arrived = [&] {
    std::error_code missing;
    const uintmax_t bytes = fs::file_size(working, missing);
    return missing ? 0 : bytes;
  };
  const uintmax_t two_fifths = size * 2 / 5;
  for (int i = 0; i < 24000 && arrived() < two_fifths; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GE(arrived(), two_fifths) << "the download never got to 40 %";
  // The server goes (its connections with it) and comes back on its port.
  server_->restart();

  // The retry waits the preference's delay between attempts (minutes).
  fwtest::ProgramResult result = fwtest::wait_program(run, 540000);
  ASSERT_EQ(0, result.exit_code) << result.stderr_text;
  ASSERT_TRUE(fs::exists(downloads_ + "/resume.bin"));
  EXPECT_TRUE(read_file(downloads_ + "/resume.bin") == content);
  EXPECT_FALSE(fs::exists(working));
  EXPECT_EQ("set ZelvaneStatus=DONE\r\ndel \"" + status_ + "\"", read_file(status_));
  const auto answers = answers_for(*server_, "/slow/resume.bin");
  std::vector<std::pair<int, uintmax_t>> resumed;
  for (const auto &answer : answers)
    if (answer.first == 206) resumed.push_back(answer);
  ASSERT_EQ(1u, resumed.size()) << "answers: " << answers.size();
  EXPECT_LE(resumed.front().second, size - two_fifths) << "the retry asked from before 40 %";
  EXPECT_GT(resumed.front().second, 0u);
  for (const auto &answer : answers)
    EXPECT_TRUE(answer.first == 206 || answer.second < size) << "the whole file sent again";
}

// A hidden run opens no window, so the toolkit starts without OpenGL: on a
// display that no GL program has used yet (each run has an X server of its
// own), GTK would otherwise load the GL driver while it starts.
// Nor does it make the Manager window nobody will see (made hidden, it
// would lay out its texts: the fonts' caches mapped); what the window keeps
// of itself is kept all the same: its placement, as a made window stores
// it, and the explore profiles.
TEST_F(MainJob, HiddenRunLoadsNoGlDriverAndMakesNoWindow) {
  std::string content(6 * 1024 * 1024, '\0');
  std::mt19937 random(13);
  for (char &c : content) c = static_cast<char>(random());
  fs::create_directories(server_->root() + "/slow");
  std::ofstream(server_->root() + "/slow/nogl.bin", std::ios::binary) << content;

  fwtest::ProgramRun run = Start(Url("slow/nogl.bin"));
  // The throttled transfer has begun (its working file is there): the
  // toolkit started long before, and the program runs for seconds more.
  const std::string maps =
      MapsOnceTransferring(run, [&] { return fs::exists(downloads_ + "/nogl.bin.qrtData"); });
  ASSERT_NE(maps.find("libgtk-3"), std::string::npos) << "not the program's maps";
  EXPECT_EQ(maps.find("libGLX_mesa"), std::string::npos);
  EXPECT_EQ(maps.find("_dri.so"), std::string::npos);
  EXPECT_EQ(maps.find("/fontconfig/"), std::string::npos) << "a window laid out its texts";

  fwtest::ProgramResult result = Finish(run);
  ASSERT_EQ(0, result.exit_code) << result.stderr_text;
  EXPECT_TRUE(read_file(downloads_ + "/nogl.bin") == content);
  EXPECT_EQ("set ZelvaneStatus=DONE\r\ndel \"" + status_ + "\"", read_file(status_));
  EXPECT_EQ("60,60,1000,480,0",
            fwc::GetProfileStringById(fwc::kIdsSectionMainWindow, fwc::kIdsEntryPosition, ""));
  EXPECT_TRUE(fs::exists(fwtest::sandbox() + "/config/Nembrix/ExploreProfiles.txt"));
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
    fwtest::ProgramResult result = Finish(run);
    downloads_ = saved;
    make_downloads_ = true;
    EXPECT_NE(0, result.exit_code) << result.stderr_text;
    EXPECT_NE(-1, result.exit_code) << "the program did not end";
    EXPECT_EQ("set ZelvaneStatus=ERROR\r\ndel \"" + status_ + "\"", read_file(status_));
    EXPECT_FALSE(fs::exists(folder + "/large.bin"));
    if (!test.small_volume) {
      EXPECT_FALSE(fs::exists(folder));
    }
  }
}

// Whether a child process still runs (a zombie has ended).
bool still_running(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Every regular file below a folder, by its path inside it, with its bytes.
std::map<std::string, std::string> tree_files(const std::string &root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto &item : fs::recursive_directory_iterator(root))
    if (item.is_regular_file())
      files[fs::relative(item.path(), root).string()] = read_file(item.path().string());
  return files;
}

// A folder URL received by a hidden program, from pyftpdlib and vsftpd:
// with and without its '/', into a download folder that has no such folder
// yet, then again into the folder the first run left (one file of it
// removed, one cut short), and a third time with everything in place.
// Every run ends with exit code 0 and DONE; the status file never says
// DONE before the last file is in place; the tree arrives whole (blanks in
// names, an empty subfolder), byte for byte, with nothing more beside it.
TEST_F(MainJob, AFolderUrlIsReceivedWholeWithOrWithoutItsSlash) {
  struct Server {
    const char *name;
    std::function<std::unique_ptr<fwpeers::ServerProcess>()> start;
  };
  const Server servers[] = {{"pyftpdlib", [] { return fwpeers::start_pyftpdlib(); }},
                            {"vsftpd", [] { return fwpeers::start_vsftpd(); }}};
  for (const Server &peer : servers) {
    SCOPED_TRACE(peer.name);
    std::unique_ptr<fwpeers::ServerProcess> ftp = peer.start();
    ASSERT_TRUE(ftp) << peer.name << " did not start";
    const std::string pub = ftp->root() + "/pub";
    fwtest::write_random_file(pub + "/top.bin", 40000, 21);
    fwtest::write_random_file(pub + "/with blank.bin", 3000, 22);
    fwtest::write_random_file(pub + "/sub/inner.bin", 70000, 23);
    fwtest::write_random_file(pub + "/sub/deeper/last one.bin", 5000, 24);
    fs::create_directories(pub + "/empty");
    for (int i = 0; i < 6; ++i)
      fwtest::write_random_file(pub + "/sub/many" + std::to_string(i) + ".bin", 1000 + i, 30 + i);
    const std::map<std::string, std::string> expected = tree_files(pub);
    const std::string base = "ftp://127.0.0.1:" + std::to_string(ftp->port()) + "/pub";
    fs::remove_all(downloads_);
    const char *runs[] = {"/", "", "/"};
    // The entries a run leaves in the profile: the same with '/' as without.
    size_t records_before = entry_records();
    std::vector<size_t> records_left;
    for (int run_index = 0; run_index < 3; ++run_index) {
      SCOPED_TRACE(std::string("URL ") + base + runs[run_index]);
      if (run_index == 1) {
        fs::remove(downloads_ + "/pub/sub/inner.bin");
        fs::resize_file(downloads_ + "/pub/top.bin", 100);
      }
      // The status file of the run before is no word of this one.
      fs::remove(status_);
      fwtest::ProgramRun run = Start(base + runs[run_index]);
      // Until the end, DONE only with every file in place.
      std::string early_done;
      while (still_running(run.pid)) {
        if (read_file(status_).find("=DONE") != std::string::npos &&
            tree_files(downloads_ + "/pub") != expected && early_done.empty())
          early_done = "DONE with " + std::to_string(tree_files(downloads_ + "/pub").size()) +
                       " files in place";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      fwtest::ProgramResult result = Finish(run);
      EXPECT_EQ(0, result.exit_code) << result.stderr_text;
      EXPECT_EQ("", early_done);
      EXPECT_EQ("set ZelvaneStatus=DONE\r\ndel \"" + status_ + "\"", read_file(status_));
      const std::map<std::string, std::string> got = tree_files(downloads_ + "/pub");
      EXPECT_EQ(expected.size(), got.size());
      for (const auto &[name, bytes] : expected) {
        auto it = got.find(name);
        EXPECT_TRUE(it != got.end() && it->second == bytes) << name;
      }
      for (const auto &[name, bytes] : got)
        EXPECT_TRUE(expected.count(name) != 0) << "not on the server: " << name;
      EXPECT_TRUE(fs::is_directory(downloads_ + "/pub/empty"));
      records_left.push_back(entry_records() - records_before);
      records_before = entry_records();
    }
    EXPECT_EQ(records_left[1], records_left[0]) << "entries left by a run with '/' and without";
    EXPECT_EQ(records_left[1], records_left[2]);
  }
}

// A folder URL written with its '/' goes to the folder listing at once: no
// session logs in only to learn that it names a folder (without the '/'
// one such session does just that). The server writes each session's
// commands to a file.
TEST_F(MainJob, AFolderUrlWithItsSlashMakesNoProbeSession) {
  const std::string log = fwtest::sandbox() + "/commands.log";
  fwpeers::PyFtpdOptions options;
  // Each session is told by a serial number of its own (an object's id is
  // its address, which a later session's handler may be given again).
  options.python =
      "import itertools\n"
      "serials = itertools.count(1)\n"
      "class Handler(FTPHandler):\n"
      "    def pre_process_command(self, line, cmd, arg):\n"
      "        if not hasattr(self, 'fw_serial'):\n"
      "            self.fw_serial = next(serials)\n"
      "        with open('" +
      log +
      "', 'a') as out:\n"
      "            out.write('%d %s\\n' % (self.fw_serial, cmd))\n"
      "        return FTPHandler.pre_process_command(self, line, cmd, arg)\n";
  std::unique_ptr<fwpeers::ServerProcess> ftp = fwpeers::start_pyftpdlib(options);
  ASSERT_TRUE(ftp) << "pyftpdlib did not start";
  const std::string pub = ftp->root() + "/pub";
  fwtest::write_random_file(pub + "/one.bin", 3000, 70);
  fwtest::write_random_file(pub + "/sub/two.bin", 5000, 71);
  const std::map<std::string, std::string> expected = tree_files(pub);
  const std::string base = "ftp://127.0.0.1:" + std::to_string(ftp->port()) + "/pub";
  struct Case {
    const char *end;
    size_t probes;  // sessions that log in and neither list nor fetch
  };
  const Case cases[] = {{"/", 0}, {"", 1}};
  for (const Case &test : cases) {
    SCOPED_TRACE("URL " + base + test.end);
    fs::remove_all(downloads_);
    fs::remove(status_);
    fs::remove(log);
    fwtest::ProgramResult result = Run(base + test.end);
    EXPECT_EQ(0, result.exit_code) << result.stderr_text;
    EXPECT_EQ("set ZelvaneStatus=DONE\r\ndel \"" + status_ + "\"", read_file(status_));
    EXPECT_EQ(expected, tree_files(downloads_ + "/pub"));
    std::map<std::string, std::vector<std::string>> sessions;
    std::istringstream lines(read_file(log));
    for (std::string id, command; lines >> id >> command;) sessions[id].push_back(command);
    size_t probes = 0;
    for (const auto &[id, commands] : sessions) {
      auto has = [&](const char *command) {
        return std::find(commands.begin(), commands.end(), command) != commands.end();
      };
      if (has("PASS") && !has("LIST") && !has("MLSD") && !has("NLST") && !has("RETR")) ++probes;
    }
    EXPECT_EQ(test.probes, probes) << read_file(log);
  }
}

// A request a hidden -quitWhenDone program cannot carry out ends it with a
// non-zero exit code and its status file says so: a URL it cannot read
// (the program once never ended), a folder whose files do not fit the
// download folder (it once ended with DONE and exit code 0, files missing).
TEST_F(MainJob, AFolderOrURLThatCannotBeReceivedEndsWithAnError) {
  std::unique_ptr<fwpeers::ServerProcess> ftp = fwpeers::start_pyftpdlib();
  ASSERT_TRUE(ftp) << "pyftpdlib did not start";
  for (int i = 0; i < 4; ++i)
    fwtest::write_random_file(ftp->root() + "/big/part" + std::to_string(i) + ".bin", 200000,
                              40 + i);
  fwtest::write_random_file(ftp->root() + "/big/sub/small.bin", 1000, 50);
  const std::string base = "ftp://127.0.0.1:" + std::to_string(ftp->port());
  struct Case {
    const char *name;
    std::string url;
    bool small_volume;
    const char *word;
  };
  const Case cases[] = {{"unreadable URL", "ftp://127.0.0.1:99999/pub/", false, "INVALID"},
                        {"folder on a full volume", base + "/big/", true, "ERROR"},
                        {"missing folder", base + "/no-such-folder/", false, "NOTEXIST"}};
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    std::unique_ptr<fwtest::SmallVolume> volume;
    std::string saved = downloads_;
    if (test.small_volume) {
      downloads_ = fwtest::sandbox() + "/small";
      volume = std::make_unique<fwtest::SmallVolume>(downloads_, "384k");
    }
    fs::remove(status_);
    fwtest::ProgramResult result = Run(test.url, {"-prefRetries", "0"});
    EXPECT_NE(-1, result.exit_code) << "the program did not end";
    EXPECT_NE(0, result.exit_code) << result.stderr_text;
    EXPECT_EQ(std::string("set ZelvaneStatus=") + test.word + "\r\ndel \"" + status_ + "\"",
              read_file(status_));
    downloads_ = saved;
  }
}

}  // namespace

namespace {

// Files under their final names below a folder, read while a program moves
// files there (a name may vanish under the walk).
int files_in_place(const std::string &root) {
  int count = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error))
    if (it->is_regular_file(error) && it->path().extension() != ".qrtData") ++count;
  return count;
}

// A folder download killed (SIGKILL) at points spread over its files, then
// asked for again with the same command: the run that is not killed ends
// with exit code 0 and DONE, and the tree is whole with nothing beside it
// (once it ended with ERROR although every file had arrived). From vsftpd
// each kill starts afresh; from pyftpdlib (which refuses the user "ftp")
// the kills follow one another on what the runs before left.
TEST_F(MainJob, AFolderKilledAnywhereIsReceivedWholeOnTheNextRun) {
  const int kFiles = 40;
  struct Case {
    const char *name;
    std::function<std::unique_ptr<fwpeers::ServerProcess>()> start;
    bool afresh;               // each kill on an empty download folder
    std::vector<int> kill_at;  // files in place (0: the folder is there)
  };
  const Case cases[] = {
      {"vsftpd",
       [] { return fwpeers::start_vsftpd(); },
       true,
       {0, 1, kFiles / 2, kFiles - 1, kFiles}},
      {"pyftpdlib",
       [] { return fwpeers::start_pyftpdlib(); },
       false,
       {0, 5, kFiles / 2, kFiles - 1}},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    std::unique_ptr<fwpeers::ServerProcess> ftp = test.start();
    ASSERT_TRUE(ftp) << test.name << " did not start";
    const std::string pub = ftp->root() + "/pub";
    for (int i = 0; i < kFiles; ++i)
      fwtest::write_random_file(pub + (i % 2 ? "/a/" : "/b/c/") + "f" + std::to_string(i) + ".bin",
                                4096 + 97 * i, 60 + i);
    const std::map<std::string, std::string> expected = tree_files(pub);
    const std::string url = "ftp://127.0.0.1:" + std::to_string(ftp->port()) + "/pub/";
    fs::remove_all(downloads_);
    auto received_whole = [&] {
      fs::remove(status_);
      fwtest::ProgramResult last = Run(url);
      EXPECT_EQ(0, last.exit_code) << last.stderr_text;
      EXPECT_EQ("set ZelvaneStatus=DONE\r\ndel \"" + status_ + "\"", read_file(status_));
      const std::map<std::string, std::string> got = tree_files(downloads_ + "/pub");
      EXPECT_EQ(expected.size(), got.size());
      for (const auto &[name, bytes] : expected) {
        auto it = got.find(name);
        EXPECT_TRUE(it != got.end() && it->second == bytes) << name;
      }
      for (const auto &[name, bytes] : got)
        EXPECT_TRUE(expected.count(name) != 0) << "not on the server: " << name;
    };
    for (int kill_at : test.kill_at) {
      SCOPED_TRACE("killed with " + std::to_string(kill_at) + " files in place");
      if (test.afresh) fs::remove_all(downloads_);
      fs::remove(status_);
      fwtest::ProgramRun run = Start(url);
      pid_t program = -1;
      bool reached = false;
      while (!reached && still_running(run.pid)) {
        if (program < 0) program = find_program(run.pid);
        reached = program > 0 && fs::exists(downloads_ + "/pub") &&
                  files_in_place(downloads_ + "/pub") >= kill_at;
        if (!reached) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      if (reached) ::kill(program, SIGKILL);
      Finish(run);
      if (test.afresh) received_whole();
    }
    if (!test.afresh) received_whole();
  }
}

// A folder received hidden makes no window either: the folder queue's
// status window is made only once it is to show, and a quiet queue never
// shows it.
TEST_F(MainJob, AHiddenFolderReceiveMakesNoWindow) {
  fwpeers::VsftpdOptions options;
  options.extra_config = "anon_max_rate=40000\n";  // a few seconds in all
  std::unique_ptr<fwpeers::ServerProcess> ftp = fwpeers::start_vsftpd(options);
  ASSERT_TRUE(ftp) << "vsftpd did not start";
  const std::string pub = ftp->root() + "/pub";
  fwtest::write_random_file(pub + "/one.bin", 80000, 41);
  fwtest::write_random_file(pub + "/two.bin", 80000, 42);
  const std::map<std::string, std::string> expected = tree_files(pub);
  fwtest::ProgramRun run = Start("ftp://127.0.0.1:" + std::to_string(ftp->port()) + "/pub/");
  // A file of the folder is on its way: the folder was listed and its
  // entry runs.
  const std::string maps = MapsOnceTransferring(run, [&] {
    return fs::exists(downloads_ + "/pub/one.bin.qrtData") ||
           fs::exists(downloads_ + "/pub/two.bin.qrtData");
  });
  ASSERT_NE(maps.find("libgtk-3"), std::string::npos) << "not the program's maps";
  EXPECT_EQ(maps.find("/fontconfig/"), std::string::npos) << "a window laid out its texts";

  fwtest::ProgramResult result = Finish(run);
  ASSERT_EQ(0, result.exit_code) << result.stderr_text;
  EXPECT_TRUE(tree_files(downloads_ + "/pub") == expected);
  EXPECT_EQ("set ZelvaneStatus=DONE\r\ndel \"" + status_ + "\"", read_file(status_));
}

}  // namespace
