// Incremental copies and moves: a buffer per call, existing targets,
// folders as targets, moves within and across file systems, and aborts.
#include <fwsdk/FileCopy.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/fw_test.h"
#include "foundation/test_files.h"

using fwtest::exists;
using fwtest::sdk;
using fwtest::slurp;

namespace {

// The product repeats every 256 bytes, and i / 977 shifts that cycle as the text goes on. Two
// places 1 MB apart differ by about 1073 in the second term, which is 49 modulo 256, so a buffer
// written twice or out of order shows up in the comparison.
std::string pattern(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
  return text;
}

// Runs File_CopyEnd until the iterator is gone; the number of calls.
int finish(FileCopyIterator *iterator) {
  int calls = 0;
  // The iterator is a copy of the caller's pointer, so the caller's own variable still holds the
  // old address afterwards and must not be used until File_CopyStart sets it again. The limit
  // turns a copy that never ends into a wrong count instead of a hang.
  while (iterator != nullptr && calls < 10000) {
    EXPECT_EQ(File_CopyEnd(&iterator), Err_None);
    ++calls;
  }
  return calls;
}

}  // namespace

TEST(FileCopyTest, CopiesABufferPerCall) {
  // Three full buffers and a rest of 17 bytes, so the fourth call moves only the rest and also
  // ends the copy.
  const std::string data = pattern(3 * 1048576 + 17);
  std::string from = fwtest::write_sandbox_file("big.bin", data);
  std::string to = fwtest::sandbox() + "/copy.bin";
  FileCopyIterator *iterator = nullptr;
  ASSERT_EQ(File_CopyStart(sdk(from).c_str(), sdk(to).c_str(), 0, &iterator), Err_None);
  ASSERT_NE(iterator, nullptr);
  Pipe *pipe = File_CopyIteratorPipe(iterator);
  EXPECT_NE(pipe->source, nullptr);
  EXPECT_NE(pipe->destination, nullptr);
  EXPECT_EQ(finish(iterator), 4);  // 1 MB buffers
  EXPECT_EQ(slurp(to), data);
  EXPECT_EQ(slurp(from), data);

  std::string small_from = fwtest::write_sandbox_file("small.txt", "tiny");
  std::string small_to = fwtest::sandbox() + "/small-copy.txt";
  ASSERT_EQ(File_CopyStart(sdk(small_from).c_str(), sdk(small_to).c_str(), 0, &iterator), Err_None);
  // Four bytes fit in the first buffer, and that same call already clears the iterator; no extra
  // call is needed to notice the end.
  EXPECT_EQ(finish(iterator), 1);
  EXPECT_EQ(slurp(small_to), "tiny");
}

TEST(FileCopyTest, NeverOverwritesAnExistingFile) {
  std::string from = fwtest::write_sandbox_file("a.txt", "new");
  std::string to = fwtest::write_sandbox_file("b.txt", "old");
  FileCopyIterator *iterator = nullptr;
  EXPECT_EQ(File_CopyStart(sdk(from).c_str(), sdk(to).c_str(), 0, &iterator), Err_Exists);
  EXPECT_EQ(iterator, nullptr);
  EXPECT_EQ(slurp(to), "old");

  // Onto a folder: the source's name inside it, and that name is checked too.
  std::string folder = fwtest::sandbox() + "/folder";
  std::filesystem::create_directory(folder);
  ASSERT_EQ(File_CopyStart(sdk(from).c_str(), sdk(folder).c_str(), 0, &iterator), Err_None);
  finish(iterator);
  EXPECT_EQ(slurp(folder + "/a.txt"), "new");
  fwtest::write_sandbox_file("a.txt", "newer");
  // The iterator still holds the address from the finished copy here, so the null check below
  // shows that a refused start clears it.
  EXPECT_EQ(File_CopyStart(sdk(from).c_str(), sdk(folder).c_str(), 0, &iterator), Err_Exists);
  EXPECT_EQ(iterator, nullptr);
  EXPECT_EQ(slurp(folder + "/a.txt"), "new");
}

TEST(FileCopyTest, SourceErrors) {
  FileCopyIterator *iterator = nullptr;
  std::string missing = fwtest::sandbox() + "/missing";
  std::string to = fwtest::sandbox() + "/to";
  EXPECT_EQ(File_CopyStart(sdk(missing).c_str(), sdk(to).c_str(), 0, &iterator), Err_NotFound);
  // A folder as the source is refused with its own error, different from the one for a missing
  // path.
  EXPECT_EQ(File_CopyStart(sdk(fwtest::sandbox()).c_str(), sdk(to).c_str(), 0, &iterator),
            Err_Invalid);
  EXPECT_EQ(iterator, nullptr);
  EXPECT_FALSE(exists(to));
}

