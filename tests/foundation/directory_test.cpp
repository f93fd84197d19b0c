// Folders and listings: make, find, delete trees (symbolic links included),
// the current folder, the three line forms, the drive listing and reading a
// listing back.
#include <dirent.h>
#include <fcntl.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Time.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/fw_test.h"
#include "foundation/test_files.h"

namespace {

using fwtest::exists;
using fwtest::sdk;
using fwtest::slurp;

// Entries reach a listing in whatever order the folder yields them, so both sides of a comparison
// are sorted first. A last line without a newline still counts as a line, and empty text gives no
// lines at all.
std::vector<std::string> sorted_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// Lists a folder into a file and returns the file's text.
std::string listing(const std::string &folder, DirectoryListMode mode, Err *result) {
  std::string list_path = fwtest::sandbox() + "/listing.txt";
  *result = Directory_GetList(folder.c_str(), mode, sdk(list_path).c_str());
  // The text is read whatever the call returned, so a caller can check result and text
  // independently. Removing the file afterwards keeps one listing's lines from being taken for the
  // next one's.
  std::string text = slurp(list_path);
  ::unlink(list_path.c_str());
  return text;
}

// Starts the file system on a cache folder of its own before each test and stops it after. gtest
// runs TearDown even when the ASSERT in SetUp fails, so File_ExitSystem can also follow a failed
// start.
class StartedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string cache = fwtest::sandbox() + "/given-cache";
    ASSERT_EQ(Err_None, File_InitSystem(1, nullptr, sdk(cache).c_str()));
  }
  void TearDown() override { File_ExitSystem(); }
};

TEST(Directory, NewFindAndCurrent) {
  std::string folder = fwtest::sandbox() + "/made";
  EXPECT_EQ(Err_None, Directory_New(sdk(folder).c_str()));
  EXPECT_EQ(Err_Exists, Directory_New(sdk(folder).c_str()));
  // Only the last level of a path is made: /a does not exist, so /a/b is refused with
  // Err_NotFound.
  EXPECT_EQ(Err_NotFound, Directory_New(sdk(folder + "/a/b").c_str()));

  char out[1024];
  // Starts at 5, a value the call is not expected to give, so the 0 checked below must have been
  // written by Directory_Find.
  int is_file = 5;
  EXPECT_EQ(Err_None, Directory_Find(sdk(folder).c_str(), 0, &is_file, out));
  EXPECT_EQ(0, is_file);
  EXPECT_EQ(sdk(folder), out);
  // With 0 as the second argument a missing folder is only reported; with 1, two calls further on,
  // the same path is created and returned.
  EXPECT_EQ(Err_NotFound, Directory_Find(sdk(folder + "/new").c_str(), 0, &is_file, out));
  EXPECT_FALSE(exists(folder + "/new"));
  EXPECT_EQ(Err_None, Directory_Find(sdk(folder + "/new").c_str(), 1, &is_file, out));
  EXPECT_TRUE(exists(folder + "/new"));
  EXPECT_EQ(sdk(folder + "/new"), out);
  // Creation also stops at one level, as /x is missing here. A failed call leaves an empty string
  // in out, not the path of the earlier success.
  EXPECT_NE(Err_None, Directory_Find(sdk(folder + "/x/y").c_str(), 1, &is_file, out));
  EXPECT_STREQ("", out);
  std::string file = fwtest::write_sandbox_file("made/file", "x");
  // A plain file in the folder's place gives Err_Exists even when creation is asked for, and
  // is_file tells the caller why.
  EXPECT_EQ(Err_Exists, Directory_Find(sdk(file).c_str(), 1, &is_file, out));
  EXPECT_EQ(1, is_file);
  EXPECT_STREQ("", out);

  // The current folder belongs to the whole process, so it is saved here and put back at the end;
  // otherwise later tests would run from inside the sandbox folder.
  char saved[4096];
  ASSERT_NE(nullptr, ::getcwd(saved, sizeof saved));
  EXPECT_EQ(Err_None, Directory_SetCurrent(sdk(folder).c_str()));
  EXPECT_EQ(Err_None, Directory_GetCurrent(out));
  EXPECT_EQ(sdk(folder), out);
  EXPECT_EQ(Err_Fail, Directory_SetCurrent(sdk(folder + "/none").c_str()));
  ASSERT_EQ(0, ::chdir(saved));
}

