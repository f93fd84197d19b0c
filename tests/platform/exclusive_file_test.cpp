/*
 * Exercises creating, moving and replacing files when names may already be taken, by other files,
 * by dangling links or by racing threads. Creation hands back an open descriptor that the caller
 * writes to and closes; a replacement goes through a temporary file beside the target, which is
 * then committed over it or discarded. The tests judge by what is left on disk: contents, mode,
 * inode, link count and the exact list of names in the work folder. Failures are pinned by number,
 * such as 7 for a taken name and 8 for a missing folder.
 */
#include "platform/exclusive_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/fw_test.h"
#include "common/sync_count.h"

namespace {

namespace fs = std::filesystem;

// A missing file reads as an empty string, so a test that expects empty contents needs a second
// check that the file exists.
std::string contents(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// Uses lstat, so a link reports its own mode and not its target's. The value returned on failure
// has bits outside 07777 and can never equal an expected mode.
mode_t mode_of(const std::string &path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return static_cast<mode_t>(-1);
  return st.st_mode & 07777;
}

// Sorted because a folder is listed in no fixed order. Hidden names are included, which is how
// leftover temporary files show up.
std::vector<std::string> entries(const std::string &folder) {
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Uses the attempt itself as the number in the name, so the tests know which names are tried: 0,
// 1, 2 and so on.
int64_t counting(unsigned attempt) { return attempt; }

// Gives each test a work folder inside the sandbox. Tests reach it both as `folder` and through
// sandbox paths that begin with work/, so the two spellings have to stay in step.
class ExclusiveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fwtest::sandbox() + "/work";
    fs::create_directory(folder);
  }
  std::string folder;
};

TEST_F(ExclusiveFileTest, CreationNeverOpensWhatIsAlreadyThere) {
  std::string taken = fwtest::write_sandbox_file("work/taken", "keep");
  std::string victim = fwtest::sandbox() + "/victim";
  std::string link = folder + "/link";
  // An open that may create files but does not insist on a new one would follow this link and make
  // the victim file.
  ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);  // dangling
  int fd = -1;
  EXPECT_EQ(fwplat::create_exclusive(taken, 0600, &fd), 7);
  // A failed creation leaves the descriptor at -1, so there is nothing to close.
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(contents(taken), "keep");
  EXPECT_EQ(fwplat::create_exclusive(link, 0600, &fd), 7);
  EXPECT_FALSE(fs::exists(victim));
  EXPECT_EQ(fwplat::create_exclusive(folder + "/missing/x", 0600, &fd), 8);

  ::umask(022);
  // The umask of 022 takes only write bits of group and others, which 0600 does not have, so the
  // mode arrives unchanged.
  ASSERT_EQ(fwplat::create_exclusive(folder + "/new", 0600, &fd), 0);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fwplat::write_all(fd, "abc", 3), 0);
  ::close(fd);
  EXPECT_EQ(contents(folder + "/new"), "abc");
  EXPECT_EQ(mode_of(folder + "/new"), 0600u);
}

// A move that must not replace: a free name (also one a dangling link
// holds is taken) gets the file, which keeps its contents and loses its
// old name; a taken name is left as it was, and so is the file.
TEST_F(ExclusiveFileTest, MovingWithoutReplacingNeverTouchesATakenName) {
  std::string from = fwtest::write_sandbox_file("work/part", "new data");
  std::string taken = fwtest::write_sandbox_file("work/taken", "theirs");
  std::string link = folder + "/link";
  ASSERT_EQ(::symlink((fwtest::sandbox() + "/nowhere").c_str(), link.c_str()), 0);
  EXPECT_EQ(fwplat::move_without_replacing(from, taken), 7);
  EXPECT_EQ(fwplat::move_without_replacing(from, link), 7);
  EXPECT_EQ(contents(taken), "theirs");
  EXPECT_EQ(contents(from), "new data");
  // A move done by adding a second hard link and then removing the old name would show a count of
  // 2 here if a refusal left that link behind.
  EXPECT_EQ(fwplat::link_count(from), 1u);

  EXPECT_EQ(fwplat::move_without_replacing(from, folder + "/final"), 0);
  EXPECT_EQ(contents(folder + "/final"), "new data");
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(fwplat::link_count(folder + "/final"), 1u);
  EXPECT_TRUE(fwplat::same_file(folder + "/final", folder + "/final"));
  EXPECT_FALSE(fwplat::same_file(folder + "/final", taken));
  // The old name is gone by now, and a missing file is the same as no other.
  EXPECT_FALSE(fwplat::same_file(folder + "/final", from));
}

