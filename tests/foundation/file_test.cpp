// The File stream: open modes, reading, writing, positions, the two counts,
// temporary files, file state, and the whole-file operations.
#include <fcntl.h>
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/fw_test.h"
#include "foundation/test_files.h"

namespace {

using fwtest::exists;
using fwtest::sdk;
using fwtest::slurp;

// A write that reports success but took fewer bytes than asked counts as Err_Fail, so callers need
// to check only the result.
Err write_text(File *file, const char *text) {
  uint32_t count = 0;
  Err result = File_Write(file, static_cast<uint32_t>(std::strlen(text)), text, &count);
  return result == Err_None && count != std::strlen(text) ? Err_Fail : result;
}

// Reading goes on until a result other than Err_None, so a read error ends the text just as the
// end of the file does. Callers who care about the difference have to read once more.
std::string read_all(File *file) {
  std::string text;
  char buffer[7];  // small on purpose: several reads
  uint32_t count = 0;
  while (File_Read(file, sizeof buffer, buffer, &count) == Err_None) text.append(buffer, count);
  return text;
}

// What each open mode does to a file that holds "old": whether it opens, what
// can be read right after opening, and what the file holds after "new" is
// written.
struct ModeCase {
  FileOpenMode mode;
  bool opens;
  bool readable;
  const char *after_write;  // nullptr: the write fails
};

TEST(FileOpen, ModeTable) {
  // The file holds four bytes and the write has three, which keeps the outcomes apart: emptying on
  // open leaves "new", writing over the start leaves "newd", and appending leaves "olddnew".
  const ModeCase cases[] = {
      {1, true, true, nullptr},     {17, true, true, nullptr},   {2, true, false, "new"},
      {18, true, false, "new"},     {3, true, true, "new"},      {6, true, true, "new"},
      {4, true, true, "newd"},      {5, true, true, "newd"},     {8, true, false, "olddnew"},
      {24, true, false, "olddnew"}, {11, true, true, "olddnew"}, {12, true, true, "olddnew"},
      {15, true, true, "olddnew"},  {27, true, true, "olddnew"}, {0, false, false, nullptr},
      {7, false, false, nullptr},   {9, false, false, nullptr},  {10, false, false, nullptr},
      {13, false, false, nullptr},  {14, false, false, nullptr}, {16, false, false, nullptr},
  };
  for (const ModeCase &c : cases) {
    // Written again for each row, because the row before may have emptied or changed the file.
    std::string native = fwtest::write_sandbox_file("mode.txt", "oldd");
    // A value that is not null, so the check after a refused mode proves that File_Open cleared
    // the pointer itself.
    File *file = reinterpret_cast<File *>(1);
    Err result = File_Open(sdk(native).c_str(), c.mode, &file);
    if (!c.opens) {
      EXPECT_EQ(Err_Fail, result) << c.mode;
      EXPECT_EQ(nullptr, file) << c.mode;
      continue;
    }
    ASSERT_EQ(Err_None, result) << c.mode;
    ASSERT_NE(nullptr, file);
    char byte;
    uint32_t got = 0;
    // Any result but Err_Fail counts as readable. Modes 3 and 6 empty the file on opening and
    // still allow reading, so there the read may just as well report the end of the file.
    EXPECT_EQ(c.readable, File_Read(file, 1, &byte, &got) != Err_Fail) << c.mode;
    if (c.after_write == nullptr) {
      // Starts at 7 so that the 0 expected below must have been written by the failing call.
      uint32_t count = 7;
      EXPECT_EQ(Err_Exceed, File_Write(file, 3, "new", &count)) << c.mode;
      EXPECT_EQ(0u, count);
    } else {
      // Append modes write at the end even after a seek to the start.
      File_Seek(file, SeekMode_Begin, 0);
      // The seek also undoes the one-byte read above. Without it, modes 4 and 5 would write after
      // the first byte and not give "newd".
      EXPECT_EQ(Err_None, write_text(file, "new")) << c.mode;
    }
    // Closed before slurp opens the same file by its native path, so nothing written is still held
    // back by this handle.
    File_Close(file);
    EXPECT_EQ(c.after_write == nullptr ? "oldd" : c.after_write, slurp(native)) << c.mode;
  }
}

TEST(FileOpen, MissingFileAndUnmappedDriveGive1) {
  File *file = nullptr;
  // File_Open reports one general failure for both causes, although the path conversion alone
  // gives Err_NotFound for an unmapped drive.
  EXPECT_EQ(Err_Fail, File_Open(sdk(fwtest::sandbox() + "/none").c_str(), 1, &file));
  EXPECT_EQ(nullptr, file);
  EXPECT_EQ(Err_Fail, File_Open("/Q|/x", 2, &file));
  EXPECT_EQ(nullptr, file);
}

TEST(FileOpen, FileIsItsOwnStream) {
  std::string native = fwtest::write_sandbox_file("e.txt", "x");
  File *file = nullptr;
  ASSERT_EQ(Err_None, File_Open(sdk(native).c_str(), 1, &file));
  Stream *stream = File_GetStream(file);
  // The two pointers are equal, so a File can be handed to the Stream functions without any
  // conversion of the address. The type tag tells which kind of stream it is.
  EXPECT_EQ(reinterpret_cast<Stream *>(file), stream);
  EXPECT_EQ(fwsdk::tag("file"), stream->type);
  // The name is the SDK path given to File_Open, not the native one.
  EXPECT_EQ(sdk(native), File_GetName(file));
  File_Close(file);
}

TEST(FileRead, EndOfFileIs9AndReadErrorIs1) {
  std::string native = fwtest::write_sandbox_file("r.txt", "hello, file layer");
  File *file = nullptr;
  ASSERT_EQ(Err_None, File_Open(sdk(native).c_str(), 1, &file));
  // 17 characters through a buffer of 7 come as 7, 7 and 3. The short last read is still a
  // success; the end is reported only by the next read, which finds nothing.
  EXPECT_EQ("hello, file layer", read_all(file));
  char buffer[8];
  // Given a value other than 0 so that the check below shows the count being set even when no byte
  // arrives.
  uint32_t count = 5;
  EXPECT_EQ(Err_Ended, File_Read(file, sizeof buffer, buffer, &count));
  EXPECT_EQ(0u, count);
  File_Close(file);

  // A folder opens for reading, but reading it fails: that is an error, not
  // an empty file.
  ASSERT_EQ(Err_None, File_Open(sdk(fwtest::sandbox()).c_str(), 1, &file));
  count = 5;
  EXPECT_EQ(Err_Fail, File_Read(file, sizeof buffer, buffer, &count));
  EXPECT_EQ(0u, count);
  File_Close(file);

  // A write-only file cannot be read either.
  ASSERT_EQ(Err_None, File_Open(sdk(native).c_str(), 2, &file));
  // Mode 2 has also emptied the file, yet the result is Err_Fail and not Err_Ended: the missing
  // right to read counts before the missing data.
  EXPECT_EQ(Err_Fail, File_Read(file, sizeof buffer, buffer, &count));
  File_Close(file);
}

TEST(FileSeek, SeekTellAndTruncate) {
  std::string native = fwtest::write_sandbox_file("s.bin", "0123456789");
  File *file = nullptr;
  // Mode 4 keeps the content and allows both reading and writing, which this test needs for its
  // seeks and for the truncation.
  ASSERT_EQ(Err_None, File_Open(sdk(native).c_str(), 4, &file));
  EXPECT_EQ(0, File_Tell(file));
  EXPECT_EQ(Err_None, File_Seek(file, SeekMode_Begin, 4));
  EXPECT_EQ(4, File_Tell(file));
  EXPECT_EQ(Err_None, File_Seek(file, SeekMode_Current, 2));
  EXPECT_EQ(6, File_Tell64(file));
  // One byte before the end of ten is offset 9, so the read below asks for four bytes and gets
  // just the last digit.
  EXPECT_EQ(Err_None, File_Seek64(file, SeekMode_End, -1));
  char buffer[4];
  uint32_t count = 0;
  EXPECT_EQ(Err_None, File_Read(file, sizeof buffer, buffer, &count));
  EXPECT_EQ(1u, count);
  EXPECT_EQ('9', buffer[0]);
  // A position before the start of the file is refused.
  EXPECT_EQ(Err_Fail, File_Seek(file, SeekMode_Begin, -5));
  fwtest::take_debug_output();
  EXPECT_EQ(Err_Fail, File_Seek(file, 3, 0));
  EXPECT_EQ("#### Error: Invalid seekMode 3\n", fwtest::take_debug_output());

  FileState64 state;
  EXPECT_EQ(Err_None, File_GetStateOpenFile64(file, &state));
  EXPECT_EQ(10u, state.size);
  EXPECT_EQ(0, state.is_directory);
  // The size drops from 10 to 0 although the last read ended at offset 10, so the call empties the
  // file and does not cut it at the current position.
  EXPECT_EQ(Err_None, File_Truncate(file));
  EXPECT_EQ(Err_None, File_GetStateOpenFile64(file, &state));
  EXPECT_EQ(0u, state.size);
  FileState old_state;
  // The older state call for open files reports Err_Unsupported but still fills in exists, so the
  // structure can be read after the error.
  EXPECT_EQ(Err_Unsupported, File_GetStateOpenFile(file, &old_state));
  EXPECT_EQ(1, old_state.exists);
  EXPECT_EQ(Err_None, File_Flush(file));
  EXPECT_EQ(Err_None, File_Sync(file));
  File_Close(file);
}

TEST(FileGetChar, FirstByteAndTheRest) {
  std::string native = fwtest::write_sandbox_file("c.txt", "\xE9xy");
  File *file = nullptr;
  ASSERT_EQ(Err_None, File_Open(sdk(native).c_str(), 1, &file));
  char buffer[16];
  uint32_t left = 0;
  char *next = nullptr;
  // A byte above 0x7F comes back as 233 and not as a negative number. The call reads the whole
  // buffer at once: it returns the first byte, and next and left describe the two that follow.
  EXPECT_EQ(0xE9, File_GetChar(file, sizeof buffer, buffer, &left, &next));
  EXPECT_EQ(2u, left);
  EXPECT_EQ(buffer + 1, next);
  // All three bytes went into the buffer with the first call, so the second finds the end. A
  // caller has to use up the rest through next before calling again.
  EXPECT_EQ(Err_Ended, File_GetChar(file, sizeof buffer, buffer, &left, &next));
  File_Close(file);
}

TEST(FileCounts, FileCountAndStreamCountEachClose) {
  std::string native = fwtest::write_sandbox_file("n.txt", "x");
  File *file = nullptr;
  ASSERT_EQ(Err_None, File_Open(sdk(native).c_str(), 1, &file));
  EXPECT_EQ(file, File_Reference(file));
  // The result is the number of references left, and the file stays usable until it reaches 0.
  EXPECT_EQ(1, File_Close(file));
  EXPECT_EQ(0, File_Close(file));  // freed: the sanitizer sees any later use

  ASSERT_EQ(Err_None, File_Open(sdk(native).c_str(), 1, &file));
  Stream *stream = Stream_Reference(File_GetStream(file));
  // Gives back the reference taken one line above. The read that follows works only because the
  // stream still has the one it got when the file was opened.
  Stream_Delete(stream);
  char byte;
  uint32_t count = 0;
  EXPECT_EQ(Err_None, Stream_Read(stream, 1, &byte, &count));
  Stream_Delete(stream);  // closes and frees
}

TEST(FileTemporary, TemporaryFileGoesAwayOnClose) {
  std::string native = fwtest::sandbox() + "/temp.txt";
  File *file = nullptr;
  // The flag is combined with an ordinary open mode. The file is visible under its name while it
  // is open and is deleted by the close.
  ASSERT_EQ(Err_None, File_Open(sdk(native).c_str(), 2 | FileOpenMode_Temporary, &file));
  EXPECT_TRUE(exists(native));
  File_Close(file);
  EXPECT_FALSE(exists(native));

  ASSERT_EQ(Err_None, File_Open(sdk(native).c_str(), 2, &file));
  File_SetTemporary(file, 1);
  // The last call decides: switching the mark off again keeps the file.
  File_SetTemporary(file, 0);
  File_Close(file);
  EXPECT_TRUE(exists(native));
  ASSERT_EQ(Err_None, File_Open(sdk(native).c_str(), 1, &file));
  File_SetTemporary(file, 1);
  // Closing through the stream deletes a temporary file too, even one opened only for reading.
  Stream_Delete(File_GetStream(file));
  EXPECT_FALSE(exists(native));
}

TEST(FileLock, SetLockIsNotAvailable) {
  std::string native = fwtest::write_sandbox_file("l.txt", "x");
  File *file = nullptr;
  ASSERT_EQ(Err_None, File_Open(sdk(native).c_str(), 1, &file));
  fwtest::take_debug_output();
  // Locking fails and prints a message, so callers cannot count on it to keep others out.
  EXPECT_EQ(Err_Fail, File_SetLock(file, 1));
  EXPECT_EQ("#### Error: Unimplemented in Windows.\n", fwtest::take_debug_output());
  // Changing the mode works by name, and here it does so while the file is open.
  EXPECT_EQ(Err_None, File_Chmod(File_GetName(file), 0600));
  File_Close(file);
}

TEST(FileState, StateOfFilesFoldersDrivesAndMissingPaths) {
  std::string native = fwtest::write_sandbox_file("st.txt", "12345");
  // The first entry is the access time, the second the modification time. Its 250,000,000
  // nanoseconds must come back as 250 milliseconds.
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 250000000}};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, native.c_str(), times, 0));
  FileState64 state;
  EXPECT_EQ(Err_None, File_GetState64(sdk(native).c_str(), &state));
  EXPECT_EQ(1, state.exists);
  EXPECT_EQ(0, state.is_directory);
  EXPECT_EQ(5u, state.size);
  EXPECT_EQ(1000000000u, state.modified.seconds);
  EXPECT_EQ(250u, state.modified.milliseconds);

  FileState small;
  // The slash at the end does not stop the folder from being found.
  EXPECT_EQ(Err_None, File_GetState((sdk(fwtest::sandbox()) + "/").c_str(), &small));
  EXPECT_EQ(1, small.exists);
  EXPECT_EQ(1, small.is_directory);

  // A missing path is an answer and not an error: the call succeeds and exists is 0, so callers
  // must look at the field as well as the result.
  EXPECT_EQ(Err_None, File_GetState64(sdk(native + ".no").c_str(), &state));
  EXPECT_EQ(0, state.exists);
  // A path below an ordinary file cannot exist, and it is reported in the same way as a missing
  // one.
  EXPECT_EQ(Err_None, File_GetState64(sdk(native + "/below").c_str(), &state));
  EXPECT_EQ(0, state.exists);

  // Drives: Q exists only while it is mapped to a folder that exists.
  EXPECT_EQ(Err_None, File_GetState64("/Q|", &state));
  EXPECT_EQ(0, state.exists);
  ::setenv("FWSDK_DRIVES", ("Q=" + fwtest::sandbox()).c_str(), 1);
  EXPECT_EQ(Err_None, File_GetState64("/Q|", &state));
  EXPECT_EQ(1, state.exists);
  EXPECT_EQ(1, state.is_directory);
  EXPECT_EQ(Err_None, File_GetState64("/C|", &state));
  EXPECT_EQ(1, state.is_directory);

  // Starts at 7 so that the 0 below must come from the call.
  int is_directory = 7;
  EXPECT_EQ(1, File_Exists(sdk(native).c_str(), &is_directory));
  EXPECT_EQ(0, is_directory);
  // Goes through the Q mapping set above to the file in the sandbox. The second argument may be
  // null when only existence matters.
  EXPECT_EQ(1, File_Exists("/Q|/st.txt", nullptr));
  EXPECT_EQ(0, File_Exists("/Z|/st.txt", &is_directory));

  // A fresh state says that the file exists, with size 0, so exists is no proof of anything until
  // a state call has filled the structure in.
  File_InitState64(&state);
  EXPECT_EQ(1, state.exists);
  EXPECT_EQ(0u, state.size);
  File_InitState(&small);
  EXPECT_EQ(1, small.exists);
  EXPECT_EQ(0u, small.modified.seconds);
}