TEST(Directory, DeleteRemovesTheTreeButNeverFollowsLinks) {
  std::string root = fwtest::sandbox() + "/tree";
  std::string outside = fwtest::sandbox() + "/outside";
  ::mkdir(outside.c_str(), 0700);
  fwtest::write_sandbox_file("outside/precious", "keep");
  ::mkdir(root.c_str(), 0700);
  ::mkdir((root + "/sub").c_str(), 0700);
  ::mkdir((root + "/sub/deeper").c_str(), 0700);
  fwtest::write_sandbox_file("tree/a", "1");
  fwtest::write_sandbox_file("tree/sub/b", "2");
  fwtest::write_sandbox_file("tree/sub/deeper/c", "3");
  // Placed one level down, so the recursion meets it as well as the top level. Descending through
  // it would delete outside/precious.
  ASSERT_EQ(0, ::symlink(outside.c_str(), (root + "/sub/link-to-folder").c_str()));
  ASSERT_EQ(0, ::symlink((outside + "/precious").c_str(), (root + "/link-to-file").c_str()));
  // A check that follows links would call this entry missing and leave it behind, and the folder
  // holding it could then not be removed.
  ASSERT_EQ(0, ::symlink("/nowhere", (root + "/dangling").c_str()));

  EXPECT_EQ(Err_None, Directory_Delete(sdk(root).c_str()));
  EXPECT_FALSE(exists(root));
  EXPECT_TRUE(exists(outside + "/precious"));
  EXPECT_EQ("keep", slurp(outside + "/precious"));

  // A link given as the folder itself goes as a link.
  ASSERT_EQ(0, ::symlink(outside.c_str(), root.c_str()));
  EXPECT_EQ(Err_None, Directory_Delete(sdk(root).c_str()));
  EXPECT_FALSE(exists(root));
  EXPECT_TRUE(exists(outside + "/precious"));

  // The link went in the deletion before, so nothing bears this name any more.
  EXPECT_EQ(Err_NotFound, Directory_Delete(sdk(root).c_str()));
}

// Permissions do not bind root, so as root the deletion runs in a child
// process that has become the unprivileged account nobody, on a tree that
// account owns in a folder it can reach.
TEST(Directory, DeleteGoesOnAfterAFailureAndReportsIt) {
  const bool as_root = ::geteuid() == 0;
  std::string base = fwtest::sandbox();
  if (as_root) {
    // mkdtemp makes the folder with mode 0700, which would shut the unprivileged child out. Mode
    // 0711 lets it pass through to the tree without listing the folder.
    char made[] = "/tmp/fwdelete-XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    base = made;
    ::chmod(base.c_str(), 0711);
  }
  std::string root = base + "/tree";
  ::mkdir(root.c_str(), 0700);
  ::mkdir((root + "/locked").c_str(), 0700);
  // One file sits in the folder that will refuse deletion and one beside it; the second shows
  // whether the work goes on after the failure.
  for (const char *name : {"/locked/stuck", "/z-free"}) std::ofstream(root + name) << "x";
  const uid_t nobody = 65534;
  // Deleting an entry takes write permission on the folder that holds it. Owning the whole tree
  // gives the child that everywhere except in /locked, whose mode 0500 below lets it list the
  // entries but not remove them.
  if (as_root) {
    for (const char *name : {"", "/locked", "/locked/stuck", "/z-free"})
      ASSERT_EQ(::chown((root + name).c_str(), nobody, nobody), 0);
  }
  ::chmod((root + "/locked").c_str(), 0500);
  Err result = Err_Fail;
  if (as_root) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group is changed first, because once the user ID is given up the process may no longer
      // change its group. Status 100 marks a failed switch and cannot be mistaken for the expected
      // Err_NoAccess, which is 13.
      if (::setresgid(nobody, nobody, nobody) != 0 || ::setresuid(nobody, nobody, nobody) != 0)
        ::_exit(100);
      ::_exit(static_cast<int>(Directory_Delete(sdk(root).c_str())));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // An exit status carries only 8 bits, which is enough for the small error codes returned here.
    result = static_cast<Err>(WEXITSTATUS(status));
  } else {
    result = Directory_Delete(sdk(root).c_str());
  }
  EXPECT_EQ(Err_NoAccess, result);
  EXPECT_FALSE(exists(root + "/z-free"));
  EXPECT_TRUE(exists(root + "/locked/stuck"));
  ::chmod((root + "/locked").c_str(), 0700);
  // Only the folder made by mkdtemp is removed here; in the other case base is the sandbox itself.
  if (as_root) std::filesystem::remove_all(base);
}

