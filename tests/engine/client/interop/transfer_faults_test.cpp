// The transfer client under faults, against real servers on 127.0.0.1: a
// download stopped or failed in the middle of its data, a destination that
// goes away, a served file replaced between attempts, a stop after the last
// byte.
#include <fwsdk/File.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/String.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/client/client_fixture.h"
#include "engine/client/interop/transfer_peers.h"
#include "peers/real_peers.h"

namespace {

using fwengine_peers::kMiB;
using fwengine_peers::random_content;
using fwengine_peers::read_file;
using Clock = std::chrono::steady_clock;

class TransferFaults : public fwclienttest::LoggedClientTest {
 protected:
  static int Run(QRTClient *c, const std::function<bool()> &until = nullptr) {
    return LoggedClientTest::Run(c, until, std::chrono::seconds(90));
  }
};

std::string url_of(const fwpeers::ServerProcess &s, const std::string &login, const char *scheme,
                   const std::string &name) {
  return std::string(scheme) + "://" + login + "127.0.0.1:" + std::to_string(s.port()) + "/" + name;
}

// An FTP download from vsftpd that ends in the middle of its data, stopped
// by the caller, failing its disk-space check or its write to a full disk,
// ends at once: the data connection closes with the abort, so the server
// answers it without waiting for its own data time-out (about a minute).
TEST_F(TransferFaults, FtpDownloadFromVsftpdEndsPromptly) {
  struct Case {
    const char *name;
    uint64_t size;
    bool stop;          // else the download fails by itself
    bool small_volume;  // into an 8 MiB volume, filled up once the data flows
    int result;
    QRTClientReason reason;
  };
  const Case cases[] = {
      {"stopped.bin", uint64_t{1} << 30, true, false, QRTClientIdleResult_Stopped,
       QRTClientReason_None},
      {"disk check.bin", uint64_t{8} << 40, false, false, QRTClientIdleResult_Ended,
       QRTClientReason_DiskFull},
      {"disk full.bin", 6 * kMiB, false, true, QRTClientIdleResult_Ended,
       QRTClientReason_LocalWrite},
  };
  auto server = fwpeers::start_vsftpd();
  fwtest::SmallVolume volume(downloads_ + "/small", "8m");
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    calls_.messages.clear();
    std::string remote = server->write_file(std::string("root/") + test.name, "");
    std::filesystem::resize_file(remote, test.size);  // sparse
    std::string local = (test.small_volume ? volume.path() : downloads_) + "/" + test.name;
    QRTClient *c = Download(url_of(*server, "", "ftp", test.name).c_str(), Sdk(local).c_str());
    ASSERT_NE(nullptr, c);
    auto started = Clock::now();
    int result = QRTClientIdleResult_Nothing;
    if (test.stop) {
      // Into the data: a few buffers after the transfer started.
      result = Run(c, [&] { return Count("Transferring...") == 1; });
      ASSERT_EQ(1, Count("Transferring...")) << Messages();
      for (int i = 0; i < 20; ++i) ASSERT_LE(QRTClient_Idle(c), QRTClientIdleResult_Changed);
      started = Clock::now();
      QRTClient_Stop(c);
      result = QRTClient_Idle(c);
    } else if (test.small_volume) {
      // The space the disk check saw goes to another file: a write fails.
      Run(c, [&] { return Count("Transferring...") == 1; });
      ASSERT_EQ(1, Count("Transferring...")) << Messages();
      std::ofstream(volume.path() + "/filler", std::ios::binary) << std::string(4 * kMiB, 'f');
      started = Clock::now();
      result = Run(c);
    } else {
      result = Run(c);
    }
    auto took = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started);
    EXPECT_EQ(test.result, result) << Messages();
    EXPECT_EQ(test.reason, QRTClient_GetError(c));
    // Generous against a loaded machine; the server's own time-out is 60 s.
    EXPECT_LT(took.count(), 20) << Messages();
    EXPECT_EQ(1, Count("Transfer stopped.")) << Messages();
  }
}

