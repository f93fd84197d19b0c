// Runs the built setupcmd as a child process, feeding its standard input and
// collecting its standard output and exit code.
#pragma once

#include <string>
#include <vector>

namespace setupcmd_test {

struct Result {
  std::string output;
  int exit_code = -1;
};

// Runs setupcmd with the given words (argv[0] is the binary's path). With
// folder set, the child starts there. The environment (the test's sandbox)
// is inherited.
Result run(const std::vector<std::string> &words, const std::string &input = std::string(),
           const std::string &folder = std::string());

// The path of the binary under test.
const char *binary();

std::string read_file(const std::string &path);
int file_mode(const std::string &path);  // permission bits, -1 when missing
bool exists(const std::string &path);    // without following a last symbolic link

}  // namespace setupcmd_test