// A folder with a file and a sub-folder of known sizes and times.
class ListedFolder : public ::testing::Test {
 protected:
  // The times are set last, since creating or writing an entry would change them again. The first
  // element is the access time and the second the modification time; giving both the same value
  // fixes the date in the long lines.
  void SetUp() override {
    folder_ = fwtest::sandbox() + "/list";
    ::mkdir(folder_.c_str(), 0700);
    ::mkdir((folder_ + "/sub").c_str(), 0700);
    std::string file = fwtest::write_sandbox_file("list/file.txt", "12345");
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    ::utimensat(AT_FDCWD, (folder_ + "/sub").c_str(), times, 0);
  }
  std::string folder_;
};

TEST_F(ListedFolder, ModeZeroOneAndTwoLines) {
  Err result = Err_Fail;
  // Mode 0 gives bare names, with nothing to tell a folder from a file; modes 1 and 2 mark the
  // folder with a closing slash.
  EXPECT_EQ((std::vector<std::string>{"file.txt", "sub"}),
            sorted_lines(listing(sdk(folder_), 0, &result)));
  EXPECT_EQ(Err_None, result);
  EXPECT_EQ((std::vector<std::string>{sdk(folder_) + "/file.txt", sdk(folder_) + "/sub/"}),
            sorted_lines(listing(sdk(folder_), 1, &result)));
  // 1000000000 is Sun Sep  9 03:46:40 2001 in Central European summer time.
  EXPECT_EQ((std::vector<std::string>{
                "----------    1    nobody     nobody        5 Sun Sep  9 03:46:40 2001 file.txt",
                "d---------    1    nobody     nobody        0 Sun Sep  9 03:46:40 2001 sub/"}),
            sorted_lines(listing(sdk(folder_), 2, &result)));
  EXPECT_EQ(Err_None, result);
}

TEST_F(ListedFolder, BadModeAndUnreadableFolder) {
  Err result = Err_None;
  listing(sdk(folder_), 3, &result);
  EXPECT_EQ(Err_Fail, result);
  // A folder that cannot be opened gives an empty list and Err_None, so from the result alone a
  // caller cannot tell it from an empty folder.
  EXPECT_EQ("", listing(sdk(folder_ + "/none"), 0, &result));
  EXPECT_EQ(Err_None, result);
}

TEST(DirectoryDrives, RootListsDrivesPresent) {
  std::string mapped = fwtest::sandbox() + "/drive-h";
  ::mkdir(mapped.c_str(), 0700);
  ::setenv("FWSDK_DRIVES", ("H=" + mapped + ";M=" + fwtest::sandbox() + "/missing").c_str(), 1);
  Err result = Err_Fail;
  // C is listed although FWSDK_DRIVES does not name it. H is there because its folder exists, and
  // M is left out because its folder does not.
  EXPECT_EQ("C|/\nH|/\n", listing("/", 0, &result));
  EXPECT_EQ(Err_None, result);
  EXPECT_EQ("/C|/\n/H|/\n", listing("/", 1, &result));
  std::string long_text = listing("/", 2, &result);
  std::string user = OS_GetUserName();
  EXPECT_EQ(0u, long_text.find("d--------- 1 users " + user + " 1024 ")) << long_text;
  EXPECT_NE(std::string::npos, long_text.find(" C|/\n"));
  EXPECT_NE(std::string::npos, long_text.find(" H|/\n"));
  // Drops what earlier calls reported, so that the comparison below sees only the message for mode
  // 7.
  fwtest::take_debug_output();
  listing("/", 7, &result);
  EXPECT_EQ(Err_Fail, result);
  EXPECT_EQ("#### Error: inListMode not implemented in Windows\n", fwtest::take_debug_output());
}

