// Pumping a 1 GiB file into another file through Pipe_Pump, plain and with
// an MD5 digest filter in the chain, beside cp and `openssl md5` over the
// same file in the same run (best of several alternating runs each). The
// files lie in $TMPDIR and are removed at the end.
//
// Every contender starts from the same state: the source is written, synced
// and stays in the page cache, and each copy goes to a file that does not
// exist yet, which is removed again outside the clock. Otherwise a copy
// would also pay for discarding the previous run's 1 GiB of cached output,
// and the dirty pages of earlier runs would pile up until the kernel
// throttles whichever writer happens to run then (never `openssl md5`, which
// writes nothing).
#include <fcntl.h>
#include <fwsdk/File.h>
#include <fwsdk/Stream.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr uint64_t kFileSize = uint64_t{1} << 30;
constexpr int kRepetitions = 5;

double mb_per_second(const std::function<bool()> &run) {
  auto start = std::chrono::steady_clock::now();
  if (!run()) {
    std::fprintf(stderr, "run failed\n");
    std::exit(1);
  }
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return static_cast<double>(kFileSize) / 1e6 / took.count();
}

// Runs a program with its arguments (no shell), standard output discarded.
bool spawn(const std::vector<std::string> &arguments) {
  std::vector<char *> argv;
  for (const std::string &argument : arguments)
    argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string sdk(const std::string &native) { return "/C|" + native; }

bool pump(const std::string &from, const std::string &to, const char *digest) {
  File *source = nullptr;
  File *target = nullptr;
  if (File_Open(sdk(from).c_str(), FileOpenMode_Read, &source) != Err_None) return false;
  if (File_Open(sdk(to).c_str(), FileOpenMode_Write, &target) != Err_None) return false;
  Stream *in = File_GetStream(source);
  if (digest != nullptr && DigestStream_New(digest, &in) != Err_None) return false;
  Pipe pipe = {in, File_GetStream(target)};
  uint64_t count = 0;
  Err result = Pipe_Pump64(&pipe, UINT64_MAX, &count);
  if (digest != nullptr) {
    unsigned char md5[16];
    DigestStream_Get(in, nullptr, md5);
  }
  Stream_Delete(in);
  Stream_Delete(pipe.destination);
  return result == Err_None && count == kFileSize;
}

bool make_file(const std::string &path) {
  FILE *out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  std::vector<uint32_t> block(1 << 18);
  uint32_t state = 12345;
  for (uint64_t written = 0; written < kFileSize; written += block.size() * 4) {
    for (uint32_t &word : block) word = state = state * 1664525u + 1013904223u;
    if (std::fwrite(block.data(), 4, block.size(), out) != block.size()) return false;
  }
  // Synced now, so its write-back does not run during the measurements.
  if (std::fflush(out) != 0 || ::fsync(fileno(out)) != 0) {
    std::fclose(out);
    return false;
  }
  return std::fclose(out) == 0;
}

// mb_per_second of a run that writes output, which is removed afterwards.
double mb_per_second_into(const std::string &output, const std::function<bool()> &run) {
  std::remove(output.c_str());
  double rate = mb_per_second(run);
  std::remove(output.c_str());
  return rate;
}

}  // namespace

int main() {
  const char *tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp != nullptr ? tmp : "/tmp");
  std::string from = folder + "/bench_pump_source." + std::to_string(getpid());
  std::string ours = folder + "/bench_pump_ours." + std::to_string(getpid());
  std::string theirs = folder + "/bench_pump_cp." + std::to_string(getpid());
  if (!make_file(from)) {
    std::fprintf(stderr, "cannot write %s\n", from.c_str());
    return 1;
  }
  double plain = 0, cp = 0, with_md5 = 0, openssl = 0;
  for (int i = 0; i < kRepetitions; ++i) {
    plain = std::max(plain, mb_per_second_into(ours, [&] { return pump(from, ours, nullptr); }));
    cp = std::max(cp, mb_per_second_into(theirs, [&] { return spawn({"cp", from, theirs}); }));
    with_md5 =
        std::max(with_md5, mb_per_second_into(ours, [&] { return pump(from, ours, "MD5"); }));
    openssl = std::max(openssl, mb_per_second([&] { return spawn({"openssl", "md5", from}); }));
  }
  std::remove(from.c_str());
  std::printf("1 GiB file, best of %d runs\n", kRepetitions);
  std::printf("Pipe_Pump copy      %8.1f MB/s   cp          %8.1f MB/s   ratio %.3f\n", plain, cp,
              plain / cp);
  std::printf("Pipe_Pump copy+MD5  %8.1f MB/s   openssl md5 %8.1f MB/s   ratio %.3f\n", with_md5,
              openssl, with_md5 / openssl);
  return 0;
}