TEST(FileState, SizeAbove4GiBKeepsLow32BitsInTheSmallForm) {
  std::string native = fwtest::write_sandbox_file("big.bin", "");
  // Sets the length without writing any data, which on most file systems takes up hardly any disk
  // space.
  ASSERT_EQ(0, ::truncate(native.c_str(), (1LL << 32) + 7));
  FileState64 wide;
  FileState small;
  EXPECT_EQ(Err_None, File_GetState64(sdk(native).c_str(), &wide));
  EXPECT_EQ((1ULL << 32) + 7, wide.size);
  EXPECT_EQ(Err_None, File_GetState(sdk(native).c_str(), &small));
  // The small form has 32 bits for the size: 4,294,967,303 becomes 7, and no error tells the
  // caller about it.
  EXPECT_EQ(7u, small.size);
}

TEST(WholeFile, ToString) {
  std::string content(10000, 'z');
  // A zero byte in the middle shows that the length comes from the file and not from the text,
  // which is why the comparison uses memcmp.
  content[5000] = '\0';
  std::string native = fwtest::write_sandbox_file("whole.bin", content);
  char *text = nullptr;
  ASSERT_EQ(Err_None, File_ToString(sdk(native).c_str(), &text));
  EXPECT_EQ(0, std::memcmp(content.data(), text, content.size()));
  // One byte after the content is a terminator that the file does not contain. The caller owns the
  // text and frees it with Memory_Delete.
  EXPECT_EQ('\0', text[content.size()]);
  Memory_Delete(text);

  std::string empty = fwtest::write_sandbox_file("empty", "");
  ASSERT_EQ(Err_None, File_ToString(sdk(empty).c_str(), &text));
  // An empty file gives an allocated empty text, so null is left to mean failure.
  ASSERT_NE(nullptr, text);
  EXPECT_STREQ("", text);
  Memory_Delete(text);

  EXPECT_EQ(Err_NotFound, File_ToString(sdk(native + "x").c_str(), &text));
  // The pointer still held the text freed above, so a failing call has to clear it.
  EXPECT_EQ(nullptr, text);
  EXPECT_EQ(Err_Fail, File_ToString(sdk(fwtest::sandbox()).c_str(), &text));
}

