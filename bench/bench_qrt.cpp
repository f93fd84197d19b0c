// Guaranteed downloads of a 1 GiB file through the transfer client, stepped
// with QRTClient_Idle as a worker thread steps it, median of five
// alternating runs each:
//  - from nginx and from vsftpd on 127.0.0.1 (foreign servers: no digest to
//    verify against) beside curl fetching the same file;
//  - from the maker's FTP and HTTP servers (the test fakes, which answer
//    the digest request), the download's MD5 computed beside the data and
//    checked against the server's, beside `openssl md5` reading the served
//    file alone.
// HTTP and FTP also beside the loopback limit (loopback_limit.h), every
// rate printed as its share of it; the first run is printed beside the
// median, since only it is a first download from the server.
// Run it by hand from a Release build.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/client/interop/transfer_peers.h"
#include "loopback_limit.h"
#include "peers/real_peers.h"
#include "qrt_stepping.h"
#include "transfer_bench.h"

namespace {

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
  const auto start = std::chrono::steady_clock::now();
  std::chrono::duration<double> digest_wait{};
  std::string failure = fwbench::step_download(url, output, must_verify, &digest_wait);
  if (failure.empty() && must_verify) {
    std::chrono::duration<double> own = std::chrono::steady_clock::now() - start - digest_wait;
    g_client_side_rates.push_back(static_cast<double>(fwbench::kDownloadSize) / 1e6 / own.count());
  }
  return failure;
}

fwbench::Contender ours(const fwbench::WorkFolder &work, const std::string &url, bool must_verify) {
  return fwbench::our_contender(
      [url, must_verify](const std::string &output) {
        return download_with_transfer_client(url, output, must_verify);
      },
      work);
}

std::string served_url(const char *scheme, const fwpeers::ServerProcess &server,
                       const char *login = "") {
  return std::string(scheme) + "://" + login + "127.0.0.1:" + std::to_string(server.port()) + "/" +
         fwbench::kServedName;
}

// The fake of the maker's server (pyftpdlib) knows the anonymous account
// only as "anonymous" and answers a refused "ftp" after a 3 s delay: the URL
// names the account, so that no run waits for that.
constexpr const char *kFakeLogin = "anonymous:bench%40example@";

}  // namespace

// bench_qrt [http] [ftp] [md5]: the benchmarks named, all without names.
int main(int argc, char **argv) {
  auto wanted = [&](const char *name) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i)
      if (std::strcmp(argv[i], name) == 0) return true;
    return false;
  };
  fwbench::PrivateSettings settings("bench_qrt");
  if (settings.folder.empty() || !fwbench::start_sdk("BenchQRT").empty()) {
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
           contenders.push_back(fwbench::tool_contender(
               work, "curl", {"-q", "-s", "-S", "-f", "-o", "{output}", url}));
           contenders.push_back(fwbench::http_read_write_limit(work, server.port()));
           contenders.push_back(fwbench::http_splice_limit(work, server.port()));
         },
         {{"curl", 1.0}, {"read/write", 0.9}, {"splice", 0}},
         "read/write"});
  if (wanted("ftp"))
    failed |= fwbench::run_download_bench(
        {"bench_qrt_ftp",
         "Guaranteed download from vsftpd through QRTClient_Idle",
         [] { return fwpeers::start_vsftpd(); },
         [](const fwpeers::ServerProcess &server, const fwbench::WorkFolder &work,
            std::vector<fwbench::Contender> &contenders) {
           const std::string url = served_url("ftp", server);
           contenders.push_back(ours(work, url, false));
           contenders.push_back(fwbench::tool_contender(
               work, "curl", {"-q", "-s", "-S", "-f", "-o", "{output}", url}));
           contenders.push_back(fwbench::ftp_read_write_limit(work, server.port()));
         },
         {{"curl", 1.0}, {"ftp read/write", 0.9}},
         "ftp read/write"});
  // The verified downloads from the fakes of the maker's FTP and HTTP
  // servers, each beside `openssl md5` reading the served file alone and
  // curl fetching it (the fake's own pace).
  struct VerifiedPeer {
    const char *program;
    const char *title;
    std::unique_ptr<fwpeers::ServerProcess> (*start)();
    const char *scheme;
    const char *login;
  };
  const VerifiedPeer verified[] = {
      {"bench_qrt_md5", "Verified download (MD5 beside the data) from the maker's FTP server",
       [] { return fwengine_peers::start_maker_ftp(); }, "ftp", kFakeLogin},
      {"bench_qrt_md5_http", "Verified download (MD5 beside the data) from the maker's HTTP server",
       [] { return fwengine_peers::start_maker_http(); }, "http", ""},
  };
  for (const VerifiedPeer &peer : verified) {
    if (!wanted("md5")) break;
    g_client_side_rates.clear();
    failed |= fwbench::run_download_bench(
        {peer.program,
         peer.title,
         peer.start,
         [&peer](const fwpeers::ServerProcess &server, const fwbench::WorkFolder &work,
                 std::vector<fwbench::Contender> &contenders) {
           contenders.push_back(ours(work, served_url(peer.scheme, server, peer.login), true));
           fwbench::Contender md5 = fwbench::tool_contender(
               work, "openssl", {"md5", server.root() + "/" + fwbench::kServedName});
           md5.reads_only = true;
           contenders.push_back(md5);
           contenders.push_back(fwbench::tool_contender(
               work, "curl",
               {"-q", "-s", "-S", "-f", "-o", "{output}", served_url(peer.scheme, server)}));
         },
         {{"openssl", 0.9}, {"curl", 0}},
         ""});
    if (!g_client_side_rates.empty())
      std::printf("  ours without the server's digest time: %.1f MB/s (median)\n",
                  median(g_client_side_rates));
  }
  fwbench::stop_sdk();
  return failed;
}
