// Entry cache files with real transfer client records: files of the older
// versions made by a writer here read back right, a record written by an
// entry reads back as it was (a transfer saved while running comes back
// waiting), an unchanged record is not written again, damaged and cut files
// fail cleanly, and the Manager document loads what it finds in the cache
// folder.
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/Schedule.h>
#include <fwsdk/Time.h>
#include <fwsdk/Traverse.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "client/fake_transfer_client.h"
#include "common/fw_test.h"
#include "queue/manager_document.h"
#include "queue/transfer_entry.h"

namespace fwc {
namespace {

namespace fs = std::filesystem;
using fwclienttest::FakeWindows;

// The fields of a cache record as an older or the current version wrote
// them.
struct Record {
  // The version selects which of the fields below Write stores, and in what width. The defaults
  // describe a waiting receive in the newest layout used here.
  uint32_t version = 8;
  uint32_t state = kStateWaiting, kind = kKindReceive, priority = 500;
  std::string destination = "dest.bin";
  uint64_t size = 1234;
  uint32_t saved_at = 1000, seconds = 42;
  // Stored up to version 3 only; version 1 keeps just the seconds.
  Time start{1700000000, 0};
  uint32_t attempts = 2;
  // Takes the place of the start time from version 4 on.
  Time event{1700000100, 0};  // the schedule's one absolute event
  // The file list, its counters and the status file are stored from version 5 on.
  std::vector<std::string> files;
  uint32_t files_done = 0, current = 0;
  std::string status_file;
  // Stored from version 6 on; the day log fields below follow in version 7.
  Time completion{0, 0};
  bool day_log = false;
  Time day_log_date{0, 0};
};

// Starts the SDK, then the client system, then a queue with its document, and offers Write to
// build record files by hand and Load to read them through a real entry. Tests use folder_ for SDK
// paths and Native for the same paths on disk.
class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0,
              OS_Init("CacheTest", OSInit_CompanyName, "Maker", OSInit_NoServerStats, OSInit_End));
    QRTClientSystemParams params{};
    ASSERT_EQ(0, QRTClientSystem_Init(sizeof params, &params));
    queue_ = std::make_unique<TransferQueue>(windows_, QueueOptions{});
    document_ = &queue_->document();
    ASSERT_TRUE(queue_->Open());
    folder_ = document_->cache_folder();
  }
  void TearDown() override {
    // The queue has to go before the systems beneath it are shut down. Left to the fixture's
    // destructor, it would be destroyed after both exits.
    queue_.reset();
    QRTClientSystem_Exit();
    OS_Exit(0);
  }

  // Drops the "/C|" that SDK paths begin with: "/C|/tmp/x" becomes "/tmp/x". The path must be at
  // least three characters long, or substr throws.
  static std::string Native(const std::string &sdk) { return sdk.substr(3); }

  // Writes a record file the way the given version laid it out.
  void Write(const std::string &path, const Record &r) {
    // A failed ASSERT here leaves only this function; the calling test goes on.
    QRTClient *client = nullptr;
    std::string local = "/C|" + fwtest::sandbox() + "/file.bin";
    // The client is made only so that its record can be written. The local name file.bin is what
    // the tests later expect as the entry's file name.
    ASSERT_EQ(0, QRTClient_NewDownload("ftp://127.0.0.1:9/dir/file.bin", local.c_str(), nullptr,
                                       nullptr, 0, &client));
    File *file = nullptr;
    Traverse *t = nullptr;
    ASSERT_EQ(0, File_OpenTraverse(path.c_str(), FileOpenMode_Write, &file, &t));
    Traverse_SetMode(t, TraverseMode_Write);
    uint32_t version = r.version;
    Traverse_Version(t, r.version, &version);
    ASSERT_EQ(0, QRTClient_Write(t, client));
    // Sets the mode again after the client has used the traverse, so that the fields below are
    // written whatever mode it left behind.
    Traverse_SetMode(t, TraverseMode_Write);
    // The traverse calls take pointers to fields they may change, so they work on a copy of the
    // constant record.
    Record w = r;
    Traverse_Uns32(t, &w.state);
    Traverse_Uns32(t, &w.kind);
    Traverse_Uns32(t, &w.priority);
    char text[1024];
    std::snprintf(text, sizeof text, "%s", w.destination.c_str());
    Traverse_String(t, sizeof text, text);
    // Before version 8 the size had 32 bits and the cast cuts off the rest: 5 GiB would be stored
    // as 1 GiB.
    if (w.version >= 8) {
      Traverse_Uns64(t, &w.size);
    } else {
      uint32_t size = static_cast<uint32_t>(w.size);
      Traverse_Uns32(t, &size);
    }
    Traverse_Uns32(t, &w.saved_at);
    Traverse_Uns32(t, &w.seconds);
    if (w.version == 1) Traverse_Uns32(t, &w.start.seconds);
    if (w.version == 2 || w.version == 3) Traverse_Time(t, &w.start);
    Traverse_Uns32(t, &w.attempts);
    if (w.version >= 4) {
      // One schedule with a single absolute event carries the time in these versions. It belongs
      // to this function and is deleted once written.
      Schedule *schedule = Schedule_New();
      ScheduleEvent event;
      ScheduleEvent_SetAbsolute(&w.event, &event);
      Schedule_AddEvent(schedule, nullptr, &event);
      Traverse_Schedule(t, &schedule);
      Schedule_Delete(schedule);
    }
    if (w.version >= 5) {
      // The names stand one after another, each ended by a zero byte, with one more zero closing
      // the block. For "a" and "b" that is a, 0, b, 0, 0: five bytes, with table offsets 0 and 2.
      // The offset is taken before the name is appended.
      std::string names;
      std::vector<FileRecord> table;
      for (const std::string &f : w.files) {
        table.push_back({static_cast<uint32_t>(names.size()), kStateReady, 0});
        names += f;
        names += '\0';
      }
      if (!names.empty()) names += '\0';
      uint32_t count = static_cast<uint32_t>(table.size());
      uint32_t size = static_cast<uint32_t>(names.size());
      // Four 32-bit numbers go directly before the names, which puts the count 16 bytes ahead of
      // them. The test with the huge count finds it by that distance, so this order must stay.
      Traverse_Uns32(t, &count);
      Traverse_Uns32(t, &w.files_done);
      Traverse_Uns32(t, &w.current);
      Traverse_Uns32(t, &size);
      if (size) Traverse_Raw(t, size, names.data());
      // Writes 12 bytes for each table row, so FileRecord has to be exactly that size.
      if (count) Traverse_Raw(t, count * 12, table.data());
      std::snprintf(text, sizeof text, "%s", w.status_file.c_str());
      Traverse_String(t, sizeof text, text);
    }
    if (w.version >= 6) Traverse_Time(t, &w.completion);
    if (w.version >= 7) {
      int flag = w.day_log;
      Traverse_Bool(t, &flag);
      Traverse_Time(t, &w.day_log_date);
    }
    // Errors are looked at once, after the last field, not after each call.
    ASSERT_EQ(0, Traverse_GetError(t));
    Traverse_Delete(t);
    QRTClient_Close(client);
  }

  TransferEntryRef Load(const std::string &path, Err *result) {
    // The entry is returned even when loading failed, so that a test can look at what the failure
    // left in it. Callers have to check the result first.
    TransferEntryRef entry = TransferEntryRef::Adopt(new CTransferEntry(*document_));
    *result = entry->LoadFromCache(path);
    return entry;
  }

  FakeWindows windows_;
  std::unique_ptr<TransferQueue> queue_;
  CMorvexDoc *document_ = nullptr;
  std::string folder_;
};

