// Transfer entries driven by a scripted transfer client: what each step
// result and reason does to the entry and what reaches the user, the retry
// policy, stops that do not wait or whose worker outlives the wait, and a
// worker flooding progress while the user-interface thread polls, stops and
// closes.
#include <fwsdk/OS.h>
#include <fwsdk/Schedule.h>
#include <fwsdk/Time.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/fake_transfer_client.h"
#include "common/fw_test.h"
#include "core/client_paths.h"
#include "explorer/explore_profile.h"
#include "queue/manager_document.h"
#include "queue/queue_events.h"
#include "queue/transfer_entry.h"

namespace fwc {
namespace {

using fwclienttest::FakeCalls;
using fwclienttest::FakeClient;
using fwclienttest::FakeWindows;
using fwclienttest::Step;
using fwclienttest::WaitFor;
using namespace std::chrono_literals;

class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0,
              OS_Init("EntryTest", OSInit_CompanyName, "Maker", OSInit_NoServerStats, OSInit_End));
    ASSERT_TRUE(document_.OnNewDocument());
  }
  void TearDown() override {
    for (CTransferEntry *e : document_.entries()) {
      if (e->has_worker()) {
        e->Stop(false, false, kDeferNothing);
        EXPECT_TRUE(WaitFor([&] { return e->Poll(), !e->has_worker(); }));
      }
    }
    windows_.posted.clear();
    queue_.reset();  // the entries go before the SDK does
    OS_Exit(0);
  }

  CTransferEntry *NewDownload(const char *url = "ftp://127.0.0.1/dir/file.bin") {
    ReceiveRequest request;
    request.source = url;
    request.update_views = false;
    EXPECT_EQ(0, document_.CreateReceiveEntry(request));
    return document_.entries().back();
  }

  // A download of several files on the test server, by their names.
  CTransferEntry *NewBatch(const std::vector<std::string> &files) {
    ReceiveRequest request;
    for (const std::string &file : files) request.files.push_back("ftp://127.0.0.1/" + file);
    request.update_views = false;
    EXPECT_EQ(0, document_.CreateReceiveEntry(request));
    return document_.entries().back();
  }

  // Polls until the entry is ready, starts it and polls until its worker
  // has ended; the state then.
  int RunToEnd(CTransferEntry *e) {
    EXPECT_EQ(kStateReady, e->Poll());
    EXPECT_EQ(0, e->Start());
    EXPECT_TRUE(WaitFor([&] { return !e->has_worker() || (e->Poll(), false); }));
    return e->Poll();
  }

  FakeWindows windows_;
  FakeCalls calls_;
  std::unique_ptr<TransferQueue> queue_ =
      std::make_unique<TransferQueue>(windows_, QueueOptions{}, calls_);
  CMorvexDoc &document_ = queue_->document();
};

struct ReasonCase {
  int reason;
  int message;  // posted, 0 none
  int state;    // after the attempt
};

class ReasonTest : public EntryTest, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(ReasonTest, EndedAttemptPromptsGoesOnOrFails) {
  const ReasonCase c = GetParam();
  CTransferEntry *e = NewDownload();
  calls_.Script(calls_.last(), {{4, c.reason}, {5, 0}});
  EXPECT_EQ(c.state, RunToEnd(e));
  EXPECT_EQ(c.reason, e->last_error());
  std::vector<int> expected;
  if (c.message) expected.push_back(c.message);
  EXPECT_EQ(expected, windows_.PostedMessages());
  if (c.reason == 21) {
    EXPECT_EQ(1, calls_.last()->resets.load());
  }
  // Every ended attempt stops its client once the worker leaves.
  EXPECT_EQ(1, calls_.last()->stops.load());
}

INSTANTIATE_TEST_SUITE_P(Reasons, ReasonTest,
                         ::testing::Values(ReasonCase{12, kMsgSourceIsFolder, kStateError},
                                           ReasonCase{18, kMsgVisitWebPage, kStateDone},
                                           ReasonCase{19, kMsgCompressedFile, kStateDone},
                                           ReasonCase{20, kMsgLowDiskSpace, kStateError},
                                           ReasonCase{21, 0, kStateDone},
                                           ReasonCase{22, kMsgNoDestinationFolder, kStateError},
                                           ReasonCase{23, kMsgNeedCredentials, kStateError},
                                           ReasonCase{24, kMsgPasswordExpired, kStateError},
                                           ReasonCase{11, 0, kStateError}));