TEST(FileCopyTest, AbortedCopyLeavesNothingBehind) {
  // Five buffers, so that one call to File_CopyEnd leaves four to go and the abort meets a
  // half-written target.
  const std::string data = pattern(5 * 1048576);
  std::string from = fwtest::write_sandbox_file("big.bin", data);
  std::string to = fwtest::sandbox() + "/partial.bin";
  FileCopyIterator *iterator = nullptr;
  ASSERT_EQ(File_CopyStart(sdk(from).c_str(), sdk(to).c_str(), 0, &iterator), Err_None);
  ASSERT_EQ(File_CopyEnd(&iterator), Err_None);
  ASSERT_NE(iterator, nullptr);
  EXPECT_TRUE(exists(to));  // the unfinished target
  File_CopyAbort(iterator);
  EXPECT_FALSE(exists(to));
  EXPECT_EQ(slurp(from), data);
  // Aborting without an iterator is allowed, which matters because a successful start can also
  // hand back null, as the rename test below shows.
  File_CopyAbort(nullptr);
}

TEST(FileCopyTest, MoveWithinOneFileSystemRenames) {
  std::string from = fwtest::write_sandbox_file("m.txt", "moved");
  std::string to = fwtest::sandbox() + "/n.txt";
  FileCopyIterator *iterator = nullptr;
  // The third argument 1 asks for a move. Within one file system the start does all the work, so
  // success comes with a null iterator and there is nothing to pass to File_CopyEnd.
  EXPECT_EQ(File_CopyStart(sdk(from).c_str(), sdk(to).c_str(), 1, &iterator), Err_None);
  EXPECT_EQ(iterator, nullptr);
  EXPECT_FALSE(exists(from));
  EXPECT_EQ(slurp(to), "moved");
}

namespace {

// A folder on another file system than the sandbox, or "" when there is none.
std::string other_file_system_folder() {
  struct stat sandbox_state;
  if (::stat(fwtest::sandbox().c_str(), &sandbox_state) != 0) return "";
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  // XDG_RUNTIME_DIR may be unset, and building a std::string from a null pointer is undefined, so
  // null becomes an empty text that the loop skips.
  for (std::string candidate : {std::string("/dev/shm"), std::string(runtime ? runtime : "")}) {
    struct stat state;
    if (candidate.empty() || ::stat(candidate.c_str(), &state) != 0) continue;
    // Equal st_dev values mean the same file system, where a move would be a plain rename and the
    // copying path would not run.
    if (state.st_dev == sandbox_state.st_dev || ::access(candidate.c_str(), W_OK) != 0) continue;
    // mkdtemp replaces the six X characters inside the string's own buffer, so the returned text
    // is the real folder name. The caller has to remove that folder.
    std::string made = candidate + "/fwtest-move-XXXXXX";
    if (::mkdtemp(made.data()) != nullptr) return made;
  }
  return "";
}

}  // namespace

TEST(FileCopyTest, MoveAcrossFileSystemsCopiesThenDeletes) {
  std::string other = other_file_system_folder();
  if (other.empty()) GTEST_SKIP() << "no second writable file system for a cross-device move";
  // Two full buffers and 5 bytes make three calls, so after the first one the move is still under
  // way.
  const std::string data = pattern(2 * 1048576 + 5);
  // The stream below lives in its own block, so the file is written out and closed before the copy
  // opens it.
  std::string from = other + "/source.bin";
  { std::ofstream(from, std::ios::binary) << data; }
  std::string to = fwtest::sandbox() + "/moved.bin";
  FileCopyIterator *iterator = nullptr;
  ASSERT_EQ(File_CopyStart(sdk(from).c_str(), sdk(to).c_str(), 1, &iterator), Err_None);
  ASSERT_NE(iterator, nullptr);
  ASSERT_EQ(File_CopyEnd(&iterator), Err_None);
  ASSERT_NE(iterator, nullptr);
  EXPECT_TRUE(exists(from));  // deleted only after the last buffer
  finish(iterator);
  EXPECT_FALSE(exists(from));
  EXPECT_EQ(slurp(to), data);

  // An aborted move keeps its source and leaves no target.
  { std::ofstream(from, std::ios::binary) << data; }
  std::string to2 = fwtest::sandbox() + "/moved2.bin";
  ASSERT_EQ(File_CopyStart(sdk(from).c_str(), sdk(to2).c_str(), 1, &iterator), Err_None);
  ASSERT_EQ(File_CopyEnd(&iterator), Err_None);
  // One buffer has been written to the target by now, so the abort has something to remove, while
  // the source has not yet reached the point of deletion.
  File_CopyAbort(iterator);
  EXPECT_EQ(slurp(from), data);
  EXPECT_FALSE(exists(to2));
  // This folder lies outside the sandbox and still holds the source of the aborted move, so the
  // test deletes both itself.
  std::filesystem::remove_all(other);
}
