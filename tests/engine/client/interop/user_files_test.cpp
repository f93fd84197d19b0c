// What a download leaves in the user's folder, against real servers on
// 127.0.0.1: a file shows under its final name only when it is whole (also
// with numbered names for existing files, where the free name is taken when
// the file is moved into place), a failed attempt leaves no empty file, the
// failure's cause is kept in the server's or the system's words, files get
// the mode of the user's umask, a retry after a dropped connection resumes
// from the working file on ordinary servers, and a record saved as the
// finish begins carries a program killed at the end through without
// fetching the file again.
#include <fwsdk/QRTClient.h>
#include <fwsdk/QRTPrefs.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/client/client_fixture.h"
#include "engine/client/interop/transfer_peers.h"
#include "peers/real_peers.h"

namespace {

namespace fs = std::filesystem;
using fwengine_peers::kMiB;
using fwengine_peers::random_content;
using fwengine_peers::read_file;

std::string url_of(const fwpeers::ServerProcess &s, const char *scheme, const std::string &name) {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(s.port()) + "/" + name;
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string &folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto &entry : fs::directory_iterator(folder, ignored))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Cuts every connection of a server that serves each one in a process of
// its own (nginx's worker, vsftpd's sessions); the server itself keeps
// listening (nginx starts a new worker).
void drop_connections(const fwpeers::ServerProcess &server) {
  for (pid_t pid : fwpeers::descendant_processes(server.pid())) ::kill(pid, SIGKILL);
}

void set_overwrite(bool on) {
  QRTPrefs *prefs = QRTPrefs_BeginAccess();
  prefs->overwrite = on ? 1 : 0;
  QRTPrefs_EndAccess();
}

class UserFiles : public fwclienttest::LoggedClientTest {
 protected:
  void TearDown() override {
    set_overwrite(true);
    LoggedClientTest::TearDown();
  }
  static int Run(QRTClient *c, const std::function<bool()> &until = nullptr) {
    return LoggedClientTest::Run(c, until, std::chrono::seconds(120));
  }
  bool HalfWay(uint64_t size) const {
    return !calls_.progress.empty() && calls_.progress.back().first >= size * 2 / 5;
  }
};

// Numbered names for existing files: the download grows in its working
// file, the destination's name and the numbered names stay free until the
// file is whole, and the free name is the one free when the file is moved
// into place (a file that took the first free name meanwhile is kept). With
// overwrite, the old destination stays whole until the new file replaces
// it. The log names the chosen file in the system's form.
TEST_F(UserFiles, AFileTakesItsFinalNameOnlyWhenWhole) {
  fwpeers::NginxOptions options;
  options.extra_server_config = "location /slow/ { limit_rate 2m; }";
  auto server = fwpeers::start_nginx(options);
  const std::string content = random_content().substr(0, 3 * kMiB);
  server->write_file("root/slow/big.bin", content);
  struct Case {
    const char *name;
    bool overwrite;
    const char *placed;  // the name the new file ends under
  };
  const Case cases[] = {{"unique", false, "big.1.bin"}, {"overwrite", true, "big.bin"}};
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    calls_.messages.clear();
    calls_.progress.clear();
    set_overwrite(test.overwrite);
    const std::string folder = downloads_ + "/" + test.name;
    fs::create_directories(folder);
    std::ofstream(folder + "/big.bin") << "old";
    QRTClient *c =
        Download(url_of(*server, "http", "slow/big.bin").c_str(), Sdk(folder + "/big.bin").c_str());
    ASSERT_NE(nullptr, c);
    Run(c, [&] { return HalfWay(content.size()); });
    ASSERT_TRUE(HalfWay(content.size())) << Messages();
    EXPECT_EQ((std::vector<std::string>{"big.bin", "big.bin.qrtData"}), names_in(folder));
    EXPECT_EQ("old", read_file(folder + "/big.bin"));
    // Another program takes the first free numbered name meanwhile.
    std::ofstream(folder + "/big.0.bin") << "theirs";
    ASSERT_EQ(QRTClientIdleResult_Complete, Run(c)) << Messages();
    EXPECT_TRUE(read_file(folder + "/" + test.placed) == content);
    EXPECT_EQ("theirs", read_file(folder + "/big.0.bin"));
    EXPECT_FALSE(fs::exists(folder + "/big.bin.qrtData"));
    char local[QRTCLIENT_TEXT_SIZE];
    ASSERT_EQ(Err_None, QRTClient_GetLocalFilePath(c, local));
    EXPECT_EQ(Sdk(folder + "/" + test.placed), local);
    if (test.overwrite) {
      EXPECT_EQ((std::vector<std::string>{"big.0.bin", "big.bin"}), names_in(folder));
    } else {
      EXPECT_EQ("old", read_file(folder + "/big.bin"));
      EXPECT_EQ(1, Count("Save to unique file \"" + folder + "/big.1.bin\".")) << Messages();
    }
    EXPECT_EQ(std::string::npos, Messages().find("/C|")) << Messages();
  }
}