// Each field of a request reaches the engine's client or the entry, and
// none lands in a neighbour's place.
TEST_F(EntryTest, RequestFieldsReachTheEngineAndTheEntry) {
  struct Case {
    bool move, remove_parent, refuse_duplicate, remove_on_error;
  } cases[] = {
      {false, false, false, false}, {true, false, false, false}, {false, true, false, true},
      {false, false, true, false},  {true, true, true, true},
  };
  for (const Case &c : cases) {
    // The newest entry and its client carry the case's choices.
    auto expect_newest = [&](int kind, const char *url) {
      CTransferEntry *entry = document_.entries().back();
      FakeClient *client = calls_.last();
      EXPECT_EQ(kind, entry->kind());
      EXPECT_EQ(url, client->url);
      EXPECT_EQ(c.move ? 1 : 0, client->move);
      EXPECT_EQ(c.remove_parent ? 1 : 0, client->remove_parent);
      EXPECT_EQ(c.remove_on_error, entry->remove_on_error());
    };
    // The choices both kinds of request have.
    auto fill = [&](auto &request) {
      request.move = c.move;
      request.remove_parent = c.remove_parent;
      request.remove_on_error = c.remove_on_error;
      request.update_views = false;
    };
    ReceiveRequest receive;
    receive.source = "ftp://127.0.0.1/in.bin";
    receive.refuse_duplicate = c.refuse_duplicate;
    fill(receive);
    ASSERT_EQ(0, document_.CreateReceiveEntry(receive));
    expect_newest(kKindReceive, receive.source);
    EXPECT_EQ(c.refuse_duplicate ? 1 : 0, calls_.last()->refuse_duplicate);

    SendRequest send;
    send.destination_url = "ftp://127.0.0.1/out.bin";
    send.local = "/tmp/out.bin";
    fill(send);
    ASSERT_EQ(0, document_.CreateSendEntry(send));
    expect_newest(kKindSend, send.destination_url);
  }
}

TEST_F(EntryTest, HiddenProgramPostsNothing) {
  queue_->options().hidden = true;
  CTransferEntry *e = NewDownload();
  calls_.Script(calls_.last(), {{4, 23}});
  EXPECT_EQ(kStateError, RunToEnd(e));
  EXPECT_TRUE(windows_.PostedMessages().empty());
}

TEST_F(EntryTest, CompletedDownloadMovesToReceivedAndPublishesProgress) {
  CTransferEntry *e = NewDownload();
  calls_.Script(calls_.last(), {{1, 0, false, true}, {5, 0}});
  EXPECT_EQ(kStateDone, RunToEnd(e));
  EXPECT_EQ(kKindReceived, e->kind());
  EXPECT_EQ(1000u, e->shown_size());
  uint64_t done = 0, total = 0;
  e->GetProgress(&done, &total);
  EXPECT_EQ(500u, done);
  EXPECT_EQ(1000u, total);
  EXPECT_EQ(7, e->shown_seconds());
  EXPECT_EQ(1, document_.received_count());
  EXPECT_NE(0u, e->completion_time().seconds);
  e->Complete(true);
  EXPECT_EQ(kStateDone, e->state());
}

// A password changed during a finished transfer reaches the explore profile
// of the same host, user and port that keeps a password, and no other.
TEST_F(EntryTest, ChangedPasswordReachesTheMatchingExploreProfile) {
  // The profile store hears of it as the program subscribes it.
  ExploreProfilePasswords passwords;
  queue_->AddObserver(&passwords);
  CExploreProfileList &profiles = GetExploreProfiles();
  struct Seed {
    const char *name, *user, *password;
    int port;
  } seeds[] = {{"Other port", "bob", "old", 2121},
               {"Same server", "BOB", "old", 21},
               {"Other user", "carol", "old", 21}};
  for (const Seed &seed : seeds) {
    CExploreProfile profile(5, seed.user, seed.password, "127.0.0.1", seed.port, "/dir");
    profile.SetName(seed.name);
    ASSERT_NE(profiles.AddCopy(profile), nullptr);
  }
  CTransferEntry *e = NewDownload("ftp://bob:old@127.0.0.1/dir/file.bin");
  ASSERT_EQ(0, e->SetPasswordChange("bob", "old", "n3w:pw"));
  calls_.Script(calls_.last(), {{5, 0}});
  EXPECT_EQ(kStateDone, RunToEnd(e));
  EXPECT_EQ(profiles.FindByName("Same server")->GetPassword(), "n3w:pw");
  EXPECT_EQ(profiles.FindByName("Other port")->GetPassword(), "old");
  EXPECT_EQ(profiles.FindByName("Other user")->GetPassword(), "old");
  EXPECT_TRUE(profiles.dirty());
  profiles.RemoveAll();
  profiles.set_dirty(false);
  queue_->RemoveObserver(&passwords);
}