TEST(WholeFile, MoveRenamesAndMapsErrors) {
  std::string from = fwtest::write_sandbox_file("from.txt", "moved");
  std::string to = fwtest::sandbox() + "/to.txt";
  EXPECT_EQ(Err_None, File_Move(sdk(from).c_str(), sdk(to).c_str()));
  EXPECT_FALSE(exists(from));
  EXPECT_EQ("moved", slurp(to));

  EXPECT_EQ(Err_NotFound, File_Move(sdk(from).c_str(), sdk(to + ".2").c_str()));
  // An existing target is not replaced.
  std::string other = fwtest::write_sandbox_file("other.txt", "other");
  // The refusal must leave both files alone, which the next two checks confirm.
  EXPECT_EQ(Err_NoAccess, File_Move(sdk(other).c_str(), sdk(to).c_str()));
  EXPECT_EQ("moved", slurp(to));
  EXPECT_EQ("other", slurp(other));
  // A folder the caller may not write into.
  std::string locked = fwtest::sandbox() + "/locked";
  ::mkdir(locked.c_str(), 0500);
  // Root may write into a folder whatever its mode, so this check makes sense only for other
  // users.
  if (::geteuid() != 0) {
    EXPECT_EQ(Err_NoAccess, File_Move(sdk(other).c_str(), sdk(locked + "/x").c_str()));
  }
  // A file moved into itself.
  EXPECT_EQ(Err_Fail,
            File_Move(sdk(fwtest::sandbox() + "/locked").c_str(), sdk(locked + "/inner").c_str()));
  // An unmapped drive in the source gives the same error as a missing file.
  EXPECT_EQ(Err_NotFound, File_Move("/Q|/a", sdk(to).c_str()));
}

