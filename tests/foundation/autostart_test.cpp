// The autostart entry: installed into the start-up folder as a Desktop Entry
// that starts the running program hidden, replaced, and removed again; also
// for a program whose path holds a blank (a copy of this suite, run as a
// child process).
#include <fcntl.h>
#include <fwsdk/File.h>
#include <fwsdk/Startup.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/fw_test.h"
#include "foundation/test_files.h"

extern char **environ;

namespace {

// Set in the child run: the file the child writes its findings to.
constexpr const char *kReportVariable = "FWTEST_AUTOSTART_REPORT";

using fwtest::exists;
using fwtest::slurp;

// The application name is empty until the SDK has been started, so the
// entry's name and description are the bare suffixes.
std::string entry_path() { return fwtest::sandbox() + "/config/autostart/- Autostart.desktop"; }

std::string expected_entry(const std::string &exec_program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=- Autostart\n"
         "Comment=\\s- Autostart\n"  // the leading blank kept by the key file's escape
         "Exec=" +
         exec_program + " /hidden\n";
}

class Autostart : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Err_None, File_InitSystem(1, nullptr, nullptr)); }
  void TearDown() override { File_ExitSystem(); }
};

TEST_F(Autostart, InstallWritesTheEntryAndUninstallRemovesIt) {
  const std::string program = std::filesystem::canonical("/proc/self/exe").string();
  ASSERT_EQ(std::string::npos, program.find(' ')) << "the build folder holds a blank";
  ASSERT_EQ(Err_None, Startup_InstallSelf());
  EXPECT_EQ(expected_entry(program), slurp(entry_path()));
  // Installing again replaces the entry.
  ASSERT_EQ(Err_None, Startup_InstallSelf());
  EXPECT_EQ(expected_entry(program), slurp(entry_path()));
  std::vector<std::string> names;
  for (const auto &item :
       std::filesystem::directory_iterator(fwtest::sandbox() + "/config/autostart"))
    names.push_back(item.path().filename().string());
  EXPECT_EQ(std::vector<std::string>{"- Autostart.desktop"}, names);

  EXPECT_EQ(Err_None, Startup_UninstallSelf());
  EXPECT_FALSE(exists(entry_path()));
  EXPECT_EQ(Err_NotFound, Startup_UninstallSelf());
}

TEST(AutostartBeforeStartUp, FolderLookupErrorIsReturned) {
  EXPECT_EQ(Err_NotInited, Startup_InstallSelf());
  EXPECT_EQ(Err_NotInited, Startup_UninstallSelf());
}

// In the child run: install, report the entry's text, uninstall, report the
// results. In the parent run: copy this suite to a folder whose name holds a
// blank and run the same test there.
TEST_F(Autostart, ProgramPathWithABlankIsQuoted) {
  if (const char *report = std::getenv(kReportVariable)) {
    std::ofstream out(report, std::ios::binary);
    out << "program " << std::filesystem::canonical("/proc/self/exe").string() << "\n";
    out << "install " << Startup_InstallSelf() << "\n";
    out << "entry\n" << slurp(entry_path()) << "end\n";
    out << "uninstall " << Startup_UninstallSelf() << "\n";
    out << "left " << exists(entry_path()) << "\n";
    return;
  }
  const std::string folder = fwtest::sandbox() + "/my prog";
  std::filesystem::create_directories(folder);
  const std::string copy = folder + "/suite";
  std::error_code linked;
  std::filesystem::create_hard_link("/proc/self/exe", copy, linked);
  if (linked) std::filesystem::copy_file(std::filesystem::canonical("/proc/self/exe"), copy);
  const std::string report = fwtest::sandbox() + "/report.txt";
  ::setenv(kReportVariable, report.c_str(), 1);
  std::string filter = "--gtest_filter=Autostart.ProgramPathWithABlankIsQuoted";
  char *argv[] = {const_cast<char *>(copy.c_str()), filter.data(), nullptr};
  // The child's own test log would only repeat this one; its findings come
  // through the report.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int spawned = posix_spawn(&child, copy.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::unsetenv(kReportVariable);
  ASSERT_EQ(0, spawned);
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string program = std::filesystem::canonical(copy).string();
  // The child ran in a sandbox of its own; its entry names the copy.
  std::string text = slurp(report);
  std::string expected = "program " + program + "\ninstall 0\nentry\n" +
                         expected_entry("\"" + program + "\"") + "end\nuninstall 0\nleft 0\n";
  EXPECT_EQ(expected, text);
}

}  // namespace
