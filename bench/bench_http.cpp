// A 1 GiB download from nginx on 127.0.0.1 into a file: our HTTP client
// beside curl, wget and lftp against the same server in the same run,
// median of five alternating runs each.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "our_clients.h"
#include "peers/real_peers.h"
#include "transfer_bench.h"

int main() {
  fwbench::catch_interruptions();
  fwbench::put_servers_into_temporary_folder();
  try {
    fwbench::WorkFolder work("bench_http");
    std::unique_ptr<fwpeers::ServerProcess> server = fwpeers::start_nginx();
    const std::string served = server->root() + "/" + fwbench::kServedName;
    fwbench::write_served_file(served);
    const std::string url =
        "http://127.0.0.1:" + std::to_string(server->port()) + "/" + fwbench::kServedName;

    std::vector<fwbench::Contender> contenders;
    std::string ours;
#ifdef FWBENCH_OUR_HTTP
    ours = "ours";
    contenders.push_back({ours, [&](const std::string &name) {
                            return fwbench::download_with_our_http(
                                server->port(), std::string("/") + fwbench::kServedName,
                                work.file(name));
                          },
                          true, {}});
#endif
    contenders.push_back(
        fwbench::tool_contender(work, "curl", {"-q", "-s", "-S", "-f", "-o", "{output}", url}));
    contenders.push_back(
        fwbench::tool_contender(work, "wget", {"--no-config", "-q", "-O", "{output}", url}));
    // A plain single-connection get.
    contenders.push_back(fwbench::tool_contender(work, "lftp", {"-c", "get " + url + " -o {output}"}));

    return fwbench::run_downloads("HTTP download from nginx", work, served, contenders, ours,
                                  {{"curl", 1.0}, {"wget", 0}, {"lftp", 0.8}},
                                  [&] { return server->log(); });
  } catch (const std::exception &failure) {
    std::fprintf(stderr, "bench_http: %s\n", failure.what());
    return 1;
  }
}