// An attempt that ends before any data (a missing file on nginx, vsftpd
// and pyftpdlib, a greeting that turns the client away, a port where
// nothing listens, for HTTP and for FTP) leaves nothing in the folder, and
// the client's last text and its information log name the cause as the
// server or the system said it.
TEST_F(UserFiles, AFailedAttemptLeavesNothingAndKeepsItsCause) {
  auto nginx = fwpeers::start_nginx();
  auto vsftpd = fwpeers::start_vsftpd();
  auto pyftpdlib = fwpeers::start_pyftpdlib();
  fwpeers::PyFtpdOptions refusing;
  refusing.python =
      "class Refusing(FTPHandler):\n"
      "    def handle(self):\n"
      "        self.respond('421 Service not available, closing control connection.')\n"
      "        self.close_when_done()\n"
      "Handler = Refusing\n";
  auto turning_away = fwpeers::start_pyftpdlib(refusing);
  // Drops the control connection with a reset when the user is named.
  fwpeers::PyFtpdOptions dropping;
  dropping.python =
      "import socket, struct\n"
      "class Dropping(FTPHandler):\n"
      "    def ftp_USER(self, line):\n"
      "        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,\n"
      "                               struct.pack('ii', 1, 0))\n"
      "        self.close()\n"
      "Handler = Dropping\n";
  auto dropping_server = fwpeers::start_pyftpdlib(dropping);
  const std::string closed = "127.0.0.1:" + std::to_string(fwpeers::free_port());
  struct Case {
    const char *name;
    std::string url;
    const char *cause;
    bool logged;  // the information log has the cause too
  };
  const Case cases[] = {
      {"HTTP 404", url_of(*nginx, "http", "missing.bin"), "Not Found", true},
      {"FTP 550 vsftpd", url_of(*vsftpd, "ftp", "missing.bin"), "Failed to open file.", true},
      {"FTP 550 pyftpdlib", url_of(*pyftpdlib, "ftp", "missing.bin"), "No such file or directory.",
       true},
      // The greeting goes into the log with the login only.
      {"FTP greeting 421", url_of(*turning_away, "ftp", "missing.bin"),
       "Service not available, closing control connection.", false},
      {"HTTP closed port", "http://" + closed + "/missing.bin", "Connection refused", true},
      {"FTP closed port", "ftp://" + closed + "/missing.bin", "Connection refused", true},
      // The reply never came: the socket's error is the cause.
      {"FTP dropped at login", url_of(*dropping_server, "ftp", "missing.bin"),
       "Transport endpoint is not connected", true},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    calls_.messages.clear();
    const std::string folder = downloads_ + "/" + test.name;
    fs::create_directories(folder);
    QRTClient *c = Download(test.url.c_str(), Sdk(folder + "/missing.bin").c_str());
    ASSERT_NE(nullptr, c);
    int result = Run(c);
    EXPECT_TRUE(result == QRTClientIdleResult_Ended || result == QRTClientIdleResult_Failed)
        << result << Messages();
    EXPECT_EQ(std::vector<std::string>{}, names_in(folder)) << Messages();
    const char *text = QRTClient_GetMessageText(c);
    ASSERT_NE(nullptr, text) << Messages();
    EXPECT_NE(std::string::npos, std::string(text).find(test.cause)) << text << "\n" << Messages();
    if (!test.logged) continue;
    char *info = nullptr;
    ASSERT_EQ(Err_None, QRTClient_GetInfo(c, &info));
    EXPECT_NE(nullptr, std::strstr(info, test.cause)) << info;
  }
}