// A server without a length: the finished entry's size is the bytes that
// arrived, not unknown.
TEST_F(EntryTest, CompletedDownloadWithoutALengthHasTheSizeThatArrived) {
  CTransferEntry *e = NewDownload("http://127.0.0.1/unsized.bin");
  Step unsized;
  unsized.result = 1;
  unsized.progress = true;
  unsized.unsized = true;
  calls_.Script(calls_.last(), {unsized, {5, 0}});
  EXPECT_EQ(kStateDone, RunToEnd(e));
  EXPECT_EQ(~0ull, e->shown_size()) << "no size was reported";
  e->Complete(true);
  EXPECT_EQ(3000000u, e->shown_size());
}

// Paused (the worker stops its client when no step runs) and resumed: the
// next attempt takes the transfer up and finishes it; the stop is not left
// to end that attempt as a failure waiting for the retry delay.
// Stopped by the user, the transfer shows what arrived at once (a paused
// queue polls nothing) and no time remaining: the last estimate no longer
// holds, also where a poll had already shown it (the row would keep it).
TEST_F(EntryTest, AStoppedTransferShowsWhatArrivedAndNoTimeRemaining) {
  for (bool polled : {false, true}) {
    SCOPED_TRACE(polled ? "the estimate shown before the stop" : "nothing polled");
    CTransferEntry *e = NewDownload(polled ? "ftp://127.0.0.1/b.bin" : "ftp://127.0.0.1/a.bin");
    Step block;
    block.block = true;
    calls_.Script(calls_.last(), {{1, 0, false, true}, block, {5, 0}});
    ASSERT_EQ(kStateReady, e->Poll());
    ASSERT_EQ(0, e->Start());
    // The second step blocks: the first one's counts have been staged.
    ASSERT_TRUE(WaitFor([&] { return calls_.last()->idles.load() > 1; }));
    if (polled) {
      e->Poll();
      ASSERT_EQ(7, e->shown_seconds()) << "the running transfer's estimate";
    }
    ASSERT_EQ(0, e->Stop(true, true, kDeferNothing));
    ASSERT_EQ(kStateStoppedByUser, e->state());
    uint64_t done = 0, total = 0;
    e->GetProgress(&done, &total);
    EXPECT_EQ(500u, done);
    EXPECT_EQ(1000u, total);
    EXPECT_EQ(1000u, e->shown_size());
    EXPECT_EQ(-1, e->shown_seconds()) << "before any poll";
    EXPECT_LT(e->throughput(), 0.0f);
    e->Poll();
    EXPECT_EQ(-1, e->shown_seconds());
    EXPECT_LT(e->throughput(), 0.0f);
    e->GetProgress(&done, &total);
    EXPECT_EQ(500u, done);
  }
}

TEST_F(EntryTest, APausedTransferResumesWithoutAFailedAttempt) {
  CTransferEntry *e = NewDownload();
  Step block;
  block.block = true;
  calls_.Script(calls_.last(), {block, {5, 0}});
  ASSERT_EQ(kStateReady, e->Poll());
  ASSERT_EQ(0, e->Start());
  ASSERT_TRUE(WaitFor([&] { return calls_.last()->idles.load() > 0; }));
  ASSERT_EQ(0, e->Stop(true, true, kDeferNothing));
  ASSERT_EQ(kStateStoppedByUser, e->state());
  e->Resume();
  ASSERT_TRUE(WaitFor([&] {
    int state = e->Poll();
    if (state == kStateReady) e->Start();
    return state == kStateDone || state == kStateError;
  }));
  EXPECT_EQ(kStateDone, e->state());
  EXPECT_EQ(0u, e->attempts());
}

// A new entry and the end of every worker, finished or failed, ask for a
// queue pass at once, so the queue does not wait for its next tick.
TEST_F(EntryTest, NewEntryAndWorkersEndAskForAQueuePass) {
  const struct {
    int result;
    int state;
  } cases[] = {{5, kStateDone}, {2, kStateError}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.result);
    int before = windows_.pass_requests;
    CTransferEntry *e = NewDownload(c.result == 5 ? "ftp://127.0.0.1/a" : "ftp://127.0.0.1/b");
    EXPECT_EQ(before + 1, windows_.pass_requests) << "the new entry";
    calls_.Script(calls_.last(), {{c.result, 0}});
    EXPECT_EQ(c.state, RunToEnd(e));
    EXPECT_EQ(before + 2, windows_.pass_requests) << "the worker's end";
  }
  // Once the shell is going, a worker's end asks it for nothing.
  CTransferEntry *e = NewDownload("ftp://127.0.0.1/c");
  calls_.Script(calls_.last(), {{5, 0}});
  document_.StopQueuePassRequests();
  int before = windows_.pass_requests;
  EXPECT_EQ(kStateDone, RunToEnd(e));
  EXPECT_EQ(before, windows_.pass_requests);
}

