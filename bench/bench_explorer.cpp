// The site explorer against lftp on vsftpd (127.0.0.1, anonymous), in the
// same run, median of five alternating runs each:
//  list     a folder of 10,000 files listed through the explore request
//           queue and the SDK's folder browser exactly as an Explore window
//           asks for it (a Connect request, then a ListFolder request, the
//           queue ticked at its own timer period), window-free; beside it
//           lftp connecting and running `cls -l` on the folder. Each run
//           starts from nothing: a fresh folder-browser system for ours, a
//           fresh lftp process.
//  receive  a folder received by `fwclient -hidden -quitWhenDone` given the
//           folder's URL (the Manager's explore queue runs a ReceiveFolder
//           request, whose files become transfer entries that run to
//           completion), the whole process timed under Xvfb with a fresh
//           profile each run; beside it `lftp mirror` of the folder. Three
//           folders: 1,000 files of 4 KiB from vsftpd and from pyftpdlib,
//           and a tree of 10 folders of 100 such files beside three files
//           of 10 MiB from vsftpd. Asked for by name only (`receive many`):
//           10,000 files of 1 KiB from vsftpd, where a cost that grows with
//           the folder's size shows.
// Every case prints the CPU time (user and system, the child processes'
// for the programs, the process's own for the in-process listing) beside
// the time. Without arguments both run; `bench_explorer list` or
// `receive` runs one.
#include <fwsdk/FluxBrowser.h>
#include <fwsdk/OS.h>
#include <sys/resource.h>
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
constexpr size_t kReceivedBytes = 4096;
constexpr double kReceiveTarget = 1.0;        // at least as fast
constexpr double kReceivePyftpdTarget = 2.0;  // at least half as fast
constexpr const char *kReceivedFolder = "small";
constexpr int kManyFiles = 10000;
constexpr size_t kManyBytes = 1024;
constexpr const char *kManyFolder = "many";
// The tree: kTreeFolders folders of kTreeFiles small files, and kBigFiles
// files of kBigBytes beside them.
constexpr const char *kTreeFolder = "tree";
constexpr int kTreeFolders = 10;
constexpr int kTreeFiles = 100;
constexpr int kBigFiles = 3;
constexpr size_t kBigBytes = 10u << 20;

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
    // The window's timer: one step per interval the queue asks for.
    queue.StartQueue(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (queue.timer_running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(queue.timer_interval()));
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

double cpu_ms(const rusage &usage) {
  auto ms = [](const timeval &t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

std::string numbered(const char *stem, int number, const char *suffix) {
  char name[64];
  snprintf(name, sizeof name, "%s%05d%s", stem, number, suffix);
  return name;
}

// A file of `bytes` bytes below the server's root, readable by the account
// vsftpd serves it as.
void write_file(const fs::path &path, size_t bytes) {
  const std::string text(bytes, 'x');
  std::ofstream(path, std::ios::binary) << text;
  ::chmod(path.c_str(), 0644);
}

// A folder of `count` files (fileNNNNN.dat) of `bytes` bytes each.
void write_folder(const fs::path &folder, int count, size_t bytes) {
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 0755);
  for (int i = 0; i < count; ++i) write_file(folder / numbered("file", i, ".dat"), bytes);
}

void write_tree(const fs::path &tree) {
  fs::create_directories(tree);
  ::chmod(tree.c_str(), 0755);
  for (int i = 0; i < kTreeFolders; ++i)
    write_folder(tree / numbered("dir", i, ""), kTreeFiles, kReceivedBytes);
  for (int i = 0; i < kBigFiles; ++i) write_file(tree / numbered("big", i, ".dat"), kBigBytes);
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

// What a received tree must hold; "" or what is wrong.
std::string check_tree(const fs::path &tree) {
  for (int i = 0; i < kTreeFolders; ++i) {
    std::string wrong = check_received(tree / numbered("dir", i, ""), kTreeFiles, kReceivedBytes);
    if (!wrong.empty()) return wrong;
  }
  for (int i = 0; i < kBigFiles; ++i) {
    const fs::path big = tree / numbered("big", i, ".dat");
    std::error_code error;
    if (fs::file_size(big, error) != kBigBytes) return big.string() + " is missing or short";
  }
  return "";
}

// One contender's run: "" or what failed; usage gets the CPU it used.
using Run = std::function<std::string(rusage *usage)>;

// Ours and lftp alternating; prints the medians of time and CPU time and
// ours over lftp's time beside the most it should be. Whether both ran
// through.
bool compare(const char *title, double target, const Run &ours_run, const Run &lftp_run,
             const fwpeers::ServerProcess &server) {
  std::vector<double> ours, theirs, ours_cpu, theirs_cpu;
  for (int run = 0; run < kRuns; ++run) {
    rusage usage{};
    auto start = std::chrono::steady_clock::now();
    std::string failure = ours_run(&usage);
    const double ours_ms = ms_since(start);
    if (!failure.empty()) {
      fprintf(stderr, "%s, ours: %s\n%s\n", title, failure.c_str(), server.log().c_str());
      return false;
    }
    ours_cpu.push_back(cpu_ms(usage));
    usage = rusage{};
    start = std::chrono::steady_clock::now();
    failure = lftp_run(&usage);
    const double lftp_ms = ms_since(start);
    if (!failure.empty()) {
      fprintf(stderr, "%s, lftp: %s\n%s\n", title, failure.c_str(), server.log().c_str());
      return false;
    }
    theirs_cpu.push_back(cpu_ms(usage));
    ours.push_back(ours_ms);
    theirs.push_back(lftp_ms);
    printf("  run %d: ours %.0f ms (CPU %.0f ms), lftp %.0f ms (CPU %.0f ms)\n", run + 1, ours_ms,
           ours_cpu.back(), lftp_ms, theirs_cpu.back());
    fflush(stdout);
  }
  const double ratio = median(ours) / median(theirs);
  const bool met = ratio <= target;
  printf("%s: ours %.0f ms (first %.0f), lftp %.0f ms (first %.0f)\n", title, median(ours), ours[0],
         median(theirs), theirs[0]);
  printf("  CPU time: ours %.0f ms, lftp %.0f ms\n", median(ours_cpu), median(theirs_cpu));
  printf("  ours/lftp time %.2f (speed %.2fx lftp's), target at most %.2f: %s\n", ratio,
         ratio > 0 ? 1 / ratio : 0.0, target, met ? "met" : "NOT met");
  fflush(stdout);
  return true;
}

// The in-process run's CPU time: the process's own use over the run.
Run in_process(const std::function<std::string()> &run) {
  return [run](rusage *usage) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    std::string failure = run();
    getrusage(RUSAGE_SELF, &after);
    timersub(&after.ru_utime, &before.ru_utime, &usage->ru_utime);
    timersub(&after.ru_stime, &before.ru_stime, &usage->ru_stime);
    return failure;
  };
}

}  // namespace

int main(int argc, char **argv) {
  bool list = argc < 2, receive = argc < 2;
  // After `receive`, the words vsftpd, pyftpdlib, tree and many pick its
  // cases (many runs only when named).
  std::vector<std::string> cases;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    list = list || word == "list";
    receive = receive || word == "receive";
    if (word == "vsftpd" || word == "pyftpdlib" || word == "tree" || word == "many")
      cases.push_back(word);
  }
  auto named = [&](const char *name) {
    return std::find(cases.begin(), cases.end(), name) != cases.end();
  };
  auto chosen = [&](const char *name) { return cases.empty() || named(name); };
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
  const char *path = std::getenv("PATH");
  const std::vector<std::string> environment = {
      std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"), "HOME=" + work.home(),
      "LANG=C"};
  // lftp on the server's port running command; usage: its CPU time.
  auto lftp = [&](const fwpeers::ServerProcess &peer, const std::string &command, rusage *usage) {
    const std::vector<std::string> arguments = {
        "lftp", "-c",
        "set ftp:ssl-allow no; set ftp:passive-mode yes; open -u anonymous,bench@ -p " +
            std::to_string(peer.port()) + " 127.0.0.1; " + command};
    return fwbench::run_program(arguments, work.path(), environment, usage)
               ? std::string()
               : std::string("lftp failed");
  };
  bool ran = true;

  if (list) {
    write_folder(fs::path(server->root()) / kListedFolder, kListedFiles, 1);
    ran = compare(
              "Listing 10,000 files", kListTarget,
              in_process([&] { return list_with_explorer(server->port()); }),
              [&](rusage *usage) {
                return lftp(*server, std::string("cls -l ") + kListedFolder + "/", usage);
              },
              *server) &&
          ran;
  }

  if (receive) {
    fwbench::VirtualDisplay display;
    if (display.display().empty()) {
      fprintf(stderr, "Xvfb did not start\n");
      return 1;
    }
    std::unique_ptr<fwpeers::ServerProcess> pyftpd = fwpeers::start_pyftpdlib();
    if (!pyftpd) {
      fprintf(stderr, "pyftpdlib did not start\n");
      return 1;
    }
    const std::string mirrored = work.file("mirrored");
    // Ours and lftp receiving folder from peer; check judges what arrived
    // in the received folder.
    auto receive_case = [&](const char *title, double target, const fwpeers::ServerProcess &peer,
                            const char *folder,
                            const std::function<std::string(const fs::path &)> &check) {
      const std::string url = "ftp://127.0.0.1:" + std::to_string(peer.port()) + "/" + folder;
      return compare(
          title, target,
          [&](rusage *usage) {
            return fwbench::run_fwclient_download(
                display.display(), work, url, true, usage,
                [&](const std::string &downloads) { return check(fs::path(downloads) / folder); });
          },
          [&](rusage *usage) {
            std::error_code ignored;
            fs::remove_all(mirrored, ignored);
            std::string failure =
                lftp(peer, std::string("mirror ") + folder + " " + mirrored, usage);
            if (failure.empty()) failure = check(mirrored);
            fs::remove_all(mirrored, ignored);
            return failure;
          },
          peer);
    };
    auto small_folder = [](const fs::path &received) {
      return check_received(received, kReceivedFiles, kReceivedBytes);
    };
    write_folder(fs::path(server->root()) / kReceivedFolder, kReceivedFiles, kReceivedBytes);
    write_folder(fs::path(pyftpd->root()) / kReceivedFolder, kReceivedFiles, kReceivedBytes);
    write_tree(fs::path(server->root()) / kTreeFolder);
    if (chosen("vsftpd"))
      ran = receive_case("Receiving 1,000 files of 4 KiB from vsftpd", kReceiveTarget, *server,
                         kReceivedFolder, small_folder) &&
            ran;
    if (chosen("pyftpdlib"))
      ran = receive_case("Receiving 1,000 files of 4 KiB from pyftpdlib", kReceivePyftpdTarget,
                         *pyftpd, kReceivedFolder, small_folder) &&
            ran;
    if (chosen("tree"))
      ran = receive_case("Receiving a tree of 10 x 100 files and 3 x 10 MiB from vsftpd",
                         kReceiveTarget, *server, kTreeFolder, check_tree) &&
            ran;
    if (named("many")) {
      write_folder(fs::path(server->root()) / kManyFolder, kManyFiles, kManyBytes);
      ran = receive_case("Receiving 10,000 files of 1 KiB from vsftpd", kReceiveTarget, *server,
                         kManyFolder,
                         [](const fs::path &received) {
                           return check_received(received, kManyFiles, kManyBytes);
                         }) &&
            ran;
    }
  }
  server.reset();
  OS_Exit(0);
  return ran ? 0 : 1;
}
