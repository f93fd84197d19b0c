/*
 * Starts a child process with an edited copy of the test's environment and its standard error on a
 * pipe, then collects that output and the exit status. start_program hands over the process id and
 * the pipe's read end in a ProgramRun. wait_program drains the pipe while it polls for the end, so
 * that a child that writes a lot does not block on a full pipe. It also closes the read end, so a
 * run can be waited for only once.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

extern char **environ;

namespace fwtest {

ProgramRun start_program(const std::string &path, const std::vector<std::string> &arguments,
                         const std::map<std::string, std::optional<std::string>> &environment) {
  std::vector<std::string> env;
  for (char **e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    // A name in the map is left out here whether it is to be changed or removed, so a changed
    // variable does not appear twice.
    if (environment.count(name) == 0) env.push_back(entry);
  }
  for (const auto &[name, value] : environment)
    if (value) env.push_back(name + "=" + *value);
  std::vector<char *> envp, argv;
  // envp holds bare pointers into these strings, so env must not change from here to the spawn.
  for (std::string &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = arguments;
  args.insert(args.begin(), path);
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  ProgramRun run;
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both pipe ends close on exec, but the copy made as descriptor 2 does not take over that flag
  // and stays open in the child.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  if (::posix_spawn(&run.pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
    run.pid = -1;
  // The parent's own write end is closed below as well; while it stayed open, reading could never
  // reach the end of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  run.stderr_fd = pipe_fds[0];
  return run;
}

ProgramResult wait_program(ProgramRun &run, int timeout_ms) {
  ProgramResult result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int status = 0;
  bool ended = false;
  while (!ended) {
    char buffer[4096];
    pollfd fd{run.stderr_fd, POLLIN, 0};
    if (::poll(&fd, 1, 50) > 0) {
      ssize_t n = ::read(run.stderr_fd, buffer, sizeof buffer);
      if (n > 0) result.stderr_text.append(buffer, static_cast<size_t>(n));
    }
    ended = ::waitpid(run.pid, &status, WNOHANG) == run.pid;
    if (!ended && std::chrono::steady_clock::now() >= deadline) break;
  }
  if (!ended) {
    ::kill(run.pid, SIGKILL);
    ::waitpid(run.pid, &status, 0);
  }
  // What it wrote before it ended (or was killed) is still in the pipe. A
  // child it started may hold the pipe open after it: read until the end
  // or until nothing more comes for a while.
  char buffer[4096];
  ssize_t n;
  pollfd rest{run.stderr_fd, POLLIN, 0};
  while (::poll(&rest, 1, 2000) > 0 && (n = ::read(run.stderr_fd, buffer, sizeof buffer)) > 0)
    result.stderr_text.append(buffer, static_cast<size_t>(n));
  ::close(run.stderr_fd);
  // Death by a signal is reported as a shell does it: SIGABRT, number 6, gives 134.
  if (ended) result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace fwtest