// The record of an entry whose file is finished is saved by the worker at
// once: a program killed before the next poll does not fetch the file
// again.
TEST_F(EntryTest, FinishedFileIsSavedBeforeThePoll) {
  CTransferEntry *e = NewDownload();
  FakeClient *c = calls_.last();
  calls_.Script(c, {{5, 0}});
  ASSERT_EQ(kStateReady, e->Poll());
  const int before = c->writes.load();
  ASSERT_EQ(0, e->Start());
  ASSERT_TRUE(WaitFor([&] { return e->state() == kStateDone; }));
  EXPECT_GT(c->writes.load(), before);
}

// Counts the records that replaced a cache file (each write goes to a new
// file renamed over the old one), or were appended to its journal (each
// append opens and closes it), from its creation on. The creations and
// openings are watched too: the queue folds an event into the one before it
// when they are alike, and a creation comes between two replacements, an
// opening between two appends.
class RecordWrites {
 public:
  explicit RecordWrites(const std::string &path)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
        name_(std::filesystem::path(path).filename().string()),
        journal_("." + name_ + ".log") {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(inotify_add_watch(fd_, std::filesystem::path(path).parent_path().c_str(),
                                IN_CREATE | IN_MOVED_TO | IN_OPEN | IN_CLOSE_WRITE),
              0);
  }
  ~RecordWrites() { close(fd_); }
  int Count() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
        if (event->len > 0 && (((event->mask & IN_MOVED_TO) && name_ == event->name) ||
                               ((event->mask & IN_CLOSE_WRITE) && journal_ == event->name)))
          ++count_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count_;
  }

 private:
  int fd_;
  std::string name_, journal_;
  int count_ = 0;
};

// Once a file's data is whole, the worker saves the record that says it
// was checked before the file takes its name; the changes after it (the
// file took its name, the agents were told) are not written on their own.
// A file that others of the batch follow is saved that once (synced, read
// back it finds the file in place): its completion goes with the next
// file's record. The last file has the completion's record after it: it
// says the entry is done.
TEST_F(EntryTest, AFileOfABatchIsSavedOnceCheckedAndTheLastOnceMoreDone) {
  CTransferEntry *e = NewBatch({"a", "b"});
  FakeClient *c = calls_.last();
  Step last_bytes;
  last_bytes.result = 1;
  last_bytes.whole = true;
  Step named_held;
  named_held.result = 1;
  named_held.block = true;
  named_held.ignore_stop = true;
  calls_.Script(c, {last_bytes, {1, 0}, named_held, {5, 0}, last_bytes, {1, 0}, {1, 0}, {5, 0}});
  ASSERT_EQ(kStateReady, e->Poll());
  RecordWrites writes(NativeOfSdkPath(e->cache_path()));
  ASSERT_EQ(0, e->Start());
  // The first file takes its name: its checked record is saved already.
  ASSERT_TRUE(WaitFor([&] {
    std::lock_guard<std::mutex> lock(c->mutex);
    return c->in_step && c->script.size() == 5;
  }));
  EXPECT_EQ(1, writes.Count()) << "the checked record, and nothing before it";
  calls_.Release(c);
  ASSERT_TRUE(WaitFor([&] { return e->state() == kStateDone; }));
  EXPECT_EQ(3, writes.Count()) << "the first file checked, the last checked and done";
  ASSERT_TRUE(WaitFor([&] { return !e->has_worker() || (e->Poll(), false); }));
  EXPECT_EQ(kStateDone, e->Poll());
  EXPECT_EQ(2, document_.received_count());
}

// Hidden, nobody can be asked: a reason that waits for the user fails the
// entry for good.
TEST_F(EntryTest, HiddenEntryThatNeedsTheUserFailsForGood) {
  queue_->options().hidden = true;
  CTransferEntry *e = NewDownload();
  for (int reason : {12, 20, 22}) {
    SCOPED_TRACE(reason);
    calls_.Script(calls_.last(), {{4, reason}});
    ASSERT_EQ(kStateError, RunToEnd(e));
    EXPECT_EQ(kRetryFailedForGood, e->RetryOrFail(false, true));
    EXPECT_EQ(kStateError, e->state());
    EXPECT_EQ(0, e->RetryOrFail(true, false));
  }
}

