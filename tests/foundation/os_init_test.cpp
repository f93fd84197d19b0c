// SDK start-up and shutdown: the names, the argument list, the layers it
// starts and what OS_Exit takes down again.
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Registry.h>
#include <fwsdk/Time.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../sdk/startup/os_init_internal.h"
#include "common/fw_test.h"
#include "test_files.h"

namespace {

using fwtest::program_folder;
using fwtest::sdk;

std::string slot(SystemDirectory number) { return fwtest::system_slot(number); }

// The search resumes one character past each hit, so overlapping occurrences count separately:
// "aa" is found twice in "aaa".
size_t count_of(const std::string &text, const std::string &piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// Takes n numbers from the shared generator and so moves it on. Two lists can only be compared
// when std::srand was given the same seed before each.
std::vector<int> draws(int n) {
  std::vector<int> values;
  for (int i = 0; i < n; ++i) values.push_back(OS_Random());
  return values;
}

const WinOSGUID kGuid = {0x12345678u, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

// Every test leaves the SDK stopped.
class OSInit : public ::testing::Test {
 protected:
  // Runs after every test, also when the body already called OS_Exit itself, so a second OS_Exit
  // on a stopped SDK has to be harmless.
  void TearDown() override {
    OS_Exit(0);
    EXPECT_EQ(0, OS_Inited());
  }
};

TEST_F(OSInit, WithoutANameTheApplicationIsNamedAfterTheProcess) {
  ASSERT_EQ(Err_None, OS_Init(nullptr, OSInit_End));
  EXPECT_EQ(1, OS_Inited());
  EXPECT_EQ("app" + std::to_string(::getpid()), OS_GetApplicationName());
  EXPECT_STREQ("", OS_GetCompanyName());
  // getpwuid gives null for a user id without an entry, so the fatal check has to come before
  // pw_name is read.
  const struct passwd *me = ::getpwuid(::getuid());
  ASSERT_NE(nullptr, me);
  EXPECT_STREQ(me->pw_name, OS_GetUserName());
  EXPECT_EQ(0, OS_GetProcessorEndian());
  // The layers it started are up.
  EXPECT_EQ(program_folder(), slot(SystemDirectory_Program));
  EXPECT_EQ("", fwtest::take_debug_output());
}

TEST_F(OSInit, ASecondStartChangesNothing) {
  ASSERT_EQ(Err_None, OS_Init("First", OSInit_CompanyName, "Maker", OSInit_End));
  // The refused start must leave both names alone, so the check for a running SDK has to come
  // before any argument takes effect.
  EXPECT_EQ(Err_Inited, OS_Init("Second", OSInit_CompanyName, "Other", OSInit_End));
  EXPECT_STREQ("First", OS_GetApplicationName());
  EXPECT_STREQ("Maker", OS_GetCompanyName());
  EXPECT_EQ(1, OS_Inited());
}

TEST_F(OSInit, StartsAgainAfterExit) {
  ASSERT_EQ(Err_None, OS_Init("First", OSInit_CompanyName, "Maker", OSInit_End));
  OS_Exit(0);
  EXPECT_EQ(0, OS_Inited());
  EXPECT_EQ("error 6", slot(SystemDirectory_Program));  // folders are down
  ASSERT_EQ(Err_None, OS_Init("Again", OSInit_End));
  EXPECT_EQ(1, OS_Inited());
  EXPECT_STREQ("Again", OS_GetApplicationName());
  EXPECT_STREQ("", OS_GetCompanyName());  // cleared by every start
  EXPECT_EQ(program_folder(), slot(SystemDirectory_Program));
}

TEST_F(OSInit, ARepeatedCodeIsReportedOnceAndTheLaterValueCounts) {
  ASSERT_EQ(Err_None,
            OS_Init("App", OSInit_CompanyName, "First", OSInit_CompanyName, "Second", OSInit_End));
  EXPECT_STREQ("Second", OS_GetCompanyName());
  std::string out = fwtest::take_debug_output();
  // The message is counted instead of only searched for, because one repetition must give exactly
  // one report.
  EXPECT_EQ(1u, count_of(out, "#### Error: OS_Init: Initialized same variable twice!\n")) << out;
}

// 1023 characters and the terminator fill 1024 bytes. The cache folder is given explicitly because
// the default one is built from the company and application names and would carry both long names
// in its path.
TEST_F(OSInit, AnApplicationNameLongerThanTheBufferIsCut) {
  std::string long_name(1500, 'n');
  ASSERT_EQ(Err_None,
            OS_Init(long_name.c_str(), OSInit_CompanyName, long_name.c_str(), OSInit_CacheFolder,
                    sdk(fwtest::sandbox() + "/c").c_str(), OSInit_End));
  EXPECT_EQ(std::string(1023, 'n'), OS_GetApplicationName());
  EXPECT_EQ(std::string(1023, 'n'), OS_GetCompanyName());
}

// A bad code stops the start: nothing is started, the report names the code
// and the one before it, and the codes that act at once stay done.
TEST_F(OSInit, ABadCodeStartsNothing) {
  // The report field is the tail of the message: the bad code, then the last code accepted before
  // it. The company name is code 3, and 0 stands there when nothing was accepted yet.
  struct Case {
    const char *name;
    int bad;
    bool company_first;
    const char *report;
  } cases[] = {
      {"first code 14", 14, false, "14, last good code was 0"},
      {"negative after company", -1, true, "-1, last good code was 3"},
      {"large after company", 40, true, "40, last good code was 3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Drops what was printed before this round, since the comparison below expects the report and
    // nothing else.
    fwtest::take_debug_output();
    Err result = c.company_first ? OS_Init("Bad", OSInit_CompanyName, "Kept", c.bad, OSInit_End)
                                 : OS_Init("Bad", c.bad, OSInit_End);
    EXPECT_EQ(Err_Fail, result);
    EXPECT_EQ(0, OS_Inited());
    EXPECT_EQ("error 6", slot(SystemDirectory_Program));
    // The company name is stored while the list is still being read, so it survives the failure
    // that follows it.
    EXPECT_STREQ(c.company_first ? "Kept" : "", OS_GetCompanyName());
    EXPECT_EQ(std::string("#### Error: OS_Init: Error parsing init code ") + c.report + "\n",
              fwtest::take_debug_output());
    OS_Exit(-1);  // as after every failed start; must do nothing
    EXPECT_EQ(0, OS_Inited());
  }
  // A good start works afterwards.
  EXPECT_EQ(Err_None, OS_Init(nullptr, OSInit_End));
}

TEST_F(OSInit, WithoutSeedingTheRandomSequenceRepeats) {
  std::srand(77);
  // The reference sequence is drawn before any start, straight from seed 77.
  std::vector<int> expected = draws(8);
  // The second round shows that neither OS_Exit nor a restart touches the generator.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    // The draws of the previous step moved the generator, so the seed is set again before each
    // start.
    std::srand(77);
    ASSERT_EQ(Err_None, OS_Init(nullptr, OSInit_NoRandomSeed, OSInit_End));
    EXPECT_EQ(expected, draws(8));
    OS_Exit(0);
  }
}

TEST_F(OSInit, TheRandomGeneratorIsSeededWithTheTimeInSeconds) {
  // Puts the generator in a known state, so that a start which did not seed would go on with the
  // sequence of 77.
  std::srand(77);
  Time before, after;
  // The start happens between the two readings, so the second it used as seed lies in the range
  // from before to after.
  Time_Get(&before);
  ASSERT_EQ(Err_None, OS_Init(nullptr, OSInit_End));
  Time_Get(&after);
  // Must be drawn before the loop, which seeds the generator anew for each candidate.
  std::vector<int> got = draws(8);
  bool matched = false;
  // Tries every second in the range. With before at 100 and after at 101, the seeds 100 and 101
  // are tried, which covers a start that falls on the change of a second.
  for (uint32_t s = before.seconds; s <= after.seconds && !matched; ++s) {
    std::srand(s);
    matched = draws(8) == got;
  }
  EXPECT_TRUE(matched);
}

// Where the cache slot points for the folder arguments of the list.
TEST_F(OSInit, FolderCodesReachTheStandardFolders) {
  const std::string box = fwtest::sandbox();
  const std::string given = sdk(box + "/given-cache");
  struct Case {
    const char *name;
    int code;  // OSInit_CacheFolder, OSInit_NoStandardFolders or OSInit_End
    // Passed on only with OSInit_CacheFolder; the other rows leave it empty.
    std::string cache_argument;
    std::string expected_cache;
  } cases[] = {
      {"given cache folder", OSInit_CacheFolder, given, given},
      {"empty cache folder counts as none", OSInit_CacheFolder, "", sdk(box + "/cache/Maker/Prog")},
      {"no cache folder", OSInit_End, "", sdk(box + "/cache/Maker/Prog")},
      {"no standard folders", OSInit_NoStandardFolders, "", program_folder()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Err result = Err_Fail;
    // The cache folder code is followed by a string and needs its own call, because a variadic
    // list must match what the reader takes for each code. In the other call c.code may itself be
    // OSInit_End, which closes the list and leaves the one after it surplus.
    if (c.code == OSInit_CacheFolder)
      result = OS_Init("Prog", OSInit_CompanyName, "Maker", OSInit_CacheFolder,
                       c.cache_argument.c_str(), OSInit_End);
    else
      result = OS_Init("Prog", OSInit_CompanyName, "Maker", c.code, OSInit_End);
    ASSERT_EQ(Err_None, result);
    EXPECT_EQ(c.expected_cache, slot(SystemDirectory_Cache));
    // Without this the next round would get Err_Inited and keep the folders of this one.
    OS_Exit(0);
  }
}

TEST_F(OSInit, TheLogPathReachesTheLogFile) {
  std::string log = fwtest::sandbox() + "/sdk-log.txt";
  ASSERT_EQ(Err_None, OS_Init("Prog", OSInit_LogPath, sdk(log).c_str(), OSInit_End));
  ASSERT_NE(nullptr, File_GetSystem(0, FileOpenMode_Write));
  struct stat st;
  // Looks for the file under its host path, not the form given to the SDK, so the check does not
  // depend on the SDK's own path handling.
  EXPECT_EQ(0, ::stat(log.c_str(), &st));
}

// The instance handle and the registry identity come down with OS_Exit only
// when the list named the Win32 part itself.
TEST_F(OSInit, TheWin32PartComesDownOnlyWhenAskedFor) {
  // Any distinct address will do as a handle; it is only compared, never read through.
  int handle_target = 0;
  void *handle = &handle_target;
  // The round without code 2 goes first. Its handle and registry identity outlive OS_Exit, and the
  // round with code 2 then clears them, so nothing is left behind for later tests.
  for (bool with_win32 : {false, true}) {
    SCOPED_TRACE(with_win32 ? "with code 2" : "without code 2");
    // The instance code takes two arguments, a pointer and a word. The cast matters: a plain 5
    // would travel through the variadic list as an int, not as an intptr_t.
    Err result = with_win32 ? OS_Init(nullptr, OSInit_Win32, OSInit_Instance, handle,
                                      static_cast<intptr_t>(5), OSInit_Ole, OSInit_RegistryID,
                                      &kGuid, OSInit_End)
                            : OS_Init(nullptr, OSInit_Instance, handle, static_cast<intptr_t>(5),
                                      OSInit_Ole, OSInit_RegistryID, &kGuid, OSInit_End);
    ASSERT_EQ(Err_None, result);
    EXPECT_EQ(handle, WinOS_GetInstance());
    const WinOSGUID *id = WinOSRegistry_GetID(0);
    ASSERT_NE(nullptr, id);
    // Compared by content, which holds whether the library keeps the pointer or a copy.
    EXPECT_EQ(0, std::memcmp(&kGuid, id, sizeof kGuid));
    OS_Exit(0);
    EXPECT_EQ(with_win32 ? nullptr : handle, WinOS_GetInstance());
    EXPECT_EQ(with_win32, WinOSRegistry_GetID(0) == nullptr);
  }
}

// ---- The argument list on its own ----

fwsdk::OSInitList read_list(Err *result, ...) {
  fwsdk::OSInitList list;
  va_list args;
  va_start(args, result);
  *result = fwsdk::os_init_read_list(args, &list);
  va_end(args);
  return list;
}

// Builds the mask the reader keeps in seen, one bit per code: bits({0, 2}) is 1 | 4 = 5. Codes
// must lie between 0 and 31 for the shift to be valid.
uint32_t bits(std::initializer_list<int> codes) {
  uint32_t mask = 0;
  for (int code : codes) mask |= 1u << code;
  return mask;
}

TEST(OSInitList, EveryArgumentLandsInItsField) {
  int target = 0;
  Err result = Err_Fail;
  fwsdk::OSInitList list =
      read_list(&result, OSInit_LogPath, "log", OSInit_CompanyName, "co", OSInit_Instance,
                static_cast<void *>(&target), static_cast<intptr_t>(-7), OSInit_RegistryID, &kGuid,
                OSInit_CacheFolder, "cache", OSInit_PrefsFileName, "prefs", OSInit_End);
  ASSERT_EQ(Err_None, result);
  EXPECT_STREQ("log", list.log_path);
  EXPECT_STREQ("co", list.company_name);
  // The pointer itself is expected back: the reader stores the arguments without copying what they
  // point at.
  EXPECT_EQ(&target, list.instance);
  EXPECT_EQ(-7, list.instance_word);
  EXPECT_EQ(&kGuid, list.registry_id);
  EXPECT_STREQ("cache", list.cache_folder);
  EXPECT_STREQ("prefs", list.prefs_file_name);
  // Bit 0 is OSInit_End, so a list that was read to its end has that bit as well as those of its
  // six codes.
  EXPECT_EQ(bits({0, 1, 3, 4, 6, 12, 13}), list.seen);
  EXPECT_EQ("", fwtest::take_debug_output());
}

TEST(OSInitList, SwitchCodesAreOnlyCounted) {
  Err result = Err_Fail;
  fwsdk::OSInitList list =
      read_list(&result, OSInit_Win32, OSInit_Ole, OSInit_NoStandardFolders, OSInit_NoRandomSeed,
                OSInit_NoPrefsFile, OSInit_NoSysLogFile, OSInit_NoServerStats, OSInit_End);
  ASSERT_EQ(Err_None, result);
  // These codes take no argument. If the reader took one for any of them, it would swallow the
  // next code and that bit would be missing here.
  EXPECT_EQ(bits({0, 2, 5, 7, 8, 9, 10, 11}), list.seen);
  EXPECT_EQ(nullptr, list.prefs_file_name);
  EXPECT_EQ(nullptr, list.log_path);
}

TEST(OSInitList, ABadCodeKeepsWhatWasReadBeforeIt) {
  Err result = Err_None;
  fwsdk::OSInitList list =
      read_list(&result, OSInit_PrefsFileName, "p", OSInit_NoPrefsFile, 14, OSInit_End);
  EXPECT_EQ(Err_Fail, result);
  EXPECT_STREQ("p", list.prefs_file_name);
  EXPECT_TRUE(list.has(OSInit_NoPrefsFile));
  // Reading stopped at 14 and never reached the end code, so a missing bit 0 marks a list that was
  // cut short.
  EXPECT_FALSE(list.has(OSInit_End));
  EXPECT_EQ("#### Error: OS_Init: Error parsing init code 14, last good code was 9\n",
            fwtest::take_debug_output());
}

// A slash counts only when there is no backslash. When nothing is left after the separator, as
// with "DOMAIN\", the default name is used just as for null.
TEST(OSInitUserName, KeepsTheTextAfterTheLastSeparator) {
  struct Case {
    const char *system;
    const char *kept;
  } cases[] = {
      {"joe", "joe"},
      {"DOMAIN\\joe", "joe"},
      {"a\\b/c", "b/c"},  // a backslash wins over a slash
      {"home/joe", "joe"},
      {"", "Default User"},
      {"DOMAIN\\", "Default User"},
      {nullptr, "Default User"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.system != nullptr ? c.system : "(null)");
    EXPECT_STREQ(c.kept, fwsdk::os_init_short_user_name(c.system));
  }
}

}  // namespace