TEST_F(ExclusiveFileTest, NumberedNamesSkipTakenOnes) {
  EXPECT_EQ(fwplat::numbered_name(folder, "dirList", 42, ".txt"), folder + "/dirList42.txt");
  // The root folder gets no second slash, and a negative number keeps its sign.
  EXPECT_EQ(fwplat::numbered_name("/", "p", -7, ""), "/p-7");
  fwtest::write_sandbox_file("work/regList0.tmp", "");
  fwtest::write_sandbox_file("work/regList1.tmp", "");
  fwplat::ExclusiveFile file;
  // Numbers 0 and 1 are taken by the files above, so the third attempt makes regList2.tmp.
  ASSERT_EQ(fwplat::create_numbered_file(folder, "regList", ".tmp", 100, counting, 0600, &file), 0);
  EXPECT_EQ(file.path, folder + "/regList2.tmp");
  EXPECT_GE(file.fd, 0);
  ::close(file.fd);

  fwplat::ExclusiveFile none;
  // With regList2.tmp made as well, the three attempts allowed (0, 1 and 2) all meet taken names.
  // Running out of attempts gives 1, not the 7 of a single taken name.
  EXPECT_EQ(fwplat::create_numbered_file(folder, "regList", ".tmp", 3, counting, 0600, &none), 1);
  EXPECT_EQ(none.fd, -1);
  // A missing folder is reported as such; it must not be mistaken for a taken name and tried 100
  // times.
  EXPECT_EQ(fwplat::create_numbered_file(folder + "/missing", "x", "", 100, counting, 0600, &none),
            8);
}

TEST_F(ExclusiveFileTest, RacingCreatorsEachGetTheirOwnFile) {
  constexpr int kThreads = 8;
  constexpr int kFilesEach = 25;
  // Sized before the threads start, and each thread appends only to its own list, so no lock is
  // needed; the lists are read after the joins.
  std::vector<std::vector<std::string>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kFilesEach; ++i) {
        fwplat::ExclusiveFile file;
        // Every call counts from 0 again, so a late one may have to pass up to 199 taken names;
        // the limit of 1000 leaves room for that. A thread that fails just returns, and its short
        // list is caught below.
        if (fwplat::create_numbered_file(folder, "n", "", 1000, counting, 0600, &file) != 0) return;
        std::string mark = std::to_string(t) + "/" + std::to_string(i);
        fwplat::write_all(file.fd, mark.data(), mark.size());
        ::close(file.fd);
        made[t].push_back(file.path + "=" + mark);
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  std::set<std::string> paths;
  for (const auto &list : made) {
    EXPECT_EQ(list.size(), static_cast<size_t>(kFilesEach));
    // Each entry is path=thread/index. The mark read back from the file shows that no other thread
    // was given the same file.
    for (const std::string &entry : list) {
      std::string path = entry.substr(0, entry.find('='));
      EXPECT_TRUE(paths.insert(path).second) << path;
      EXPECT_EQ(contents(path), entry.substr(entry.find('=') + 1));  // nobody wrote over it
    }
  }
  EXPECT_EQ(paths.size(), static_cast<size_t>(kThreads * kFilesEach));
}

TEST_F(ExclusiveFileTest, ReplacingKeepsTheTargetsModeAndLeavesNoTemporaryFile) {
  std::string target = fwtest::write_sandbox_file("work/settings.conf", "old");
  ::chmod(target.c_str(), 0640);
  // The 0600 passed here is for a new file only; the existing target keeps its 0640.
  ASSERT_EQ(fwplat::replace_file(target, "new contents", 0600), 0);
  EXPECT_EQ(contents(target), "new contents");
  EXPECT_EQ(mode_of(target), 0640u);

  std::string fresh = folder + "/fresh.desktop";
  ASSERT_EQ(fwplat::replace_file(fresh, "", 0644), 0);
  EXPECT_EQ(contents(fresh), "");
  // Also proves that the file was made, since empty contents alone would not.
  EXPECT_EQ(mode_of(fresh), 0644u);
  EXPECT_EQ(entries(folder), (std::vector<std::string>{"fresh.desktop", "settings.conf"}));

  EXPECT_EQ(fwplat::replace_file(folder + "/missing/file", "x", 0600), 8);
  // A failed rename (a folder is in the way) leaves the target and no litter.
  fs::create_directory(folder + "/busy");
  fwtest::write_sandbox_file("work/busy/inside", "");
  // Only some failure is required, not a certain number. The listing that follows shows that the
  // temporary file was cleaned up.
  EXPECT_NE(fwplat::replace_file(folder + "/busy", "x", 0600), 0);
  EXPECT_EQ(entries(folder), (std::vector<std::string>{"busy", "fresh.desktop", "settings.conf"}));
}