TEST_F(EntryTest, FailedStepResultsEndTheAttempt) {
  for (int result : {2, 3}) {
    CTransferEntry *e = NewDownload(result == 2 ? "ftp://127.0.0.1/a" : "ftp://127.0.0.1/b");
    calls_.Script(calls_.last(), {{result, 0}});
    EXPECT_EQ(kStateError, RunToEnd(e)) << result;
  }
}

// With retry count 3 the fourth failure fails for good; forcing a retry
// starts the count again; reasons the user must resolve give up at once.
TEST_F(EntryTest, RetryPolicy) {
  calls_.retry_count = 3;
  CTransferEntry *e = NewDownload();
  FakeClient *c = calls_.last();
  for (int attempt = 1; attempt <= 4; ++attempt) {
    calls_.Script(c, {{4, 11}});
    ASSERT_EQ(kStateError, RunToEnd(e)) << attempt;
    int result = e->RetryOrFail(false, false);
    if (attempt < 4) {
      EXPECT_EQ(0, result) << attempt;
      EXPECT_EQ(static_cast<uint32_t>(attempt), e->attempts());
      EXPECT_EQ(kStateWaiting, e->state());
      EXPECT_NE(std::string::npos, e->GetStatusText(false).find(std::to_string(attempt + 1)));
    } else {
      EXPECT_EQ(kRetryFailedForGood, result);
      EXPECT_EQ(kStateError, e->state());
      EXPECT_EQ("Error: No more retries.", e->GetStatusText(true));
    }
  }
  EXPECT_EQ(0, e->RetryOrFail(true, false));
  EXPECT_EQ(0u, e->attempts());
  EXPECT_EQ(kStateWaiting, e->state());

  for (int reason : {12, 18, 19, 20, 22}) {
    // 18 and 19 let the attempt go on; a failed step then ends it.
    if (reason == 18 || reason == 19)
      calls_.Script(c, {{4, reason}, {2, 0}});
    else
      calls_.Script(c, {{4, reason}});
    ASSERT_EQ(kStateError, RunToEnd(e)) << reason;
    EXPECT_EQ(reason, e->last_error());
    EXPECT_EQ(kRetryNothingDone, e->RetryOrFail(false, false)) << reason;
    EXPECT_EQ(kStateError, e->state());
    EXPECT_EQ(0, e->RetryOrFail(true, false));
  }
}

// After a failed attempt the status names the cause in the client's words
// beside the attempt count: in parentheses in the list, on a line of its
// own in the progress window, also once the retries are used up.
TEST_F(EntryTest, StatusNamesTheCauseOfAFailure) {
  calls_.retry_count = 1;
  CTransferEntry *e = NewDownload();
  FakeClient *c = calls_.last();
  c->message_text = "Not Found";
  calls_.Script(c, {{4, 10}});
  ASSERT_EQ(kStateError, RunToEnd(e));
  EXPECT_EQ("Error (Not Found)", e->GetStatusText(true));
  EXPECT_EQ("Error: unable to transfer.\nNot Found", e->GetStatusText(false));
  ASSERT_EQ(0, e->RetryOrFail(false, false));
  EXPECT_EQ("Waiting for attempt #2. (Not Found)", e->GetStatusText(true));
  EXPECT_EQ("Waiting for attempt #2.\nNot Found", e->GetStatusText(false));
  c->message_text = "Connection refused";
  calls_.Script(c, {{2, 0}});
  ASSERT_EQ(kStateError, RunToEnd(e));
  EXPECT_EQ(kRetryFailedForGood, e->RetryOrFail(false, false));
  EXPECT_EQ("Error: No more retries. (Connection refused)", e->GetStatusText(true));
  EXPECT_EQ("Error: unable to transfer.\nNo more retries.\nConnection refused",
            e->GetStatusText(false));
}

TEST_F(EntryTest, RetryLaterWaitsForTheDelay) {
  calls_.retry_delay = 5;
  CTransferEntry *e = NewDownload();
  calls_.Script(calls_.last(), {{4, 15}});
  ASSERT_EQ(kStateError, RunToEnd(e));
  EXPECT_EQ("Error", e->GetStatusText(true));
  EXPECT_EQ(0, e->RetryOrFail(false, true));
  EXPECT_EQ(kStateWaiting, e->Poll());
  EXPECT_TRUE(e->scheduled_later());
}

