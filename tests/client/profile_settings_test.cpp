/*
 * Checks how settings are stored and read back, mostly by using the fwc helpers on one side and
 * raw registry calls on the other, so that a mistake shared by a helper's reader and writer still
 * shows. Numbers are kept as text, and the tests pin down which texts count as numbers and when
 * the caller's default is used. Checks that expect a default need an entry that has not been
 * written before. The version text is tested here as well.
 */
#include "core/profile_settings.h"

#include <fwsdk/OS.h>
#include <fwsdk/Registry.h>
#include <gtest/gtest.h>

#include <vector>

#include "core/product_texts.h"
#include "res/string_ids.h"

namespace {

// Spelled out in full so that the tests check where the helpers really put a value.
const std::string kApplicationKey = "HKEY_CURRENT_USER\\Software\\Nembrix\\Ferrowyn\\Application";

TEST(ProfileSettings, ValuesLiveUnderTheProgramsKeyByStringNumbers) {
  EXPECT_EQ(fwc::GetProfileIntById(fwc::kIdsSectionApplication, fwc::kIdsEntryStartup, 1), 1);
  ASSERT_TRUE(fwc::WriteProfileIntById(fwc::kIdsSectionApplication, fwc::kIdsEntryStartup, 2));
  // The default is still 1, so a result of 2 can only come from the stored entry.
  EXPECT_EQ(fwc::GetProfileIntById(fwc::kIdsSectionApplication, fwc::kIdsEntryStartup, 1), 2);
  char text[64];
  ASSERT_EQ(WinOSRegistry_GetStringEntry(kApplicationKey.c_str(), "Startup", sizeof text, text), 0);
  EXPECT_STREQ(text, "2");

  // The spaces at both ends must survive, since the text is compared exactly when read back.
  ASSERT_TRUE(fwc::WriteProfileStringById(fwc::kIdsSectionMainWindow, fwc::kIdsEntryPosition,
                                          " 1 , 2 , 3 , 4 , 1 "));
  EXPECT_EQ(fwc::GetProfileStringById(fwc::kIdsSectionMainWindow, fwc::kIdsEntryPosition, "x"),
            " 1 , 2 , 3 , 4 , 1 ");
  EXPECT_EQ(fwc::GetProfileStringById(fwc::kIdsSectionMainWindow, fwc::kIdsEntryVisible, "x"), "x");
}

// The whole text must be a number: "12abc" and the leading spaces of "  3" both give the default
// 5. 4294967295 is 2^32 - 1, which becomes -1 as a 32-bit signed value.
TEST(ProfileSettings, IntegersReadBackFromTextOrNumbersAndDefaultOtherwise) {
  struct Case {
    const char *stored;
    int expected;
  } cases[] = {{"-7", -7}, {"4294967295", -1}, {"12abc", 5}, {"", 5}, {"  3", 5}};
  for (const Case &c : cases) {
    ASSERT_EQ(WinOSRegistry_SetStringEntry(kApplicationKey.c_str(), "NetscapeAutomation", c.stored),
              0);
    EXPECT_EQ(
        fwc::GetProfileIntById(fwc::kIdsSectionApplication, fwc::kIdsEntryNetscapeAutomation, 5),
        c.expected)
        << '"' << c.stored << '"';
  }
}

TEST(ProfileSettings, IntegerListsKeepTheirCountUnderNum) {
  // The values cover a stored 0, which must not be taken for a missing item, and 4000000000, which
  // is above the signed 32-bit limit of 2147483647.
  std::vector<unsigned> widths = {120, 0, 4000000000u};
  ASSERT_TRUE(
      fwc::WriteProfileUIntArrayById(fwc::kIdsSectionMainWindow, fwc::kIdsEntryPosition, widths));
  const std::string key = "HKEY_CURRENT_USER\\Software\\Nembrix\\Ferrowyn\\MainWindow";
  char text[64];
  ASSERT_EQ(WinOSRegistry_GetStringEntry(key.c_str(), "NumPosition", sizeof text, text), 0);
  EXPECT_STREQ(text, "3");
  ASSERT_EQ(WinOSRegistry_GetStringEntry(key.c_str(), "Position2", sizeof text, text), 0);

  // Starts with a stray element to show that the read replaces the contents and does not append to
  // them.
  std::vector<unsigned> read = {99};
  EXPECT_EQ(
      fwc::GetProfileUIntArrayById(fwc::kIdsSectionMainWindow, fwc::kIdsEntryPosition, read, 7),
      3u);
  EXPECT_EQ(read, widths);

  // A missing item takes the default; a missing count is an empty list.
  ASSERT_EQ(WinOSRegistry_DeleteEntry((key + "\\Position1").c_str()), 0);
  // NumPosition still says 3, so the list keeps its length and only the slot of the deleted item
  // takes the default 7.
  fwc::GetProfileUIntArrayById(fwc::kIdsSectionMainWindow, fwc::kIdsEntryPosition, read, 7);
  EXPECT_EQ(read, (std::vector<unsigned>{120, 7, 4000000000u}));
  // The vector still holds three values from the read before, so a missing count must also clear
  // it.
  EXPECT_EQ(
      fwc::GetProfileUIntArrayById(fwc::kIdsSectionMainWindow, fwc::kIdsEntryVisible, read, 7), 0u);
  EXPECT_TRUE(read.empty());
}

TEST(ProfileSettings, RegistryReadsFallBackToDefaults) {
  const std::string key = "HKEY_CURRENT_USER\\Software\\Nembrix\\Other";
  EXPECT_EQ(fwc::GetRegistryString(key, "MasterURL", "file:///x"), "file:///x");
  ASSERT_EQ(WinOSRegistry_SetStringEntry(key.c_str(), "MasterURL", ""), 0);
  // An entry that exists but is empty counts as missing, so the default still applies.
  EXPECT_EQ(fwc::GetRegistryString(key, "MasterURL", "file:///x"), "file:///x");
  ASSERT_EQ(WinOSRegistry_SetStringEntry(key.c_str(), "MasterURL", "http://a/"), 0);
  EXPECT_EQ(fwc::GetRegistryString(key, "MasterURL", "file:///x"), "http://a/");
  // The entry now holds a URL, which is not a number, so the numeric read returns its default.
  EXPECT_EQ(fwc::GetRegistryUns32(key, "MasterURL", 9u), 9u);
}

}  // namespace

