// The desktop program's main job measured whole: a 1 GiB download from
// nginx on 127.0.0.1 through `fwclient -hidden -quitWhenDone` under Xvfb,
// the whole process timed, with a fresh profile (home, settings, registry,
// caches) on every run so that every run is a first download from the
// server. Beside it, in alternating rounds: curl, and the transfer client
// stepped with QRTClient_Idle in this process (as bench_qrt steps it, also
// with fresh settings on every run). The program's CPU time and peak RSS
// are printed per run.
//
// First, on the X server started for the run (so that the first call is
// the first program the server sees), a script's one-file call: 1 MiB
// fetched by `fwclient -hidden -quitWhenDone` with a fresh profile every
// call, its wall time beside curl's (alternating, median of 9, first call
// shown), its first call's peak RSS, and, from one more call each, the
// disk syncs it makes (strace, before its first connection to the server
// and after) and the shared libraries it loads (LD_DEBUG=files). Run it by
// hand from a Release build.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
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

// ---- The one-file call ----

constexpr int kCallRuns = 9;
constexpr size_t kCallSize = size_t{1} << 20;
constexpr const char *kCallName = "call.bin";

// What the one-file calls measured.
struct CallFigures {
  std::vector<double> ours_ms;
  std::vector<double> curl_ms;
  long first_rss_kib = 0;
  long peak_rss_kib = 0;
  int syncs_before = -1;  // before the first connection to the server; -1 unknown
  int syncs_after = -1;
  int libraries = -1;
};

std::string read_text(const std::string &path) {
  std::string text;
  FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return text;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  std::fclose(file);
  return text;
}

bool write_call_file(const std::string &path, std::string *bytes) {
  bytes->resize(kCallSize);
  uint32_t state = 54321;
  for (char &byte : *bytes)
    byte = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
  FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(bytes->data(), 1, bytes->size(), file) == bytes->size();
  ok = std::fclose(file) == 0 && ok;
  ::chmod(path.c_str(), 0644);
  return ok;
}

// One call of the program for the file; "" or what failed.
std::string one_call(const std::string &display, const fwbench::WorkFolder &work,
                     const std::string &url, const std::string &served, rusage *usage,
                     const fwbench::RunWatch *watch) {
  return fwbench::run_fwclient_download(
      display, work, url, true, usage,
      [&served](const std::string &downloads) {
        return read_text(downloads + "/" + kCallName) == served
                   ? std::string()
                   : std::string("the file did not arrive whole");
      },
      watch);
}

double milliseconds_of(const std::function<bool()> &run, bool *ok) {
  auto start = std::chrono::steady_clock::now();
  *ok = run();
  std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  return took.count();
}

// Syncs in a trace written by `strace -f -o`, before the first connection
// to the port and after it.
void count_syncs(const std::string &trace, int port, CallFigures *figures) {
  const std::string server = "htons(" + std::to_string(port) + ")";
  figures->syncs_before = figures->syncs_after = 0;
  bool connected = false;
  size_t start = 0;
  while (start < trace.size()) {
    size_t end = trace.find('\n', start);
    if (end == std::string::npos) end = trace.size();
    std::string_view line(trace.data() + start, end - start);
    start = end + 1;
    if (line.find("connect(") != std::string_view::npos &&
        line.find(server) != std::string_view::npos)
      connected = true;
    for (const char *call : {" fsync(", " fdatasync(", " sync_file_range("}) {
      if (line.find(call) == std::string_view::npos) continue;
      ++(connected ? figures->syncs_after : figures->syncs_before);
    }
  }
}

// The objects the dynamic loader mapped, from LD_DEBUG=files output files
// (one per process): the most in any one process, the program's.
int count_libraries(const std::string &folder, const std::string &prefix) {
  int most = -1;
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().filename().string().rfind(prefix, 0) != 0) continue;
    std::string text = read_text(entry.path().string());
    int count = 0;
    for (size_t at = text.find("generating link map"); at != std::string::npos;
         at = text.find("generating link map", at + 1))
      ++count;
    most = std::max(most, count);
  }
  return most;
}

double median_of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void print_times(const char *name, const std::vector<double> &ms) {
  auto [low, high] = std::minmax_element(ms.begin(), ms.end());
  std::printf("  %-14s %8.0f ms   first %6.0f   (calls %.0f to %.0f)\n", name, median_of(ms),
              ms.front(), *low, *high);
}