TEST(WholeFile, CopyKeepsModeAndRefusesAnExistingTarget) {
  std::string from = fwtest::write_sandbox_file("src.sh", "#!/bin/sh\necho hi\n");
  ::chmod(from.c_str(), 0750);
  std::string to = fwtest::sandbox() + "/dst.sh";
  EXPECT_EQ(Err_None, File_Copy(sdk(from).c_str(), sdk(to).c_str()));
  EXPECT_EQ(slurp(from), slurp(to));
  struct stat st;
  ASSERT_EQ(0, ::stat(to.c_str(), &st));
  // The mask drops the file type bits from st_mode and keeps the permissions, which the copy takes
  // over from its source.
  EXPECT_EQ(0750u, st.st_mode & 07777);

  std::string existing = fwtest::write_sandbox_file("existing", "keep me");
  // Only the failure is fixed here, not which error it gives; what counts is that the existing
  // content survives.
  EXPECT_NE(Err_None, File_Copy(sdk(from).c_str(), sdk(existing).c_str()));
  EXPECT_EQ("keep me", slurp(existing));
  // Nothing but the three files is left behind (no temporary copy).
  int hidden = 0;
  // A name that starts with a dot would be a leftover working file, also from the copy that was
  // refused.
  for (const auto &entry : std::filesystem::directory_iterator(fwtest::sandbox()))
    hidden += entry.path().filename().string()[0] == '.' ? 1 : 0;
  EXPECT_EQ(0, hidden);

  // A missing source and a missing target folder give the same error, so the result alone does not
  // tell which side was at fault.
  EXPECT_EQ(Err_NotFound, File_Copy(sdk(from + ".none").c_str(), sdk(to + "2").c_str()));
  EXPECT_EQ(Err_NotFound,
            File_Copy(sdk(from).c_str(), sdk(fwtest::sandbox() + "/no/dir/x").c_str()));
}

TEST(WholeFile, UnlinkFilesAndEmptyFolders) {
  std::string native = fwtest::write_sandbox_file("u.txt", "x");
  EXPECT_EQ(Err_None, File_Unlink(sdk(native).c_str()));
  EXPECT_FALSE(exists(native));
  EXPECT_EQ(Err_NotFound, File_Unlink(sdk(native).c_str()));
  std::string folder = fwtest::sandbox() + "/f";
  ::mkdir(folder.c_str(), 0700);
  fwtest::write_sandbox_file("f/inner", "x");
  // A folder that still has content is refused, so the call never deletes a whole tree.
  EXPECT_NE(Err_None, File_Unlink(sdk(folder).c_str()));
  ::unlink((folder + "/inner").c_str());
  // The folder is empty now and can go, even when its path ends in a slash.
  EXPECT_EQ(Err_None, File_Unlink((sdk(folder) + "/").c_str()));
  EXPECT_FALSE(exists(folder));
}

}  // namespace