// A batch whose second file fails with retries left: it waits, the third is
// loaded; when only waiting files remain they become ready, the last stays
// waiting and the entry waits for the delay.
TEST_F(EntryTest, BatchMovesOnAfterAFailedFile) {
  calls_.retry_delay = 10;
  CTransferEntry *e = NewBatch({"a", "b", "c"});
  FakeClient *c = calls_.last();
  ASSERT_TRUE(e->IsMultiFile());
  EXPECT_EQ(3u, e->CountFiles(-1));
  // The worker goes on from the finished first file to the second itself.
  calls_.Script(c, {{5, 0}, {4, 13}});
  ASSERT_EQ(kStateError, RunToEnd(e));
  EXPECT_EQ(kKindReceive, e->kind()) << "not the last file";
  EXPECT_EQ(1u, e->files().current_file());
  EXPECT_EQ(static_cast<uint32_t>(kStateDone), e->files().records()[0].state);
  EXPECT_EQ("ftp://127.0.0.1/b", c->url);
  EXPECT_EQ(0, e->RetryOrFail(false, true));
  EXPECT_EQ(2u, e->files().current_file());
  EXPECT_EQ(static_cast<uint32_t>(kStateWaiting), e->files().records()[1].state);
  calls_.Script(c, {{4, 13}});
  ASSERT_EQ(kStateError, RunToEnd(e));
  EXPECT_EQ(0, e->RetryOrFail(false, true));
  EXPECT_EQ(static_cast<uint32_t>(kStateReady), e->files().records()[1].state);
  EXPECT_EQ(static_cast<uint32_t>(kStateWaiting), e->files().records()[2].state);
  EXPECT_EQ(2u, e->files().current_file());
  EXPECT_TRUE(e->scheduled_later());
}

// One worker carries a batch through its files: each finished file is
// saved, counted and reported, the next one loaded with its name, and the
// counts the Manager shows follow while it runs; the worker ends once, with
// the last file.
TEST_F(EntryTest, OneWorkerCarriesABatchThroughItsFiles) {
  struct Heard : QueueObserver {
    std::mutex mutex;
    std::vector<std::string> completed;
    void OnFileCompleted(const CompletedFile &file) override {
      std::lock_guard<std::mutex> lock(mutex);
      completed.push_back(file.url);
    }
  } heard;
  queue_->AddObserver(&heard);
  CTransferEntry *e = NewBatch({"a", "b", "c", "d"});
  FakeClient *c = calls_.last();
  Step held;
  held.block = true;
  held.ignore_stop = true;
  calls_.Script(c, {{5, 0}, {1, 0, false, true}, {5, 0}, held, {5, 0}, {5, 0}});
  ASSERT_EQ(kStateReady, e->Poll());
  const int passes_before = windows_.pass_requests;
  const int writes_before = c->writes.load();
  ASSERT_EQ(0, e->Start());
  // The third file runs: two are done, saved and counted, two are left.
  ASSERT_TRUE(WaitFor([&] { return e->Poll(), e->CountFiles(kStateDone) == 2; }));
  ASSERT_TRUE(WaitFor([&] { return e->Poll(), e->file_name() == "c"; }));
  EXPECT_EQ(kStateTransferring, e->state());
  EXPECT_EQ(2u, document_.CountPendingFiles(kKindReceive, -1));
  EXPECT_EQ(2u, document_.CountPendingFiles(kKindReceive, kStateDone));
  EXPECT_EQ(2, document_.received_count());
  EXPECT_GE(c->writes.load(), writes_before + 2);
  EXPECT_EQ(passes_before, windows_.pass_requests.load()) << "no worker ended yet";
  calls_.Release(c);
  ASSERT_TRUE(WaitFor([&] { return !e->has_worker() || (e->Poll(), false); }));
  EXPECT_EQ(kStateDone, e->Poll());
  EXPECT_EQ(passes_before + 1, windows_.pass_requests.load()) << "one worker, ended once";
  EXPECT_EQ(3, c->resets.load());
  EXPECT_EQ("ftp://127.0.0.1/d", c->url);
  EXPECT_EQ(4, document_.received_count());
  EXPECT_EQ(kKindReceived, e->kind());
  e->Complete(true);
  EXPECT_EQ(4u, e->CountFiles(kStateDone));
  document_.DeliverCompletedFiles();
  EXPECT_EQ((std::vector<std::string>{"ftp://127.0.0.1/a", "ftp://127.0.0.1/b", "ftp://127.0.0.1/c",
                                      "ftp://127.0.0.1/d"}),
            heard.completed);
  queue_->RemoveObserver(&heard);
}

