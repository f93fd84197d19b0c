// Starting, polling and reaping child programs, without a shell.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace fwplat {

// Splits a command line into arguments by the Windows C runtime rules:
// blanks and tabs separate arguments outside double quotes; a double quote
// toggles quoting; 2n backslashes before a quote give n backslashes and the
// quote toggles; 2n+1 backslashes before a quote give n backslashes and a
// literal quote; backslashes not before a quote are literal; "" inside a
// quoted part gives a literal quote and quoting goes on.
std::vector<std::string> split_command_line(const char *line);

// Starts a program with the argument vector `args` (at least one element).
// With a `program` file path that file is run as named; without one the
// first argument is looked up through PATH. `environment` is a NULL-ended
// name=value array for the child, or nullptr to pass the caller's own. The
// child inherits only descriptors 0-2, an empty signal mask and the default
// SIGPIPE action. 0 and the child's pid, or an errno value.
int spawn_program(const char *program, const std::vector<std::string> &args,
                  char *const *environment, pid_t *pid);

// Polls a child without blocking and reaps it once it has ended. 1 while it
// runs; 0 once it has ended, with its exit status or 128 + the signal that
// killed it in *exit_code; -1 when its state cannot be read (not our child,
// or already reaped elsewhere).
int poll_child(pid_t pid, int *exit_code);

// Lets a child run on unattended: a detached thread waits for it so it
// does not stay behind as a zombie.
void reap_in_background(pid_t pid);

}  // namespace fwplat