// A downloaded file gets the mode any program's new file gets: 0666 less
// the umask.
TEST_F(UserFiles, ADownloadedFileFollowsTheUmask) {
  auto server = fwpeers::start_nginx();
  server->write_file("root/small.bin", "hello\n");
  for (mode_t mask : {mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    const mode_t before = ::umask(mask);
    const std::string local = downloads_ + "/small" + std::to_string(mask) + ".bin";
    QRTClient *c = Download(url_of(*server, "http", "small.bin").c_str(), Sdk(local).c_str());
    ASSERT_NE(nullptr, c);
    int result = Run(c);
    ::umask(before);
    ASSERT_EQ(QRTClientIdleResult_Complete, result) << Messages();
    struct stat st {};
    ASSERT_EQ(0, ::stat(local.c_str(), &st));
    EXPECT_EQ(0666 & ~mask, st.st_mode & 0777);
  }
}

// A retry after the connection was dropped at about 40 % (another attempt
// at the same file, as the program makes it) resumes from the working file
// on nginx and vsftpd, which give no digest: the data is this client's own,
// received in this process. The server asks no more than the rest.
TEST_F(UserFiles, RetryAfterADropResumesOnOrdinaryServers) {
  struct Case {
    const char *name;
    std::unique_ptr<fwpeers::ServerProcess> (*start)();
    const char *scheme;
  };
  const Case cases[] = {
      {"nginx",
       [] {
         fwpeers::NginxOptions options;
         options.extra_server_config = "location /slow/ { limit_rate 2m; }";
         return fwpeers::start_nginx(options);
       },
       "http"},
      {"vsftpd",
       [] {
         fwpeers::VsftpdOptions options;
         options.extra_config = "anon_max_rate=2097152\n";
         return fwpeers::start_vsftpd(options);
       },
       "ftp"},
  };
  const std::string content = random_content().substr(0, 6 * kMiB);
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    calls_.messages.clear();
    calls_.progress.clear();
    auto server = test.start();
    server->write_file("root/slow/big.bin", content);
    const std::string local = downloads_ + "/" + test.name + ".bin";
    QRTClient *c =
        Download(url_of(*server, test.scheme, "slow/big.bin").c_str(), Sdk(local).c_str());
    ASSERT_NE(nullptr, c);
    Run(c, [&] { return HalfWay(content.size()); });
    ASSERT_TRUE(HalfWay(content.size())) << Messages();
    drop_connections(*server);
    int ended = Run(c);
    EXPECT_TRUE(ended == QRTClientIdleResult_Ended || ended == QRTClientIdleResult_Failed)
        << ended << Messages();
    ASSERT_EQ(Err_None, QRTClient_ResetForNextTransfer(c, nullptr));
    const size_t retry_from = calls_.progress.size();
    ASSERT_EQ(QRTClientIdleResult_Complete, Run(c)) << Messages() << server->log();
    EXPECT_TRUE(read_file(local) == content);
    ASSERT_LT(retry_from, calls_.progress.size());
    uint64_t lowest = content.size();
    for (size_t i = retry_from; i < calls_.progress.size(); ++i)
      lowest = std::min(lowest, calls_.progress[i].first);
    EXPECT_GE(lowest, content.size() * 2 / 5) << "the retry started again from " << lowest;
    if (std::string(test.scheme) == "http") {
      // nginx's log: the retry's answer is a range, well below the file.
      const std::string log = read_file(server->path("logs/access.log"));
      EXPECT_NE(std::string::npos, log.find("\" 206 ")) << log;
    }
  }
}

// The program saves its record whenever a step reports a change once all
// data has arrived. Killed after the record of the finish was saved (before
// the file was moved into place, or after), a new process reading that
// record finishes without fetching the file again.
TEST_F(UserFiles, KilledDuringTheFinishNeverFetchesAgain) {
  auto server = fwpeers::start_nginx();
  const std::string content = random_content().substr(0, 2 * kMiB);
  server->write_file("root/big.bin", content);
  for (bool moved : {false, true}) {
    for (bool overwrite : {true, false}) {
      SCOPED_TRACE(std::string(moved ? "moved" : "not moved") + (overwrite ? ", overwrite" : ""));
      calls_.messages.clear();
      calls_.progress.clear();
      set_overwrite(overwrite);
      const std::string folder =
          downloads_ + "/" + (moved ? "moved" : "kept") + (overwrite ? "-o" : "-u");
      fs::create_directories(folder);
      if (!overwrite) std::ofstream(folder + "/big.bin") << "old";
      QRTClient *c =
          Download(url_of(*server, "http", "big.bin").c_str(), Sdk(folder + "/big.bin").c_str());
      ASSERT_NE(nullptr, c);
      fwtest::Bytes saved;
      // Steps as the program does until the record of the finish (after the
      // verification, which nginx cannot do) is saved.
      const std::string verified = "The server gave no digest: the transfer was not verified.";
      bool finish_saved = false;
      while (!finish_saved) {
        int result = QRTClient_Idle(c);
        ASSERT_LE(result, QRTClientIdleResult_Changed) << Messages();
        bool whole = !calls_.progress.empty() && calls_.progress.back().first == content.size() &&
                     calls_.progress.back().second == content.size();
        if (result == QRTClientIdleResult_Changed && whole) {
          saved = Written(c);
          finish_saved = Count(verified) == 1;
        }
      }
      if (moved) {
        // The finish's step moves the file; the process dies before the
        // record it changes is saved.
        ASSERT_LE(QRTClient_Idle(c), QRTClientIdleResult_Changed) << Messages();
        const std::string placed = folder + (overwrite ? "/big.bin" : "/big.0.bin");
        ASSERT_TRUE(read_file(placed) == content) << Messages();
      }
      QRTClient_Close(c);
      Forget(c);
      calls_.messages.clear();
      QRTClient *again = nullptr;
      ASSERT_EQ(Err_None, Read(saved, &again));
      ASSERT_EQ(QRTClientIdleResult_Complete, Run(again)) << Messages();
      EXPECT_EQ(0, Count("Transferring...")) << Messages();
      const std::string placed = folder + (overwrite ? "/big.bin" : "/big.0.bin");
      EXPECT_TRUE(read_file(placed) == content) << Messages();
      char local[QRTCLIENT_TEXT_SIZE];
      ASSERT_EQ(Err_None, QRTClient_GetLocalFilePath(again, local));
      EXPECT_EQ(Sdk(placed), local);
      EXPECT_FALSE(fs::exists(folder + "/big.bin.qrtData"));
      if (!overwrite) {
        EXPECT_EQ("old", read_file(folder + "/big.bin"));
      }
    }
  }
}

}  // namespace