namespace {

TEST(ProductTexts, TitleAndVersionForms) {
  EXPECT_EQ(fwc::GetProductTitle(), "Ferrowyn");  // the security layer adds no suffix
  // Each argument packs two 16-bit halves: 0x00030001 gives 3 and 1, and 0x00020042 gives 2 and
  // build 0x42 = 66. A third part of zero is left out.
  EXPECT_EQ(fwc::FormatVersionString(0x00030001, 0x00000042), "Version 3.1 (build 66)");
  EXPECT_EQ(fwc::FormatVersionString(0x00030001, 0x00020042), "Version 3.1.2 (build 66)");
  // The program's own, as About shows it.
  EXPECT_EQ(fwc::GetVersionString(), "Version 3.0 (build 30)");
}

// Unlike the section integers above, these reads skip leading spaces and stop at the first
// character that does not fit, so " -3x" gives -3. The default is used only when no digits can be
// read.
TEST(ProfileSettings, ApplicationKeyIntegersReadLikePercentD) {
  ASSERT_EQ(OS_Init("Ferrowyn", 3, "Nembrix", 0), 0);
  EXPECT_EQ(fwc::GetAppRegistryKey(), "HKEY_CURRENT_USER\\Software\\Nembrix\\Ferrowyn");
  struct Case {
    const char *stored;
    int expected;
  } cases[] = {{"12", 12}, {" -3x", -3}, {"", 7}, {"abc", 7}};
  for (const Case &c : cases) {
    ASSERT_EQ(
        WinOSRegistry_SetStringEntry(fwc::GetAppRegistryKey().c_str(), "DefaultBrowser", c.stored),
        0);
    EXPECT_EQ(fwc::GetAppRegistryInt("DefaultBrowser", 7), c.expected) << '"' << c.stored << '"';
  }
  OS_Exit(0);
}

}  // namespace
