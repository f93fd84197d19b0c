/*
 * Drives a whole download benchmark and builds the contenders for peer tools and our client.
 * run_download_bench starts the server, fills its root, lets the caller add contenders, has
 * run_all collect one rate per run in each, and passes them to report. Contenders return failures
 * as texts, which timed_download turns into exceptions; these end in the one catch block of
 * run_download_bench. Signals set a process-wide flag that the steps test, so an interruption
 * unwinds the same way and the destructors clean up.
 */
#include "transfer_bench.h"

#include <fcntl.h>
#include <fwsdk/File.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>

namespace fwbench {

namespace {

// Both the label our_contender gives and the key report searches for, so the two must stay the
// same.
constexpr const char *kOurs = "ours";

// volatile sig_atomic_t is the kind of object a signal handler may write.
volatile sig_atomic_t g_interrupted = 0;

void note_interruption(int) { g_interrupted = 1; }

bool interrupted() { return g_interrupted != 0; }

// SIGINT, SIGTERM and SIGHUP only raise the flag, so that an interrupted
// benchmark still stops its server and removes its files. Without restart,
// a blocked wait returns and sees the flag.
void catch_interruptions() {
  struct sigaction action {};
  action.sa_handler = note_interruption;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal_number, &action, nullptr);
}

std::string temporary_folder() {
  const char *tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the folders would be made directly below the root
  // directory.
  return tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
}

// The pointers lead into the strings of words, so that vector must stay alive and unchanged while
// they are used. The closing null is what exec-style calls take as the end.
std::vector<char *> c_strings(const std::vector<std::string> &words) {
  std::vector<char *> pointers;
  for (const std::string &word : words) pointers.push_back(const_cast<char *>(word.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// A file descriptor closed when it goes.
struct Descriptor {
  int fd;
  explicit Descriptor(int value) : fd(value) {}
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
};

// kDownloadSize pseudo-random bytes, synced; throws on failure.
void write_served_file(const std::string &path) {
  Descriptor out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (out.fd < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  // 262144 words of 4 bytes make 1 MiB, so the 1 GiB file takes exactly 1024 rounds with no
  // partial block.
  std::vector<uint32_t> block(1 << 18);
  uint32_t state = 12345;
  for (uint64_t written = 0; written < kDownloadSize; written += block.size() * 4) {
    // The fixed seed makes the same file on every run, and state carries over so that the blocks
    // are not copies of each other.
    for (uint32_t &word : block) word = state = state * 1664525u + 1013904223u;
    const char *bytes = reinterpret_cast<const char *>(block.data());
    size_t left = block.size() * 4;
    while (left > 0) {
      ssize_t put = ::write(out.fd, bytes, left);
      // After an interruption EINTR is not retried but falls through to the throw, which starts
      // the cleanup.
      if (put < 0 && errno == EINTR && !interrupted()) continue;
      if (put <= 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
      bytes += put;
      left -= static_cast<size_t>(put);
    }
  }
  if (::fsync(out.fd) != 0)
    throw std::runtime_error("cannot sync " + path + ": " + std::strerror(errno));
  // The servers serve it as other accounts; no umask may hide it.
  ::fchmod(out.fd, 0644);
}

// True when the tool exited with 0.
bool run_tool(const std::vector<std::string> &arguments, const std::string &folder,
              const std::string &home) {
  const char *path = std::getenv("PATH");
  // This list is the tool's whole environment; nothing else is inherited.
  std::vector<std::string> environment = {
      std::string("PATH=") + (path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin"),
      "HOME=" + home, "LANG=C"};
  return run_program(arguments, folder, environment, nullptr);
}

// -1 when the file cannot be read.
int64_t file_size(const std::string &path) {
  struct stat state {};
  if (::stat(path.c_str(), &state) != 0) return -1;
  return static_cast<int64_t>(state.st_size);
}

// Reads up to `size` bytes, fewer only at the end of the file; -1 on error.
ssize_t read_full(int fd, char *buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t got = ::read(fd, buffer + done, size - done);
    // Retried without asking for the flag; timed_download tests it once the comparison is over.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

bool same_bytes(const std::string &first, const std::string &second) {
  Descriptor a(::open(first.c_str(), O_RDONLY | O_CLOEXEC));
  Descriptor b(::open(second.c_str(), O_RDONLY | O_CLOEXEC));
  if (a.fd < 0 || b.fd < 0) return false;
  constexpr size_t kBlock = size_t{8} << 20;
  std::unique_ptr<char[]> left(new char[kBlock]);
  std::unique_ptr<char[]> right(new char[kBlock]);
  for (;;) {
    ssize_t got_left = read_full(a.fd, left.get(), kBlock);
    ssize_t got_right = read_full(b.fd, right.get(), kBlock);
    // read_full stops short only at the end of a file, so unequal counts mean different lengths,
    // or a read error on the right side. Plain reads could return different amounts for equal
    // files.
    if (got_left < 0 || got_right != got_left) return false;
    if (got_left == 0) return true;
    if (std::memcmp(left.get(), right.get(), static_cast<size_t>(got_left)) != 0) return false;
  }
}

// Takes a copy, because report still needs the rates in run order for the first one. There must be
// at least one value. With five, middle is 2, the third smallest; with four, the values at 1 and 2
// are averaged.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) return values[middle];
  return (values[middle - 1] + values[middle]) / 2;
}

const Contender *find_contender(const std::vector<Contender> &contenders, const std::string &name) {
  // The result points into the vector and holds only until that grows or goes.
  for (const Contender &contender : contenders)
    if (contender.name == name) return &contender;
  return nullptr;
}

// One timed download into a fresh file, checked and removed afterwards.
// The MB/s; throws with what failed.
double timed_download(const Contender &contender, const WorkFolder &work,
                      const std::string &served) {
  const std::string name = "download.out";
  const std::string output = work.file(name);
  // A leftover from before must not pass for this run's output.
  std::remove(output.c_str());
  auto start = std::chrono::steady_clock::now();
  std::string failure = contender.download(name);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (failure.empty() && !contender.reads_only) {
    // An unreadable output gives -1, which never equals the expected size and so fails like a
    // short one.
    int64_t size = file_size(output);
    if (size != static_cast<int64_t>(kDownloadSize))
      failure = "the output holds " + std::to_string(size) + " bytes instead of " +
                std::to_string(kDownloadSize);
    else if (contender.compare_bytes && !same_bytes(served, output))
      failure = "the output differs from the served file";
  }
  // Comes before both throws, so the large file goes whatever the outcome.
  std::remove(output.c_str());
  // Tested before failure, because a tool ended by the interruption also reports one, and that
  // would hide the real cause.
  if (interrupted()) throw std::runtime_error("interrupted");
  if (!failure.empty()) throw std::runtime_error(contender.name + ": " + failure);
  // Decimal megabytes: 1073741824 bytes in 2 seconds give about 536.9 MB/s.
  return static_cast<double>(kDownloadSize) / 1e6 / took.count();
}

// Round robin with the first place moving on each round, so that no
// contender always runs right after the same other one.
void run_all(std::vector<Contender> &contenders, const WorkFolder &work,
             const std::string &served) {
  const size_t count = contenders.size();
  for (int run = 0; run < kDownloadRuns; ++run) {
    for (size_t turn = 0; turn < count; ++turn) {
      // With three contenders the rounds run 0 1 2, then 1 2 0, then 2 0 1, then start over.
      Contender &contender = contenders[(static_cast<size_t>(run) + turn) % count];
      if (interrupted()) throw std::runtime_error("interrupted");
      contender.rates.push_back(timed_download(contender, work, served));
    }
  }
}

void report(const DownloadBench &bench, const std::vector<Contender> &contenders) {
  std::printf("%s\n", bench.title.c_str());
  std::printf("1 GiB file, median of %d runs each, the contenders alternating\n", kDownloadRuns);
  const Contender *ours = find_contender(contenders, kOurs);
  if (ours == nullptr) std::printf("  %-14s our client not built\n", kOurs);
  const Contender *limit = bench.limit.empty() ? nullptr : find_contender(contenders, bench.limit);
  for (const Contender &contender : contenders) {
    // Iterators into rates, so there must be at least one; run_all has given each contender
    // kDownloadRuns of them.
    auto [low, high] = std::minmax_element(contender.rates.begin(), contender.rates.end());
    std::printf("  %-14s %8.1f MB/s   first %8.1f   (runs %.1f to %.1f)", contender.name.c_str(),
                median(contender.rates), contender.rates.front(), *low, *high);
    if (limit != nullptr)
      std::printf("   %.3f of %s", median(contender.rates) / median(limit->rates),
                  limit->name.c_str());
    std::printf("\n");
  }
  if (ours == nullptr) return;
  for (const Target &target : bench.targets) {
    const Contender *peer = find_contender(contenders, target.peer);
    // A target whose peer was not added is passed over without a line.
    if (peer == nullptr) continue;
    double ratio = median(ours->rates) / median(peer->rates);
    std::printf("  ours/%-9s %8.3f", peer->name.c_str(), ratio);
    // Only printed: a missed target does not change the exit status. With ours at 900 and the peer
    // at 1000 the ratio is 0.900, which misses a target of 0.95.
    if (target.ratio > 0)
      std::printf("      target >= %.2f: %s", target.ratio,
                  ratio >= target.ratio ? "met" : "NOT met");
    std::printf("\n");
  }
}

}  // namespace

bool run_program(const std::vector<std::string> &arguments, const std::string &folder,
                 const std::vector<std::string> &environment, rusage *usage) {
  // arguments needs at least one word, as argv[0] is the program to look up.
  std::vector<char *> argv = c_strings(arguments);
  std::vector<char *> envp = c_strings(environment);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard error is not redirected, so a tool's own messages still reach the user.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // Changes the folder in the child only; this process keeps its own.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  int started = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, which is why started and not errno goes to
  // strerror.
  if (started != 0) {
    std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(started));
    return false;
  }
  int status = 0;
  bool stopped = false;
  rusage ignored{};
  // A signal breaks the wait with EINTR. The loop then waits again, also after passing SIGTERM on,
  // so that the child is reaped before returning.
  while (::wait4(pid, &status, 0, usage != nullptr ? usage : &ignored) != pid) {
    if (errno != EINTR) return false;
    // A signal meant for us alone ends the tool as well.
    if (interrupted() && !stopped) {
      ::kill(pid, SIGTERM);
      stopped = true;
    }
  }
  // A program ended by a signal has no exit code and counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

WorkFolder::WorkFolder(const std::string &prefix) {
  std::string pattern = temporary_folder() + "/" + prefix + ".XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a folder in " + temporary_folder() + ": " +
                             std::strerror(errno));
  // mkdtemp has replaced the X's in place, so pattern now holds the real name.
  path_ = pattern;
  if (::mkdir(home().c_str(), 0700) != 0) {
    // The destructor does not run for an object whose constructor throws, so the folder is removed
    // by hand.
    std::filesystem::remove_all(path_);
    throw std::runtime_error("cannot make " + home() + ": " + std::strerror(errno));
  }
}

WorkFolder::~WorkFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

Contender tool_contender(const WorkFolder &work, const std::string &tool,
                         const std::vector<std::string> &arguments) {
  // work is held by reference and must outlive the contender, while the tool's name and arguments
  // are copied.
  auto download = [&work, tool, arguments](const std::string &name) {
    static const std::string kOutput = "{output}";
    std::vector<std::string> argv = {tool};
    for (std::string argument : arguments) {
      // The search resumes behind the inserted name, so a name that held the placeholder itself
      // could not loop forever. For "-o{output}" and download.out, the match at 2 is replaced and
      // the search goes on at 14.
      for (size_t at = argument.find(kOutput); at != std::string::npos;
           at = argument.find(kOutput, at + name.size()))
        argument.replace(at, kOutput.size(), name);
      argv.push_back(argument);
    }
    // The bare file name is enough, since the tool runs inside the work folder.
    return run_tool(argv, work.path(), work.home()) ? std::string() : tool + " failed";
  };
  return {tool, download, false, false, {}};
}

Contender our_contender(std::function<std::string(const std::string &output_path)> download,
                        const WorkFolder &work) {
  // Our client runs in this process, whose current folder is not the work folder, so it is given
  // the full path.
  auto in_work_folder = [&work, download](const std::string &name) {
    return download(work.file(name));
  };
  return {kOurs, in_work_folder, true, false, {}};
}

int run_download_bench(const DownloadBench &bench) {
  // Comes first, so that no folder or server exists while a signal could still end the process
  // outright.
  catch_interruptions();
  // The launchers make the servers' folders there.
  ::setenv("FWTEST_TMP", temporary_folder().c_str(), 0);
  // Declared outside the try block so that its log can still be read in the catch; the work
  // folder, inside it, is already gone by then.
  std::unique_ptr<fwpeers::ServerProcess> server;
  try {
    WorkFolder work(bench.program);
    server = bench.start_server();
    const std::string served = server->root() + "/" + kServedName;
    write_served_file(served);
    // Declared after work, which the contenders refer to, and therefore destroyed before it.
    std::vector<Contender> contenders;
    bench.add_contenders(*server, work, contenders);
    run_all(contenders, work, served);
    report(bench, contenders);
    return 0;
  } catch (const std::exception &failure) {
    std::fprintf(stderr, "%s: %s\n", bench.program.c_str(), failure.what());
    // The server is null when it failed to start, and after an interruption its log would explain
    // nothing.
    if (server && !interrupted())
      std::fprintf(stderr, "--- %s log ---\n%s\n", server->name().c_str(), server->log().c_str());
    return 1;
  }
}

Stream *create_output_stream(const std::string &path) {
  File *file = nullptr;
  // The SDK path is the native one behind a prefix, as in step_download.
  if (File_Open(("/C|" + path).c_str(), FileOpenMode_Write, &file) != Err_None) return nullptr;
  return File_GetStream(file);
}

std::string call_failed(const char *call, Err result, const ServerReply &reply) {
  return std::string(call) + " gave " + std::to_string(result) + " (reply " +
         std::to_string(reply.reply_code) + " " + reply.text + ")";
}

}  // namespace fwbench
