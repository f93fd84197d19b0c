// Shell shortcuts as Desktop Entry files: what is written, from native and
// SDK paths, and what is refused.
#include <fwsdk/Registry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/fw_test.h"

namespace {

// Bytes are read unchanged, so the expected text must match to the last line feed. A file that
// can't be opened yields an empty string, which then fails the comparison.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A failed stat for whatever reason counts as absent, not just a missing file.
bool exists(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Native paths begin with '/', so "/tmp/x" becomes "/C|/tmp/x"; a relative path would give a
// malformed result.
std::string sdk(const std::string &native) { return "/C|" + native; }

TEST(Shortcut, WritesTargetArgumentsDescriptionAndIcon) {
  const std::string path = fwtest::sandbox() + "/Acme App.lnk";
  // The argument text holds six words: one, two words, it's, 100%, say "hi" and %f. The apostrophe
  // alone is enough to get it's quoted. In the fifth word the launcher's quoting puts one
  // backslash before each inner quote, and the key file's escaping then doubles it. The icon index
  // 3 leaves no trace in the file.
  ASSERT_EQ(WinOSShortcut_CreateDOS(
                "/opt/acme/my prog", "one \"two words\" it's 100% \"say \\\"hi\\\"\" %f",
                path.c_str(), "Starts Acme; 100% sure", "/opt/acme/acme.png", 3),
            0);
  // The arguments split by the command-line rules, each word quoted for the
  // launcher where needed, '%' doubled so no field code arises, and the key
  // file's own '\' escaping on top. The ".lnk" name is kept as given.
  EXPECT_EQ(slurp(path),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Acme App\n"
            "Comment=Starts Acme; 100% sure\n"
            "Exec=\"/opt/acme/my prog\" one \"two words\" \"it's\" 100%% "
            "\"say \\\\\"hi\\\\\"\" %%f\n"
            "Icon=/opt/acme/acme.png\n");
}

TEST(Shortcut, OptionalPartsLeftOutAndReplacedWhole) {
  const std::string path = fwtest::sandbox() + "/tool.desktop";
  ASSERT_EQ(WinOSShortcut_CreateDOS("/usr/bin/tool", "--first", path.c_str(), "old", nullptr, 0),
            0);
  // The second file is shorter than the first, so leftover bytes or an old Comment line would show
  // if the file were not replaced as a whole.
  ASSERT_EQ(WinOSShortcut_CreateDOS("/usr/bin/tool", nullptr, path.c_str(), nullptr, nullptr, 0),
            0);
  EXPECT_EQ(slurp(path), "[Desktop Entry]\nType=Application\nName=tool\nExec=/usr/bin/tool\n");
  // Arguments of nothing but blanks split into no words, so Exec ends right after the target,
  // without a trailing space.
  ASSERT_EQ(WinOSShortcut_CreateDOS("/usr/bin/tool", "  ", path.c_str(), nullptr, nullptr, 0), 0);
  EXPECT_EQ(slurp(path), "[Desktop Entry]\nType=Application\nName=tool\nExec=/usr/bin/tool\n");
}

TEST(Shortcut, RefusesControlCharactersAndUnwritablePaths) {
  const std::string path = fwtest::sandbox() + "/bad.lnk";
  struct Case {
    const char *target, *arguments, *description, *icon;
  } cases[] = {
      {"/usr/bin/tool", "a\nb", nullptr, nullptr},
      {"/usr/bin/tool", nullptr, "line\nbreak", nullptr},
      {"/usr/bin/to\tol", nullptr, nullptr, nullptr},
      {"/usr/bin/tool", nullptr, nullptr, "/icon\x1b.png"},
  };
  // Each row has one control character in a different field. A key file is read line by line, so a
  // raw line feed in a value would start a new entry. The path is the same throughout, so a file
  // left by one row would also fail the rows after it.
  for (const Case &c : cases) {
    EXPECT_EQ(
        WinOSShortcut_CreateDOS(c.target, c.arguments, path.c_str(), c.description, c.icon, 0),
        Err_Invalid);
    EXPECT_FALSE(exists(path));
  }
  // The shortcut's own path obeys the same rule and gives Err_Invalid, while a well-formed path
  // that can't be written gives Err_Fail.
  const std::string bad_path = fwtest::sandbox() + "/bad\n.lnk";
  EXPECT_EQ(
      WinOSShortcut_CreateDOS("/usr/bin/tool", nullptr, bad_path.c_str(), nullptr, nullptr, 0),
      Err_Invalid);
  const std::string no_folder = fwtest::sandbox() + "/missing/x.lnk";
  EXPECT_EQ(
      WinOSShortcut_CreateDOS("/usr/bin/tool", nullptr, no_folder.c_str(), nullptr, nullptr, 0),
      Err_Fail);
  // The padding brings the whole path to exactly 260 characters. The sandbox path must be shorter
  // than that, or the unsigned subtraction wraps.
  std::string too_long = fwtest::sandbox() + "/";
  too_long += std::string(260 - too_long.size(), 'x');
  EXPECT_EQ(
      WinOSShortcut_CreateDOS("/usr/bin/tool", nullptr, too_long.c_str(), nullptr, nullptr, 0),
      Err_Fail);
  EXPECT_FALSE(exists(too_long));
}

TEST(Shortcut, SdkPathsAreConvertedAndFileLinkMakesAShortcut) {
  const std::string link = fwtest::sandbox() + "/link.lnk";
  // The target comes first and the link second. The name in the entry is the link's file name
  // without its extension, and the target is written in native form.
  ASSERT_EQ(File_Link("/C|/usr/bin/env", sdk(link).c_str()), 0);
  EXPECT_EQ(slurp(link), "[Desktop Entry]\nType=Application\nName=link\nExec=/usr/bin/env\n");

  const std::string with_icon = fwtest::sandbox() + "/Start Acme.lnk";
  // Unlike the DOS variant used above, this call takes target, shortcut and icon as SDK paths; the
  // arguments pass through unconverted.
  ASSERT_EQ(WinOSShortcut_Create("/C|/opt/acme/acme", "-x", sdk(with_icon).c_str(), "Acme",
                                 "/C|/opt/acme/acme.png", 0),
            0);
  EXPECT_EQ(slurp(with_icon),
            "[Desktop Entry]\nType=Application\nName=Start Acme\nComment=Acme\n"
            "Exec=/opt/acme/acme -x\nIcon=/opt/acme/acme.png\n");
  // A drive that is not mapped cannot be reached.
  EXPECT_EQ(File_Link("/Q|/tool", sdk(fwtest::sandbox() + "/q.lnk").c_str()), Err_Fail);
  EXPECT_FALSE(exists(fwtest::sandbox() + "/q.lnk"));
}

}  // namespace
