/*
 * Checks how a folder number, a set of names and a create flag become a path, with environment
 * variables steering most of the results. Expected paths lie under the test sandbox, so the tests
 * count on the home and XDG variables already pointing there, and some then change them. Success
 * is 0; 4 refuses a bad name or number, 8 means the folder is not there or cannot be one, and 13
 * rejects a temporary folder that is not private.
 */
#include "platform/standard_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/fw_test.h"

namespace {

using fwplat::FolderNames;

// The order is application, company, user; paths put the company before the application, as in
// cache/MyCompany/MyApp/alice.
const FolderNames kNames{"MyApp", "MyCompany", "alice"};

// Uses lstat, so a symbolic link reports its own mode and not that of its target.
mode_t mode_of(const std::string &path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return static_cast<mode_t>(-1);
  return st.st_mode & 07777;
}

// A failure is recorded without ending the test, and the string is returned as the call left it.
std::string folder(int number, bool create = true, const FolderNames &names = kNames) {
  std::string out;
  int result = fwplat::standard_folder(number, names, create, &out);
  EXPECT_EQ(result, 0) << "folder " << number;
  return out;
}

TEST(StandardFolders, EachNumberFromTheEnvironment) {
  const std::string box = fwtest::sandbox();
  struct Case {
    int number;
    std::string expected;
  } cases[] = {
      {fwplat::kTemporaryFolder, box + "/runtime/MyApp"},
      {fwplat::kCacheFolder, box + "/cache/MyCompany/MyApp"},
      {fwplat::kDesktopFolder, box + "/home/Desktop"},
      {fwplat::kApplicationDataFolder, box + "/config"},
      {fwplat::kStartupFolder, box + "/config/autostart"},
      {fwplat::kWindowsFolder, "/etc"},
      {fwplat::kProgramsFolder, box + "/data/applications"},
      {fwplat::kUserCacheFolder, box + "/cache/MyCompany/MyApp/alice"},
  };
  for (const Case &c : cases) {
    std::string out;
    // These three are expected to exist beforehand. The others must give 8 until they are created,
    // so this probe has to come before the creating call below.
    if (c.number != fwplat::kWindowsFolder && c.number != fwplat::kDesktopFolder &&
        c.number != fwplat::kApplicationDataFolder) {
      EXPECT_EQ(fwplat::standard_folder(c.number, kNames, false, &out), 8) << c.number;
    }
    EXPECT_EQ(folder(c.number), c.expected);
    EXPECT_TRUE(std::filesystem::is_directory(c.expected)) << c.expected;
  }
  EXPECT_EQ(mode_of(box + "/runtime/MyApp"), 0700u);
  EXPECT_EQ(mode_of(box + "/cache/MyCompany"), 0700u);
}

TEST(StandardFolders, ProgramFolderIsTheExecutablesFolder) {
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(folder(fwplat::kProgramFolder, false), exe.substr(0, exe.rfind('/')));
}

// An empty or relative XDG value counts as unset and gives the default under the home folder,
// while trailing slashes on a valid one are trimmed.
TEST(StandardFolders, XdgDefaultsUnderHomeAndRelativeValuesIgnored) {
  const std::string home = fwtest::sandbox() + "/home";
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("XDG_CACHE_HOME", "relative/cache", 1);
  ::setenv("XDG_DATA_HOME", "", 1);
  ::unsetenv("XDG_DESKTOP_DIR");
  EXPECT_EQ(folder(fwplat::kApplicationDataFolder), home + "/.config");
  EXPECT_EQ(folder(fwplat::kStartupFolder), home + "/.config/autostart");
  EXPECT_EQ(folder(fwplat::kCacheFolder), home + "/.cache/MyCompany/MyApp");
  EXPECT_EQ(folder(fwplat::kProgramsFolder), home + "/.local/share/applications");
  EXPECT_EQ(folder(fwplat::kDesktopFolder), home + "/Desktop");
  ::setenv("XDG_CONFIG_HOME", (fwtest::sandbox() + "/config///").c_str(), 1);
  EXPECT_EQ(folder(fwplat::kApplicationDataFolder), fwtest::sandbox() + "/config");
}

// The user id keeps users apart in a shared temporary folder: id 1000 gives MyApp-1000.
TEST(StandardFolders, TemporaryFallsBackToTmpdirWithTheUserId) {
  ::unsetenv("XDG_RUNTIME_DIR");
  std::string expected = fwtest::sandbox() + "/tmp/MyApp-" + std::to_string(::geteuid());
  ::umask(0);  // the folder is private whatever the umask
  EXPECT_EQ(folder(fwplat::kTemporaryFolder), expected);
  ::umask(022);
  EXPECT_EQ(mode_of(expected), 0700u);
  // A runtime folder that does not exist is passed over too.
  ::setenv("XDG_RUNTIME_DIR", (fwtest::sandbox() + "/no-such").c_str(), 1);
  EXPECT_EQ(folder(fwplat::kTemporaryFolder), expected);
}

TEST(StandardFolders, TemporaryFolderThatIsNotPrivateIsRefused) {
  const std::string path = fwtest::sandbox() + "/runtime/MyApp";
  const std::string elsewhere = fwtest::sandbox() + "/elsewhere";
  std::filesystem::create_directory(elsewhere);
  ::chmod(elsewhere.c_str(), 0700);
  // The plant functions call chmod after mkdir because the umask can clear bits from the mode
  // given to mkdir.
  struct Case {
    const char *what;
    void (*plant)(const std::string &path, const std::string &elsewhere);
  } cases[] = {
      {"group-readable",
       [](const std::string &p, const std::string &) {
         ::mkdir(p.c_str(), 0750);
         ::chmod(p.c_str(), 0750);
       }},
      {"world-writable",
       [](const std::string &p, const std::string &) {
         ::mkdir(p.c_str(), 0700);
         ::chmod(p.c_str(), 01777);
       }},
      {"symbolic link to a private folder",
       [](const std::string &p, const std::string &e) {
         ASSERT_EQ(::symlink(e.c_str(), p.c_str()), 0);
       }},
      {"plain file",
       [](const std::string &p, const std::string &) {
         FILE *f = std::fopen(p.c_str(), "w");
         ASSERT_NE(f, nullptr);
         std::fclose(f);
       }},
      {"another owner",
       [](const std::string &p, const std::string &) {
         ::mkdir(p.c_str(), 0700);
         // Only root may give a file away, so the loop skips this row for other users.
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
         }
       }},
  };
  for (const Case &c : cases) {
    if (std::string(c.what) == "another owner" && ::geteuid() != 0) continue;  // needs chown
    c.plant(path, elsewhere);
    // The preset text shows that a refusal leaves the output alone.
    std::string out = "unchanged";
    EXPECT_EQ(fwplat::standard_folder(fwplat::kTemporaryFolder, kNames, true, &out), 13) << c.what;
    EXPECT_EQ(out, "unchanged") << c.what;
    // Clears the path for the next row; for the link row this removes the link, not the folder it
    // points to.
    std::filesystem::remove_all(path);
  }
  // The linked-to folder was never touched.
  EXPECT_EQ(mode_of(elsewhere), 0700u);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

// Each bad name is tried in a position that the requested folder uses, since unused names are not
// checked.
TEST(StandardFolders, NamesMustBePlainComponents) {
  const char *bad[] = {"", ".", "..", "a/b", "/abs"};
  for (const char *name : bad) {
    std::string out;
    EXPECT_EQ(fwplat::standard_folder(fwplat::kTemporaryFolder, {name, "Co", "u"}, true, &out), 4)
        << name;
    EXPECT_EQ(fwplat::standard_folder(fwplat::kCacheFolder, {"App", name, "u"}, true, &out), 4)
        << name;
    EXPECT_EQ(fwplat::standard_folder(fwplat::kUserCacheFolder, {"App", "Co", name}, true, &out), 4)
        << name;
  }
  // Names a folder does not use are not looked at.
  EXPECT_EQ(folder(fwplat::kApplicationDataFolder, true, {"", "", ""}),
            fwtest::sandbox() + "/config");
  std::string out;
  EXPECT_EQ(fwplat::standard_folder(9, kNames, true, &out), 4);
  EXPECT_EQ(fwplat::standard_folder(-1, kNames, true, &out), 4);
}

// The plain file is neither accepted nor replaced, so asking for creation gives the same 8 as a
// mere lookup.
TEST(StandardFolders, AFileInThePathIsNoFolder) {
  fwtest::write_sandbox_file("data/applications", "not a folder");
  std::string out;
  EXPECT_EQ(fwplat::standard_folder(fwplat::kProgramsFolder, kNames, true, &out), 8);
  EXPECT_EQ(fwplat::standard_folder(fwplat::kProgramsFolder, kNames, false, &out), 8);
}

}  // namespace