// A destination folder removed while its download runs: the attempt ends
// with reason 22 and nothing takes the folder's name, neither then nor on
// the retries while the folder is missing; once it is back, the file
// arrives inside it.
TEST_F(TransferFaults, DestinationFolderRemovedDuringTheDownload) {
  struct Case {
    const char *name;
    std::unique_ptr<fwpeers::ServerProcess> (*start)();
    const char *scheme;
  };
  const Case cases[] = {
      {"nginx", [] { return fwpeers::start_nginx(); }, "http"},
      {"vsftpd", [] { return fwpeers::start_vsftpd(); }, "ftp"},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    calls_.messages.clear();
    auto server = test.start();
    server->write_file("root/big.bin", random_content());
    const std::string folder = downloads_ + "/" + test.name;
    const std::string local = folder + "/big.bin";
    std::filesystem::create_directories(folder);
    QRTClient *c =
        Download(url_of(*server, "", test.scheme, "big.bin").c_str(), Sdk(local).c_str());
    ASSERT_NE(nullptr, c);
    Run(c, [&] { return Count("Transferring...") == 1; });
    ASSERT_EQ(1, Count("Transferring...")) << Messages();
    std::filesystem::remove_all(folder);
    for (int attempt = 0; attempt < 2; ++attempt) {
      SCOPED_TRACE(attempt);
      EXPECT_EQ(QRTClientIdleResult_Ended, Run(c)) << Messages();
      EXPECT_EQ(22, QRTClient_GetError(c)) << Messages();
      EXPECT_FALSE(std::filesystem::exists(folder)) << Messages();
      ASSERT_EQ(Err_None, QRTClient_ResetForNextTransfer(c, nullptr));
    }
    EXPECT_GE(Count("Directory \"" + folder + "\" does not exist."), 2) << Messages();
    std::filesystem::create_directories(folder);
    ASSERT_EQ(QRTClientIdleResult_Complete, Run(c)) << Messages();
    EXPECT_TRUE(read_file(local) == random_content());
  }
}

// The progress method that stops its client once all data has arrived.
QRTClient *g_stop_when_whole = nullptr;

const QRTClientMethods *stopping_methods() {
  static QRTClientMethods table = *fwclienttest::Calls::methods();
  table.progress = [](void *x, uint64_t done, uint64_t total) {
    fwclienttest::Calls::of(x).progress.emplace_back(done, total);
    if (total > 0 && done == total && g_stop_when_whole != nullptr)
      QRTClient_Stop(std::exchange(g_stop_when_whole, nullptr));
  };
  return &table;
}

// A download stopped right after its last byte and continued in the same
// process asks for the range from the known size on; a server that refuses
// that range (HTTP 416, an FTP server refusing the restart there) leaves the
// whole file on the local side, which is verified and moved into place.
TEST_F(TransferFaults, StopAfterTheLastByteFinishesOnTheNextAttempt) {
  struct Case {
    const char *name;
    std::unique_ptr<fwpeers::ServerProcess> (*start)();
    const char *scheme;
    const char *login;
  };
  const Case cases[] = {
      {"nginx", [] { return fwpeers::start_nginx(); }, "http", ""},
      {"FTP refusing a restart at the end",
       [] {
         fwpeers::PyFtpdOptions options;
         options.python =
             "import os\n"
             "class RefusingEndRestart(Handler):\n"
             "    def ftp_RETR(self, file):\n"
             "        if self._restart_position and "
             "self._restart_position >= os.path.getsize(file):\n"
             "            self._restart_position = 0\n"
             "            self.respond('554 Invalid REST parameter.')\n"
             "            return\n"
             "        return super().ftp_RETR(file)\n"
             "Handler = RefusingEndRestart\n";
         return fwpeers::start_pyftpdlib(options);
       },
       "ftp", "fwuser:fwpass@"},
  };
  const std::string content = random_content().substr(0, 3 * kMiB);
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    calls_.messages.clear();
    auto server = test.start();
    server->write_file("root/whole.bin", content);
    const std::string local = downloads_ + "/" + test.name + ".bin";
    QRTClient *c = nullptr;
    ASSERT_EQ(Err_None,
              QRTClient_NewDownload(url_of(*server, test.login, test.scheme, "whole.bin").c_str(),
                                    Sdk(local).c_str(), &calls_, stopping_methods(), 0, &c));
    Keep(c);
    g_stop_when_whole = c;
    ASSERT_EQ(QRTClientIdleResult_Stopped, Run(c)) << Messages();
    EXPECT_FALSE(std::filesystem::exists(local));
    ASSERT_EQ(QRTClientIdleResult_Complete, Run(c)) << Messages() << server->log();
    EXPECT_EQ(QRTClientReason_None, QRTClient_GetError(c));
    EXPECT_TRUE(read_file(local) == content);
  }
}

