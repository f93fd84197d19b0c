// The site explorer against lftp on vsftpd (127.0.0.1, anonymous), in the
// same run, median of five alternating runs each:
//  list     a folder of 10,000 files listed through the explore request
//           queue and the SDK's folder browser exactly as an Explore window
//           asks for it (a Connect request, then a ListFolder request, the
//           queue ticked at its own timer period), window-free; beside it
//           lftp connecting and running `cls -l` on the folder. Each run
//           starts from nothing: a fresh folder-browser system for ours, a
//           fresh lftp process.
//  receive  a folder of 1,000 small files received by
//           `fwclient -hidden -quitWhenDone` given the folder's URL (the
//           Manager's explore queue runs a ReceiveFolder request, whose
//           files become transfer entries that run to completion), the
//           whole process timed under Xvfb with a fresh profile each run;
//           beside it `lftp mirror` of the folder.
// Without arguments both run; `bench_explorer list` or `receive` runs one.
#include <fwsdk/FluxBrowser.h>
#include <fwsdk/OS.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/fake_folder_browser.h"
#include "explorer/explore_profile.h"
#include "explorer/explore_queue.h"
#include "fwclient_run.h"
#include "peers/real_peers.h"
#include "transfer_bench.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 5;
constexpr int kListedFiles = 10000;
constexpr double kListTarget = 1.5;  // ours over lftp's time, at most
constexpr const char *kListedFolder = "listed";
constexpr int kReceivedFiles = 1000;
constexpr double kReceiveTarget = 1.0;  // at least as fast
constexpr const char *kReceivedFolder = "small";

// The Explore windows of the run: one root, and the count of objects the
// listing that arrived holds.
class CountingWindows : public fwclienttest::FakeExploreWindows {
 public:
  int objects = -1;
  void ListingDone(FluxBrowser *browser, const std::string &url) override {
    FakeExploreWindows::ListingDone(browser, url);
    if (browser != nullptr) objects = static_cast<int>(FluxBrowser_CountObjects(browser));
  }
};

