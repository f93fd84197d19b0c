// The explorer's path and URL rules, the folder-transfer wildcard and the
// DropList block the explorer and the Manager share.
#include <fwsdk/OS.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "common/fw_test.h"
#include "core/client_paths.h"
#include "core/drop_list.h"
#include "explorer/explore_paths.h"

namespace fwc {
namespace {

TEST(ExplorePaths, WithinTakesWholePathElements) {
  struct Case {
    const char *path, *folder;
    bool within;
  } cases[] = {
      {"/C|/x/f.txt", "/C|/x", true},     // directly in the folder
      {"/C|/X/F.txt", "/C|/x", true},     // without case
      {"/C|/x", "/C|/x", true},           // the folder itself
      {"/C|/x", "/C|/x/y", true},         // a folder that holds the target
      {"/C|/x/f.txt", "/C|/x/y", false},  // a sibling of the target
      {"/C|/x/y/f.txt", "/C|/x", false},  // deeper down
      {"/a/xy", "/a/x", false},           // a longer name, not a path element
      {"/a/x", "/a/xy", false},          {"/a/x/", "/a/x", true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(IsUrlWithin(c.path, c.folder), c.within) << c.path << " in " << c.folder;
}

TEST(ExplorePaths, WildcardMatchesNamesWithSeveralDots) {
  struct Case {
    const char *name, *mask;
    bool match;
  } cases[] = {
      {"report.txt", "*.txt", true},
      {"Report.TXT", "*.txt", false},  // case-sensitive
      {"a.b.txt", "*.txt", true},      // the last dot counts, not the first
      {"a.txt.bak", "*.txt", false},
      {"noext", "*.*", true},
      {"anything", "*", true},
      {"ab", "a?", true},
      {"a", "a?", false},
      {"data-2020.csv", "data-*.csv", true},
      {"x.tar.gz", "*.tar.*", true},
      {"", "*.txt", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(MatchWildcard(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
  EXPECT_FALSE(MatchWildcard(nullptr, "*"));
  EXPECT_FALSE(MatchWildcard("a", nullptr));
}

TEST(ExplorePaths, ListedNamesThatWouldLeaveTheFolderAreRefused) {
  for (const std::string &bad :
       std::vector<std::string>{"", ".", "..", "a/b", "..\\x", std::string("a\0b", 3)})
    EXPECT_FALSE(IsSafeListedName(bad)) << bad;
  for (const char *good : {"a", "...", ".hidden", "a b.txt"}) EXPECT_TRUE(IsSafeListedName(good));
}

TEST(ExplorePaths, UrlPartsAndLocalUrls) {
  EXPECT_EQ(UrlFolderPart("ftp://h/a/f.txt"), "ftp://h/a/");
  EXPECT_EQ(UrlFolderPart("ftp://h/a/b/"), "ftp://h/a/");
  EXPECT_EQ(UrlFolderPart("ftp://h/"), "ftp://h/");
  EXPECT_EQ(UrlLastElement("ftp://h/a/my%20file.txt"), "my file.txt");
  EXPECT_EQ(UrlLastElement("ftp://h/a/b/"), "b");
  EXPECT_TRUE(IsFolderUrl("ftp://h/a/"));
  EXPECT_FALSE(IsFolderUrl("ftp://h/a"));

  std::string path = "/tmp";
  AppendPathComponent(path, "x");
  EXPECT_EQ(path, "/tmp/x");
  path = "/";
  AppendPathComponent(path, "x");
  EXPECT_EQ(path, "/x");

  ASSERT_EQ(0,
            OS_Init("ExplorePaths", OSInit_CompanyName, "Maker", OSInit_NoServerStats, OSInit_End));
  const std::string folder = fwtest::sandbox() + "/local";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/f.txt") << "x";
  std::string url;
  ASSERT_TRUE(LocalPathToUrl(folder + "/", &url));
  EXPECT_EQ(url, "file:///C|" + folder + "/");
  ASSERT_TRUE(LocalPathToUrl(folder + "/f.txt", &url));
  EXPECT_EQ(url, "file:///C|" + folder + "/f.txt");
  EXPECT_FALSE(LocalPathToUrl(folder + "/missing", &url));
  EXPECT_FALSE(LocalPathToUrl("", &url));
  OS_Exit(0);
}

// What the user is shown of a path: the system's form, with '/' between
// the tree's names and no drive letter or trailing separator.
TEST(ExplorePaths, ShownPathsAreTheSystemsForm) {
  struct Case {
    std::vector<std::string> names;
    const char *shown;
  } cases[] = {
      {{"anonftp", "pub"}, "anonftp/pub"},
      {{"anonftp"}, "anonftp"},
      {{"/home/user"}, "/home/user"},
      {{"/home/user/", "docs"}, "/home/user/docs"},
      {{"/", "tmp", "x"}, "/tmp/x"},
      {{"/"}, "/"},
      {{}, ""},
  };
  for (const Case &c : cases) EXPECT_EQ(JoinShownNames(c.names), c.shown) << c.shown;

  ASSERT_EQ(0,
            OS_Init("ExplorePaths", OSInit_CompanyName, "Maker", OSInit_NoServerStats, OSInit_End));
  EXPECT_EQ(NativeOfLocalPath("/C|/home/u/a.bin"), "/home/u/a.bin");
  EXPECT_EQ(NativeOfLocalPath("/home/u/a.bin"), "/home/u/a.bin");
  EXPECT_EQ(ShownUrlPath(ParseExploreUrl("file:///C|/home/u/docs/")), "/home/u/docs/");
  EXPECT_EQ(ShownUrlPath(ParseExploreUrl("ftp://h/pub/C|/x")), "/pub/C|/x") << "remote: as it is";
  OS_Exit(0);
}

TEST(ExploreDropList, GrowsByEachNameAndKeepsItsSpareBytesZero) {
  DropList block;
  ASSERT_TRUE(AppendToDropList("a", block, {7, -3}));
  EXPECT_EQ(block.size(), 29u);
  ASSERT_TRUE(AppendToDropList("bc", block));
  ASSERT_EQ(block.size(), 32u);
  const uint8_t header[20] = {20,   0,    0, 0, 7, 0, 0, 0, 0xfd, 0xff,
                              0xff, 0xff, 1, 0, 0, 0, 0, 0, 0,    0};
  EXPECT_TRUE(std::equal(header, header + 20, block.begin()));
  const std::string names(reinterpret_cast<const char *>(block.data()) + 20, 12);
  EXPECT_EQ(names, std::string("a\0bc\0\0\0\0\0\0\0\0\0", 12));
  EXPECT_EQ(ParseDropList(block), (std::vector<std::string>{"a", "bc"}));

  DropList before = block;
  EXPECT_FALSE(AppendToDropList("", block));
  EXPECT_FALSE(AppendToDropList(std::string("x\0y", 3), block));
  EXPECT_EQ(block, before) << "a refused name leaves the block as it was";

  // The Manager's form of the same list has no spare bytes.
  EXPECT_EQ(BuildDropList({"a", "bc"}).size(), 26u);
  EXPECT_EQ(ParseDropList(BuildDropList({"a", "bc"})), (std::vector<std::string>{"a", "bc"}));
}

}  // namespace
}  // namespace fwc
