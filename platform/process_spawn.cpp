/*
 * Turns command lines into argument vectors, starts children through posix_spawn and collects
 * their exit states. The pid from spawn_program goes either to poll_child, called until it stops
 * returning 1, or to reap_in_background. Using both on one pid makes them compete, since a child
 * can be reaped only once and poll_child may then lose the exit code.
 */
#include "platform/process_spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

extern char **environ;

namespace fwplat {

std::vector<std::string> split_command_line(const char *line) {
  std::vector<std::string> args;
  if (line == nullptr) return args;
  const char *p = line;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') break;
    std::string arg;
    bool quoted = false;
    for (;;) {
      // Backslashes are counted first because their meaning depends on what follows: three before
      // a quote give one backslash and a literal quote, while three before a letter stay three.
      size_t backslashes = 0;
      while (*p == '\\') {
        ++backslashes;
        ++p;
      }
      bool literal = true;  // whether *p belongs to the argument
      if (*p == '"') {
        if (backslashes % 2 == 0) {
          if (quoted && p[1] == '"') {
            ++p;  // "" inside quotes: one literal quote, still quoted
          } else {
            literal = false;
            quoted = !quoted;
          }
        }
        backslashes /= 2;
      }
      arg.append(backslashes, '\\');
      // The end of the line also ends an argument whose quote was never closed.
      if (*p == '\0' || (!quoted && (*p == ' ' || *p == '\t'))) break;
      if (literal) arg += *p;
      ++p;
    }
    // Added even when empty, so a lone "" yields an empty argument.
    args.push_back(std::move(arg));
  }
  return args;
}

int spawn_program(const char *program, const std::vector<std::string> &args,
                  char *const *environment, pid_t *pid) {
  if (args.empty() || pid == nullptr) return EINVAL;
  std::vector<char *> argv;
  argv.reserve(args.size() + 1);
  // The pointers borrow the strings in args, which stay alive until the spawn call returns.
  for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  int err = posix_spawn_file_actions_init(&actions);
  if (err != 0) return err;
  err = posix_spawnattr_init(&attributes);
  if (err != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return err;
  }
  // Like a start without handle inheritance: the child gets only the three
  // standard descriptors, not our sockets and files that lack close-on-exec.
  err = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t no_signals, default_signals;
  sigemptyset(&no_signals);
  sigemptyset(&default_signals);
  // An ignored signal stays ignored across exec, so SIGPIPE has to be reset explicitly.
  sigaddset(&default_signals, SIGPIPE);
  if (err == 0) err = posix_spawnattr_setsigmask(&attributes, &no_signals);
  if (err == 0) err = posix_spawnattr_setsigdefault(&attributes, &default_signals);
  // The mask and the default set take effect only with these flags.
  if (err == 0)
    err = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  if (err == 0) {
    char *const *env = environment != nullptr ? environment : environ;
    if (program != nullptr)
      err = posix_spawn(pid, program, &actions, &attributes, argv.data(), env);
    else
      err = posix_spawnp(pid, argv[0], &actions, &attributes, argv.data(), env);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return err;
}

int poll_child(pid_t pid, int *exit_code) {
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid, &status, WNOHANG);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return 1;
  if (got < 0) return -1;
  // An exit with status 3 gives 3; a child killed by SIGKILL (9) gives 137.
  if (WIFEXITED(status))
    *exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    *exit_code = 128 + WTERMSIG(status);
  else
    *exit_code = 1;
  return 0;
}

void reap_in_background(pid_t pid) {
  try {
    // The pid is captured by value because the thread outlives this call.
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error &) {
    // No thread to spare: the child is reaped when this process ends.
  }
}

}  // namespace fwplat