// 0, or 1 after printing what failed.
int run_call_bench(const std::string &display) {
  std::printf(
      "One-file call: 1 MiB from nginx through fwclient -hidden -quitWhenDone beside curl\n");
  std::printf("fresh profile every call, X server running, median of %d calls each, alternating\n",
              kCallRuns);
  ::setenv("FWTEST_TMP", std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp", 0);
  try {
    fwbench::WorkFolder work("bench_fwclient_call");
    std::unique_ptr<fwpeers::ServerProcess> server = fwpeers::start_nginx();
    std::string served;
    if (!write_call_file(server->root() + "/" + kCallName, &served))
      throw std::runtime_error("cannot write the served file");
    const std::string url = "http://127.0.0.1:" + std::to_string(server->port()) + "/" + kCallName;
    CallFigures figures;
    const char *path = std::getenv("PATH");
    const std::vector<std::string> curl_environment = {
        std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"), "HOME=" + work.home(),
        "LANG=C"};
    for (int run = 0; run < kCallRuns; ++run) {
      for (int turn = 0; turn < 2; ++turn) {
        bool ours = (run + turn) % 2 == 0;
        bool ok = false;
        std::string failure;
        if (ours) {
          rusage usage{};
          figures.ours_ms.push_back(milliseconds_of(
              [&] {
                failure = one_call(display, work, url, served, &usage, nullptr);
                return failure.empty();
              },
              &ok));
          if (figures.ours_ms.size() == 1) figures.first_rss_kib = usage.ru_maxrss;
          figures.peak_rss_kib = std::max(figures.peak_rss_kib, usage.ru_maxrss);
        } else {
          const std::string output = work.file("curl.out");
          figures.curl_ms.push_back(milliseconds_of(
              [&] {
                return fwbench::run_program({"curl", "-q", "-s", "-S", "-f", "-o", output, url},
                                            work.path(), curl_environment, nullptr);
              },
              &ok));
          if (ok && read_text(output) != served) ok = false;
          std::remove(output.c_str());
          failure = "curl failed";
        }
        if (!ok) throw std::runtime_error(failure);
      }
    }
    // Watched once more each, outside the clock.
    const std::string trace = work.file("syncs.trace");
    fwbench::RunWatch traced{{"strace", "-f", "-qq", "-e",
                              "trace=fsync,fdatasync,sync_file_range,connect", "-o", trace, "--"},
                             {}};
    if (one_call(display, work, url, served, nullptr, &traced).empty())
      count_syncs(read_text(trace), server->port(), &figures);
    const std::string loader_folder = work.file("loader");
    std::filesystem::create_directories(loader_folder);
    fwbench::RunWatch loader{{}, {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + loader_folder + "/ld"}};
    if (one_call(display, work, url, served, nullptr, &loader).empty())
      figures.libraries = count_libraries(loader_folder, "ld");

    print_times("fwclient", figures.ours_ms);
    print_times("curl", figures.curl_ms);
    double ratio = median_of(figures.ours_ms) / median_of(figures.curl_ms);
    std::printf("  fwclient/curl  %8.2f      target <= 1.50: %s\n", ratio,
                ratio <= 1.5 ? "met" : "NOT met");
    if (figures.syncs_before < 0)
      std::printf("  disk syncs: not counted (strace did not run)\n");
    else
      std::printf("  disk syncs: %d before its first connection to the server, %d after\n",
                  figures.syncs_before, figures.syncs_after);
    if (figures.libraries < 0)
      std::printf("  shared objects loaded: not counted\n");
    else
      std::printf("  shared objects loaded: %d\n", figures.libraries);
    std::printf(
        "  peak RSS: first call %.1f MiB (the first program on the X server), "
        "calls up to %.1f MiB      target < 64 MiB: %s\n",
        static_cast<double>(figures.first_rss_kib) / 1024.0,
        static_cast<double>(figures.peak_rss_kib) / 1024.0,
        figures.first_rss_kib < 64 * 1024 ? "met" : "NOT met");
    return 0;
  } catch (const std::exception &failure) {
    std::fprintf(stderr, "bench_fwclient: one-file call: %s\n", failure.what());
    return 1;
  }
}

}  // namespace

int main() {
  fwbench::VirtualDisplay display;
  if (display.display().empty()) {
    std::fprintf(stderr, "bench_fwclient: Xvfb did not start\n");
    return 1;
  }
  int failed = run_call_bench(display.display());
  std::printf("\n");
  failed |= fwbench::run_download_bench(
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
    std::printf("\n  fwclient peak RSS %.1f MiB      target < 64 MiB: %s\n",
                static_cast<double>(peak) / 1024.0, peak < 64 * 1024 ? "met" : "NOT met");
  }
  return failed;
}
