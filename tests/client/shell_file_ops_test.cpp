/*
 * Runs the local file operations on real files and reads the results back from disk: trashing,
 * copying, moving, renaming, opening with the desktop's opener and choosing free names. Delete and
 * copy take their names packed as bytes by BuildDropList, so these tests also cover unpacking such
 * a list. The fixture and the opener tests change environment variables, and one changes the
 * current folder. That state belongs to the whole process, so these tests must not run side by
 * side in one process.
 */
#include "explorer/shell_file_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>

#include "client_test_files.h"
#include "core/drop_decision.h"

namespace {

namespace fs = std::filesystem;
using fwtest::read_whole_file;

// Makes the missing parent folders, so a test can name a file at any depth. An existing file is
// overwritten.
void write_file(const fs::path &path, const std::string &text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A private folder for each test, with XDG_DATA_HOME pointed into it so
// that the trash is the test's own.
class ShellFileOps : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fwtest::make_temp_folder("shell_file_ops");
    // With an empty root, the paths built from it would be relative and land in the current
    // folder.
    ASSERT_FALSE(root_.empty());
    const char *old = std::getenv("XDG_DATA_HOME");
    // The text is copied before setenv runs, because changing the variable can invalidate the
    // pointer from getenv.
    if (old) old_data_home_ = old;
    // Kept apart from the text so that TearDown can tell a variable that was unset from one that
    // was set but empty.
    had_data_home_ = old != nullptr;
    ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
  }
  void TearDown() override {
    if (had_data_home_)
      ::setenv("XDG_DATA_HOME", old_data_home_.c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
    std::error_code error;
    // Owner rights are put back on the root so that its entries can be removed. The error code
    // overloads keep a failed cleanup from throwing.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(root_, error);
  }
  // Packs full paths into the byte form that DeleteDropList and CopyDropList read.
  std::vector<uint8_t> list(std::initializer_list<fs::path> paths) {
    std::vector<std::string> names;
    for (const fs::path &p : paths) names.push_back(p.string());
    return fwc::BuildDropList(names);
  }
  fs::path root_;
  std::string old_data_home_;
  bool had_data_home_ = false;
};

TEST_F(ShellFileOps, DeleteMovesIntoTheTrashWithItsRecord) {
  write_file(root_ / "work/a b.txt", "first");
  write_file(root_ / "work/tree/inner.txt", "inner");
  // A second file of the same name trashed later takes the next free name,
  // keeping the first one restorable.
  write_file(root_ / "other/a b.txt", "second");
  ASSERT_TRUE(fwc::DeleteDropList(list({root_ / "work/a b.txt", root_ / "work/tree"}), true));
  ASSERT_TRUE(fwc::DeleteDropList(list({root_ / "other/a b.txt"}), true));

  const fs::path trash = root_ / "data/Trash";
  EXPECT_FALSE(fs::exists(root_ / "work/a b.txt"));
  EXPECT_FALSE(fs::exists(root_ / "work/tree"));
  EXPECT_EQ(read_whole_file((trash / "files/a b.txt").string()), "first");
  // The number goes after the whole name, unlike the " (2)" that copying puts before the
  // extension. The record checked below takes the same number, and this is what pairs it with its
  // file.
  EXPECT_EQ(read_whole_file((trash / "files/a b.txt.2").string()), "second");
  EXPECT_EQ(read_whole_file((trash / "files/tree/inner.txt").string()), "inner");
  const std::string info = read_whole_file((trash / "info/a b.txt.trashinfo").string());
  // A position of 0 means that the record starts with this text. The space in the path is written
  // as %20, while the slashes stay as they are.
  EXPECT_EQ(info.rfind(
                "[Trash Info]\nPath=" + (root_ / "work/a%20b.txt").string() + "\nDeletionDate=", 0),
            0u)
      << info;
  // The date has no zone or fraction, and its line ends with a newline.
  EXPECT_TRUE(std::regex_search(
      info, std::regex("\nDeletionDate=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\n$")))
      << info;
  EXPECT_TRUE(fs::exists(trash / "info/a b.txt.2.trashinfo"));
  EXPECT_TRUE(fs::exists(trash / "info/tree.trashinfo"));
}

TEST_F(ShellFileOps, DeleteFailsWithoutHalfRecords) {
  write_file(root_ / "kept.txt", "kept");
  // A name that does not exist fails; the list stops there.
  EXPECT_FALSE(fwc::DeleteDropList(list({root_ / "missing", root_ / "kept.txt"}), true));
  // The missing name stands first, so the surviving file shows that the rest was not tried.
  // CopyDropList differs here: it goes on with the other names after a refusal.
  EXPECT_TRUE(fs::exists(root_ / "kept.txt"));
  // A refused confirmation leaves everything.
  bool asked = false;
  EXPECT_FALSE(fwc::DeleteDropList(list({root_ / "kept.txt"}), false,
                                   [&](const std::vector<std::string> &names) {
                                     // The callback gets the names unpacked from the list, here
                                     // exactly one, and its false cancels the delete.
                                     asked = names.size() == 1;
                                     return false;
                                   }));
  EXPECT_TRUE(asked);
  EXPECT_TRUE(fs::exists(root_ / "kept.txt"));
  // Neither failure left a record in the trash.
  const fs::path info = root_ / "data/Trash/info";
  // Either outcome is accepted: the folder was never made, or it was made and holds nothing.
  EXPECT_TRUE(!fs::exists(info) || fs::is_empty(info));
  // An empty list counts as a failure, not as a delete with nothing to do.
  EXPECT_FALSE(fwc::DeleteDropList(fwc::BuildDropList({}), true));
}

TEST_F(ShellFileOps, CopyRenamesOnCollisionAndKeepsTheTree) {
  write_file(root_ / "src/report.txt", "new report");
  write_file(root_ / "src/.profile", "dot");
  write_file(root_ / "src/docs/a.txt", "a");
  write_file(root_ / "src/docs/deep/b.txt", "b");
  write_file(root_ / "outside/secret.txt", "secret");
  // Following this link would bring secret.txt into the copy.
  fs::create_symlink(root_ / "outside", root_ / "src/docs/link");
  ::chmod((root_ / "src/docs/a.txt").c_str(), 0640);
  // Set back two days so that a copy stamped with the current time could not pass the comparison
  // at the end.
  fs::last_write_time(root_ / "src/report.txt",
                      fs::last_write_time(root_ / "src/report.txt") - std::chrono::hours(48));
  write_file(root_ / "dest/report.txt", "old report");
  // Both the plain name and number 2 are taken, so the copy has to go on to "report (3).txt".
  write_file(root_ / "dest/report (2).txt", "older report");
  write_file(root_ / "dest/.profile", "old dot");
  // An empty folder of the same name: the copied tree must become "docs (2)" and not be merged
  // into this one.
  fs::create_directories(root_ / "dest/docs");

  ASSERT_TRUE(fwc::CopyDropList(
      list({root_ / "src/report.txt", root_ / "src/.profile", root_ / "src/docs"}),
      (root_ / "dest").string(), false));

  struct Case {
    const char *path;
    const char *content;
  } cases[] = {
      {"dest/report.txt", "old report"},     {"dest/report (2).txt", "older report"},
      {"dest/report (3).txt", "new report"}, {"dest/.profile (2)", "dot"},
      {"dest/docs (2)/a.txt", "a"},          {"dest/docs (2)/deep/b.txt", "b"},
      {"src/report.txt", "new report"},
  };
  // The ".profile (2)" case shows that a leading dot does not start an extension, otherwise the
  // number would come before it. The src entry shows that a copy leaves its source in place.
  for (const Case &c : cases)
    EXPECT_EQ(read_whole_file((root_ / c.path).string()), c.content) << c.path;
  EXPECT_TRUE(fs::is_empty(root_ / "dest/docs"));
  // The link is copied as a link, the folder outside is not copied.
  EXPECT_TRUE(fs::is_symlink(root_ / "dest/docs (2)/link"));
  EXPECT_EQ(fs::read_symlink(root_ / "dest/docs (2)/link"), root_ / "outside");
  // The mode 0640 set on the source must survive: read and write for the owner, read for the
  // group.
  EXPECT_EQ(fs::status(root_ / "dest/docs (2)/a.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(fs::last_write_time(root_ / "dest/report (3).txt"),
            fs::last_write_time(root_ / "src/report.txt"));
}

TEST_F(ShellFileOps, MoveAndItsRefusals) {
  write_file(root_ / "src/one.txt", "one");
  write_file(root_ / "src/tree/two.txt", "two");
  write_file(root_ / "dest/one.txt", "there already");
  // The last argument selects a move. The file meets a taken name and gets a number; the tree
  // meets none and keeps its name.
  ASSERT_TRUE(fwc::CopyDropList(list({root_ / "src/one.txt", root_ / "src/tree"}),
                                (root_ / "dest").string(), true));
  EXPECT_FALSE(fs::exists(root_ / "src/one.txt"));
  EXPECT_FALSE(fs::exists(root_ / "src/tree"));
  EXPECT_EQ(read_whole_file((root_ / "dest/one (2).txt").string()), "one");
  EXPECT_EQ(read_whole_file((root_ / "dest/one.txt").string()), "there already");
  EXPECT_EQ(read_whole_file((root_ / "dest/tree/two.txt").string()), "two");

  // Moving a name onto its own folder changes nothing.
  EXPECT_TRUE(fwc::CopyDropList(list({root_ / "dest/one.txt"}), (root_ / "dest").string(), true));
  // The move onto its own folder reports success and the file keeps its name, so the name it
  // already holds is not treated as a collision.
  EXPECT_EQ(read_whole_file((root_ / "dest/one.txt").string()), "there already");
  // A folder is not copied into itself, nor into a folder inside it; the
  // other names of the list are still copied.
  write_file(root_ / "dest/three.txt", "three");
  // The destination is the first source itself. One refused name makes the whole call return false
  // even though three.txt is copied, so false does not mean that nothing was done.
  EXPECT_FALSE(fwc::CopyDropList(list({root_ / "dest/tree", root_ / "dest/three.txt"}),
                                 (root_ / "dest/tree").string(), false));
  EXPECT_EQ(fs::directory_entry(root_ / "dest/tree").exists(), true);
  EXPECT_FALSE(fs::exists(root_ / "dest/tree/tree"));
  EXPECT_EQ(read_whole_file((root_ / "dest/tree/three.txt").string()), "three");
  // A missing destination or source fails.
  EXPECT_FALSE(
      fwc::CopyDropList(list({root_ / "dest/three.txt"}), (root_ / "nowhere").string(), false));
  EXPECT_FALSE(fwc::CopyDropList(list({root_ / "nothing"}), (root_ / "dest").string(), false));
}

TEST_F(ShellFileOps, FailedCopyLeavesNoPartialTarget) {
  // A pipe inside the tree is not copied, so the copy of the tree fails
  // after its first file was made.
  write_file(root_ / "src/tree/a.txt", "a");
  // Without the pipe the copy would succeed and the test would prove nothing, hence the assert.
  ASSERT_EQ(::mkfifo((root_ / "src/tree/z.pipe").c_str(), 0600), 0);
  fs::create_directories(root_ / "dest");
  EXPECT_FALSE(fwc::CopyDropList(list({root_ / "src/tree"}), (root_ / "dest").string(), false));
  // The whole target folder has to go, not just the entry that failed.
  EXPECT_FALSE(fs::exists(root_ / "dest/tree"));
  EXPECT_TRUE(fs::exists(root_ / "src/tree/a.txt"));
}

TEST_F(ShellFileOps, RenameNeverReplaces) {
  write_file(root_ / "a.txt", "a");
  write_file(root_ / "b.txt", "b");
  // A plain POSIX rename would silently replace b.txt, so RenameLocal has to refuse a taken name
  // itself.
  EXPECT_FALSE(fwc::RenameLocal((root_ / "a.txt").string(), (root_ / "b.txt").string()));
  EXPECT_EQ(read_whole_file((root_ / "b.txt").string()), "b");
  EXPECT_TRUE(fwc::RenameLocal((root_ / "a.txt").string(), (root_ / "c.txt").string()));
  EXPECT_EQ(read_whole_file((root_ / "c.txt").string()), "a");
  EXPECT_FALSE(fs::exists(root_ / "a.txt"));
  EXPECT_FALSE(fwc::RenameLocal("", (root_ / "d.txt").string()));
  EXPECT_FALSE(fwc::RenameLocal((root_ / "missing").string(), (root_ / "d.txt").string()));
}

TEST_F(ShellFileOps, OpenRunsTheOpenerWithOneArgument) {
  // A stand-in opener first on PATH records its folder and arguments.
  const fs::path bin = root_ / "bin";
  const fs::path record = root_ / "record.txt";
  // The script writes to a ".part" file and renames it when finished, so the wait below, which
  // only looks for the record, cannot see a half-written one.
  write_file(bin / "xdg-open", "#!/bin/sh\n{ pwd; echo \"$#\"; printf '%s\\n' \"$1\"; } > '" +
                                   record.string() + ".part'\nmv '" + record.string() + ".part' '" +
                                   record.string() + "'\n");
  ::chmod((bin / "xdg-open").c_str(), 0755);
  // The name holds a leading dash, spaces, a semicolon and a command substitution. If it passed
  // through a shell unquoted, it would be split or run.
  write_file(root_ / "docs/-n; rm x $(y).txt", "data");
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  const std::string cwd = fs::current_path();
  // The path given next is relative, so the current folder must be the root for it to resolve.
  fs::current_path(root_);
  const bool opened = fwc::ShellOpenFile("docs/-n; rm x $(y).txt");
  const bool missing = fwc::ShellOpenFile((root_ / "docs/none.txt").string());
  const bool empty = fwc::ShellOpenFile("");
  fs::current_path(cwd);
  ::setenv("PATH", old_path.c_str(), 1);
  EXPECT_TRUE(opened);
  EXPECT_FALSE(missing);
  EXPECT_FALSE(empty);
  // ShellOpenFile can return before the opener has finished, so this polls for up to 6000 x 20 ms,
  // two minutes.
  for (int i = 0; i < 6000 && !fs::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The opener ran in the file's own folder and got one argument: the absolute path, although a
  // relative one was given. An absolute path starts with a slash, so the dash in the name cannot
  // be taken for an option.
  EXPECT_EQ(
      read_whole_file(record.string()),
      (root_ / "docs").string() + "\n1\n" + (root_ / "docs/-n; rm x $(y).txt").string() + "\n");
}

// An opener that fails is told: its exit status, or 128 and the signal
// that killed it.
TEST_F(ShellFileOps, OpenTellsTheOpenersFailure) {
  const fs::path bin = root_ / "bin";
  write_file(root_ / "docs/a.txt", "a");
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
  struct Case {
    const char *script;  // the opener's body
    // The shell kills itself with signal 9 in the last case, which gives 128 + 9 = 137.
    int told;
  } cases[] = {{"exit 3", 3}, {"exit 4", 4}, {"kill -9 $$", 128 + 9}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    write_file(bin / "xdg-open", std::string("#!/bin/sh\n") + c.script + "\n");
    ::chmod((bin / "xdg-open").c_str(), 0755);
    // Shared ownership keeps both values alive if the callback comes after the wait has run out
    // and the test has returned. The -1 stays if no status ever arrives.
    auto told = std::make_shared<std::atomic<int>>(-1);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    // True means only that the opener was started; its failure comes later through the callback.
    ASSERT_TRUE(fwc::ShellOpenFile((root_ / "docs/a.txt").string(), [told, ended](int status) {
      told->store(status);
      // Stored after the status, so once the loop sees it set, the status is final.
      ended->store(true);
    }));
    for (int i = 0; i < 6000 && !ended->load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(told->load(), c.told);
  }
  ::setenv("PATH", old_path.c_str(), 1);
  // This one status has a wording of its own; others, such as 9 below, are quoted as a number.
  EXPECT_EQ(fwc::OpenFailureText("/d/a.txt", fwc::kOpenerNoHandler),
            "\"/d/a.txt\" could not be opened: the desktop has no application to open files of "
            "this type.");
  EXPECT_EQ(fwc::OpenFailureText("/d/a.txt", 9),
            "\"/d/a.txt\" could not be opened: the desktop's opener (xdg-open) ended with status "
            "9.");
}

TEST(FreeName, FileManagerNumbering) {
  const fs::path root = fwtest::make_temp_folder("free_name");
  ASSERT_FALSE(root.empty());
  // All four are plain files, even "folder.d". The folder flag in the cases decides only how the
  // name is split.
  for (const char *name : {"a.tar.gz", "a.tar (2).gz", "notes", "folder.d"})
    write_file(root / name, "");
  // Files are numbered before the last extension: "a.tar.gz" splits into "a.tar" and ".gz", and as
  // 2 is taken the result is "a.tar (3).gz". A folder has no extension, so its number goes at the
  // end. ".hidden" is not in the folder and still gets a 2, so the function does not offer the
  // plain name even when it is free.
  struct Case {
    const char *name;
    bool folder;
    const char *free;
  } cases[] = {
      {"a.tar.gz", false, "a.tar (3).gz"},
      {"notes", false, "notes (2)"},
      {"folder.d", true, "folder.d (2)"},
      {".hidden", false, ".hidden (2)"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(fwc::FreeNameInFolder(root.string(), c.name, c.folder), c.free) << c.name;
  fs::remove_all(root);
}

}  // namespace
