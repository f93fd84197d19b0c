#include "core/url_shortcut.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/fw_test.h"
#include "res/string_ids.h"
#include "res/string_table.h"

namespace {

TEST(UrlShortcut, WhichArgumentsNameAShortcutFile) {
  std::filesystem::create_directories(fwtest::sandbox() + "/a");
  const std::string file = fwtest::write_sandbox_file("a/Link.Url", "[InternetShortcut]\n");
  std::filesystem::create_directories(fwtest::sandbox() + "/folder.url");
  fwtest::write_sandbox_file("a/link.url.txt", "");
  struct Case {
    std::string argument;
    bool shortcut;
  } cases[] = {
      {file, true},
      {"file://" + file, true},
      {"file://localhost" + file, true},
      {"ftp://host/Link.Url", false},
      {fwtest::sandbox() + "/a/missing.url", false},
      {fwtest::sandbox() + "/folder.url", false},
      {fwtest::sandbox() + "/a/link.url.txt", false},
      {"Link.Url", false},
  };
  for (const Case &c : cases) {
    std::optional<std::string> path = fwc::UrlShortcutPath(c.argument);
    EXPECT_EQ(path.has_value(), c.shortcut) << c.argument;
    if (path) {
      EXPECT_EQ(*path, file) << c.argument;
    }
  }
}

TEST(UrlShortcut, TheUrlOfItsSection) {
  struct Case {
    const char *text;
    std::optional<std::string> url;
  } cases[] = {
      {"[InternetShortcut]\r\nURL=ftp://h/a.zip\r\n", "ftp://h/a.zip"},
      {"[{000214A0-0000-0000-C000-000000000046}]\nProp3=19,2\n[InternetShortcut]\n"
       "IDList=\n url = http://h/b c.bin \n",
       "http://h/b c.bin"},
      {"[Other]\nURL=ftp://h/not-this\n", std::nullopt},
      {"[InternetShortcut]\nURL=\n", std::nullopt},
      {"URL=ftp://h/outside\n", std::nullopt},
      {"", std::nullopt},
  };
  int n = 0;
  for (const Case &c : cases) {
    const std::string path = fwtest::write_sandbox_file("s" + std::to_string(n++) + ".url", c.text);
    EXPECT_EQ(fwc::ReadUrlShortcut(path), c.url) << c.text;
  }
  // A file far larger than a shortcut is not read.
  const std::string large = fwtest::write_sandbox_file(
      "large.url", "[InternetShortcut]\nURL=ftp://h/x\n" + std::string(70000, ';'));
  EXPECT_EQ(fwc::ReadUrlShortcut(large), std::nullopt);
  EXPECT_EQ(fwc::ReadUrlShortcut(fwtest::sandbox() + "/none.url"), std::nullopt);
}

TEST(UrlShortcut, TheDocumentStringNamesTheType) {
  const std::string text = fwc::LoadResString(fwc::kIdsUrlShortcutDocument);
  EXPECT_EQ(fwc::DocumentStringPart(text, fwc::kDocWindowTitle), "");
  EXPECT_EQ(fwc::DocumentStringPart(text, fwc::kDocName), "Browser - Ferrowyn");
  EXPECT_EQ(fwc::DocumentStringPart(text, fwc::kDocFileTypeName), "Ferrowyn Shortcut");
  EXPECT_EQ(fwc::DocumentStringPart(text, fwc::kDocFilter), "Internet Shortcuts (*.url)");
  EXPECT_EQ(fwc::DocumentStringPart(text, fwc::kDocExtension), ".url");
  EXPECT_EQ(fwc::DocumentStringPart(text, fwc::kDocTypeId), "FerrowynBrowser.Document");
  EXPECT_EQ(fwc::DocumentStringPart(text, fwc::kDocTypeName), "Ferrowyn Browser Document");
  EXPECT_EQ(fwc::DocumentStringPart("a\nb", fwc::kDocTypeName), "");
}

}  // namespace