TEST_F(CacheTest, OlderVersionsReadBack) {
  struct Case {
    // Version 1 numbered the finished kinds differently, so its stored 3 and 4 must come back as
    // received and sent. Its 32-bit size of all ones widens to 64 bits of all ones, not to
    // 4294967295. The size 4000000000 fits 32 bits only when read as unsigned.
    uint32_t version;
    uint32_t stored_kind, kind;
    uint64_t stored_size, size;
    // The source depends on the version: the start time (1700000000) for version 1, the schedule's
    // event (1700000100) for version 4, and the stored completion (1700000500) for versions 7 and
    // 8.
    Time completion;  // expected
  };
  const Case cases[] = {
      {1, 3, kKindReceived, 1234, 1234, {1700000000, 0}},
      {1, 4, kKindSent, 0xFFFFFFFFu, ~0ull, {1700000000, 0}},
      {4, kKindSend, kKindSend, 77, 77, {1700000100, 0}},
      {7, kKindReceived, kKindReceived, 4000000000u, 4000000000u, {1700000500, 0}},
      {8, kKindReceive, kKindReceive, 5ull << 30, 5ull << 30, {1700000500, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    Record r;
    r.version = c.version;
    r.kind = c.stored_kind;
    r.size = c.stored_size;
    r.completion = {1700000500, 0};
    if (c.version >= 5) {
      r.files = {"ftp://127.0.0.1:9/a", "ftp://127.0.0.1:9/b"};
      r.files_done = 1;
      r.current = 1;
      r.status_file = fwtest::sandbox() + "/status.bat";
    }
    // Both version 1 cases use the same name, so the second record overwrites the first.
    std::string path = folder_ + "/qrtEntry" + std::to_string(c.version) + "x";
    Write(path, r);
    Err result = 0;
    TransferEntryRef e = Load(path, &result);
    ASSERT_EQ(0, result);
    EXPECT_EQ(kStateWaiting, e->state());
    EXPECT_EQ(static_cast<int>(c.kind), e->kind());
    EXPECT_EQ(500u, e->priority());
    EXPECT_EQ("dest.bin", e->GetDestinationName());
    EXPECT_EQ(c.size, e->shown_size());
    EXPECT_EQ(42, e->shown_seconds());
    EXPECT_EQ(2u, e->attempts());
    EXPECT_EQ(c.completion.seconds, e->completion_time().seconds);
    EXPECT_EQ("file.bin", e->file_name());
    if (c.version >= 5) {
      ASSERT_TRUE(e->IsMultiFile());
      EXPECT_EQ(2u, e->file_count());
      // The current file is an index from 0, so 1 names the second file, /b.
      EXPECT_EQ(1u, e->files().current_file());
      EXPECT_EQ("ftp://127.0.0.1:9/b", e->files().FileNameAt(1));
      EXPECT_EQ(fwtest::sandbox() + "/status.bat", e->status_file());
    } else {
      EXPECT_FALSE(e->IsMultiFile());
      EXPECT_EQ("", e->status_file());
    }
  }
}

TEST_F(CacheTest, DayLogRecordKeepsItsDate) {
  Record r;
  r.version = 7;
  r.kind = kKindDayLog;
  r.day_log = true;
  // The day of the month is the fourth value, 4, which gives 03/04/2002 below.
  TimeData data{2002, 3, 1, 4, 12, 0, 0, 0};
  Time_FromData(&data, &r.day_log_date);
  std::string path = folder_ + "/qrtEntry77";
  Write(path, r);
  Err result = 0;
  TransferEntryRef e = Load(path, &result);
  ASSERT_EQ(0, result);
  EXPECT_TRUE(e->is_day_log());
  // The name is made from the log's date; the client's own file.bin is not used.
  EXPECT_EQ("03/04/2002 Log", e->file_name());
}

TEST_F(CacheTest, EntryRecordRoundTripsAndARunningOneComesBackWaiting) {
  std::string status = fwtest::sandbox() + "/st.bat";
  const std::string destination = fwtest::sandbox() + "/one";
  ReceiveRequest request;
  request.files = {"ftp://127.0.0.1:9/x/one", "ftp://127.0.0.1:9/x/two"};
  request.status_file = status;
  request.remove_on_error = true;
  request.local_destination = destination.c_str();
  request.update_views = false;
  ASSERT_EQ(0, document_->CreateReceiveEntry(request));
  CTransferEntry *e = document_->entries().back();
  e->set_priority(700);
  // A transfer cannot still be running when its record is read back, so this state has to return
  // as waiting.
  e->set_state(kStateTransferring);
  e->WriteCache();
  // A name holding ".new" is a temporary file; none may be left once the write is over.
  for (const auto &item : fs::directory_iterator(Native(folder_)))
    EXPECT_EQ(std::string::npos, item.path().filename().string().find(".new"));
  Err result = 0;
  TransferEntryRef back = Load(e->cache_path(), &result);
  ASSERT_EQ(0, result);
  EXPECT_EQ(kStateWaiting, back->state());
  EXPECT_EQ(700u, back->priority());
  EXPECT_EQ(status, back->status_file());
  ASSERT_EQ(2u, back->file_count());
  // Compares the whole block of names, not just the current one.
  EXPECT_EQ(e->names(), back->names());
  EXPECT_EQ("ftp://127.0.0.1:9/x/one", back->GetSourceURL());
  EXPECT_FALSE(back->scheduled_later());
  // Nothing is scheduled for later, so the first poll already finds the entry ready to start.
  EXPECT_EQ(kStateReady, back->Poll());
}

// The record is private to the user and written again only when it
// changed: an unchanged entry leaves its file as it is.
TEST_F(CacheTest, AnUnchangedRecordIsNotWrittenAgain) {
  const std::string destination = fwtest::sandbox() + "/one";
  ReceiveRequest request;
  request.source = "ftp://127.0.0.1:9/x/one";
  request.local_destination = destination.c_str();
  request.update_views = false;
  ASSERT_EQ(0, document_->CreateReceiveEntry(request));
  CTransferEntry *e = document_->entries().back();
  const std::string path = Native(e->cache_path());
  // A record that is written again arrives as a new file with its own inode number. Comparing the
  // numbers shows whether a write took place, even when the contents are equal.
  struct stat first {};
  ASSERT_EQ(0, ::stat(path.c_str(), &first));
  // The mask takes in the set-id and sticky bits too, so none of them may be set.
  EXPECT_EQ(0600u, first.st_mode & 07777);

  e->WriteCache();
  e->WriteCache();
  struct stat again {};
  ASSERT_EQ(0, ::stat(path.c_str(), &again));
  EXPECT_EQ(first.st_ino, again.st_ino) << "an unchanged record was written again";

  // A changed priority is enough to make the record differ from the one on disk.
  e->set_priority(650);
  e->WriteCache();
  struct stat changed {};
  ASSERT_EQ(0, ::stat(path.c_str(), &changed));
  EXPECT_NE(first.st_ino, changed.st_ino) << "a changed record was not written";
  EXPECT_EQ(0600u, changed.st_mode & 07777);
  for (const auto &item : fs::directory_iterator(Native(folder_)))
    EXPECT_EQ(std::string::npos, item.path().filename().string().find(".new"));
  Err result = 0;
  TransferEntryRef back = Load(e->cache_path(), &result);
  ASSERT_EQ(0, result);
  EXPECT_EQ(650u, back->priority());
}

// A multi-file entry's record holds every file: after its whole record, its
// changes go to a journal beside it, so a file done appends a small change
// record rather than rewriting the whole table. Read back, the whole record
// and the change records give the newest state; a journal grown beyond
// twice the record gives way to a new whole record, whose generation leaves
// the old journal's records behind; a torn or damaged tail ends the replay
// at the last sound record.
TEST_F(CacheTest, AMultiFileEntrysChangesGoToItsJournalAndReadBackInOrder) {
  // There must be enough files for the journal to outgrow its limit within the test, or the check
  // for a new whole record fails.
  constexpr uint32_t kFiles = 300;
  const std::string destination = fwtest::sandbox() + "/many";
  ReceiveRequest request;
  for (uint32_t i = 0; i < kFiles; ++i)
    request.files.push_back("ftp://127.0.0.1:9/many/file" + std::to_string(i) + ".bin");
  request.local_destination = destination.c_str();
  request.update_views = false;
  ASSERT_EQ(0, document_->CreateReceiveEntry(request));
  CTransferEntry *e = document_->entries().back();
  const std::string record = Native(e->cache_path());
  const std::string name = fs::path(record).filename().string();
  // The journal lies in the record's folder under a hidden name: qrtEntry1 has .qrtEntry1.log.
  const std::string journal = (fs::path(record).parent_path() / ("." + name + ".log")).string();
  auto read = [](const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Gives 0 for a file that is not there.
  auto inode = [](const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  // Reads record and journal into a fresh entry, as a new start would, and returns the number of
  // files done, or ~0u if loading failed. It also checks that the source URL follows the current
  // file.
  auto done_back = [&](uint32_t *current) {
    Err result = 0;
    TransferEntryRef back = Load(e->cache_path(), &result);
    EXPECT_EQ(0, result);
    if (result != 0) return ~0u;
    *current = back->files().current_file();
    EXPECT_EQ(back->files().FileNameAt(*current), back->GetSourceURL());
    return back->files().files_done();
  };
  // The size and inode of the first whole record are what the later checks measure against.
  const size_t whole = fs::file_size(record);
  const ino_t first = inode(record);

  // The first files done: one change record each, the record as it was.
  for (uint32_t i = 0; i < 10; ++i) {
    ASSERT_TRUE(e->MarkCurrentFileDone());
    ASSERT_TRUE(e->WriteCache(CTransferEntry::CacheSync::kAlways));
  }
  // The same inode shows that ten finished files did not cause the whole record to be rewritten.
  EXPECT_EQ(first, inode(record));
  ASSERT_TRUE(fs::exists(journal));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
            fs::status(journal).permissions() & fs::perms::all);
  EXPECT_LT(fs::file_size(journal), whole) << "ten change records outweigh the whole record";
  uint32_t current = 0;
  // Files 0 to 9 are done, so both the count and the index of the current file are 10.
  EXPECT_EQ(10u, done_back(&current));
  EXPECT_EQ(10u, current);

  // A torn tail, then a damaged one: the replay ends at the last sound
  // change record.
  const std::string sound = read(journal);
  // Three bytes less tears only the tenth change record, so nine still count.
  std::ofstream(journal, std::ios::binary | std::ios::trunc)
      .write(sound.data(), static_cast<long>(sound.size() - 3));
  EXPECT_EQ(9u, done_back(&current));
  std::string damaged = sound;
  // The flipped byte lies inside the last change record. Its length is right this time, so only a
  // check of its contents can reject it.
  damaged[damaged.size() - 5] ^= 0x5a;
  std::ofstream(journal, std::ios::binary | std::ios::trunc)
      .write(damaged.data(), static_cast<long>(damaged.size()));
  EXPECT_EQ(9u, done_back(&current));
  // The sound bytes go back before the entry appends more, or its next changes would follow a
  // damaged record and be lost to the replay.
  std::ofstream(journal, std::ios::binary | std::ios::trunc)
      .write(sound.data(), static_cast<long>(sound.size()));

  // Many more: the journal gives way to a new whole record now and then,
  // and the older generation's change records, put back, count no more.
  std::string older;
  uint32_t older_done = 0;
  // Stops one short, with 299 files done, so that the last file is still the current one.
  for (uint32_t i = 10; i < kFiles - 1; ++i) {
    // While the first whole record is in place, keeps the journal and its count from just before
    // each change. The last copy is the one taken before the record was replaced: if that happened
    // at i = 200, it holds 200 files done and the new record 201.
    if (inode(record) == first) {
      older = read(journal);
      older_done = i;
    }
    ASSERT_TRUE(e->MarkCurrentFileDone());
    ASSERT_TRUE(e->WriteCache(CTransferEntry::CacheSync::kAlways));
  }
  EXPECT_NE(first, inode(record)) << "the journal never gave way to a whole record";
  // At most twice the record, or 64 KiB for a small one, and the change
  // record that went beyond.
  EXPECT_LT(fs::exists(journal) ? fs::file_size(journal) : 0,
            std::max<uintmax_t>(64 * 1024, 2 * fs::file_size(record)) + 4096);
  EXPECT_EQ(kFiles - 1, done_back(&current));
  EXPECT_EQ(kFiles - 1, current);
  ASSERT_FALSE(older.empty());
  // The old journal now lies beside a newer record. Its changes must be passed over, so the count
  // read is that of the whole record alone, which is above older_done and may be below 299.
  std::ofstream(journal, std::ios::binary | std::ios::trunc)
      .write(older.data(), static_cast<long>(older.size()));
  const uint32_t whole_done = done_back(&current);
  EXPECT_LE(whole_done, kFiles - 1);
  EXPECT_GT(whole_done, older_done) << "an older generation's change records were read";

  // Removing the entry removes its journal too.
  document_->RemoveEntry(e, true);
  EXPECT_FALSE(fs::exists(record));
  EXPECT_FALSE(fs::exists(journal));
}

TEST_F(CacheTest, CutOrDamagedFilesFailCleanly) {
  std::string path = folder_ + "/qrtEntry5";
  Record r;
  r.files = {"ftp://127.0.0.1:9/a", "ftp://127.0.0.1:9/b"};
  r.status_file = "s";
  Write(path, r);
  std::string bytes;
  {
    std::ifstream in(Native(path), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Makes sure that each length below really cuts the file short.
  ASSERT_GT(bytes.size(), 40u);
  // The last length lacks a single byte: even a record that is nearly whole has to be refused.
  for (size_t length : {size_t{0}, size_t{3}, size_t{20}, bytes.size() / 2, bytes.size() - 1}) {
    SCOPED_TRACE(length);
    std::ofstream(Native(path), std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<long>(length));
    Err result = 0;
    TransferEntryRef e = Load(path, &result);
    EXPECT_NE(0, result);
    // The client's part comes early in the file and may have been read in full before the cut was
    // met. It still must not stay in the entry.
    EXPECT_EQ(nullptr, e->client());
  }
  Err result = 0;
  Load(folder_ + "/qrtEntryMissing", &result);
  // A file that is not there has its own error code, apart from that of a damaged one.
  EXPECT_EQ(Err_NotFound, result);
  // A file table bigger than its names is refused, not allocated.
  Record huge;
  huge.files = {"a", "b"};
  Write(path, huge);
  std::fstream patch(Native(path), std::ios::binary | std::ios::in | std::ios::out);
  std::string all((std::istreambuf_iterator<char>(patch)), {});
  // The length 5 is given because the text holds zero bytes; without it the string would end after
  // "a".
  size_t at = all.find(std::string("a\0b\0\0", 5));
  ASSERT_NE(std::string::npos, at);
  uint32_t count = 0x10000000;
  // Steps back over count, files done, current and size, four bytes each, to reach the count.
  patch.seekp(static_cast<long>(at - 16));
  // At 12 bytes a row this count asks for about 3 GB, while the names have room for two files.
  patch.write(reinterpret_cast<char *>(&count), 4);
  // Closing writes the patched bytes out before the record is loaded again.
  patch.close();
  Load(path, &result);
  EXPECT_NE(0, result);
}

TEST_F(CacheTest, DocumentLoadsEntriesDeletesDamagedOnesAndPurges) {
  // One file for each outcome: entries that stay, a sent one to purge, a damaged one, a
  // half-written temporary file, and a file that has nothing to do with the cache. The capitals in
  // QRTENTRY2 show that the case of the name does not matter.
  Record received;
  received.kind = kKindReceived;
  received.completion = {1000, 0};
  Record sent = received;
  sent.kind = kKindSent;
  Record day_log = received;
  day_log.kind = kKindDayLog;
  day_log.day_log = true;
  Write(folder_ + "/qrtEntry1", Record{});
  Write(folder_ + "/QRTENTRY2", received);
  Write(folder_ + "/qrtEntry3", sent);
  Write(folder_ + "/qrtEntry4", day_log);
  std::ofstream(Native(folder_ + "/qrtEntry9")) << "not a record";
  std::ofstream(Native(folder_ + "/.qrtEntry1.new")) << "half";
  std::ofstream(Native(folder_ + "/notes.txt")) << "kept";
  // Journals: one of an entry that stays, of a damaged one, of a purged
  // one, of none.
  for (const char *journal : {"1", "9", "3", "Gone"})
    std::ofstream(Native(folder_ + "/.qrtEntry" + journal + ".log")) << "changes";

  QueueOptions options;
  options.delete_sent_days = 0;  // every sent entry is purged
  // A second queue reads the same folder. The fixture's own queue was opened before these files
  // were written.
  TransferQueue queue(windows_, options);
  ASSERT_TRUE(queue.Open());
  CMorvexDoc &loaded = queue.document();
  std::vector<std::string> names;
  for (CTransferEntry *e : loaded.entries())
    names.push_back(fs::path(Native(e->cache_path())).filename().string());
  // In byte order capitals come before small letters, so QRTENTRY2 stands first. The received
  // entry and the day log stay, old as they are, since the limit set above is for sent entries.
  EXPECT_EQ((std::vector<std::string>{"QRTENTRY2", "qrtEntry1", "qrtEntry4"}), names);
  EXPECT_FALSE(fs::exists(Native(folder_ + "/qrtEntry3"))) << "purged sent entry";
  EXPECT_FALSE(fs::exists(Native(folder_ + "/qrtEntry9"))) << "damaged";
  EXPECT_FALSE(fs::exists(Native(folder_ + "/.qrtEntry1.new")));
  EXPECT_TRUE(fs::exists(Native(folder_ + "/notes.txt")));
  // Only the journal whose entry was loaded stays; those of the damaged, the purged and the
  // unknown entry go.
  EXPECT_TRUE(fs::exists(Native(folder_ + "/.qrtEntry1.log")));
  for (const char *gone : {"9", "3", "Gone"})
    EXPECT_FALSE(fs::exists(Native(folder_ + "/.qrtEntry" + gone + ".log"))) << gone;
  // Just qrtEntry1 is a waiting receive; the received entry and the day log do not count as
  // pending.
  EXPECT_EQ(1u, loaded.CountPendingFiles(kKindReceive | kKindSend, -1));

  CTransferEntry *first = loaded.entries()[1];
  // The path is copied first, because the entry may not be used after its removal.
  std::string path = first->cache_path();
  EXPECT_TRUE(loaded.RemoveEntry(first, true));
  EXPECT_FALSE(fs::exists(Native(path)));
  EXPECT_EQ(2u, loaded.entries().size());
}

}  // namespace
}  // namespace fwc