TEST(DirectoryList, FailedWriteGives9) {
  // A stream whose writes always fail.
  static const StreamMethodTable kFailing = {
      nullptr, nullptr, nullptr,
      [](Stream *, uint32_t, const void *, uint32_t *count) -> Err {
        *count = 0;
        return Err_Fail;
      },
      nullptr};
  Stream stream;
  Stream_Init(fwsdk::tag("fail"), &kFailing, &stream);
  // The stream's own Err_Fail is not passed on: the folder listing and the drive listing both turn
  // a failed write into Err_Ended.
  EXPECT_EQ(Err_Ended, Directory_GetListStream(sdk(fwtest::sandbox()).c_str(), 0, &stream));
  EXPECT_EQ(Err_Ended, Directory_GetListStream("/", 0, &stream));
}

using DirectoryIterate = StartedFiles;

TEST_F(DirectoryIterate, StartListReadsEveryEntryAndRemovesItsFile) {
  std::string folder = fwtest::sandbox() + "/many";
  ::mkdir(folder.c_str(), 0700);
  std::vector<std::string> expected;
  for (int i = 0; i < 300; ++i) {  // more than one read-ahead block
    std::string name = "entry-" + std::to_string(i);
    fwtest::write_sandbox_file("many/" + name, "x");
    expected.push_back(sdk(folder) + "/" + name);
  }
  std::sort(expected.begin(), expected.end());
  DirectoryList *list = nullptr;
  // Taken after the 300 files are written, so the difference covers the listing and its reading
  // back, not the setup.
  const fwtest::IoCalls before = fwtest::io_calls();
  ASSERT_EQ(Err_None, Directory_StartList(sdk(folder).c_str(), 1, &list));
  std::vector<std::string> got;
  char line[1024];
  while (Directory_IterateList(list, line) == Err_None) got.push_back(line);
  // The loop has already met the end once; asking again must give the same answer.
  EXPECT_EQ(Err_Ended, Directory_IterateList(list, line));
  const fwtest::IoCalls after = fwtest::io_calls();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(expected, got);
  // The listing file is written and read a block at a time, not a line
  // (or a byte) at a time: a folder of thousands of files is listed with
  // a handful of calls.
  if (before.known()) {
    // One call for each line would take at least 300, far above this limit.
    EXPECT_LT(after.reads - before.reads, 20);
    EXPECT_LT(after.writes - before.writes, 20);
  }

  char temporary[1024];
  ASSERT_EQ(Err_None, Directory_GetSystem(SystemDirectory_Temporary, temporary));
  char native[1024];
  // opendir needs a native path, not the SDK's form with the drive letter.
  ASSERT_EQ(Err_None, WinOSFile_FileNameToDOSName(temporary, native));
  auto list_files = [&native] {
    int n = 0;
    std::string prefix = "dirList";
    if (DIR *d = ::opendir(native)) {
      while (struct dirent *e = ::readdir(d)) n += std::strncmp(e->d_name, "dirList", 7) == 0;
      ::closedir(d);
    }
    return n;
  };
  // The listing file lives as long as the list does, and Directory_EndList removes it. The exact
  // count relies on no other dirList file being in the temporary folder.
  EXPECT_EQ(1, list_files());
  Directory_EndList(list);
  EXPECT_EQ(0, list_files());
}

