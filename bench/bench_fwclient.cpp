// The desktop program's main job measured whole: a 1 GiB download from
// nginx on 127.0.0.1 through `fwclient -hidden -quitWhenDone` under Xvfb,
// the whole process timed, with a fresh profile (home, settings, registry,
// caches) on every run so that every run is a first download from the
// server. Beside it, in alternating rounds: curl, and the transfer client
// stepped with QRTClient_Idle in this process (as bench_qrt steps it, also
// with fresh settings on every run). The program's CPU time and peak RSS
// are printed per run. Run it by hand from a Release build.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fwclient_run.h"
#include "peers/real_peers.h"
#include "qrt_stepping.h"
#include "transfer_bench.h"

extern char **environ;

namespace {

// What one run of the program cost.
struct ProgramCost {
  double cpu_seconds;  // user and system time
  long peak_rss_kib;
};
std::vector<ProgramCost> g_costs;

// One run of fwclient fetching url into `output`; "" or what failed.
std::string download_with_fwclient(const std::string &display, const fwbench::WorkFolder &work,
                                   const std::string &url, const std::string &output) {
  rusage usage{};
  std::string failure = fwbench::run_fwclient_download(
      display, work, url, true, &usage, [&output](const std::string &downloads) {
        std::error_code error;
        std::filesystem::rename(downloads + "/" + fwbench::kServedName, output, error);
        return error ? "no downloaded file: " + error.message() : std::string();
      });
  if (!failure.empty()) return failure;
  auto seconds = [](const timeval &time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  g_costs.push_back({seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss});
  return "";
}

// The transfer client stepped in this process with settings of its own, so
// that no statistics of an earlier run make it a later download.
std::string download_stepped(const std::string &url, const std::string &output) {
  fwbench::PrivateSettings settings("bench_fwclient_sdk");
  if (settings.folder.empty()) return "no settings folder";
  std::string failure = fwbench::start_sdk("BenchFwclient");
  if (!failure.empty()) return failure;
  failure = fwbench::step_download(url, output, false, nullptr);
  fwbench::stop_sdk();
  return failure;
}

}  // namespace

int main() {
  fwbench::VirtualDisplay display;
  if (display.display().empty()) {
    std::fprintf(stderr, "bench_fwclient: Xvfb did not start\n");
    return 1;
  }
  int failed = fwbench::run_download_bench(
      {"bench_fwclient",
       "Download from nginx through fwclient -hidden -quitWhenDone (first download every run)",
       [] { return fwpeers::start_nginx(); },
       [&display](const fwpeers::ServerProcess &server, const fwbench::WorkFolder &work,
                  std::vector<fwbench::Contender> &contenders) {
         const std::string url =
             "http://127.0.0.1:" + std::to_string(server.port()) + "/" + fwbench::kServedName;
         const std::string shown = display.display();
         contenders.push_back(fwbench::our_contender(
             [shown, &work, url](const std::string &output) {
               return download_with_fwclient(shown, work, url, output);
             },
             work));
         contenders.push_back(fwbench::tool_contender(
             work, "curl", {"-q", "-s", "-S", "-f", "-o", "{output}", url}));
         fwbench::Contender stepped = fwbench::our_contender(
             [url](const std::string &output) { return download_stepped(url, output); }, work);
         stepped.name = "qrt steps";
         contenders.push_back(stepped);
       },
       {{"curl", 1.0}, {"qrt steps", 0.95}},
       ""});
  if (!g_costs.empty()) {
    std::printf("  fwclient per run:");
    long peak = 0;
    for (const ProgramCost &cost : g_costs) {
      std::printf("  %.2f s CPU / %.1f MiB", cost.cpu_seconds,
                  static_cast<double>(cost.peak_rss_kib) / 1024.0);
      peak = std::max(peak, cost.peak_rss_kib);
    }
    std::printf("\n  fwclient peak RSS %.1f MiB      target < 100 MiB: %s\n",
                static_cast<double>(peak) / 1024.0, peak < 100 * 1024 ? "met" : "NOT met");
  }
  return failed;
}
