#include "browser/browser_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/fw_test.h"

namespace {

namespace fs = std::filesystem;

TEST(BrowserCache, ClearingRemovesOnlyTheCachesOwnRegularFiles) {
  const std::string cache = fwtest::sandbox() + "/cache/flux";
  const std::string outside = fwtest::sandbox() + "/keep";
  fs::create_directories(cache);
  fs::create_directories(outside);
  auto write = [](const std::string &path, size_t size) {
    std::ofstream(path) << std::string(size, 'x');
  };
  struct Entry {
    const char *name;
    enum { kFile, kLink, kFolder } kind;
    size_t size;
    bool counted, removed;
  } entries[] = {
      {"fluxp0001", Entry::kFile, 100, true, true},
      {"FLUXD0002.dat", Entry::kFile, 20, true, true},
      {"fluxpattern*", Entry::kFile, 3, true, true},  // a name with a wildcard is only a name
      {"flux-other", Entry::kFile, 5, false, false},
      {"index.txt", Entry::kFile, 7, false, false},
      {"fluxp-link", Entry::kLink, 0, true, false},  // a link: counted, never followed
      {"fluxd-folder", Entry::kFolder, 0, false, false},
  };
  const std::string target = outside + "/fluxp-target";
  write(target, 9);
  for (const Entry &e : entries) {
    const std::string path = cache + "/" + e.name;
    if (e.kind == Entry::kFile) write(path, e.size);
    if (e.kind == Entry::kLink) {
      ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    }
    if (e.kind == Entry::kFolder) {
      fs::create_directories(path);
      write(path + "/fluxp-inside", 4);
    }
  }
  fwc::BrowserCacheStats stats = fwc::CountBrowserCacheFiles(cache);
  EXPECT_EQ(stats.files, 4u);
  // The link counts with its own size (the length of the path it holds).
  EXPECT_EQ(stats.bytes, 100u + 20u + 3u + target.size());

  EXPECT_EQ(fwc::DeleteBrowserCacheFiles(cache), 3u);
  for (const Entry &e : entries)
    EXPECT_EQ(fs::exists(fs::symlink_status(cache + "/" + e.name)), !e.removed) << e.name;
  EXPECT_TRUE(fs::exists(target)) << "the link's target stays";
  EXPECT_TRUE(fs::exists(cache + "/fluxd-folder/fluxp-inside")) << "folders are not entered";
  EXPECT_EQ(fwc::CountBrowserCacheFiles(cache).files, 1u) << "the link is left";
  EXPECT_EQ(fwc::DeleteBrowserCacheFiles(fwtest::sandbox() + "/missing"), 0u);
}

}  // namespace
