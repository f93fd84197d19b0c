// A 1 GiB download from nginx on 127.0.0.1 into a file: our HTTP client
// beside curl, wget and lftp against the same server in the same run,
// median of five alternating runs each, and the loopback limit: a bare
// read/write loop and a splice loop fetching the same file.
#include <string>
#include <vector>

#include "loopback_limit.h"
#include "our_clients.h"
#include "peers/real_peers.h"
#include "transfer_bench.h"

namespace {

void add_contenders(const fwpeers::ServerProcess &server, const fwbench::WorkFolder &work,
                    std::vector<fwbench::Contender> &contenders) {
  const uint16_t port_number = server.port();
  const std::string url =
      "http://127.0.0.1:" + std::to_string(port_number) + "/" + fwbench::kServedName;
#ifdef FWBENCH_OUR_HTTP
  contenders.push_back(fwbench::our_contender(
      [port_number](const std::string &output) {
        return fwbench::download_with_our_http(port_number, std::string("/") + fwbench::kServedName,
                                               output);
      },
      work));
#endif
  contenders.push_back(
      fwbench::tool_contender(work, "curl", {"-q", "-s", "-S", "-f", "-o", "{output}", url}));
  contenders.push_back(
      fwbench::tool_contender(work, "wget", {"--no-config", "-q", "-O", "{output}", url}));
  // A plain single-connection get.
  contenders.push_back(
      fwbench::tool_contender(work, "lftp", {"-c", "get " + url + " -o {output}"}));
  contenders.push_back(fwbench::http_read_write_limit(work, port_number));
  contenders.push_back(fwbench::http_splice_limit(work, port_number));
}

}  // namespace

int main() {
  return fwbench::run_download_bench(
      {"bench_http",
       "HTTP download from nginx",
       [] { return fwpeers::start_nginx(); },
       add_contenders,
       {{"curl", 1.0}, {"wget", 0}, {"lftp", 0.8}, {"read/write", 0.9}, {"splice", 0}},
       "read/write"});
}
