// The message link's server over its real socket, with a test client
// playing the browser's side in a process of its own.
#include "browser/wx/dde_ipc.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "browser/dde_link.h"
#include "common/fw_test.h"
#include "widget_session.h"

namespace {

struct ClientRun {
  int exit_code = -1;
  std::string output;
};

// Runs the test client and keeps the toolkit's events going meanwhile, as
// the server answers from this process's event loop. With as_user set the
// client runs under that user id.
ClientRun run_client(const std::vector<std::string> &arguments, uid_t as_user = 0) {
  int out[2];
  if (::pipe(out) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::close(out[0]);
    ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    if (as_user != 0 && (::setgid(as_user) != 0 || ::setuid(as_user) != 0)) ::_exit(99);
    std::vector<char *> argv{const_cast<char *>(DDE_TEST_CLIENT)};
    for (const std::string &a : arguments) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(DDE_TEST_CLIENT, argv.data());
    ::_exit(98);
  }
  ::close(out[1]);
  ::fcntl(out[0], F_SETFL, O_NONBLOCK);
  ClientRun run;
  int status = 0;
  auto drain = [&] {
    char buffer[256];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, n);
  };
  bool ended = fwwidget::WaitFor(
      [&] {
        drain();
        return ::waitpid(pid, &status, WNOHANG) == pid;
      },
      60000);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  drain();
  ::close(out[0]);
  run.exit_code = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

uint32_t answer_dw(const std::string &output) {
  unsigned b[4];
  if (std::sscanf(output.c_str(), "answer %x %x %x %x", &b[0], &b[1], &b[2], &b[3]) != 4) return 0;
  return b[0] | (b[1] << 8) | (b[2] << 16) | (b[3] << 24);
}

class DdeIpc : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fwtest::sandbox() + "/runtime/Ferrowyn";
    ASSERT_TRUE(StartDdeLink(folder_));
    link_ = std::make_unique<fwc::CDDEObject>();
    socket_ = folder_ + "/" + link_->ServiceName();
    fwtest::take_debug_output();
  }
  void TearDown() override {
    link_.reset();
    StopDdeLink();
  }
  std::string folder_, socket_;
  std::unique_ptr<fwc::CDDEObject> link_;
};

TEST_F(DdeIpc, TheBrowsersRequestsAndPokesReachTheServerOverItsSocket) {
  struct stat st;
  ASSERT_EQ(::stat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::lstat(socket_.c_str(), &st), 0) << socket_;
  EXPECT_TRUE(S_ISSOCK(st.st_mode));

  const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
  ClientRun open = run_client(
      {socket_, "WWW_OpenURL", "request", "\"http://127.0.0.1/a\",,4294967295,0,,,NSTEST9"});
  EXPECT_EQ(open.exit_code, 0) << open.output;
  // Four binary bytes: the time in seconds as the transaction id.
  EXPECT_EQ(std::count(open.output.begin(), open.output.end(), ' '), 4) << open.output;
  EXPECT_GE(answer_dw(open.output), before);
  EXPECT_LE(answer_dw(open.output), static_cast<uint32_t>(std::time(nullptr)));

  // A poke has no answer over this link: what the server made of it shows
  // in its report.
  ClientRun end = run_client({socket_, "WWW_EndProgress", "poke", "1234"});
  EXPECT_EQ(end.exit_code, 0) << end.output;
  ClientRun exit = run_client({socket_, "WWW_Exit", "poke", "WWW_Exit"});
  EXPECT_EQ(exit.exit_code, 0) << exit.output;
  std::string log;
  EXPECT_TRUE(fwwidget::WaitFor(
      [&] {
        log += fwtest::take_debug_output();
        return log.find("Unknown DDE poke received") != std::string::npos;
      },
      fwwidget::kPatienceMs));
  EXPECT_EQ(log.find("Unknown DDE poke received"), log.rfind("Unknown DDE poke received"))
      << "only WWW_Exit is refused: " << log;
  ClientRun version = run_client({socket_, "WWW_Version", "request", "WWW_Version"});
  EXPECT_EQ(version.exit_code, 2) << "not a topic this side answers: " << version.output;

  // Gone with its link object.
  link_.reset();
  EXPECT_FALSE(std::filesystem::exists(socket_));
  EXPECT_EQ(run_client({socket_, "WWW_OpenURL", "request", ""}).exit_code, 1);
}

// A call to a browser that does not listen gets nothing and says why by
// the error's name.
TEST_F(DdeIpc, ACallNobodyAnswersIsReportedByName) {
  EXPECT_EQ(0u, link_->Version());
  EXPECT_NE(fwtest::take_debug_output().find("DDE error: NO_CONV_ESTABLISHED"), std::string::npos);
}

TEST_F(DdeIpc, APeerOfAnotherUserIsRefused) {
  ASSERT_EQ(::geteuid(), 0u) << "the suites run as root";
  // Open the way to the socket for the test only, so that the other
  // user's process can connect at all.
  const std::vector<std::string> way = {fwtest::sandbox(), fwtest::sandbox() + "/runtime", folder_};
  for (const std::string &folder : way) ASSERT_EQ(::chmod(folder.c_str(), 0711), 0) << folder;
  ASSERT_EQ(::chmod(socket_.c_str(), 0777), 0);
  ClientRun other = run_client(
      {socket_, "WWW_OpenURL", "request", "\"http://127.0.0.1/a\",,4294967295,0,,,NSTEST9"}, 65534);
  EXPECT_NE(other.exit_code, 0) << other.output;
  EXPECT_EQ(other.output.find("answer"), std::string::npos) << other.output;
  EXPECT_EQ(other.output.find("no conversation"), std::string::npos)
      << "the socket was reachable: " << other.output;
  EXPECT_NE(fwtest::take_debug_output().find("another user refused"), std::string::npos);
  for (const std::string &folder : way) ASSERT_EQ(::chmod(folder.c_str(), 0700), 0) << folder;
  // The user's own process is still answered.
  ClientRun own = run_client({socket_, "WWW_Alert", "request", "\"m\",1,0"});
  EXPECT_EQ(own.exit_code, 0) << own.output;
}

TEST(DdeIpcFolder, AFolderOthersCanReachIsRefused) {
  const std::string folder = fwtest::sandbox() + "/open";
  std::filesystem::create_directories(folder);
  ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
  EXPECT_FALSE(StartDdeLink(folder));
  StopDdeLink();
}

}  // namespace
