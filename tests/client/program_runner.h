// Runs fwclient as a child process of a test, with the test's sandbox
// environment and a few changes, and collects its standard error.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fwtest {

struct ProgramRun {
  pid_t pid = -1;
  int stderr_fd = -1;
};

// Starts the program; a variable mapped to nothing is removed.
ProgramRun start_program(const std::string &path, const std::vector<std::string> &arguments,
                         const std::map<std::string, std::optional<std::string>> &environment);

struct ProgramResult {
  int exit_code = -1;  // -1 when it did not end in time (it was then killed)
  std::string stderr_text;
};

// Waits up to the time-out for the program to end.
ProgramResult wait_program(ProgramRun &run, int timeout_ms);

}  // namespace fwtest
