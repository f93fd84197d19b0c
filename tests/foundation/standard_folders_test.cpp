// The standard folder table, the log file path and the log file; and the
// free-name functions that depend on a started layer.
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/fw_test.h"
#include "test_files.h"

namespace {

// The application name the folders use: the started SDK's, or before start-up
// "app" and the process id.
std::string application_name() {
  std::string name = OS_GetApplicationName();
  return name.empty() ? "app" + std::to_string(::getpid()) : name;
}

using fwtest::program_folder;
using fwtest::sdk;

// Takes a native path, so SDK paths must be converted first. A link to a folder counts as a
// folder.
bool is_folder(const std::string &native) {
  struct stat st;
  return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string slot(SystemDirectory number) { return fwtest::system_slot(number); }

// The layer is shut down after each test, because a second start without that is refused with
// Err_Inited. The cache path is kept in native form for the folder checks and converted when it is
// passed on.
class StandardFolders : public ::testing::Test {
 protected:
  void TearDown() override { File_ExitSystem(); }
  std::string cache_ = fwtest::sandbox() + "/given-cache";
};

TEST_F(StandardFolders, SlotsComeFromTheXdgFolders) {
  ASSERT_EQ(Err_None, File_InitSystem(1, nullptr, sdk(cache_).c_str()));
  const std::string &box = fwtest::sandbox();
  EXPECT_EQ(program_folder(), slot(SystemDirectory_Program));
  EXPECT_EQ(sdk(cache_), slot(SystemDirectory_Cache));
  EXPECT_TRUE(is_folder(cache_));
  EXPECT_EQ(sdk(box + "/home/Desktop"), slot(SystemDirectory_Desktop));
  EXPECT_EQ(sdk(box + "/config"), slot(SystemDirectory_ApplicationData));
  // The start-up and programs folders are kept in native form.
  EXPECT_EQ(box + "/config/autostart", slot(SystemDirectory_Startup));
  EXPECT_TRUE(is_folder(box + "/config/autostart"));
  EXPECT_EQ("/C|/etc", slot(SystemDirectory_Windows));
  EXPECT_EQ(box + "/data/applications", slot(SystemDirectory_Programs));
  std::string user_cache = slot(SystemDirectory_UserCache);
  // A position of 0 means the path starts with the cache folder; what follows is left open.
  EXPECT_EQ(0u, user_cache.find(sdk(cache_)));
  char out[1024];
  // The table has no entry 9, so the number is refused instead of yielding some path.
  EXPECT_EQ(Err_Invalid, Directory_GetSystem(9, out));
  EXPECT_EQ(Err_None, File_GetSysDir(SystemDirectory_Windows, out));
  EXPECT_STREQ("/C|/etc", out);
  std::string temporary = slot(SystemDirectory_Temporary);
  EXPECT_EQ(0u, temporary.find("/C|/")) << temporary;
}

TEST_F(StandardFolders, DesktopFallsBackToTheProgramFolder) {
  ::setenv("XDG_DESKTOP_DIR", "relative/not/used", 1);
  ::setenv("HOME", "/proc/no-home", 1);
  // Both ways to a desktop folder are closed before start-up: the variable holds a relative path,
  // and no folder can be made below /proc. What remains is a folder beside the program, the
  // application name with "Desk" added, so "app12" would give "app12Desk".
  ASSERT_EQ(Err_None, File_InitSystem(1, nullptr, sdk(cache_).c_str()));
  std::string expected = program_folder() + "/" + application_name() + "Desk";
  EXPECT_EQ(expected, slot(SystemDirectory_Desktop));
  char native[1024];
  // The folder check and the clean-up need the native form. The folder lies outside the sandbox,
  // so the test removes it itself.
  ASSERT_EQ(Err_None, WinOSFile_FileNameToDOSName(expected.c_str(), native));
  EXPECT_TRUE(is_folder(native));
  ::rmdir(native);
}

TEST_F(StandardFolders, VanishedFolderIsLookedUpAgain) {
  ASSERT_EQ(Err_None, File_InitSystem(1, nullptr, sdk(cache_).c_str()));
  std::string desktop = fwtest::sandbox() + "/home/Desktop";
  // A successful rmdir also shows that start-up had created the folder and left it empty.
  ASSERT_EQ(0, ::rmdir(desktop.c_str()));
  // Asking for the slot is what brings the folder back, so this must come before the check that it
  // exists.
  EXPECT_EQ(sdk(desktop), slot(SystemDirectory_Desktop));
  EXPECT_TRUE(is_folder(desktop));

  // Moved elsewhere meanwhile: the new place is found.
  std::string moved = fwtest::sandbox() + "/home/Schreibtisch";
  ::rmdir(desktop.c_str());
  ::setenv("XDG_DESKTOP_DIR", moved.c_str(), 1);
  // The folder is gone once more and the variable has changed since start-up, so the lookup must
  // read the environment anew and not repeat the old answer.
  EXPECT_EQ(sdk(moved), slot(SystemDirectory_Desktop));
}

TEST_F(StandardFolders, FlagZeroKeepsEverythingInTheProgramFolder) {
  // With flag 0 even the cache path given here is passed over in favour of the program folder.
  ASSERT_EQ(Err_None, File_InitSystem(0, nullptr, sdk(cache_).c_str()));
  std::string program = program_folder();
  EXPECT_EQ(program, slot(SystemDirectory_Cache));
  EXPECT_EQ(program, slot(SystemDirectory_ApplicationData));
  EXPECT_EQ(program, slot(SystemDirectory_UserCache));
  // The folders the system provides are still looked up.
  EXPECT_EQ(sdk(fwtest::sandbox() + "/home/Desktop"), slot(SystemDirectory_Desktop));
  EXPECT_EQ("/C|/etc", slot(SystemDirectory_Windows));
}

TEST_F(StandardFolders, StartedOnceAndNotBefore) {
  // Prefilled to show that a refused call still empties the output.
  char out[1024] = "junk";
  EXPECT_EQ(Err_NotInited, Directory_GetSystem(SystemDirectory_Program, out));
  EXPECT_STREQ("", out);
  EXPECT_EQ(Err_NotInited, File_UniquifyName("/C|/tmp", "x", nullptr, out));
  EXPECT_EQ(Err_NotInited, File_SetSystemPath(0, "/C|/x.log"));
  EXPECT_EQ(nullptr, File_GetSystem(0, 2));
  ASSERT_EQ(Err_None, File_InitSystem(1, nullptr, sdk(cache_).c_str()));
  // A second start fails whatever its arguments; only File_ExitSystem makes a new one possible.
  EXPECT_EQ(Err_Inited, File_InitSystem(1, nullptr, nullptr));
  File_ExitSystem();
  EXPECT_EQ(Err_None, File_InitSystem(1, nullptr, sdk(cache_).c_str()));
}

// Three start-ups, each with another form of log path: an existing folder, to which the
// application name and ".log" are added; none, with the file named afterwards; and a path in a
// folder that doesn't exist.
TEST_F(StandardFolders, LogPathRulesAndTheLogFile) {
  std::string logs = fwtest::sandbox() + "/logs";
  ::mkdir(logs.c_str(), 0700);
  // Taken before start-up, yet it must equal the name the log file gets afterwards.
  std::string app = application_name();
  ASSERT_EQ(Err_None, File_InitSystem(1, sdk(logs).c_str(), sdk(cache_).c_str()));
  File *log = File_GetSystem(0, 2);
  ASSERT_NE(nullptr, log);
  EXPECT_EQ(sdk(logs) + "/" + app + ".log", File_GetName(log));
  // The file is opened once and the same pointer is handed to later callers. Log 0 is the only one
  // of the two numbers tried that exists.
  EXPECT_EQ(log, File_GetSystem(0, 2));
  EXPECT_EQ(nullptr, File_GetSystem(1, 2));
  // The path can't change once the log is open, whereas the later call at the second start-up
  // comes before the first use and succeeds.
  EXPECT_EQ(Err_Inited, File_SetSystemPath(0, "/C|/x.log"));
  EXPECT_EQ(Err_Parameter, File_SetSystemPath(1, "/C|/x.log"));
  // Closing reports success but leaves the file open, as the write that follows proves.
  EXPECT_EQ(0, File_Close(log));  // the log file outlives its callers
  uint32_t count = 0;
  EXPECT_EQ(Err_None, File_Write(log, 2, "ok", &count));
  File_ExitSystem();

  ASSERT_EQ(Err_None, File_InitSystem(1, nullptr, sdk(cache_).c_str()));
  EXPECT_EQ(Err_None, File_SetSystemPath(0, (sdk(logs) + "/named.txt").c_str()));
  // Fetched again, because the earlier pointer belongs to the layer that was shut down.
  log = File_GetSystem(0, 2);
  ASSERT_NE(nullptr, log);
  EXPECT_EQ(sdk(logs) + "/named.txt", File_GetName(log));
  File_ExitSystem();

  ASSERT_EQ(Err_None, File_InitSystem(1, (sdk(logs) + "/sub/").c_str(), sdk(cache_).c_str()));
  EXPECT_EQ(nullptr, File_GetSystem(0, 2));  // logs/sub does not exist
}

TEST_F(StandardFolders, UniquifyNameGivesAFreeName) {
  ASSERT_EQ(Err_None, File_InitSystem(1, nullptr, sdk(cache_).c_str()));
  std::string folder = sdk(fwtest::sandbox());
  char first[1024];
  char second[1024];
  ::srand(7);
  ASSERT_EQ(Err_None, File_UniquifyName(folder.c_str(), "dirList", ".tmp", first));
  // The extra 1 skips the '/' between folder and name.
  std::string name = std::string(first).substr(folder.size() + 1);
  EXPECT_EQ(0u, name.find("dirList"));
  // The last ".tmp" must start four characters before the end, so the extension closes the name.
  EXPECT_EQ(name.size() - 4, name.rfind(".tmp"));
  // The same random sequence again finds the first name taken.
  char native[1024];
  ASSERT_EQ(Err_None, WinOSFile_FileNameToDOSName(first, native));
  // The helper takes a path relative to the sandbox, so the native prefix and its '/' are cut off.
  // The empty file makes the first name taken.
  fwtest::write_sandbox_file(std::string(native).substr(fwtest::sandbox().size() + 1), "");
  ::srand(7);
  ASSERT_EQ(Err_None, File_UniquifyName(folder.c_str(), "dirList", nullptr, second));
  EXPECT_STRNE(first, second);
  EXPECT_EQ(Err_None, File_UniquifyName(folder.c_str(), "dirList", ".tmp", second));
  EXPECT_STRNE(first, second);
}

TEST(FileNumberName, FirstFreeNumberedName) {
  // The folder name has a '.' of its own, which tells a search in the last path part from one in
  // the whole path.
  std::string d = fwtest::sandbox() + "/d.x";
  ::mkdir(d.c_str(), 0700);
  char out[1024];
  EXPECT_EQ(Err_None, File_NumberName(sdk(d + "/a.txt").c_str(), out));
  EXPECT_EQ(sdk(d + "/a.txt"), out);  // missing: the path itself

  fwtest::write_sandbox_file("d.x/a.txt", "");
  EXPECT_EQ(Err_None, File_NumberName(sdk(d + "/a.txt").c_str(), out));
  EXPECT_EQ(sdk(d + "/a.0.txt"), out);
  fwtest::write_sandbox_file("d.x/a.0.txt", "");
  fwtest::write_sandbox_file("d.x/a.1.txt", "");
  EXPECT_EQ(Err_None, File_NumberName(sdk(d + "/a.txt").c_str(), out));
  // Numbers are tried upwards from 0; with 0 and 1 taken, 2 is the first free one.
  EXPECT_EQ(sdk(d + "/a.2.txt"), out);

  // No extension: the number goes at the end; a '.' in the folder is not one.
  fwtest::write_sandbox_file("d.x/plain", "");
  EXPECT_EQ(Err_None, File_NumberName(sdk(d + "/plain").c_str(), out));
  EXPECT_EQ(sdk(d + "/plain.0"), out);
  // Numbers 0 to 39 are taken, which leads to 40: the search goes past one digit and adds no
  // padding.
  for (int i = 0; i < 40; ++i) fwtest::write_sandbox_file("d.x/plain." + std::to_string(i), "");
  EXPECT_EQ(Err_None, File_NumberName(sdk(d + "/plain").c_str(), out));
  EXPECT_EQ(sdk(d + "/plain.40"), out);

  // A missing file in an existing folder is fine, as at the start of this test, but a missing
  // folder is an error.
  EXPECT_EQ(Err_Invalid, File_NumberName(sdk(d + "/none/a.txt").c_str(), out));
}

}  // namespace