// One listing through the queue; an empty text, or what failed.
std::string list_with_explorer(uint16_t port) {
  if (FluxBrowserSystem_Init(nullptr, nullptr) != Err_None) return "FluxBrowserSystem_Init failed";
  std::string failure;
  {
    fwclienttest::FakeStatusWindow status;
    CountingWindows windows;
    const std::string base = "ftp://127.0.0.1:" + std::to_string(port);
    windows.roots = {base + "/"};
    fwc::CExploreStatusDlg queue(status, windows);
    fwclienttest::FakeTree tree;
    auto *profile = new fwc::CExploreProfile(0, "", "", "127.0.0.1", port, "");
    profile->set_cache(false);
    queue.QueueConnect(&tree, profile);
    profile->Release();
    queue.QueueListFolder(base + "/" + kListedFolder + "/");
    // The window's timer: one step per period.
    queue.StartQueue(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (queue.timer_running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(
          std::chrono::milliseconds(fwc::CExploreStatusDlg::kTimerMilliseconds));
      queue.OnTimer();
    }
    if (queue.timer_running())
      failure = "the queue did not finish";
    else if (tree.log != std::vector<std::string>{"connected"})
      failure = "the connect failed";
    else if (windows.objects < kListedFiles)
      failure = "the listing held " + std::to_string(windows.objects) + " objects";
    else if (!status.messages.empty())
      failure = status.messages.front();
  }
  FluxBrowserSystem_Exit();
  return failure;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// A folder of `count` files below the server's root, readable by the
// account vsftpd serves them as; each file holds `bytes` bytes.
void write_folder(const fs::path &folder, int count, size_t bytes) {
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 0755);
  const std::string text(bytes, 'x');
  for (int i = 0; i < count; ++i) {
    char name[32];
    snprintf(name, sizeof name, "file%05d.dat", i);
    std::ofstream(folder / name, std::ios::binary) << text;
    ::chmod((folder / name).c_str(), 0644);
  }
}

// What a received folder must hold: every file, each of its size; "" or
// what is wrong.
std::string check_received(const fs::path &folder, int count, size_t bytes) {
  int found = 0;
  std::error_code error;
  for (const fs::directory_entry &entry : fs::directory_iterator(folder, error)) {
    if (!entry.is_regular_file()) continue;
    if (entry.file_size() != bytes) return entry.path().string() + " has the wrong size";
    ++found;
  }
  if (error) return folder.string() + ": " + error.message();
  return found == count ? "" : std::to_string(found) + " files arrived in " + folder.string();
}

// Ours and lftp alternating; prints the medians and ours over lftp's time
// beside the most it should be. Whether both ran through.
bool compare(const char *title, double target, const std::function<std::string()> &ours_run,
             const std::function<std::string()> &lftp_run, const fwpeers::ServerProcess &server) {
  std::vector<double> ours, theirs;
  for (int run = 0; run < kRuns; ++run) {
    auto start = std::chrono::steady_clock::now();
    std::string failure = ours_run();
    const double ours_ms = ms_since(start);
    if (!failure.empty()) {
      fprintf(stderr, "%s, ours: %s\n%s\n", title, failure.c_str(), server.log().c_str());
      return false;
    }
    start = std::chrono::steady_clock::now();
    failure = lftp_run();
    const double lftp_ms = ms_since(start);
    if (!failure.empty()) {
      fprintf(stderr, "%s, lftp: %s\n%s\n", title, failure.c_str(), server.log().c_str());
      return false;
    }
    ours.push_back(ours_ms);
    theirs.push_back(lftp_ms);
    printf("  run %d: ours %.0f ms, lftp %.0f ms\n", run + 1, ours_ms, lftp_ms);
    fflush(stdout);
  }
  const double ratio = median(ours) / median(theirs);
  const bool met = ratio <= target;
  printf("%s: ours %.0f ms (first %.0f), lftp %.0f ms (first %.0f)\n", title, median(ours), ours[0],
         median(theirs), theirs[0]);
  printf("  ours/lftp time %.2f, target at most %.2f: %s\n", ratio, target,
         met ? "met" : "NOT met");
  fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  bool list = argc < 2, receive = argc < 2;
  for (int i = 1; i < argc; ++i) {
    list = list || std::string(argv[i]) == "list";
    receive = receive || std::string(argv[i]) == "receive";
  }
  if (OS_Init("bench_explorer", OSInit_CompanyName, "Maker", OSInit_NoServerStats, OSInit_End) !=
      0) {
    fprintf(stderr, "OS_Init failed\n");
    return 1;
  }
  fwbench::WorkFolder work("bench_explorer");
  std::unique_ptr<fwpeers::ServerProcess> server = fwpeers::start_vsftpd();
  if (!server) {
    fprintf(stderr, "vsftpd did not start\n");
    return 1;
  }
  const std::string port = std::to_string(server->port());
  const char *path = std::getenv("PATH");
  const std::vector<std::string> environment = {
      std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"), "HOME=" + work.home(),
      "LANG=C"};
  auto lftp = [&](const std::string &command) {
    const std::vector<std::string> arguments = {
        "lftp", "-c",
        "set ftp:ssl-allow no; set ftp:passive-mode yes; open -u anonymous,bench@ -p " + port +
            " 127.0.0.1; " + command};
    return fwbench::run_program(arguments, work.path(), environment, nullptr)
               ? std::string()
               : std::string("lftp failed");
  };
  bool ran = true;

  if (list) {
    write_folder(fs::path(server->root()) / kListedFolder, kListedFiles, 1);
    ran =
        compare(
            "Listing 10,000 files", kListTarget, [&] { return list_with_explorer(server->port()); },
            [&] { return lftp(std::string("cls -l ") + kListedFolder + "/"); }, *server) &&
        ran;
  }

  if (receive) {
    fwbench::VirtualDisplay display;
    if (display.display().empty()) {
      fprintf(stderr, "Xvfb did not start\n");
      return 1;
    }
    constexpr size_t kBytes = 2000;
    write_folder(fs::path(server->root()) / kReceivedFolder, kReceivedFiles, kBytes);
    const std::string url = "ftp://127.0.0.1:" + port + "/" + kReceivedFolder;
    const std::string mirrored = work.file("mirrored");
    ran = compare(
              "Receiving a folder of 1,000 files", kReceiveTarget,
              [&] {
                return fwbench::run_fwclient_download(
                    display.display(), work, url, true, nullptr, [](const std::string &downloads) {
                      return check_received(fs::path(downloads) / kReceivedFolder, kReceivedFiles,
                                            kBytes);
                    });
              },
              [&] {
                std::error_code ignored;
                fs::remove_all(mirrored, ignored);
                std::string failure =
                    lftp(std::string("mirror ") + kReceivedFolder + " " + mirrored);
                if (failure.empty()) failure = check_received(mirrored, kReceivedFiles, kBytes);
                fs::remove_all(mirrored, ignored);
                return failure;
              },
              *server) &&
          ran;
  }
  server.reset();
  OS_Exit(0);
  return ran ? 0 : 1;
}
