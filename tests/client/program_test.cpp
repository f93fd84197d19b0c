/*
 * Runs the real client without a usable display and checks that it gives up by itself, with a
 * single line of error output, before it has created anything in the sandbox.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/fw_test.h"
#include "program_runner.h"

namespace {

TEST(Program, WithoutADisplayItSaysSoInOneLineAndStartsNothing) {
  // The word "unset" is a marker that becomes nullopt, which removes DISPLAY; the empty string
  // leaves it set but empty.
  for (const char *display : {"", "unset"}) {
    std::map<std::string, std::optional<std::string>> environment = {
        {"DISPLAY",
         std::string(display) == "unset" ? std::nullopt : std::optional<std::string>(display)},
        {"WAYLAND_DISPLAY", std::nullopt}};
    fwtest::ProgramRun run = fwtest::start_program(FWCLIENT_PATH, {"ftp://host/file"}, environment);
    ASSERT_GT(run.pid, 0);
    fwtest::ProgramResult result = fwtest::wait_program(run, 120000);
    EXPECT_NE(result.exit_code, 0) << display;
    // A client killed at the time-out gives -1, which the check for non-zero alone would let
    // through.
    EXPECT_NE(result.exit_code, -1) << display;
    EXPECT_EQ(std::count(result.stderr_text.begin(), result.stderr_text.end(), '\n'), 1)
        << result.stderr_text;
    EXPECT_NE(result.stderr_text.find("no display"), std::string::npos) << result.stderr_text;
    // Nothing was started: no instance folder, no registry store.
    EXPECT_FALSE(std::filesystem::exists(fwtest::sandbox() + "/runtime/Ferrowyn"));
    EXPECT_FALSE(std::filesystem::exists(fwtest::sandbox() + "/registry.sqlite3"));
  }
}

}  // namespace
