/*
 * Starts a private X server and runs the desktop client against it, one download per call. The
 * display's constructor blocks until the server has reported its number, and that string is then
 * passed to each run. A run builds an empty profile, points the program's environment at it,
 * assembles the command line from the inside out and lets the caller inspect the downloads before
 * the profile is deleted. The display object must outlive the runs that use it, since its
 * destructor ends the server.
 */
#include "fwclient_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

extern char **environ;

namespace fwbench {

namespace {

// A fresh profile for one run of the program: its own home, XDG folders,
// registry and download folder, gone with the object.
struct Profile {
  std::string folder;
  // The path is the same for each run in a work folder, so only one profile may exist there at a
  // time. Leftovers of an interrupted run are cleared first; a folder that cannot be created
  // throws.
  explicit Profile(const fwbench::WorkFolder &work) : folder(work.file("profile")) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    for (const char *name : {"home", "config", "cache", "data", "runtime", "downloads"})
      std::filesystem::create_directories(folder + "/" + name);
    // The XDG rules require the runtime folder to be accessible to its owner alone.
    std::filesystem::permissions(folder + "/runtime", std::filesystem::perms::owner_all);
  }
  ~Profile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string path(const char *name) const { return folder + "/" + name; }
};

}  // namespace

// Xvfb picks a free display and writes its number to descriptor 3, the pipe's write end. On
// failure display() stays empty.
VirtualDisplay::VirtualDisplay() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The duplicate on 3 survives the exec, while the close-on-exec originals do not.
  posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
  const char *argv[] = {"Xvfb", "-displayfd",   "3",        "-nolisten", "tcp", "-screen",
                        "0",    "1280x1024x24", "-noreset", nullptr};
  if (::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char *const *>(argv), environ) !=
      0)
    pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  // Our write end is closed by now, so if Xvfb exits early the read sees end of file instead of
  // blocking. "99" and a newline give ":99".
  std::string number;
  char byte;
  while (pid_ > 0 && ::read(ends[0], &byte, 1) == 1 && byte != '\n') number += byte;
  ::close(ends[0]);
  if (!number.empty()) display_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  // Without this check, kill with -1 would signal every process the user may signal.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string run_fwclient_download(
    const std::string &display, const WorkFolder &work, const std::string &url, bool hidden,
    rusage *usage, const std::function<std::string(const std::string &downloads)> &take,
    const RunWatch *watch) {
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
  std::vector<std::string> arguments = {FWCLIENT_PATH,
                                        "-quitWhenDone",
                                        "-RemoveOnError",
                                        "-prefNoAskSched",
                                        "-prefDefPath",
                                        profile.path("downloads"),
                                        url};
  // Must precede the insertions below: position 1 follows the program's name only while that name
  // is still first.
  if (hidden) arguments.insert(arguments.begin() + 1, "-hidden");
  if (watch != nullptr) {
    arguments.insert(arguments.begin(), watch->prefix.begin(), watch->prefix.end());
    environment.insert(environment.end(), watch->environment.begin(), watch->environment.end());
  }
  // FWBENCH_WRAP: a command the program runs under, words split at blanks
  // (`strace -f -c -o /tmp/counts` shows where its time goes).
  const char *wrap = std::getenv("FWBENCH_WRAP");
  std::vector<std::string> wrapper;
  // Runs of blanks yield no empty words, and quotes have no special meaning. Unset or empty adds
  // nothing.
  for (const char *at = wrap != nullptr ? wrap : ""; *at != '\0';) {
    const char *end = std::strchr(at, ' ');
    if (end == nullptr) end = at + std::strlen(at);
    if (end > at) wrapper.emplace_back(at, end);
    at = *end == ' ' ? end + 1 : end;
  }
  // The final order is wrapper, watch prefix, program, options, url.
  arguments.insert(arguments.begin(), wrapper.begin(), wrapper.end());
  if (!run_program(arguments, profile.path("home"), environment, usage)) return "fwclient failed";
  // The result is computed before the profile's destructor removes the folder.
  return take(profile.path("downloads"));
}

}  // namespace fwbench