// The maker's HTTP server dies at 40 % of a download and comes back on the
// same port: the drop is logged as the server ending the connection, and
// the retry (another attempt at the same file) keeps the working file, has
// its prefix confirmed by digest and asks only for the rest.
TEST_F(TransferFaults, RetryAfterTheServerDiedResumesFromTheWorkingFile) {
  fwengine_peers::MakerHttpOptions options;
  options.send_limit = 4 * kMiB;
  auto first = fwengine_peers::start_maker_http(options);
  first->write_file("root/big.bin", random_content());
  const std::string local = downloads_ + "/big.bin";
  QRTClient *c = Download(url_of(*first, "", "http", "big.bin").c_str(), Sdk(local).c_str());
  ASSERT_NE(nullptr, c);
  const uint64_t size = random_content().size();
  Run(c, [&] { return !calls_.progress.empty() && calls_.progress.back().first >= size * 2 / 5; });
  ASSERT_FALSE(calls_.progress.empty());
  ASSERT_GE(calls_.progress.back().first, size * 2 / 5) << Messages();
  first->stop();
  EXPECT_EQ(QRTClientIdleResult_Ended, Run(c)) << Messages();
  EXPECT_GE(Count("Server connection terminated."), 1) << Messages();
  EXPECT_EQ(std::string::npos, Messages().find("Not Inited")) << Messages();

  options.port = first->port();
  options.root = first->root();
  auto again = fwengine_peers::start_maker_http(options);
  ASSERT_EQ(Err_None, QRTClient_ResetForNextTransfer(c, nullptr));
  ASSERT_EQ(QRTClientIdleResult_Complete, Run(c)) << Messages() << again->log();
  EXPECT_TRUE(read_file(local) == random_content());
  std::string requests = read_file(again->path("requests.log"));
  size_t get = requests.find("GET /big.bin range=bytes=");
  ASSERT_NE(std::string::npos, get) << requests;
  uint64_t from = std::stoull(requests.substr(get + std::strlen("GET /big.bin range=bytes=")));
  EXPECT_GE(from, size * 2 / 5) << requests;
  EXPECT_LT(from, size) << requests;
}

// A destination on a read-only volume: the attempt ends with reason 2 and
// the information log says why.
TEST_F(TransferFaults, ReadOnlyDestinationSaysWhyInTheLog) {
  auto server = fwpeers::start_nginx();
  server->write_file("root/small.bin", "hello\n");
  fwtest::SmallVolume volume(downloads_ + "/read-only", "64k", true);
  QRTClient *c = Download(url_of(*server, "", "http", "small.bin").c_str(),
                          Sdk(volume.path() + "/small.bin").c_str());
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(QRTClientIdleResult_Ended, Run(c)) << Messages();
  EXPECT_EQ(QRTClientReason_LocalFileCheck, QRTClient_GetError(c));
  char *info = nullptr;
  ASSERT_EQ(Err_None, QRTClient_GetInfo(c, &info));
  EXPECT_NE(nullptr, std::strstr(info, "Read-only file system")) << info;
}

// The served file is replaced while a download is stopped part-way (same
// size, or smaller), and the download goes on in the same process: the
// resume notices the other file (HTTP If-Range with the first response's
// validator, FTP size and modification time) and starts again from 0, so
// the result is the new file, never a mix of both.
TEST_F(TransferFaults, ServedFileReplacedDuringAStopStartsAgainFromZero) {
  struct Case {
    const char *name;
    std::unique_ptr<fwpeers::ServerProcess> (*start)();
    const char *scheme;
    uint64_t new_size;
  };
  const uint64_t size = 3 * kMiB;
  const Case cases[] = {
      {"nginx, same size",
       [] {
         fwpeers::NginxOptions options;
         options.extra_server_config = "location /slow/ { limit_rate 1m; }";
         return fwpeers::start_nginx(options);
       },
       "http", size},
      {"vsftpd, same size",
       [] {
         fwpeers::VsftpdOptions options;
         options.extra_config = "anon_max_rate=1048576\n";
         return fwpeers::start_vsftpd(options);
       },
       "ftp", size},
      {"vsftpd, smaller",
       [] {
         fwpeers::VsftpdOptions options;
         options.extra_config = "anon_max_rate=1048576\n";
         return fwpeers::start_vsftpd(options);
       },
       "ftp", size / 2},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    calls_.messages.clear();
    calls_.progress.clear();
    auto server = test.start();
    std::string served = server->write_file("root/slow/file.bin", random_content().substr(0, size));
    const std::string local = downloads_ + "/" + test.name + ".bin";
    QRTClient *c =
        Download(url_of(*server, "", test.scheme, "slow/file.bin").c_str(), Sdk(local).c_str());
    ASSERT_NE(nullptr, c);
    Run(c, [&] { return !calls_.progress.empty() && calls_.progress.back().first > 0; });
    ASSERT_FALSE(calls_.progress.empty()) << Messages();
    ASSERT_LT(calls_.progress.back().first, size) << Messages();
    QRTClient_Stop(c);
    ASSERT_EQ(QRTClientIdleResult_Stopped, QRTClient_Idle(c)) << Messages();

    const std::string replacement = random_content().substr(size, test.new_size);
    auto time = std::filesystem::last_write_time(served);
    server->write_file("root/slow/file.bin", replacement);
    std::filesystem::last_write_time(served, time + std::chrono::hours(1));
    ASSERT_EQ(QRTClientIdleResult_Complete, Run(c)) << Messages();
    EXPECT_EQ(replacement.size(), std::filesystem::file_size(local));
    EXPECT_TRUE(read_file(local) == replacement) << Messages();
    // Only the first attempt resumed nothing yet; the one that starts the
    // replaced file from 0 does not claim to resume.
    EXPECT_LE(Count("Server supports pause/resume."), 1) << Messages();
  }
}

}  // namespace
