// The data path of a download against real servers and the fakes of the
// maker's servers on 127.0.0.1: how much one step moves on a first download
// from a server, and the sizes, totals and digest ranges a finished
// transfer reports.
#include <fwsdk/QRTClient.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/client/client_fixture.h"
#include "engine/client/interop/transfer_peers.h"
#include "peers/real_peers.h"

namespace {

using fwengine_peers::kMiB;
using fwengine_peers::random_content;
using fwengine_peers::read_file;
using fwpeers::ServerProcess;

constexpr uint64_t kLargestBuffer = 262144;
// Bound on one run of steps: far above what the slowest transfer here takes.
constexpr std::chrono::seconds kRunLimit(120);

std::string ftp_url(const ServerProcess &s, const std::string &name) {
  return "ftp://" + std::string(fwpeers::kUser) + ":" + fwpeers::kPassword +
         "@127.0.0.1:" + std::to_string(s.port()) + "/" + name;
}
std::string http_url(const ServerProcess &s, const std::string &name) {
  return "http://127.0.0.1:" + std::to_string(s.port()) + "/" + name;
}

uint64_t size_or_zero(const std::string &path) {
  std::error_code error;
  uint64_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

class TransferDataPath : public fwclienttest::ClientTest {
 protected:
  QRTClient *New(const std::string &url, const std::string &local) {
    QRTClient *c = nullptr;
    EXPECT_EQ(Err_None, QRTClient_NewDownload(url.c_str(), Sdk(local).c_str(), &calls_,
                                              fwclienttest::Calls::methods(), 0, &c))
        << url;
    return Keep(c);
  }

  // Steps until a result other than 0 and 1, or until `until` says so; calls
  // `each` after every step. The last result, -1 when the bound passed.
  static int Run(QRTClient *c, const std::function<bool()> &until = nullptr,
                 const std::function<void()> &each = nullptr) {
    auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      int result = QRTClient_Idle(c);
      if (each) each();
      if (result != QRTClientIdleResult_Nothing && result != QRTClientIdleResult_Changed)
        return result;
      if (until && until()) return result;
    }
    return -1;
  }

  std::string Messages() const {
    std::string out;
    for (const auto &m : calls_.messages) out += m + "\n";
    return out;
  }
};

// A first download from a server has no expected throughput: the buffer
// starts at 1 KB and grows with the throughput measured in the running
// transfer; once grown, every step but the last moves the largest buffer,
// each written in one block whatever the network delivered per read. (How
// much moves before the first measurement, 20 ms into the transfer,
// depends on the machine's speed alone.)
struct FirstDownloadPeer {
  const char *name;
  std::unique_ptr<ServerProcess> (*start)();
  std::string (*url)(const ServerProcess &, const std::string &);
};

// Named in the test's output by its server.
void PrintTo(const FirstDownloadPeer &peer, std::ostream *out) { *out << peer.name; }

class FirstDownload : public TransferDataPath,
                      public ::testing::WithParamInterface<FirstDownloadPeer> {};

TEST_P(FirstDownload, BufferGrowsWithTheMeasuredThroughput) {
  const FirstDownloadPeer &peer = GetParam();
  auto server = peer.start();
  server->write_file("root/big.bin", random_content());
  std::string local = downloads_ + "/big.bin";
  std::string working = local + ".qrtData";
  QRTClient *c = New(peer.url(*server, "big.bin"), local);
  ASSERT_NE(nullptr, c);
  std::vector<uint64_t> steps;  // bytes each step added to the working file
  uint64_t before = 0;
  auto watch = [&] {
    uint64_t now = size_or_zero(working);
    if (now > before) steps.push_back(now - before);
    before = now;
  };
  ASSERT_EQ(QRTClientIdleResult_Complete, Run(c, nullptr, watch)) << Messages();
  EXPECT_TRUE(read_file(local) == random_content()) << "the file differs";
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(1024u, steps.front()) << "the first step of a first download";
  EXPECT_EQ(kLargestBuffer, *std::max_element(steps.begin(), steps.end()));
  const auto grown = std::find(steps.begin(), steps.end(), kLargestBuffer);
  ASSERT_NE(grown, steps.end());
  EXPECT_TRUE(std::all_of(grown, steps.end() - 1, [](uint64_t step) {
    return step == kLargestBuffer;
  })) << "the buffer shrank again after it had grown";
  EXPECT_TRUE(std::all_of(steps.begin(), steps.end(), [](uint64_t step) {
    return step <= kLargestBuffer;
  })) << "a step moved more than one buffer";
}

INSTANTIATE_TEST_SUITE_P(
    Peers, FirstDownload,
    ::testing::Values(FirstDownloadPeer{"nginx", [] { return fwpeers::start_nginx(); }, http_url},
                      FirstDownloadPeer{"vsftpd", [] { return fwpeers::start_vsftpd(); },
                                        [](const ServerProcess &s, const std::string &name) {
                                          return "ftp://127.0.0.1:" + std::to_string(s.port()) +
                                                 "/" + name;
                                        }},
                      FirstDownloadPeer{"pyftpdlib", [] { return fwpeers::start_pyftpdlib(); },
                                        ftp_url}),
    [](const ::testing::TestParamInfo<FirstDownloadPeer> &info) { return info.param.name; });

// The last line of a log that contains `mark`, empty when none does.
std::string last_line_with(const std::string &log, const std::string &mark) {
  std::istringstream lines(log);
  std::string line, found;
  while (std::getline(lines, line))
    if (line.find(mark) != std::string::npos) found = line;
  return found;
}

// A transfer that takes more than a second (the progress filter reports
// once a second), whole or resumed after a stop: the size, the saved remote
// size, the progress total and the range of the final digest request are
// the file's size, not one buffer more.
TEST_F(TransferDataPath, SizesAndDigestRangeEqualTheFileAfterALongTransfer) {
  struct Case {
    const char *name;
    bool http;
    bool resume;  // stopped once 4 MiB arrived, then continued
  };
  const Case cases[] = {
      {"maker FTP whole", false, false},
      {"maker FTP resumed", false, true},
      {"maker HTTP whole", true, false},
      {"maker HTTP resumed", true, true},
  };
  const uint64_t size = random_content().size();
  const uint64_t pace = 6 * kMiB;  // bytes per second: the transfer takes over 2 s
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    std::unique_ptr<ServerProcess> server;
    if (test.http) {
      fwengine_peers::MakerHttpOptions options;
      options.send_limit = pace;
      server = fwengine_peers::start_maker_http(options);
    } else {
      fwengine_peers::MakerFtpOptions options;
      options.send_limit = pace;
      server = fwengine_peers::start_maker_ftp(options);
    }
    server->write_file("root/big.bin", random_content());
    std::string local = downloads_ + "/" + test.name + ".bin";
    calls_ = {};
    QRTClient *c =
        New(test.http ? http_url(*server, "big.bin") : ftp_url(*server, "big.bin"), local);
    ASSERT_NE(nullptr, c);
    if (test.resume) {
      std::string working = local + ".qrtData";
      Run(c, [&] { return size_or_zero(working) >= 4 * kMiB; });
      ASSERT_GE(size_or_zero(working), 4 * kMiB) << Messages();
      ASSERT_EQ(Err_None, QRTClient_Stop(c));
      ASSERT_EQ(QRTClientIdleResult_Stopped, QRTClient_Idle(c));
    }
    ASSERT_EQ(QRTClientIdleResult_Complete, Run(c)) << Messages() << server->log();
    EXPECT_TRUE(read_file(local) == random_content()) << "the file differs";
    EXPECT_NE(std::string::npos, Messages().find("Transfer guaranteed.")) << Messages();

    EXPECT_EQ(size, QRTClient_GetSize64(c));
    ASSERT_FALSE(calls_.progress.empty());
    EXPECT_EQ(size, calls_.progress.back().first);
    EXPECT_EQ(size, calls_.progress.back().second);
    uint64_t largest_total = 0;
    for (const auto &[done, total] : calls_.progress)
      largest_total = std::max(largest_total, total);
    EXPECT_EQ(size, largest_total) << "a progress total beyond the file";
    ASSERT_FALSE(calls_.sizes.empty());
    EXPECT_EQ(size, calls_.sizes.back());

    QRTClient *restored = nullptr;
    ASSERT_EQ(Err_None, Read(Written(c), &restored));
    EXPECT_EQ(size, QRTClient_GetSize64(restored)) << "the saved remote size";

    if (test.http) {
      std::string head = last_line_with(read_file(server->path("requests.log")), "HEAD /big.bin");
      EXPECT_NE(std::string::npos, head.find("range=bytes=0-" + std::to_string(size - 1) + " "))
          << head;
    } else {
      std::string rtck = last_line_with(read_file(server->path("site.log")), "RTCK ");
      EXPECT_NE(std::string::npos, rtck.find(" 0 " + std::to_string(size) + " ")) << rtck;
    }
  }
}

}  // namespace
