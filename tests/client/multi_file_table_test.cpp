// The file table of a multi-file entry on its own: the names it keeps, the
// order in which it hands out the next file (a retry round included), what
// it counts, and its part of the cache record written and read back
// through a memory stream, damaged sizes refused.
#include <fwsdk/Error.h>
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Traverse.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "queue/multi_file_table.h"
#include "queue/transfer_state.h"

namespace fwc {
namespace {

using Bytes = std::vector<char>;

std::vector<uint32_t> states_of(const MultiFileTable &table) {
  std::vector<uint32_t> out;
  for (const FileRecord &record : table.records()) out.push_back(record.state);
  return out;
}

// The table's part of a cache record in the traverse's mode, through a
// memory stream: what was written, or the result of reading bytes.
Bytes write_table(MultiFileTable &table) {
  Stream *memory = MemoryStream_New(0, nullptr);
  Traverse *t = Traverse_New(TraverseOrder_Native, Stream_Reference(memory));
  Traverse_SetMode(t, TraverseMode_Write);
  EXPECT_EQ(0, table.TraverseCache(t));
  EXPECT_EQ(0, Traverse_GetError(t));
  Traverse_Delete(t);
  uint32_t size = 0;
  void *copy = nullptr;
  EXPECT_EQ(0, MemoryStream_Get(memory, &size, &copy));
  Bytes out(static_cast<char *>(copy), static_cast<char *>(copy) + size);
  Memory_Delete(copy);
  Stream_Delete(memory);
  return out;
}

Err read_table(const Bytes &bytes, MultiFileTable &table) {
  Stream *memory =
      MemoryStream_New(static_cast<uint32_t>(bytes.size()), bytes.empty() ? nullptr : bytes.data());
  Traverse *t = Traverse_New(TraverseOrder_Native, Stream_Reference(memory));
  Traverse_SetMode(t, TraverseMode_Read);
  Err result = table.TraverseCache(t);
  if (result == 0) result = Traverse_GetError(t);
  Traverse_Delete(t);
  Stream_Delete(memory);
  return result;
}

const char kThree[] = "ftp://h/a\0ftp://h/b\0ftp://h/c\0";

MultiFileTable three_files() {
  MultiFileTable table;
  EXPECT_EQ(0, table.SetFileList(kThree));
  return table;
}

TEST(MultiFileTable, KeepsTwoOrMoreNamesAndNamesThemByIndex) {
  struct Case {
    const char *names;
    size_t names_size;  // with the closing zero bytes
    bool multi;
    uint32_t count;
  } cases[] = {
      {nullptr, 0, false, 0},           {"\0", 0, false, 0},
      {"ftp://h/a\0", 0, false, 0},     {"ftp://h/a\0ftp://h/b\0", 21, true, 2},
      {kThree, sizeof kThree, true, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.count);
    MultiFileTable table;
    ASSERT_EQ(0, table.SetFileList(c.names));
    EXPECT_EQ(c.multi, table.IsMultiFile());
    EXPECT_EQ(c.count, table.file_count());
    EXPECT_EQ(c.count, table.records().size());
    EXPECT_EQ(c.names_size, table.names().size());
    EXPECT_EQ(std::vector<uint32_t>(c.count, kStateReady), states_of(table));
    EXPECT_EQ(c.multi ? "ftp://h/b" : "", table.FileNameAt(1));
    EXPECT_EQ("", table.FileNameAt(c.count)) << "past the last file";
    EXPECT_EQ(c.multi, table.CurrentRecord() != nullptr);
  }
  // A new list replaces the old one, counters included.
  MultiFileTable table = three_files();
  table.MarkCurrentFile(kStateDone);
  table.CountFileDone();
  ASSERT_EQ(0, table.SetFileList("ftp://h/x\0ftp://h/y\0"));
  EXPECT_EQ(2u, table.file_count());
  EXPECT_EQ(0u, table.files_done());
  EXPECT_EQ("ftp://h/x", table.FileNameAt(0));
}

// A list of names makes the table the stored form makes, byte for byte,
// and gives the names back; an empty name or one holding a zero byte (which
// the stored form cannot hold) is refused and the table stays as it was.
TEST(MultiFileTable, AListOfNamesMakesTheStoredFormAndComesBack) {
  const std::vector<std::string> three = {"ftp://h/a", "ftp://h/b", "ftp://h/c"};
  MultiFileTable table;
  ASSERT_EQ(0, table.SetFileList(three));
  const MultiFileTable stored = three_files();
  EXPECT_EQ(stored.names(), table.names());
  EXPECT_EQ(stored.file_count(), table.file_count());
  EXPECT_EQ(three, table.FileNames());
  const std::vector<std::string> refused[] = {{"ftp://h/x", ""},
                                              {"ftp://h/x", std::string("ftp://h/\0y", 10)}};
  for (const std::vector<std::string> &names : refused) {
    EXPECT_EQ(Err_Invalid, table.SetFileList(names));
    EXPECT_EQ(three, table.FileNames());
  }
  EXPECT_TRUE(MultiFileTable().FileNames().empty());
}

TEST(MultiFileTable, HandsOutReadyFilesThenARetryRoundThenNone) {
  MultiFileTable table = three_files();
  // The first file fails for now: the next ready one follows it.
  ASSERT_TRUE(table.MarkCurrentFile(kStateWaiting));
  EXPECT_EQ(MultiFileTable::NextFile::kReady, table.SelectNextFile());
  EXPECT_EQ(1u, table.current_file());
  // The second is done: the third, the only ready one, follows.
  ASSERT_TRUE(table.MarkCurrentFile(kStateDone));
  table.CountFileDone();
  EXPECT_FALSE(table.IsLastFile());
  EXPECT_EQ(MultiFileTable::NextFile::kReady, table.SelectNextFile());
  EXPECT_EQ(2u, table.current_file());
  // The third waits too: no file is ready, so every waiting file is ready
  // again and the last of them waits, current.
  ASSERT_TRUE(table.MarkCurrentFile(kStateWaiting));
  table.SetCurrentAttempts(3);
  EXPECT_EQ(MultiFileTable::NextFile::kRetryRound, table.SelectNextFile());
  EXPECT_EQ((std::vector<uint32_t>{kStateReady, kStateDone, kStateWaiting}), states_of(table));
  EXPECT_EQ(2u, table.current_file());
  ASSERT_NE(nullptr, table.CurrentRecord());
  EXPECT_EQ(3u, table.CurrentRecord()->attempts);
  // It fails for good; the first is ready and is handed out.
  ASSERT_TRUE(table.MarkCurrentFile(kStateError));
  EXPECT_EQ(MultiFileTable::NextFile::kReady, table.SelectNextFile());
  EXPECT_EQ(0u, table.current_file());
  // It is done, the last file of the entry: nothing is left.
  EXPECT_FALSE(table.IsLastFile());
  ASSERT_TRUE(table.MarkCurrentFile(kStateDone));
  table.CountFileDone();
  EXPECT_TRUE(table.IsLastFile());
  EXPECT_EQ(MultiFileTable::NextFile::kNone, table.SelectNextFile());
  EXPECT_EQ(0u, table.current_file());
}

TEST(MultiFileTable, FindNextFileStepsCircularlyPastTheStart) {
  MultiFileTable table = three_files();
  ASSERT_TRUE(table.MarkCurrentFile(kStateDone));  // file 0
  struct Case {
    uint32_t state;
    uint32_t from;
    bool different;
    bool found;
    uint32_t index;
  } cases[] = {
      {kStateReady, 0, false, true, 1},  {kStateReady, 1, false, true, 2},
      {kStateReady, 2, false, true, 1},  // wraps past the end
      {kStateDone, 0, false, true, 0},   // itself, once round
      {kStateDone, 1, true, true, 2},    {kStateReady, 2, true, true, 0},
      {kStateError, 0, false, false, 0}, {kStateReady, 3, false, false, 3},  // from past the table
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << " from " << c.from);
    uint32_t index = c.from;
    EXPECT_EQ(c.found, table.FindNextFile(c.state, &index, c.different));
    EXPECT_EQ(c.index, index);
  }
}

TEST(MultiFileTable, CountsItsFilesOrTheEntryAsOne) {
  MultiFileTable table = three_files();
  ASSERT_TRUE(table.MarkCurrentFile(kStateDone));
  EXPECT_EQ(3u, table.CountFiles(-1, kStateNone));
  EXPECT_EQ(1u, table.CountFiles(kStateDone, kStateNone));
  EXPECT_EQ(2u, table.CountFiles(kStateReady, kStateDone)) << "the entry's state is not counted";
  MultiFileTable single;
  EXPECT_EQ(1u, single.CountFiles(-1, kStateError));
  EXPECT_EQ(1u, single.CountFiles(kStateError, kStateError));
  EXPECT_EQ(0u, single.CountFiles(kStateDone, kStateError));
}

TEST(MultiFileTable, CacheBytesRoundTrip) {
  MultiFileTable table = three_files();
  ASSERT_TRUE(table.MarkCurrentFile(kStateDone));
  table.CountFileDone();
  ASSERT_EQ(MultiFileTable::NextFile::kReady, table.SelectNextFile());
  table.SetCurrentAttempts(2);
  Bytes bytes = write_table(table);
  EXPECT_EQ(4 * 4 + sizeof kThree + 3 * sizeof(FileRecord), bytes.size());
  MultiFileTable back;
  ASSERT_EQ(0, back.SetFileList("ftp://h/old\0ftp://h/older\0"));  // replaced by the read
  ASSERT_EQ(0, read_table(bytes, back));
  EXPECT_EQ(3u, back.file_count());
  EXPECT_EQ(1u, back.files_done());
  EXPECT_EQ(1u, back.current_file());
  EXPECT_EQ(table.names(), back.names());
  EXPECT_EQ(states_of(table), states_of(back));
  ASSERT_NE(nullptr, back.CurrentRecord());
  EXPECT_EQ(2u, back.CurrentRecord()->attempts);
  EXPECT_EQ("ftp://h/c", back.FileNameAt(2));
  EXPECT_EQ(bytes, write_table(back));

  // An empty table writes its zero sizes and reads back empty.
  MultiFileTable empty;
  MultiFileTable empty_back = three_files();
  ASSERT_EQ(0, read_table(write_table(empty), empty_back));
  EXPECT_EQ(0u, empty_back.file_count());
  EXPECT_TRUE(empty_back.names().empty());
  EXPECT_TRUE(empty_back.records().empty());
}

TEST(MultiFileTable, DamagedOrCutBytesFailAndShortTablesAreDropped) {
  MultiFileTable table = three_files();
  Bytes bytes = write_table(table);
  auto with_u32 = [&](size_t at, uint32_t value) {
    Bytes out = bytes;
    std::memcpy(out.data() + at, &value, sizeof value);
    return out;
  };
  {
    MultiFileTable back;
    EXPECT_EQ(Err_Invalid, read_table(with_u32(0, 1000), back)) << "more files than name bytes";
  }
  {
    MultiFileTable back;
    EXPECT_EQ(Err_Invalid, read_table(with_u32(12, 0x7FFFFFFFu), back)) << "absurd names size";
  }
  for (size_t cut : {size_t{0}, size_t{6}, size_t{16}, bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    MultiFileTable back;
    EXPECT_NE(0, read_table(Bytes(bytes.begin(), bytes.begin() + cut), back));
  }
  // A record of one file reads, but a table of one file is not kept.
  MultiFileTable back;
  ASSERT_EQ(0, read_table(with_u32(0, 1), back));
  EXPECT_FALSE(back.IsMultiFile());
  back.DropIncomplete();
  EXPECT_EQ(0u, back.file_count());
  EXPECT_TRUE(back.records().empty());
  EXPECT_TRUE(back.names().empty());
  // A whole table is kept as it is.
  MultiFileTable whole = three_files();
  whole.DropIncomplete();
  EXPECT_EQ(3u, whole.file_count());
  EXPECT_EQ(sizeof kThree, whole.names().size());
}

}  // namespace
}  // namespace fwc
