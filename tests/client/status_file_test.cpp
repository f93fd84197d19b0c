/*
 * Checks the writer of a small batch file: one line sets a variable to the word for a transfer
 * state, the next deletes the file itself. The tests work in a sandbox folder and judge a write by
 * its return code, by the exact bytes, and by what is left in the folder afterwards.
 */
#include "queue/status_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "client_test_files.h"
#include "common/fw_test.h"

namespace {

size_t files_in(const std::string &folder) {
  size_t n = 0;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) (void)entry, ++n;
  return n;
}

TEST(StatusFile, WritesTwoLinesByteForByte) {
  // States without a word of their own (10, 12, -1) still succeed and write an empty value.
  struct Case {
    int state;
    const char *word;
  } cases[] = {{0, "INVALID"}, {1, "WAITING"}, {2, "WAITING"}, {3, "ACTIVE"}, {4, "STOP"},
               {5, "STOP"},    {6, "ERROR"},   {7, "DONE"},    {8, "ERROR"},  {9, "NOTEXIST"},
               {10, ""},       {12, ""},       {-1, ""}};
  std::string folder = fwtest::sandbox() + "/st";
  std::filesystem::create_directory(folder);
  std::string path = folder + "/status.bat";
  for (const Case &c : cases) {
    ASSERT_EQ(fwc::WriteStatusFile(path, c.state), 0) << c.state;
    EXPECT_EQ(fwtest::read_whole_file(path),
              std::string("set ZelvaneStatus=") + c.word + "\r\ndel \"" + path + "\"")
        << c.state;
    // Only the status file remains; the temporary file was renamed over it.
    EXPECT_EQ(files_in(folder), 1u);
  }
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(StatusFile, ReplacesAnExistingFileWhole) {
  // The old 500 bytes are longer than the new text, so any left behind would show in the
  // comparison.
  std::string path = fwtest::write_sandbox_file("old.bat", std::string(500, 'x'));
  ASSERT_EQ(fwc::WriteStatusFile(path, 7), 0);
  EXPECT_EQ(fwtest::read_whole_file(path), "set ZelvaneStatus=DONE\r\ndel \"" + path + "\"");
}

TEST(StatusFile, RefusesPathsThatCouldChangeWhatTheBatchFileRuns) {
  // A quote would end the quoted del argument, a line break would begin a new command, and %PATH%
  // would be expanded.
  for (const char *name : {"a\"b.bat", "a\rb.bat", "a\nb.bat", "a%PATH%.bat"}) {
    std::string path = fwtest::sandbox() + "/" + name;
    EXPECT_EQ(fwc::WriteStatusFile(path, 3), 4) << name;
    EXPECT_FALSE(std::filesystem::exists(path)) << name;
  }
  // An empty path counts as success, unlike the refused ones.
  EXPECT_EQ(fwc::WriteStatusFile("", 3), 0);
}

TEST(StatusFile, AFailureLeavesTheOldFileAndNoTemporaryFile) {
  std::string folder = fwtest::sandbox() + "/ro";
  std::filesystem::create_directory(folder);
  std::string path = folder + "/status.bat";
  // The target is a folder: the rename fails after the text was written.
  std::filesystem::create_directory(path);
  EXPECT_NE(fwc::WriteStatusFile(path, 3), 0);
  EXPECT_TRUE(std::filesystem::is_directory(path));
  // The one entry is the folder status.bat itself; a leftover temporary file would make two.
  EXPECT_EQ(files_in(folder), 1u);
  // A missing folder: nothing can be created.
  EXPECT_NE(fwc::WriteStatusFile(fwtest::sandbox() + "/missing/status.bat", 3), 0);
}

}  // namespace
