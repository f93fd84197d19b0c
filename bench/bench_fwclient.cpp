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

// An X server of its own for the run, on the display it chose itself.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    const char *argv[] = {"Xvfb", "-displayfd",   "3",        "-nolisten", "tcp", "-screen",
                          "0",    "1280x1024x24", "-noreset", nullptr};
    if (::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char *const *>(argv),
                       environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    std::string number;
    char byte;
    while (pid_ > 0 && ::read(ends[0], &byte, 1) == 1 && byte != '\n') number += byte;
    ::close(ends[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  VirtualDisplay(const VirtualDisplay &) = delete;
  VirtualDisplay &operator=(const VirtualDisplay &) = delete;
  const std::string &display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// A fresh profile for one run of the program: its own home, XDG folders,
// registry and download folder, gone with the object.
struct Profile {
  std::string folder;
  explicit Profile(const fwbench::WorkFolder &work) : folder(work.file("profile")) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    for (const char *name : {"home", "config", "cache", "data", "runtime", "downloads"})
      std::filesystem::create_directories(folder + "/" + name);
    std::filesystem::permissions(folder + "/runtime", std::filesystem::perms::owner_all);
  }
  ~Profile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string path(const char *name) const { return folder + "/" + name; }
};

// One run of fwclient fetching url into `output`; "" or what failed.
std::string download_with_fwclient(const std::string &display, const fwbench::WorkFolder &work,
                                   const std::string &url, const std::string &output) {
  Profile profile(work);
  const char *path = std::getenv("PATH");
  std::vector<std::string> environment = {
      std::string("PATH=") + (path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin"),
      "HOME=" + profile.path("home"),
      "XDG_CONFIG_HOME=" + profile.path("config"),
      "XDG_CACHE_HOME=" + profile.path("cache"),
      "XDG_DATA_HOME=" + profile.path("data"),
      "XDG_RUNTIME_DIR=" + profile.path("runtime"),
      "FWSDK_REGISTRY=" + profile.path("config") + "/registry.sqlite3",
      "DISPLAY=" + display,
      "NO_AT_BRIDGE=1",
      "LANG=C"};
  std::vector<std::string> arguments = {
      FWCLIENT_PATH,     "-hidden",      "-quitWhenDone",           "-RemoveOnError",
      "-prefNoAskSched", "-prefDefPath", profile.path("downloads"), url};
  rusage usage{};
  if (!fwbench::run_program(arguments, profile.path("home"), environment, &usage))
    return "fwclient failed";
  auto seconds = [](const timeval &time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  g_costs.push_back({seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss});
  std::error_code error;
  std::filesystem::rename(profile.path("downloads") + "/" + fwbench::kServedName, output, error);
  if (error) return "no downloaded file: " + error.message();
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
  VirtualDisplay display;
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