// A stop or a pause that comes as a file of a batch ends stops the batch at
// its next file, the finished one kept; resumed, the batch goes on from
// there and ends whole.
TEST_F(EntryTest, AStopBetweenTwoFilesOfABatchStopsItAtTheNextFile) {
  for (bool pause : {false, true}) {
    SCOPED_TRACE(pause ? "pause" : "stop");
    CTransferEntry *e = NewBatch(pause ? std::vector<std::string>{"p1", "p2", "p3"}
                                       : std::vector<std::string>{"s1", "s2", "s3"});
    FakeClient *c = calls_.last();
    const std::string base = "ftp://127.0.0.1/";
    const std::string second = base + (pause ? "p2" : "s2");
    calls_.Script(c, {{5, 0, true}});  // the first file ends once told to stop
    ASSERT_EQ(kStateReady, e->Poll());
    ASSERT_EQ(0, e->Start());
    ASSERT_TRUE(WaitFor([&] { return c->idles.load() > 0; }));
    ASSERT_EQ(0, pause ? e->Pause(true) : e->Stop(true, true, kDeferNothing));
    EXPECT_EQ(pause ? kStateWaiting : kStateStoppedByUser, e->state());
    EXPECT_EQ(1u, e->files().current_file());
    EXPECT_EQ(static_cast<uint32_t>(kStateDone), e->files().records()[0].state);
    EXPECT_EQ(1u, e->CountFiles(kStateDone));
    EXPECT_EQ(second, c->url);
    calls_.Script(c, {{5, 0}, {5, 0}});
    if (!pause) {
      EXPECT_EQ(0, e->Resume());
    }
    ASSERT_TRUE(WaitFor([&] {
      int state = e->Poll();
      if (state == kStateReady) e->Start();
      return !e->has_worker() && (state == kStateDone || state == kStateError);
    }));
    EXPECT_EQ(kStateDone, e->state());
    EXPECT_EQ(base + (pause ? "p3" : "s3"), c->url);
    e->Complete(true);
    EXPECT_EQ(3u, e->CountFiles(kStateDone));
  }
}

TEST_F(EntryTest, StopWithoutWaitingDefersItsActionToTheWorkersEnd) {
  CTransferEntry *e = NewDownload();
  FakeClient *c = calls_.last();
  ASSERT_EQ(kStateReady, e->Poll());
  ASSERT_EQ(0, e->Start());
  ASSERT_TRUE(WaitFor([&] { return c->idles.load() > 0; }));
  EXPECT_EQ(kStopStillRunning, e->Pause(false));
  EXPECT_EQ(kDeferBackToWaiting, e->deferred_action());
  ASSERT_TRUE(WaitFor([&] { return e->Poll(), !e->has_worker(); }));
  EXPECT_EQ(kStateWaiting, e->state());
  EXPECT_EQ(kDeferNothing, e->deferred_action());
  EXPECT_EQ(0, queue_->driver().stops_in_progress());
}

TEST_F(EntryTest, PausedTransferThatCompletesStaysDone) {
  CTransferEntry *e = NewDownload();
  FakeClient *c = calls_.last();
  calls_.Script(c, {{5, 0, true}});  // completes once told to stop
  ASSERT_EQ(kStateReady, e->Poll());
  ASSERT_EQ(0, e->Start());
  ASSERT_TRUE(WaitFor([&] { return c->idles.load() > 0; }));
  EXPECT_EQ(0, e->Pause(true));
  EXPECT_EQ(kStateDone, e->Poll());
}

// A stop whose worker does not end in the bounded wait leaves it running;
// a close meanwhile deletes nothing; the close happens once it ends.
TEST_F(EntryTest, StuckWorkerIsLeftToFinishAndClosedAfter) {
  CTransferEntry *e = NewDownload();
  FakeClient *c = calls_.last();
  std::string cache = e->cache_path();
  e->set_stop_wait_ms(200);
  Step stuck;
  stuck.block = stuck.ignore_stop = true;
  calls_.Script(c, {stuck});
  ASSERT_EQ(kStateReady, e->Poll());
  ASSERT_EQ(0, e->Start());
  ASSERT_TRUE(WaitFor([&] { return c->idles.load() > 0; }));
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(kStopStillRunning, e->Close(true));
  // The bounded wait gave up: the worker only ends when released.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
  EXPECT_EQ(0, c->deletes.load());
  EXPECT_EQ(0, c->closes.load());
  EXPECT_TRUE(std::filesystem::exists(cache.substr(3)));
  TransferEntryRef hold(e);
  ASSERT_TRUE(document_.RemoveEntry(e, false));
  EXPECT_EQ(1u, document_.retiring_count());
  calls_.Release(c);
  ASSERT_TRUE(
      WaitFor([&] { return document_.PollRetiringEntries(), document_.retiring_count() == 0; }));
  EXPECT_EQ(1, c->deletes.load());
  EXPECT_EQ(0, c->closes.load());
  EXPECT_FALSE(std::filesystem::exists(cache.substr(3)));
}

