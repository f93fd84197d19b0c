/*
 * Checks two text conversions: expanding bracketed tokens into values, and turning SDK paths
 * inside a shown text into native ones. Expansion runs first with a lookup passed in, so its rules
 * can be tested against fixed values, and then with the program's own values, which need OS_Init
 * before them and OS_Exit after. Text that matches neither form comes back unchanged.
 */
#include "core/path_macros.h"

#include <fwsdk/OS.h>
#include <gtest/gtest.h>

#include <map>

#include "core/client_paths.h"

namespace {

// The keys are upper case and the find is exact, so the lower-case token in the table below
// expands only if the expander hands over the name in upper case.
std::optional<std::string> table_value(const std::string &token) {
  static const std::map<std::string, std::string> kValues = {
      {"_APP_DIR_", "C:\\Program Files\\Ferrowyn\\"},
      {"_APP_DIR_STRING_", "C:\\\\Program Files\\\\Ferrowyn\\\\"},
      {"_TEMP_DIR_", "/tmp/run"},
      {"_LOOP_", "<_LOOP_>"},
      {"_NESTED_", "x<_TEMP_DIR_>y"},
      {"_EMPTY_", ""},
  };
  auto it = kValues.find(token);
  if (it == kValues.end()) return std::nullopt;
  return it->second;
}

// A value loses its trailing separators, so _APP_DIR_ followed by \x.exe has one backslash between
// them. An empty value counts as none and leaves the token standing. Inserted text is not expanded
// again: _LOOP_ would otherwise not end, and _NESTED_ keeps its inner token.
TEST(PathMacros, ExpansionTable) {
  struct Case {
    const char *text;
    const char *expected;
  } cases[] = {
      {"<_app_dir_>\\x.exe", "C:\\Program Files\\Ferrowyn\\x.exe"},
      {"<_APP_DIR_STRING_>", "C:\\\\Program Files\\\\Ferrowyn"},
      {"a <_TEMP_DIR_> b <_Temp_Dir_>", "a /tmp/run b /tmp/run"},
      {"<_APP_DIRR_>", "<_APP_DIRR_>"},
      {"<_EMPTY_>/<_TEMP_DIR_>", "<_EMPTY_>//tmp/run"},
      {"> <_TEMP_DIR_>", "> /tmp/run"},
      {"<<_TEMP_DIR_>>", "</tmp/run>"},
      {"<_LOOP_>|<_LOOP_>", "<_LOOP_>|<_LOOP_>"},
      {"<_NESTED_>", "x<_TEMP_DIR_>y"},
      {"<_TEMP_DIR_", "<_TEMP_DIR_"},
      {"no tokens", "no tokens"},
      {"", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(fwc::ExpandPathMacros(c.text, table_value), c.expected) << c.text;
}

TEST(PathMacros, ProgramValuesAfterStartUp) {
  ASSERT_EQ(OS_Init("Ferrowyn", 3, "Nembrix", 0), 0);
  std::string app_dir = fwc::ExpandPathMacros("<_APP_DIR_>");
  EXPECT_EQ(app_dir[0], '/');
  EXPECT_EQ(fwc::ExpandPathMacros("<_app_path_>"), app_dir + "/client_tests");
  // The test binary has no extension, so _APP_EXT_ is empty and its token stays.
  EXPECT_EQ(fwc::ExpandPathMacros("<_APP_BASEFILE_>|<_APP_EXT_>"), "client_tests|<_APP_EXT_>");
  EXPECT_EQ(fwc::ExpandPathMacros("<_APP_DIRTAIL_>"), "client");
  EXPECT_EQ(fwc::ExpandPathMacros("<_APP_HELPDIR_>|<_APP_HELPDIR_STRING_>"),
            "help|<_APP_HELPDIR_STRING_>");
  EXPECT_EQ(fwc::ExpandPathMacros("<_APP_COMPANY_NAME_> <_APP_EXE_> <_APP_TITLE_>"),
            "Nembrix Ferrowyn Ferrowyn");
  EXPECT_EQ(fwc::ExpandPathMacros("<_WINDOWS_DIR_STRING_>|<_WINDOWS_DIR_>"),
            "/etc|<_WINDOWS_DIR_>");
  std::string cache = fwc::ExpandPathMacros("<_CACHE_DIR_>");
  EXPECT_NE(cache.find("/Nembrix/Ferrowyn"), std::string::npos) << cache;
  OS_Exit(0);
}

}  // namespace

namespace {

// SDK paths inside a text shown to the user come out native; anything that
// only looks like one stays.
TEST(NativePathsInText, SdkPathsInsideTexts) {
  // The drive letter may be in either case, but a slash or the end of the text must follow the
  // bar, and no letter may stand before the first slash.
  const std::pair<std::string, std::string> cases[] = {
      {"Receiving \"/C|/home/user/Downloads/big.bin\"",
       "Receiving \"/home/user/Downloads/big.bin\""},
      {"/C|/a b/c.txt", "/a b/c.txt"},
      {"from /C|/x to /C|/y", "from /x to /y"},
      {"(/c|/lower)", "(/lower)"},
      {"/C|", "/"},
      {"no path here", "no path here"},
      {"x/C|/mid-word", "x/C|/mid-word"},
      {"/C|x", "/C|x"},
      {"/CD|/two-letters", "/CD|/two-letters"},
      {"/Q|/unmapped", "/Q|/unmapped"},
      {"", ""},
  };
  for (const auto &[text, expected] : cases)
    EXPECT_EQ(fwc::NativePathsInText(text), expected) << text;
}

}  // namespace
