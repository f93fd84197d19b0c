// An X server of a test's own, so tests that show windows can run side by
// side: Xvfb picks a free display number itself and says which, and keeps
// serving however its clients come and go.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char **environ;

// An X server on a display number it picks itself.
class VirtualDisplay {
  // A busy machine may take long to start the server.
  static constexpr int kDisplayStartMs = 90000;

 public:
  VirtualDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // -noreset: by default the server resets when its last client leaves,
    // and a client that connects during the reset is dropped before its
    // setup is answered. A test's own xdotool polls come and go while the
    // program it started connects: the program then said "the display
    // cannot be opened" and ended (the busier the machine, the more often).
    const char *argv[] = {"Xvfb",    "-displayfd", "3",           "-nolisten", "tcp",
                          "-screen", "0",          "1024x768x24", "-noreset",  nullptr};
    if (::posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char **>(argv), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string number;
    pollfd fd{fds[0], POLLIN, 0};
    char c;
    while (::poll(&fd, 1, kDisplayStartMs) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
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