// A close run from the event loop of a stop that waits must not delete the
// client under the running worker.
TEST_F(EntryTest, CloseInsideAWaitingStopDeletesNothingUnderTheWorker) {
  CTransferEntry *e = NewDownload();
  FakeClient *c = calls_.last();
  Step stuck;
  stuck.block = stuck.ignore_stop = true;
  calls_.Script(c, {stuck});
  ASSERT_EQ(kStateReady, e->Poll());
  ASSERT_EQ(0, e->Start());
  ASSERT_TRUE(WaitFor([&] { return c->idles.load() > 0; }));
  int nested = -1;
  windows_.on_pump = [&] {
    nested = e->Close(true);
    EXPECT_EQ(0, c->deletes.load());
    calls_.Release(c);
  };
  EXPECT_EQ(0, e->Stop(true, true, kDeferNothing));
  EXPECT_EQ(kStopStillRunning, nested);
  // The close it deferred ran once the worker had ended.
  EXPECT_EQ(1, c->deletes.load());
  EXPECT_EQ(nullptr, e->client());
}

// The worker reports as fast as it can while the user-interface thread
// polls, stops and closes; run under the sanitizers.
TEST_F(EntryTest, StressFloodingWorkerAgainstPollStopAndClose) {
  for (int round = 0; round < 20; ++round) {
    CTransferEntry *e = NewDownload(("ftp://127.0.0.1/f" + std::to_string(round)).c_str());
    FakeClient *c = calls_.last();
    c->flood = true;
    ASSERT_EQ(kStateReady, e->Poll());
    ASSERT_EQ(0, e->Start());
    for (int i = 0; i < 50; ++i) {
      e->Poll();
      e->GetStatusText(i % 2 == 0);
      e->throughput();
    }
    if (round % 2 == 0) {
      EXPECT_EQ(0, e->Stop(true, false, kDeferNothing));
      EXPECT_EQ(kStateStoppedByUser, e->Poll());
    }
    EXPECT_TRUE(document_.RemoveEntry(e, false));
    document_.PollRetiringEntries();
    EXPECT_EQ(0u, document_.retiring_count());
    EXPECT_EQ(1, c->deletes.load());
  }
}

struct StatusCase {
  int state;
  uint32_t attempts;
  bool short_form;
  const char *text;
};

TEST_F(EntryTest, StatusTexts) {
  calls_.retry_count = 3;
  CTransferEntry *e = NewDownload();
  const StatusCase cases[] = {
      {kStateTransferring, 0, true, "Active - "},
      {kStateWaiting, 0, false, "Waiting in queue."},
      {kStateReady, 0, false, "Ready for transfer."},
      {kStateStopping, 0, false, "Pausing transfer..."},
      {kStateStoppedByUser, 0, true, "Transfer stopped by the user."},
      {kStateError, 0, false, "Error: unable to transfer."},
      {kStateError, 2, true, "Error"},
      {kStateError, 3, false, "Error: unable to transfer.\nNo more retries."},
      {kStateWaiting, 3, false, "Waiting for attempt #4."},
  };
  for (const StatusCase &c : cases) {
    e->set_state(c.state);
    while (e->attempts() < c.attempts) {
      e->set_state(kStateError);
      ASSERT_EQ(0, e->RetryOrFail(false, false));
      e->set_state(c.state);
    }
    EXPECT_EQ(c.text, e->GetStatusText(c.short_form)) << c.state << " " << c.attempts;
  }
  EXPECT_EQ(1u, e->CountFiles(-1));
  e->set_state(kStateDone);
  EXPECT_EQ(1u, e->CountFiles(kStateDone));
}

TEST_F(EntryTest, InvalidSourceIsReportedAndNotQueued) {
  ReceiveRequest request;
  request.source = "ftp://127.0.0.1/invalid";
  request.update_views = false;
  EXPECT_EQ(4, document_.CreateReceiveEntry(request));
  EXPECT_TRUE(document_.entries().empty());
  ASSERT_EQ(1u, windows_.messages.size());
  EXPECT_NE(std::string::npos, windows_.messages[0].find("is invalid"));
}

}  // namespace
}  // namespace fwc
