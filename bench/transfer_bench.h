// What the download benchmarks share: the server started by the test
// harness with a 1 GiB file in its root, a work folder in $TMPDIR, the peer
// tools run without a shell, and the alternating runs with their median
// rates.
#pragma once

#include <fwsdk/ServerReply.h>
#include <fwsdk/Stream.h>
#include <sys/resource.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "peers/server_process.h"

namespace fwbench {

constexpr uint64_t kDownloadSize = uint64_t{1} << 30;
constexpr int kDownloadRuns = 5;

// The served file's name below the server's root.
constexpr const char *kServedName = "bench.bin";

// A fresh private folder below $TMPDIR (or /tmp), removed with all it holds
// when the object goes: the outputs of the runs, and an empty home folder
// for the peer tools. The tools run in it.
class WorkFolder {
 public:
  explicit WorkFolder(const std::string &prefix);
  ~WorkFolder();
  WorkFolder(const WorkFolder &) = delete;
  WorkFolder &operator=(const WorkFolder &) = delete;

  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }
  // Handed to the peer tools as HOME, so that no personal configuration of
  // theirs (.curlrc, .wgetrc, lftp's rc, .netrc) applies.
  std::string home() const { return file("home"); }

 private:
  std::string path_;
};

// One downloader: `download` fetches the served file into the output file
// of the given name in the work folder and returns an empty text, or what
// failed.
struct Contender {
  std::string name;
  std::function<std::string(const std::string &output_name)> download;
  // Besides its size, the output is compared with the served file byte for
  // byte (outside the clock).
  bool compare_bytes = false;
  // Reads the served file and writes nothing (a digest tool): its run has
  // no output to check.
  bool reads_only = false;
  std::vector<double> rates;  // MB/s of each run
};

// A peer tool (looked up on PATH) as a contender: `arguments` follow the
// tool's name, "{output}" in them stands for the output file's name. It
// runs in the work folder with nothing in its environment but PATH, HOME =
// the work folder's home() and LANG=C, so that no proxy variable sends the
// traffic elsewhere; standard input and output go to /dev/null.
Contender tool_contender(const WorkFolder &work, const std::string &tool,
                         const std::vector<std::string> &arguments);

// Runs a program (looked up on PATH) in `folder` with exactly the
// `environment` given ("NAME=value" texts), standard input and output on
// /dev/null; true when it exited with 0. usage (may be NULL): what the
// program used (CPU time, peak RSS). SIGINT, SIGTERM or SIGHUP meant for
// the benchmark end the program as well.
bool run_program(const std::vector<std::string> &arguments, const std::string &folder,
                 const std::vector<std::string> &environment, rusage *usage);

// The contender of our client, named "ours": compared byte for byte.
Contender our_contender(std::function<std::string(const std::string &output_path)> download,
                        const WorkFolder &work);

// A ratio to print: ours over the named peer, with the ratio it should
// reach (0: none set).
struct Target {
  std::string peer;
  double ratio;
};

// One benchmark program.
struct DownloadBench {
  std::string program;  // also the prefix of its work folder
  std::string title;
  std::function<std::unique_ptr<fwpeers::ServerProcess>()> start_server;
  // Adds the contenders for the running server.
  std::function<void(const fwpeers::ServerProcess &server, const WorkFolder &work,
                     std::vector<Contender> &contenders)>
      add_contenders;
  std::vector<Target> targets;
  // The contender that stands for the loopback limit (see
  // loopback_limit.h), empty for none: every median is also printed as
  // its share of that contender's.
  std::string limit;
};

// Starts the server with its folder in $TMPDIR (unless FWTEST_TMP names
// another), writes the served file into its root (synced, so that its
// write-back does not run during the measurements; it stays in the page
// cache), and runs every contender kDownloadRuns times, alternating, each
// run into a fresh output file that is removed outside the clock, checking
// every output. Prints the median and first rates (the first run of a
// client is its first download from the server), each as a share of the
// limit when there is one, and ours over each target peer. 0,
// or 1 after printing what failed (with the server's log); the server, the
// served file and the work folder are gone in either case, also after
// SIGINT, SIGTERM or SIGHUP.
int run_download_bench(const DownloadBench &bench);

// For our clients: a file stream writing the native file `path` (made
// anew), NULL when it cannot be created; Stream_Delete closes it.
Stream *create_output_stream(const std::string &path);
// "CALL gave N (reply CODE TEXT)".
std::string call_failed(const char *call, Err result, const ServerReply &reply);

}  // namespace fwbench
