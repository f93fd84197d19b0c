#include "platform/process_spawn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

TEST(SplitCommandLine, FollowsTheWindowsRuntimeRules) {
  const struct {
    const char *line;
    Args args;
  } cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"prog", {"prog"}},
      {"  prog  a\tb  ", {"prog", "a", "b"}},
      {"prog \"a b\" c", {"prog", "a b", "c"}},
      {"prog a\"b c\"d", {"prog", "ab cd"}},  // quotes group inside a word
      {"prog \"\"", {"prog", ""}},            // an empty quoted argument
      {"prog \"\" x", {"prog", "", "x"}},
      {"prog a\\\\b", {"prog", "a\\\\b"}},           // backslashes alone are literal
      {"prog a\\\\\"b c\"", {"prog", "a\\b c"}},     // 2n backslashes + quote: n, toggle
      {"prog a\\\"b", {"prog", "a\"b"}},             // 2n+1 backslashes + quote: literal
      {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},       // three backslashes + quote
      {"prog \"a\"\"b\" c", {"prog", "a\"b", "c"}},  // "" inside quotes: a quote
      {"prog \"a\"\"b c\"", {"prog", "a\"b c"}},     // ... and quoting goes on
      {"prog \"unterminated arg", {"prog", "unterminated arg"}},
      {"prog C:\\dir\\", {"prog", "C:\\dir\\"}},
      {"prog 'single quotes' $HOME;x|y", {"prog", "'single", "quotes'", "$HOME;x|y"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(fwplat::split_command_line(c.line), c.args);
  }
  EXPECT_TRUE(fwplat::split_command_line(nullptr).empty());
}

}  // namespace
