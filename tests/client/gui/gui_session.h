// What the tests of the program's windows share: an X server of their own,
// waits, screenshots into the build folder and xdotool.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_runner.h"

extern char **environ;

namespace {

inline bool wait_until(const std::function<bool()> &condition, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

// An X server on a display number it picks itself.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char *argv[] = {"Xvfb",    "-displayfd", "3",           "-nolisten", "tcp",
                          "-screen", "0",          "1024x768x24", nullptr};
    if (::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char **>(argv), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string number;
    pollfd fd{fds[0], POLLIN, 0};
    char c;
    while (::poll(&fd, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string &name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// The environment of a program run on the display: its debug log in the
// sandbox, the leak suppressions of the toolkit's libraries.
inline std::map<std::string, std::optional<std::string>> program_environment(
    const std::string &display, const std::string &log_path) {
  return {{"DISPLAY", display},
          {"WAYLAND_DISPLAY", std::nullopt},
          {"NO_AT_BRIDGE", std::string("1")},
          {"FWSDK_DEBUG", log_path},
          {"LSAN_OPTIONS", std::string("suppressions=") + LSAN_SUPPRESSIONS}};
}

// A local folder below the sandbox (a folder "beta", a file "alpha.txt")
// as the explore profile "Sandbox Site", in the file the program reads at
// start.
inline void write_sandbox_site_profile(const std::string &sandbox) {
  const std::filesystem::path site = std::filesystem::path(sandbox) / "site";
  std::filesystem::create_directories(site / "beta");
  std::ofstream(site / "alpha.txt") << "alpha";
  const std::filesystem::path profiles =
      std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "Nembrix";
  std::filesystem::create_directories(profiles);
  std::ofstream(profiles / "ExploreProfiles.txt")
      << "Name=Sandbox Site\nProtocol=file\nStartPath=" << site.string() << "\n";
}

inline void screenshot(const std::string &display, const std::string &name) {
  std::string path = std::string(SCREENSHOT_FOLDER) + "/" + name + ".png";
  fwtest::ProgramRun run =
      fwtest::start_program("/usr/bin/import", {"-window", "root", path}, {{"DISPLAY", display}});
  fwtest::wait_program(run, 20000);
}

// The transfer entry cache files anywhere below a folder.
inline std::vector<std::filesystem::path> entry_cache_files(const std::string &root) {
  std::vector<std::filesystem::path> found;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(root, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    if (it->path().filename().string().rfind("qrtEntry", 0) == 0) found.push_back(it->path());
  return found;
}

// Runs a program (looked up in PATH) with the environment given; its
// standard output.
inline std::string program_output(std::vector<std::string> words, char **envp) {
  int fds[2];
  if (::pipe(fds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  char buffer[256];
  ssize_t n;
  while (pid > 0 && (n = ::read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
  ::close(fds[0]);
  if (pid > 0) ::waitpid(pid, nullptr, 0);
  return out;
}

// Runs xdotool on the display; its standard output.
inline std::string xdotool(const std::string &display, const std::vector<std::string> &arguments) {
  std::vector<std::string> words = {"xdotool"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env_words = {"DISPLAY=" + display};
  std::vector<char *> envp = {env_words[0].data(), nullptr};
  return program_output(std::move(words), envp.data());
}

// The first visible window on the display whose name holds the text; ""
// when none shows within the time given.
inline std::string visible_window_on(const std::string &display, const std::string &name,
                                     int timeout_ms) {
  std::string id;
  wait_until(
      [&] {
        std::istringstream lines(xdotool(display, {"search", "--onlyvisible", "--name", name}));
        std::getline(lines, id);
        return !id.empty();
      },
      timeout_ms);
  return id;
}

}  // namespace
