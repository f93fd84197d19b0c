// -prompt: asks for a line of input and stores it in a batch file.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "commands.h"
#include "replacing_file.h"
#include "terminal.h"

namespace setupcmd {

namespace {

constexpr std::size_t kMaxInput = 511;

// Reads a line, key by key, without echo: backspace removes the last
// character; Enter or the end of input ends the line. Returns false when the
// line is longer than kMaxInput.
bool read_hidden_line(std::string &line) {
  RawKeys keys;
  bool too_long = false;
  for (;;) {
    int key = keys.next();
    if (key < 0 || key == '\r' || key == '\n') break;
    if (key == '\b' || key == 0x7f) {
      if (!line.empty()) line.pop_back();
      continue;
    }
    if (line.size() >= kMaxInput) {
      too_long = true;
      continue;
    }
    line += static_cast<char>(key);
  }
  return !too_long;
}

bool read_plain_line(std::string &line) {
  int c;
  while ((c = std::getchar()) != EOF && c != '\n') line += static_cast<char>(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();  // a DOS line end
  return line.size() <= kMaxInput;
}

}  // namespace

int prompt_for_input(const Options &options) {
  const std::string &label = options.values[0];
  const std::string &variable = options.values[1];
  const std::string &batch_file = options.values[2];
  if (!is_variable_name(variable)) {
    std::printf("Invalid variable name (%s)\n", variable.c_str());
    return kExitFailure;
  }
  std::fputs(label.c_str(), stdout);
  std::fflush(stdout);
  std::string line;
  bool fits = options.password ? read_hidden_line(line) : read_plain_line(line);
  std::printf("\n");
  if (!fits) {
    std::printf("Input longer than %zu characters\n", kMaxInput);
    return kExitFailure;
  }
  if (has_line_end(line)) {
    std::printf("Input holds a line end\n");
    return kExitFailure;
  }
  write_batch_assignment(batch_file, variable, line);  // reports its own failure
  return 0;
}

}  // namespace setupcmd