TEST(DirectoryIterateFile, FileListJoinsModeOneLinesToTheFolder) {
  // The three lines end in CR LF, in LF and in nothing; each must come back without its line end.
  std::string list_file = fwtest::write_sandbox_file("my.list", "a\r\nsub/\nlast");
  DirectoryList *list = nullptr;
  ASSERT_EQ(Err_None, Directory_StartFileList("/C|/base", sdk(list_file).c_str(), 0, 1, &list));
  char line[1024];
  EXPECT_EQ(Err_None, Directory_IterateList(list, line));
  EXPECT_STREQ("/C|/base/a", line);
  EXPECT_EQ(Err_None, Directory_IterateList(list, line));
  EXPECT_STREQ("/C|/base/sub/", line);
  EXPECT_EQ(Err_None, Directory_IterateList(list, line));
  EXPECT_STREQ("/C|/base/last", line);
  EXPECT_EQ(Err_Ended, Directory_IterateList(list, line));
  Directory_EndList(list);
  EXPECT_TRUE(exists(list_file));

  // The third argument makes the file temporary and the fourth is the line mode. In mode 0 the
  // line comes back as it stands, without the base folder.
  ASSERT_EQ(Err_None, Directory_StartFileList("/C|/base", sdk(list_file).c_str(), 1, 0, &list));
  EXPECT_EQ(Err_None, Directory_IterateList(list, line));
  EXPECT_STREQ("a", line);
  Directory_EndList(list);
  EXPECT_FALSE(exists(list_file));  // temporary: gone with the list

  // The file went with the previous list, so the start fails, and list is reset to null instead of
  // keeping its old pointer.
  EXPECT_EQ(Err_Fail, Directory_StartFileList("/C|/base", sdk(list_file).c_str(), 0, 0, &list));
  EXPECT_EQ(nullptr, list);
}

TEST(DirectoryIterateFile, OverlongLineGives10) {
  std::string list_file =
      fwtest::write_sandbox_file("long.list", std::string(1500, 'n') + "\nok\n");
  DirectoryList *list = nullptr;
  ASSERT_EQ(Err_None, Directory_StartFileList("", sdk(list_file).c_str(), 0, 0, &list));
  char line[1024];
  // The 1500 characters do not fit the 1024-byte line. The whole line is used up with the error,
  // so the next call returns "ok" and not the remaining n's.
  EXPECT_EQ(Err_Exceed, Directory_IterateList(list, line));
  EXPECT_EQ(Err_None, Directory_IterateList(list, line));
  EXPECT_STREQ("ok", line);
  Directory_EndList(list);
}

TEST(Volume, MatchesStatvfs) {
  uint64_t free_bytes = 0;
  uint64_t total = 0;
  ASSERT_EQ(Err_None, Volume_GetInformation(sdk(fwtest::sandbox()).c_str(), &free_bytes, &total));
  struct statvfs info;
  ASSERT_EQ(0, ::statvfs(fwtest::sandbox().c_str(), &info));
  EXPECT_EQ(static_cast<uint64_t>(info.f_blocks) * info.f_frsize, total);
  // f_bavail counts the blocks open to unprivileged users, without those reserved for root. Both
  // counts are in units of f_frsize.
  uint64_t expected_free = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  // Others may write meanwhile: allow a little drift.
  EXPECT_LT(free_bytes > expected_free ? free_bytes - expected_free : expected_free - free_bytes,
            64ull << 20);
  EXPECT_LE(free_bytes, total);
  // The path and either output may be null.
  EXPECT_EQ(Err_None, Volume_GetInformation(nullptr, nullptr, &total));
  // Neither /not nor /not/yet exists and the call still succeeds, while a drive that is not there,
  // as below, gives Err_NotFound.
  EXPECT_EQ(Err_None, Volume_GetInformation((sdk(fwtest::sandbox()) + "/not/yet").c_str(),
                                            &free_bytes, nullptr));
  EXPECT_EQ(Err_NotFound, Volume_GetInformation("/Q|/", &free_bytes, &total));
}

}  // namespace
