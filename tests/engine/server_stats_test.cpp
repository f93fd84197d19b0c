// Server statistics: addresses and running means, the expected
// throughput, the files and their exact lines, the flush interval under an
// injected clock, damaged files, and recording from several threads.
#include <fwsdk/Thread.h>

#include <thread>

#include "common/sync_count.h"
#include "engine/stats_fixture.h"

namespace {

// Waits for a routine run on its own thread, never longer than a wait of
// the statistics lock: a call that waited for a lock it already held would
// still be blocked when this gives up.
constexpr uint32_t kBoundedJoinMilliseconds = 4000;

Err RunBounded(ThreadRoutine routine, void *argument) {
  Thread *thread = Thread_New(routine, argument);
  if (thread == nullptr) return Err_Memory;
  Err result = Thread_WaitExit(thread, kBoundedJoinMilliseconds);
  if (result == Err_None) Thread_Delete(thread);
  return result;
}

TEST_F(ServerStatsTest, RunningMeansAndExpectedThroughput) {
  Start();
  URLData *a = Url("ftp://a.example/f");
  URLData *b = Url("http://b.example/f");
  URLData *unknown = Url("ftp://nowhere.example/f");
  EXPECT_EQ(-1.0f, iServerStats_GetThroughput(a)) << "no samples at all";

  iServerStats_RecordAddress(a, Address(10, 0, 0, 1));
  iServerStats_RecordAddress(b, Address(10, 0, 0, 2));
  iServerStats_RecordThroughput(a, 1000.0f);
  iServerStats_RecordThroughput(a, 3000.0f);
  iServerStats_RecordThroughput(b, 6000.0f);
  // A host without a known address records nothing, not even the default.
  iServerStats_RecordThroughput(unknown, 1.0e9f);

  struct Case {
    URLData *url;
    float expected;
  } cases[] = {
      {a, 2000.0f},
      {b, 6000.0f},
      {unknown, (2000.0f * 2 + 6000.0f) / 3},  // the default row moves with every sample
  };
  for (const Case &c : cases)
    EXPECT_FLOAT_EQ(c.expected, iServerStats_GetThroughput(c.url)) << c.url->host;

  Advance(60);
  iServerStats_Flush();
  EXPECT_EQ((std::vector<std::string>{"10.0.0.1", "2", "2000.000000", "0", "0.500000"}),
            Row("through.ovc", "10.0.0.1"));
  EXPECT_EQ("3", Row("through.ovc", "default").at(1));
}

TEST_F(ServerStatsTest, AnAddressChangeDropsTheOldAddressRow) {
  Start();
  URLData *a = Url("ftp://a.example/f");
  URLData *same = Url("ftp://A.EXAMPLE/other");  // the same host and port
  iServerStats_RecordAddress(a, Address(10, 0, 0, 1));
  iServerStats_RecordThroughput(a, 1000.0f);
  // The same address again changes nothing.
  iServerStats_RecordAddress(same, Address(10, 0, 0, 1));
  EXPECT_FLOAT_EQ(1000.0f, iServerStats_GetThroughput(a));

  iServerStats_RecordAddress(a, Address(10, 0, 0, 9));
  iServerStats_RecordThroughput(a, 5000.0f);
  Advance(60);
  iServerStats_Flush();
  EXPECT_TRUE(Row("through.ovc", "10.0.0.1").empty()) << Contents("through.ovc");
  EXPECT_EQ("1", Row("through.ovc", "10.0.0.9").at(1));
  EXPECT_EQ("2", Row("through.ovc", "default").at(1));
  EXPECT_EQ("a.example:21\t10.0.0.9\n", Contents("names.ovc"));
}

TEST_F(ServerStatsTest, FilesHoldTheRowsInTheirExactFormat) {
  Start();
  URLData *a = Url("ftp://a.example/f");
  URLData *mirror = Url("http://mirror.example:8021/f");
  iServerStats_RecordAddress(a, Address(10, 0, 0, 1));
  iServerStats_RecordAddress(mirror, Address(192, 168, 100, 200));
  iServerStats_RecordThroughput(a, 1500.5f);
  iServerStats_RecordThroughput(mirror, 3000.0f);
  MirrorList *list = nullptr;
  ASSERT_EQ(Err_None, iMirrorList_New("ftp://a.example/f", &list));
  iMirrorList_MarkFailed(list, a);
  Advance(60);
  iServerStats_Flush();

  // Updated rows go to the end; columns are aligned with tabs (stops of
  // four).
  EXPECT_EQ(
      "a.example:21\t\t10.0.0.1\n"
      "mirror.example:8021\t192.168.100.200\n",
      Contents("names.ovc"));
  EXPECT_EQ(
      "192.168.100.200\t1\t3000.000000\t0\t0.500000\n"
      "10.0.0.1\t\t1\t1500.500000\t1\t0.000000\n"
      "default\t\t\t2\t2250.250000\t1\t0.000000\n",
      Contents("through.ovc"));

  // Read back by the next run.
  iServerStats_Exit();
  Start();
  EXPECT_FLOAT_EQ(1500.5f, iServerStats_GetThroughput(a));
  EXPECT_FLOAT_EQ(3000.0f, iServerStats_GetThroughput(mirror));
  // The last release of a list flushes what changed since.
  iServerStats_RecordThroughput(a, 2500.5f);
  Advance(60);
  iMirrorList_Release(list);
  EXPECT_EQ("2", Row("through.ovc", "10.0.0.1").at(1));
}

// The tables only save what later connections learn again: writing them
// syncs nothing, at a flush or at exit, and the next start reads them back.
TEST_F(ServerStatsTest, TablesAreWrittenWithoutSyncsAndReadBack) {
  Start();
  URLData *a = Url("ftp://a.example/f");
  fwtest::SyncCounter syncs;
  iServerStats_RecordAddress(a, Address(10, 0, 0, 1));  // the first flush, at once
  EXPECT_EQ("a.example:21\t10.0.0.1\n", Contents("names.ovc"));
  iServerStats_RecordThroughput(a, 1200.0f);
  iServerStats_Exit();
  EXPECT_EQ("1", Row("through.ovc", "10.0.0.1").at(1));
  EXPECT_EQ(0, syncs.count());
  Start();
  EXPECT_FLOAT_EQ(1200.0f, iServerStats_GetThroughput(a));
}

TEST_F(ServerStatsTest, FlushWritesDirtyTablesAtMostOncePerMinute) {
  Start();
  URLData *a = Url("ftp://a.example/f");
  URLData *b = Url("ftp://b.example/f");
  // An empty folder starts empty, and nothing dirty writes nothing.
  EXPECT_EQ(-1.0f, iServerStats_GetThroughput(a));
  iServerStats_Flush();
  EXPECT_FALSE(Exists("names.ovc"));
  EXPECT_FALSE(Exists("through.ovc"));

  // The first flush happens at once, and writes only what is dirty.
  iServerStats_RecordAddress(a, Address(10, 0, 0, 1));
  EXPECT_EQ("a.example:21\t10.0.0.1\n", Contents("names.ovc"));
  EXPECT_FALSE(Exists("through.ovc"));

  struct Step {
    uint32_t advance;
    bool b_written;
  } steps[] = {{30, false}, {29, false}, {1, true}};
  iServerStats_RecordAddress(b, Address(10, 0, 0, 2));
  for (const Step &step : steps) {
    Advance(step.advance);
    iServerStats_Flush();
    EXPECT_EQ(step.b_written, !Row("names.ovc", "b.example:21").empty()) << now().seconds;
  }

  iServerStats_RecordThroughput(a, 1000.0f);
  Advance(59);
  EXPECT_FLOAT_EQ(1000.0f, iServerStats_GetThroughput(a));  // asking flushes, but not yet
  EXPECT_FALSE(Exists("through.ovc"));
  Advance(1);
  EXPECT_FLOAT_EQ(1000.0f, iServerStats_GetThroughput(a));
  EXPECT_EQ("1", Row("through.ovc", "10.0.0.1").at(1));
}

TEST_F(ServerStatsTest, ExitWritesWhatTheIntervalHeldBack) {
  Start();
  iServerStats_RecordAddress(Url("ftp://a.example/f"), Address(10, 0, 0, 1));
  Advance(1);
  iServerStats_RecordAddress(Url("ftp://b.example/f"), Address(10, 0, 0, 2));
  EXPECT_TRUE(Row("names.ovc", "b.example:21").empty());
  iServerStats_Exit();
  EXPECT_EQ("10.0.0.2", Row("names.ovc", "b.example:21").at(1));
}

TEST_F(ServerStatsTest, AFailedWriteStaysDirtyForTheNextFlush) {
  Start();
  URLData *a = Url("ftp://a.example/f");
  iServerStats_RecordAddress(a, Address(10, 0, 0, 1));
  iServerStats_RecordThroughput(a, 1000.0f);
  // A folder in the file's place makes the replacement fail.
  ASSERT_EQ(Err_None, Directory_New(("/C|" + Path("through.ovc")).c_str()));
  Advance(60);
  iServerStats_Flush();
  ASSERT_EQ(Err_None, Directory_Delete(("/C|" + Path("through.ovc")).c_str()));
  EXPECT_FALSE(Exists("through.ovc"));
  Advance(60);
  iServerStats_Flush();
  EXPECT_EQ("1", Row("through.ovc", "10.0.0.1").at(1));
}

TEST_F(ServerStatsTest, AFileThatCannotBeReadFailsTheStart) {
  // A folder where a table's file belongs; missing files are no error.
  for (const char *name : {"names.ovc", "through.ovc"}) {
    ASSERT_EQ(Err_None, Directory_New(("/C|" + Path(name)).c_str()));
    EXPECT_EQ(Err_Invalid, iServerStats_Init()) << name;
    EXPECT_EQ(-1.0f, iServerStats_GetThroughput(Url("ftp://a.example/f")));
    ASSERT_EQ(Err_None, Directory_Delete(("/C|" + Path(name)).c_str()));
  }
  Start();
  EXPECT_EQ(Err_None, iServerStats_Init()) << "a second start";
}

TEST_F(ServerStatsTest, SavingOffWritesNothing) {
  iServerStats_EnableSave(0);
  Start();
  URLData *a = Url("ftp://a.example/f");
  iServerStats_RecordAddress(a, Address(10, 0, 0, 1));
  iServerStats_RecordThroughput(a, 1000.0f);
  Advance(60);
  iServerStats_Flush();
  EXPECT_FLOAT_EQ(1000.0f, iServerStats_GetThroughput(a));
  iServerStats_Exit();
  EXPECT_FALSE(Exists("names.ovc"));
  EXPECT_FALSE(Exists("through.ovc"));
}

TEST_F(ServerStatsTest, DamagedFilesReadAsEmptyRows) {
  Write("names.ovc",
        "bad.example:21 300.1.2.3\n"
        "alias.example:21 default\n"
        "short.example:21 1.2.3\n"
        "good.example:21 5.6.7.8\n"
        "moved.example:21 1.2.3.4\n"
        "three fields here\n"
        "\x01\x02\xff junk\n" +
            std::string(5000, 'x') + " 1.1.1.1\n");
  Write("through.ovc",
        "1.2.3.4 abc 5.0 1 0.5\n"
        "5.6.7.8 1 100.0 0 0.5\n"
        "default 2 nan 0 0.5\n"
        "9.9.9.9 99999999999 1.0 0 0.5\n"
        "8.8.8.8 1 2.0 0 0.5 extra\n");
  Start();
  URLData *bad = Url("ftp://bad.example/f");
  URLData *alias = Url("ftp://alias.example/f");
  URLData *good = Url("ftp://good.example/f");
  URLData *moved = Url("ftp://moved.example/f");

  EXPECT_FLOAT_EQ(100.0f, iServerStats_GetThroughput(good));
  // Not an address, and a default row that does not read.
  EXPECT_EQ(-1.0f, iServerStats_GetThroughput(bad));
  EXPECT_EQ(-1.0f, iServerStats_GetThroughput(alias));
  // "default" as an address is no address: nothing is recorded.
  iServerStats_RecordThroughput(alias, 500.0f);
  EXPECT_EQ(-1.0f, iServerStats_GetThroughput(bad));
  // A row that does not read starts again from the empty row.
  iServerStats_RecordThroughput(moved, 700.0f);
  EXPECT_FLOAT_EQ(700.0f, iServerStats_GetThroughput(moved));
  EXPECT_FLOAT_EQ(700.0f, iServerStats_GetThroughput(bad));
  // Moving away from an address that does not read leaves the default row.
  iServerStats_RecordAddress(alias, Address(7, 7, 7, 7));
  EXPECT_FLOAT_EQ(700.0f, iServerStats_GetThroughput(bad));
  Advance(60);
  iServerStats_Flush();
  EXPECT_EQ((std::vector<std::string>{"1.2.3.4", "1", "700.000000", "0", "0.500000"}),
            Row("through.ovc", "1.2.3.4"));
}

TEST_F(ServerStatsTest, HostsThatCannotBeOneFieldAreNotRecorded) {
  Start();
  // %-decoded hosts with a blank or a comment mark, and a key too long.
  const std::string long_host = "ftp://" + std::string(1100, 'h') + "/f";
  for (const char *text : {"ftp://two%20words/f", "ftp://mark%23host/f", long_host.c_str()}) {
    URLData *url = Url(text);
    iServerStats_RecordAddress(url, Address(10, 0, 0, 1));
    iServerStats_RecordThroughput(url, 1000.0f);
    EXPECT_EQ(-1.0f, iServerStats_GetThroughput(url)) << text;
  }
  iServerStats_Exit();
  EXPECT_FALSE(Exists("names.ovc"));
}

struct AddressCall {
  URLData *url;
  uint32_t address;
};

int RecordAddressRoutine(void *argument) {
  auto *call = static_cast<AddressCall *>(argument);
  iServerStats_RecordAddress(call->url, call->address);
  return 0;
}

struct MarkCall {
  MirrorList *list;
  URLData *url;
};

int MarkFailedRoutine(void *argument) {
  auto *call = static_cast<MarkCall *>(argument);
  iMirrorList_MarkFailed(call->list, call->url);
  return 0;
}

TEST_F(ServerStatsTest, CallsThatWorkUnderTheLockDoNotStall) {
  Start();
  URLData *a = Url("ftp://a.example/f");
  // Recording an address flushes under the lock it holds.
  AddressCall address{a, Address(10, 0, 0, 1)};
  ASSERT_EQ(Err_None, RunBounded(RecordAddressRoutine, &address));
  EXPECT_EQ("a.example:21\t10.0.0.1\n", Contents("names.ovc"));

  // Marking a mirror records a failure under the lock it holds.
  MirrorList *list = nullptr;
  ASSERT_EQ(Err_None, iMirrorList_New("http://b.example/g", &list));
  ASSERT_EQ(Err_None, iMirrorList_Add(list, "ftp://a.example/f", nullptr));
  MarkCall mark{list, a};
  ASSERT_EQ(Err_None, RunBounded(MarkFailedRoutine, &mark));
  EXPECT_EQ(1, iMirrorList_CountUntried(list));
  EXPECT_NE(0, iMirrorList_Find(list, a)->tried);
  Advance(60);
  iServerStats_Flush();
  for (const char *row : {"10.0.0.1", "default"})
    EXPECT_EQ((std::vector<std::string>{row, "0", "-1.000000", "1", "0.000000"}),
              Row("through.ovc", row));
  iMirrorList_Release(list);
}

TEST_F(ServerStatsTest, ConcurrentRecordersLoseNoSample) {
  Start();
  constexpr int kThreads = 4;
  constexpr int kSamples = 200;
  std::vector<URLData *> urls;
  for (int i = 0; i < kThreads; ++i) {
    std::string text = "ftp://host" + std::to_string(i) + ".example/f";
    urls.push_back(Url(text.c_str()));
    iServerStats_RecordAddress(urls.back(), Address(10, 0, 1, static_cast<uint8_t>(i)));
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([url = urls[i]] {
      for (int n = 0; n < kSamples; ++n) iServerStats_RecordThroughput(url, 1000.0f);
    });
  for (std::thread &thread : threads) thread.join();
  Advance(60);
  iServerStats_Flush();
  EXPECT_EQ(std::to_string(kThreads * kSamples), Row("through.ovc", "default").at(1));
  for (int i = 0; i < kThreads; ++i)
    EXPECT_EQ(std::to_string(kSamples), Row("through.ovc", "10.0.1." + std::to_string(i)).at(1));
}

}  // namespace