// A target that holds the bytes already is not written again (the same
// file stays, unsynced and untouched); any other target is replaced.
TEST_F(ExclusiveFileTest, ReplacingWithTheSameBytesLeavesTheFileAlone) {
  // The inode tells a kept file from a replaced one. A replacement is written while the old file
  // still exists, so the two cannot share a number.
  auto inode = [](const std::string &path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  std::string target = fwtest::write_sandbox_file("work/entry.desktop", "[Desktop Entry]\n");
  ino_t first = inode(target);
  ASSERT_EQ(fwplat::replace_file(target, "[Desktop Entry]\n", 0600), 0);
  EXPECT_EQ(inode(target), first);
  EXPECT_EQ(entries(folder), std::vector<std::string>{"entry.desktop"});
  // Near misses of the 16 bytes on disk: 15 bytes that all match, 17 that begin with them, 16 with
  // one changed, and none.
  struct Case {
    const char *what;
    std::string data;
  } cases[] = {
      {"a prefix", "[Desktop Entry]"},
      {"one byte more", "[Desktop Entry]\n\n"},
      {"the same size", "[Desktop Entr_]\n"},
      {"empty", ""},
  };
  for (const Case &c : cases) {
    std::string path = fwtest::write_sandbox_file("work/entry.desktop", "[Desktop Entry]\n");
    ino_t before = inode(path);
    ASSERT_EQ(fwplat::replace_file(path, c.data, 0600), 0) << c.what;
    EXPECT_EQ(contents(path), c.data) << c.what;
    EXPECT_NE(inode(path), before) << c.what;
  }
  // Beyond the size of one read.
  std::string big(10000, 'x');
  std::string large = fwtest::write_sandbox_file("work/large", big);
  ino_t large_inode = inode(large);
  ASSERT_EQ(fwplat::replace_file(large, big, 0600), 0);
  EXPECT_EQ(inode(large), large_inode);
  // Only the last of 10000 bytes differs, so a comparison that stops after its first read would
  // wrongly keep the old file.
  big[9999] = 'y';
  ASSERT_EQ(fwplat::replace_file(large, big, 0600), 0);
  EXPECT_EQ(contents(large), big);
  // A link is replaced by a file of its own even when what it points to
  // holds the bytes: the link's target is never written through.
  std::string pointed = fwtest::write_sandbox_file("work/pointed", "same");
  std::string link = folder + "/link";
  ASSERT_EQ(::symlink(pointed.c_str(), link.c_str()), 0);
  ASSERT_EQ(fwplat::replace_file(link, "same", 0600), 0);
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(contents(link), "same");
  EXPECT_EQ(contents(pointed), "same");
}

// A synced replacement puts the file and its folder entry on disk (two
// syncs); an unsynced one makes none and replaces the file just as whole,
// with the target's mode, new or existing, and no temporary file left.
TEST_F(ExclusiveFileTest, ReplacingSyncsOnlyWhenAskedTo) {
  struct Case {
    const char *what;
    fwplat::Durability durability;
    bool existing;
    int syncs;
  } cases[] = {
      {"synced, new", fwplat::Durability::kSynced, false, 2},
      {"synced, existing", fwplat::Durability::kSynced, true, 2},
      {"unsynced, new", fwplat::Durability::kUnsynced, false, 0},
      {"unsynced, existing", fwplat::Durability::kUnsynced, true, 0},
  };
  for (const Case &c : cases) {
    const std::string target = folder + "/table.ovc";
    fs::remove(target);
    if (c.existing) {
      fwtest::write_sandbox_file("work/table.ovc", "old rows\n");
      ::chmod(target.c_str(), 0640);
    }
    fwplat::ExclusiveFile temporary;
    // The temporary file starts with mode 0600, so the 0640 or 0644 expected at the end has to be
    // set by the commit.
    ASSERT_EQ(fwplat::create_temporary_beside(target, &temporary), 0) << c.what;
    ASSERT_EQ(fwplat::write_all(temporary.fd, "new rows\n", 9), 0) << c.what;
    // Counting begins after the data is written, so only syncs made by the commit are counted.
    fwtest::SyncCounter syncs;
    ASSERT_EQ(fwplat::commit_replacement(&temporary, target, 0644, c.durability), 0) << c.what;
    EXPECT_EQ(syncs.count(), c.syncs) << c.what;
    EXPECT_EQ(contents(target), "new rows\n") << c.what;
    EXPECT_EQ(mode_of(target), c.existing ? 0640u : 0644u) << c.what;
    EXPECT_EQ(entries(folder), std::vector<std::string>{"table.ovc"}) << c.what;
  }
}

TEST_F(ExclusiveFileTest, TemporaryFileLiesHiddenBesideTheTarget) {
  // Both are held open for one target at the same time, so their names have to differ.
  fwplat::ExclusiveFile first, second;
  ASSERT_EQ(fwplat::create_temporary_beside(folder + "/target.txt", &first), 0);
  ASSERT_EQ(fwplat::create_temporary_beside(folder + "/target.txt", &second), 0);
  EXPECT_NE(first.path, second.path);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(first.path.rfind(folder + "/.target.txt.", 0), 0u) << first.path;
  EXPECT_EQ(mode_of(first.path), 0600u);
  fwplat::discard_file(&first);
  fwplat::discard_file(&second);
  // Discarding closes the descriptor and removes the file, so the struct can be used again.
  EXPECT_EQ(first.fd, -1);
  EXPECT_TRUE(fs::is_empty(folder));
  // A target that ends in a slash has no file name to build a temporary name from.
  EXPECT_EQ(fwplat::create_temporary_beside(folder + "/", &first), 4);
}

}  // namespace
