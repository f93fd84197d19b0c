// Guaranteed downloads of a 1 GiB file through the transfer client, stepped
// with QRTClient_Idle as a worker thread steps it, median of five
// alternating runs each:
//  - from nginx and from vsftpd on 127.0.0.1 (foreign servers: no digest to
//    verify against) beside curl fetching the same file;
//  - from the maker's FTP server (the test fake, which answers the digest
//    request), the download's MD5 computed in the same pass as the data and
//    checked against the server's, beside `openssl md5` reading the served
//    file alone.
// Run it by hand from a Release build.
#include <fwsdk/OS.h>
#include <fwsdk/QRTClient.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/client/interop/transfer_peers.h"
#include "peers/real_peers.h"
#include "transfer_bench.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Seen {
  bool guaranteed = false;
  Clock::time_point digest_asked{};
  Clock::duration digest_wait{};
};

const QRTClientMethods kMethods = {
    [](void *context, const char *text) {
      Seen &seen = *static_cast<Seen *>(context);
      if (std::strcmp(text, "Retrieving digest...") == 0) seen.digest_asked = Clock::now();
      if (std::strcmp(text, "Transfer guaranteed.") == 0) {
        seen.guaranteed = true;
        seen.digest_wait = Clock::now() - seen.digest_asked;
      }
    },
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Per verified run: the MB/s of the client's own work, i.e. the whole
// download without the time the server spent computing its digest.
std::vector<double> g_client_side_rates;

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One guaranteed download of url into the native file output; "" or what
// failed. With must_verify, a transfer that was not checked by digest
// fails.
std::string download_with_transfer_client(const std::string &url, const std::string &output,
                                          bool must_verify) {
  Seen seen;
  const Clock::time_point start = Clock::now();
  QRTClient *c = nullptr;
  Err made = QRTClient_NewDownload(url.c_str(), ("/C|" + output).c_str(), &seen, &kMethods, 0, &c);
  if (made != Err_None) return "QRTClient_NewDownload gave " + std::to_string(made);
  std::string failure;
  for (;;) {
    QRTClientIdleResult result = QRTClient_Idle(c);
    if (result == QRTClientIdleResult_Nothing || result == QRTClientIdleResult_Changed) continue;
    if (result != QRTClientIdleResult_Complete)
      failure = "QRTClient_Idle gave " + std::to_string(result) + " (reason " +
                std::to_string(QRTClient_GetError(c)) + ")";
    break;
  }
  QRTClient_Close(c);
  if (failure.empty() && must_verify && !seen.guaranteed)
    failure = "the transfer was not verified by digest";
  if (failure.empty() && must_verify) {
    std::chrono::duration<double> own = Clock::now() - start - seen.digest_wait;
    g_client_side_rates.push_back(static_cast<double>(fwbench::kDownloadSize) / 1e6 / own.count());
  }
  return failure;
}

fwbench::Contender ours(const fwbench::WorkFolder &work, const std::string &url,
                        bool must_verify) {
  return fwbench::our_contender(
      [url, must_verify](const std::string &output) {
        return download_with_transfer_client(url, output, must_verify);
      },
      work);
}

std::string served_url(const char *scheme, const fwpeers::ServerProcess &server,
                       const char *login = "") {
  return std::string(scheme) + "://" + login + "127.0.0.1:" + std::to_string(server.port()) +
         "/" + fwbench::kServedName;
}

// The fake of the maker's server (pyftpdlib) knows the anonymous account
// only as "anonymous" and answers a refused "ftp" after a 3 s delay: the URL
// names the account, so that no run waits for that.
constexpr const char *kFakeLogin = "anonymous:bench%40example@";

// The SDK's settings, registry and caches live in a private folder for the
// run, never in the user's own.
struct PrivateSettings {
  std::string folder;
  PrivateSettings() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/bench_qrt-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder = pattern;
    for (const char *name : {"config", "cache", "data", "runtime"})
      std::filesystem::create_directories(folder + "/" + name);
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (folder + "/runtime").c_str(), 1);
    ::setenv("FWSDK_REGISTRY", (folder + "/registry.sqlite3").c_str(), 1);
  }
  ~PrivateSettings() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

}  // namespace

// bench_qrt [http] [ftp] [md5]: the benchmarks named, all without names.
int main(int argc, char **argv) {
  auto wanted = [&](const char *name) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i)
      if (std::strcmp(argv[i], name) == 0) return true;
    return false;
  };
  PrivateSettings settings;
  if (settings.folder.empty() ||
      OS_Init("BenchQRT", OSInit_CompanyName, "Bench", OSInit_NoServerStats, OSInit_End) !=
          Err_None ||
      QRTClientSystem_Init(0, nullptr) != Err_None) {
    std::fprintf(stderr, "bench_qrt: the SDK did not start\n");
    return 1;
  }
  int failed = 0;
  if (wanted("http"))
  failed |= fwbench::run_download_bench(
      {"bench_qrt_http",
       "Guaranteed download from nginx through QRTClient_Idle",
       [] { return fwpeers::start_nginx(); },
       [](const fwpeers::ServerProcess &server, const fwbench::WorkFolder &work,
          std::vector<fwbench::Contender> &contenders) {
         const std::string url = served_url("http", server);
         contenders.push_back(ours(work, url, false));
         contenders.push_back(
             fwbench::tool_contender(work, "curl", {"-q", "-s", "-S", "-f", "-o", "{output}", url}));
       },
       {{"curl", 1.0}}});
  if (wanted("ftp"))
  failed |= fwbench::run_download_bench(
      {"bench_qrt_ftp",
       "Guaranteed download from vsftpd through QRTClient_Idle",
       [] { return fwpeers::start_vsftpd(); },
       [](const fwpeers::ServerProcess &server, const fwbench::WorkFolder &work,
          std::vector<fwbench::Contender> &contenders) {
         const std::string url = served_url("ftp", server);
         contenders.push_back(ours(work, url, false));
         contenders.push_back(
             fwbench::tool_contender(work, "curl", {"-q", "-s", "-S", "-f", "-o", "{output}", url}));
       },
       {{"curl", 1.0}}});
  if (wanted("md5"))
  failed |= fwbench::run_download_bench(
      {"bench_qrt_md5",
       "Verified download (MD5 in the same pass) from the maker's FTP server",
       [] { return fwengine_peers::start_maker_ftp(); },
       [](const fwpeers::ServerProcess &server, const fwbench::WorkFolder &work,
          std::vector<fwbench::Contender> &contenders) {
         contenders.push_back(ours(work, served_url("ftp", server, kFakeLogin), true));
         fwbench::Contender md5 = fwbench::tool_contender(
             work, "openssl", {"md5", server.root() + "/" + fwbench::kServedName});
         md5.reads_only = true;
         contenders.push_back(md5);
         // The fake server's own pace, for reference.
         contenders.push_back(fwbench::tool_contender(
             work, "curl", {"-q", "-s", "-S", "-f", "-o", "{output}", served_url("ftp", server)}));
       },
       {{"openssl", 0.9}, {"curl", 0}}});
  if (wanted("md5") && !g_client_side_rates.empty())
    std::printf("  ours without the server's digest time: %.1f MB/s (median)\n",
                median(g_client_side_rates));
  QRTClientSystem_Exit();
  OS_Exit(0);
  return failed;
}
