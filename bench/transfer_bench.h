// What the download benchmarks share: a work folder in $TMPDIR, the 1 GiB
// file the servers hand out, the peer tools run without a shell, and the
// alternating runs with their median rates.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fwbench {

constexpr uint64_t kDownloadSize = uint64_t{1} << 30;
constexpr int kDownloadRuns = 5;

// The served file's name below the server's root.
constexpr const char *kServedName = "bench.bin";

// $TMPDIR, or /tmp without it.
std::string temporary_folder();

// Makes the server launchers put their folders (and with them the served
// file) into temporary_folder(), unless FWTEST_TMP says otherwise already.
void put_servers_into_temporary_folder();

// Turns SIGINT, SIGTERM and SIGHUP into a flag that interrupted() reports,
// so that an interrupted run still stops its server and removes its files.
void catch_interruptions();
bool interrupted();

// A fresh private folder below temporary_folder() (outputs of the runs and
// an empty home folder for the peer tools), removed with all it holds when
// the object goes.
class WorkFolder {
 public:
  explicit WorkFolder(const std::string &prefix);
  ~WorkFolder();
  WorkFolder(const WorkFolder &) = delete;
  WorkFolder &operator=(const WorkFolder &) = delete;

  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }
  // An empty folder handed to the peer tools as HOME, so that no personal
  // configuration of theirs (.curlrc, .wgetrc, lftp's rc, .netrc) applies.
  std::string home() const { return file("home"); }

 private:
  std::string path_;
};

// Writes kDownloadSize pseudo-random bytes to `path`, synced, so that its
// write-back does not run during the measurements; it stays in the page
// cache. Throws std::runtime_error on failure.
void write_served_file(const std::string &path);

// Runs a peer tool (looked up on PATH, no shell) in `folder` with a fixed
// environment: PATH, HOME = `home`, LANG=C and nothing else, so that no
// proxy variable sends the traffic elsewhere. Standard input and output go
// to /dev/null, standard error stays. True when it exited with 0.
bool run_tool(const std::vector<std::string> &arguments, const std::string &folder,
              const std::string &home);

// -1 when the file cannot be read.
int64_t file_size(const std::string &path);

// True when both files hold the same bytes.
bool same_bytes(const std::string &first, const std::string &second);

// One downloader: `download` fetches the served file into the given output
// path and returns an empty text, or what failed.
struct Contender {
  std::string name;
  std::function<std::string(const std::string &output)> download;
  // Besides its size, the output is compared with the served file byte for
  // byte (outside the clock).
  bool compare_bytes = false;
  std::vector<double> rates;  // MB/s of each run
};

// A peer tool as a contender: `arguments` after the tool's name, where
// "{output}" stands for the output file's name (a plain name in the work
// folder, the tool's current folder).
Contender tool_contender(const WorkFolder &work, const std::string &tool,
                         const std::vector<std::string> &arguments);

// A ratio to print: ours over the named peer, with the ratio it should
// reach (0: none set).
struct Target {
  std::string peer;
  double ratio;
};

// Runs every contender kDownloadRuns times, alternating, each run into a
// fresh output file in `work` that is removed outside the clock; checks
// every output. `ours` names the contender the ratios are about (empty when
// our client is not built). Prints the medians and the ratios under
// `title`. 0, or 1 after printing what failed (`server_log` gives the
// server's log for that).
int run_downloads(const std::string &title, const WorkFolder &work, const std::string &served,
                  std::vector<Contender> &contenders, const std::string &ours,
                  const std::vector<Target> &targets,
                  const std::function<std::string()> &server_log);

}  // namespace fwbench
