// The queue driver over scripted transfer clients: one transfer at a time,
// a higher-ranked ready entry pre-empts the running one, the pass never
// runs inside itself, quitWhenDone only once nothing is pending, and the
// queue order is a strict order. Also the answers to worker requests.
#include <fwsdk/OS.h>
#include <fwsdk/Schedule.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "client/fake_transfer_client.h"
#include "common/fw_test.h"
#include "core/client_paths.h"
#include "core/command_line.h"
#include "queue/queue_driver.h"
#include "res/string_ids.h"
#include "res/string_table.h"

namespace fwc {
namespace {

using fwclienttest::FakeCalls;
using fwclienttest::FakeClient;
using fwclienttest::FakeWindows;
using fwclienttest::Step;
using fwclienttest::WaitFor;
using namespace std::chrono_literals;

class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0,
              OS_Init("QueueTest", OSInit_CompanyName, "Maker", OSInit_NoServerStats, OSInit_End));
    // The driver's windows as a hidden program has them: no boxes, no
    // progress window of its own.
    QueueOptions options;
    options.hidden = true;
    queue_ = std::make_unique<TransferQueue>(windows_, options, calls_);
    document_ = &queue_->document();
    driver_ = &queue_->driver();
    ASSERT_TRUE(queue_->Open());
  }
  void TearDown() override {
    for (FakeClient *c : clients_) calls_.Release(c);
    for (CTransferEntry *e : document_->entries()) {
      e->Stop(false, false, kDeferNothing);
      for (int i = 0; i < 5000 && e->has_worker(); ++i) {
        e->Poll();
        std::this_thread::sleep_for(1ms);
      }
    }
    queue_->set_progress_entry(nullptr);
    windows_.posted.clear();
    // A test's hook holds references into its own body, which has ended;
    // the queue's destruction kills the timer and must not run it.
    windows_.on_kill = nullptr;
    queue_.reset();
    OS_Exit(0);
  }

  // A download whose one step blocks until released.
  CTransferEntry *Blocked(const std::string &name, uint32_t priority = 500) {
    std::string url = "ftp://127.0.0.1/" + name;
    ReceiveRequest request;
    request.source = url.c_str();
    request.update_views = false;
    EXPECT_EQ(0, document_->CreateReceiveEntry(request));
    CTransferEntry *e = document_->entries().back();
    e->set_priority(priority);
    FakeClient *c = calls_.last();
    Step step;
    step.block = true;
    calls_.Script(c, {step, {5, 0}});
    clients_.push_back(c);
    return e;
  }

  FakeWindows windows_;
  FakeCalls calls_;
  std::unique_ptr<TransferQueue> queue_;
  CMorvexDoc *document_ = nullptr;
  TransferQueueDriver *driver_ = nullptr;
  std::vector<FakeClient *> clients_;
};

TEST_F(QueueTest, OnlyOneOfTwoReadyEntriesStarts) {
  CTransferEntry *a = Blocked("a");
  CTransferEntry *b = Blocked("b");
  driver_->OnTimer();
  EXPECT_EQ(1, a->has_worker() + b->has_worker());
  CTransferEntry *first = a->has_worker() ? a : b;
  CTransferEntry *second = first == a ? b : a;
  ASSERT_TRUE(WaitFor([&] { return first->state() == kStateTransferring; }));
  driver_->OnTimer();
  EXPECT_FALSE(second->has_worker());
  // The first finishes; a later pass starts the second.
  calls_.Release(calls_.at(first == a ? 0 : 1));
  ASSERT_TRUE(WaitFor([&] { return driver_->OnTimer(), second->has_worker(); }));
  EXPECT_EQ(kKindReceived, first->kind());
}

TEST_F(QueueTest, HigherPriorityReadyEntryPreemptsTheRunningOne) {
  CTransferEntry *low = Blocked("low", 500);
  driver_->OnTimer();
  ASSERT_TRUE(WaitFor([&] { return low->state() == kStateTransferring; }));
  // The low one's step now yields to a stop.
  CTransferEntry *high = Blocked("high", 600);
  driver_->OnTimer();
  EXPECT_EQ(kStateWaiting, low->state());
  EXPECT_TRUE(high->has_worker());
  EXPECT_FALSE(low->has_worker());
}

TEST_F(QueueTest, PassNeverRunsInsideItself) {
  Blocked("a");
  int nested = 0;
  windows_.on_kill = [&] {
    ++nested;
    driver_->OnTimer();
  };
  driver_->OnTimer();
  EXPECT_EQ(1, nested);
  EXPECT_EQ(1, driver_->passes());
  EXPECT_EQ(1, windows_.timer_arms);
}

// A batch whose second file fails: the worker goes on through the others,
// the failed file waits for its retry round and arrives last; every file is
// counted done once, and the queue pass ends the batch.
TEST_F(QueueTest, AFailingFileOfABatchGoesToItsRetryAndTheOthersArrive) {
  calls_.retry_delay = 0;
  ReceiveRequest request;
  request.files = {"ftp://127.0.0.1/a", "ftp://127.0.0.1/b", "ftp://127.0.0.1/c",
                   "ftp://127.0.0.1/d"};
  request.update_views = false;
  ASSERT_EQ(0, document_->CreateReceiveEntry(request));
  CTransferEntry *e = document_->entries().back();
  FakeClient *c = calls_.last();
  clients_.push_back(c);
  calls_.Script(c, {{5, 0}, {4, 13}, {5, 0}, {5, 0}, {5, 0}});
  ASSERT_TRUE(WaitFor([&] {
    driver_->OnTimer();
    return e->state() == kStateDone && !e->has_worker() && e->CountFiles(kStateDone) == 4;
  }));
  EXPECT_EQ("ftp://127.0.0.1/b", c->url) << "the failed file came last";
  EXPECT_EQ(1u, e->files().records()[1].attempts);
  EXPECT_EQ(kKindReceived, e->kind());
  EXPECT_EQ(0u, document_->CountPendingFiles(kKindReceive | kKindReceived, -1));
}

TEST_F(QueueTest, PausedQueueDoesNothing) {
  CTransferEntry *a = Blocked("a");
  driver_->set_paused(true);
  driver_->OnTimer();
  EXPECT_FALSE(a->has_worker());
  EXPECT_EQ(0, windows_.timer_kills);
}

TEST_F(QueueTest, QuitWhenDoneOnlyOnceNothingIsPending) {
  queue_->options().quit_when_done = true;
  driver_->OnTimer();
  EXPECT_EQ(0, windows_.exits) << "no entry seen yet";
  CTransferEntry *a = Blocked("a");
  driver_->OnTimer();
  EXPECT_EQ(0, windows_.exits);
  calls_.Release(calls_.at(0));
  ASSERT_TRUE(WaitFor([&] { return driver_->OnTimer(), a->kind() == kKindReceived; }));
  driver_->OnTimer();
  EXPECT_GE(windows_.exits, 1);
}

// A later start's request replaces the options the run started with:
// whether it runs hidden, and shows the progress window for a new
// transfer, follow the request; a run once told to end when its work is
// done still ends so.
TEST_F(QueueTest, ALaterStartsOptionsDecideWhetherTheProgressWindowShows) {
  struct Case {
    std::vector<std::string> args;
    bool hidden;
    bool progress_shows;
  };
  const Case cases[] = {
      {{"ftp://127.0.0.1/x"}, false, true},
      {{"-hidden", "ftp://127.0.0.1/x"}, true, false},
      {{"-hidden", "-Progress", "ftp://127.0.0.1/x"}, true, true},
  };
  queue_->options().quit_when_done = true;
  int round = 0;
  for (const Case &test : cases) {
    SCOPED_TRACE(::testing::PrintToString(test.args));
    queue_->FollowCommandLine(ParseOptions(test.args));
    EXPECT_EQ(test.hidden, static_cast<bool>(queue_->options().hidden));
    EXPECT_TRUE(queue_->options().quit_when_done);
    windows_.window_exists = false;
    CTransferEntry *e = Blocked("follow" + std::to_string(round++));
    driver_->OnTimer();
    ASSERT_TRUE(WaitFor([&] { return e->state() == kStateTransferring; }));
    EXPECT_EQ(test.progress_shows, windows_.window_exists);
    calls_.Release(clients_.back());
    ASSERT_TRUE(WaitFor([&] { return driver_->OnTimer(), e->kind() == kKindReceived; }));
  }
}

// The progress window stays five seconds after the last transfer finished
// (its completion showing), also once it no longer holds the entry, and
// then hides.
TEST_F(QueueTest, TheProgressWindowLingersAfterTheLastTransfer) {
  CTransferEntry *a = Blocked("a");
  windows_.window_exists = true;
  windows_.now = 1000;
  driver_->OnTimer();
  ASSERT_EQ(a, queue_->progress_entry());
  calls_.Release(calls_.at(0));
  ASSERT_TRUE(WaitFor([&] { return driver_->OnTimer(), a->kind() == kKindReceived; }));
  EXPECT_EQ(nullptr, queue_->progress_entry()) << "the finished entry is let go";
  EXPECT_EQ(0, windows_.hides);
  struct Tick {
    uint64_t now;
    int hides;
  } ticks[] = {{1500, 0}, {4000, 0}, {6000, 0}, {6001, 1}};
  for (const Tick &t : ticks) {
    windows_.now = t.now;
    driver_->OnTimer();
    EXPECT_EQ(t.hides, windows_.hides) << t.now;
  }
}

// The pass that completes the last entry still counts it as pending; with
// quitWhenDone it asks for the next pass at once, and that pass ends the
// program. Without quitWhenDone nothing is asked for.
TEST_F(QueueTest, CompletingPassAsksForTheExitPassAtOnceWhenQuittingWhenDone) {
  for (bool quit : {true, false}) {
    SCOPED_TRACE(quit);
    queue_->options().quit_when_done = quit;
    windows_.pass_requests = windows_.exits = 0;
    CTransferEntry *a = Blocked(quit ? "a" : "b");
    driver_->OnTimer();
    ASSERT_TRUE(WaitFor([&] { return a->state() == kStateTransferring; }));
    calls_.Release(clients_.back());
    ASSERT_TRUE(WaitFor([&] { return a->state() == kStateDone; }));
    // The new entry and the worker's end asked for their passes; the
    // driver itself has asked for none.
    ASSERT_TRUE(WaitFor([&] { return windows_.pass_requests == 2; }));
    driver_->OnTimer();  // completes it
    EXPECT_EQ(kKindReceived, a->kind());
    EXPECT_EQ(0, windows_.exits);
    EXPECT_EQ(2 + (quit ? 1 : 0), windows_.pass_requests);
    driver_->OnTimer();  // the pass asked for
    EXPECT_EQ(quit ? 1 : 0, windows_.exits);
  }
}

TEST_F(QueueTest, FailedEntryWithRemoveOnErrorLeavesTheList) {
  calls_.retry_count = 0;
  ReceiveRequest request;
  request.source = "ftp://127.0.0.1/x";
  request.remove_on_error = true;
  request.update_views = false;
  ASSERT_EQ(0, document_->CreateReceiveEntry(request));
  calls_.Script(calls_.last(), {{4, 11}});
  ASSERT_TRUE(WaitFor([&] { return driver_->OnTimer(), document_->entries().empty(); }));
}

// Hidden, an entry that needs the user (too little disk space, a missing
// destination folder) cannot be resolved: it fails for good, and with
// quitWhenDone the program ends, whether the failed entry leaves the list
// or stays in it.
TEST_F(QueueTest, HiddenEntryThatNeedsTheUserEndsTheProgram) {
  struct Case {
    int reason;
    bool remove_on_error;
  };
  const Case cases[] = {{20, true}, {20, false}, {22, false}};
  queue_->options().hidden = true;
  queue_->options().quit_when_done = true;
  for (const Case &test : cases) {
    SCOPED_TRACE(testing::Message() << test.reason << " " << test.remove_on_error);
    windows_.exits = 0;
    std::string url = "ftp://127.0.0.1/r" + std::to_string(test.reason) +
                      (test.remove_on_error ? "removed" : "kept");
    ReceiveRequest request;
    request.source = url.c_str();
    request.remove_on_error = test.remove_on_error;
    request.update_views = false;
    ASSERT_EQ(0, document_->CreateReceiveEntry(request));
    CTransferEntry *e = document_->entries().back();
    calls_.Script(calls_.last(), {{4, test.reason}});
    ASSERT_TRUE(WaitFor([&] { return driver_->OnTimer(), windows_.exits > 0; }));
    EXPECT_TRUE(windows_.PostedMessages().empty());
    if (!test.remove_on_error) {
      EXPECT_EQ(kStateError, e->state());
    }
  }
}

// For every pair of states and priorities the queue order answers "goes
// before" at most one way round, and ranks as the queue needs.
TEST_F(QueueTest, QueueOrderIsStrict) {
  std::vector<CTransferEntry *> entries;
  for (int state = 0; state <= 7; ++state)
    for (uint32_t priority : {400u, 500u, 600u}) {
      CTransferEntry *e =
          Blocked("s" + std::to_string(state) + "p" + std::to_string(priority), priority);
      e->set_state(state);
      entries.push_back(e);
    }
  for (CTransferEntry *a : entries)
    for (CTransferEntry *b : entries)
      EXPECT_FALSE(CTransferEntry::GoesBefore(a, b) && CTransferEntry::GoesBefore(b, a))
          << a->state() << "/" << a->priority() << " " << b->state() << "/" << b->priority();
  auto find = [&](int state, uint32_t priority) {
    for (CTransferEntry *e : entries)
      if (e->state() == state && e->priority() == priority) return e;
    return static_cast<CTransferEntry *>(nullptr);
  };
  // a goes before b:
  EXPECT_TRUE(CTransferEntry::GoesBefore(find(kStateReady, 600), find(kStateTransferring, 500)));
  EXPECT_FALSE(CTransferEntry::GoesBefore(find(kStateReady, 500), find(kStateTransferring, 500)));
  EXPECT_TRUE(CTransferEntry::GoesBefore(find(kStateReady, 400), find(kStateWaiting, 600)));
  EXPECT_TRUE(CTransferEntry::GoesBefore(find(kStateWaiting, 500), find(kStateDone, 500)));
  EXPECT_TRUE(CTransferEntry::GoesBefore(find(kStateReady, 600), find(kStateReady, 500)));
  EXPECT_TRUE(CTransferEntry::GoesBefore(find(kStateNone, 500), nullptr));
  EXPECT_FALSE(CTransferEntry::GoesBefore(nullptr, find(kStateNone, 500)));
  for (CTransferEntry *e : entries) e->set_state(kStateWaiting);
}

TEST_F(QueueTest, WebPageRequestOpensOnlyWebAddresses) {
  for (const char *url : {"http://127.0.0.1/register", "file:///etc/passwd", "ftp://127.0.0.1/x"}) {
    ReceiveRequest request;
    request.source = url;
    request.update_views = false;
    ASSERT_EQ(0, document_->CreateReceiveEntry(request));
    driver_->OnWorkerMessage(kMsgVisitWebPage, TransferEntryRef(document_->entries().back()));
  }
  EXPECT_EQ((std::vector<std::string>{"http://127.0.0.1/register"}), windows_.opened);
  EXPECT_TRUE(IsWebPageURL("HTTPS://example.invalid/"));
  EXPECT_FALSE(IsWebPageURL("javascript:alert(1)"));
}

TEST_F(QueueTest, LowDiskSpacePostponesHalfAnHour) {
  CTransferEntry *e = Blocked("big");
  driver_->OnWorkerMessage(kMsgLowDiskSpace, TransferEntryRef(e));
  EXPECT_EQ(kStateWaiting, e->state());
  EXPECT_TRUE(e->scheduled_later());
  ASSERT_EQ(1u, windows_.infos.size());
  EXPECT_NE(std::string::npos, windows_.infos[0].find("postponed for 30 minutes"));
}

// Exit asks only while a transfer runs or one is due within half an hour;
// staying clears the exit, exiting stops the running transfer and
// reschedules it 30 seconds on.
TEST_F(QueueTest, ExitWarnsWhileATransferRunsOrIsDueSoon) {
  const std::string running_text = LoadResString(kIdsExitWhileTransferring);
  const std::string scheduled_text = LoadResString(kIdsExitWhileScheduled);
  EXPECT_TRUE(driver_->ConfirmExit()) << "an empty queue exits at once";
  EXPECT_TRUE(windows_.exit_warnings.empty());

  // Waiting entries due in 40 minutes and then in 10.
  auto waiting_at = [&](const char *name, uint32_t minutes) {
    Schedule *schedule = Schedule_New();
    Time at = TimeNow();
    at.seconds += minutes * 60;
    ScheduleEvent event;
    EXPECT_EQ(0, ScheduleEvent_SetAbsolute(&at, &event));
    EXPECT_EQ(0, Schedule_AddEvent(schedule, nullptr, &event));
    std::string url = std::string("ftp://127.0.0.1/") + name;
    ReceiveRequest request;
    request.source = url.c_str();
    request.schedule = schedule;
    request.update_views = false;
    EXPECT_EQ(0, document_->CreateReceiveEntry(request));
    Schedule_Delete(schedule);
    CTransferEntry *e = document_->entries().back();
    e->Poll();
    return e;
  };
  CTransferEntry *later = waiting_at("later", 40);
  ASSERT_EQ(kStateWaiting, later->state());
  EXPECT_TRUE(driver_->ConfirmExit());
  EXPECT_TRUE(windows_.exit_warnings.empty()) << "due in 40 minutes";
  driver_->set_exit_in_progress(false);
  waiting_at("soon", 10);
  windows_.yes = false;
  EXPECT_FALSE(driver_->ConfirmExit());
  EXPECT_EQ((std::vector<std::string>{scheduled_text}), windows_.exit_warnings);
  EXPECT_FALSE(driver_->exit_in_progress()) << "the user stays";

  // A running transfer.
  windows_.exit_warnings.clear();
  CTransferEntry *a = Blocked("running");
  driver_->OnTimer();
  ASSERT_TRUE(WaitFor([&] { return a->state() == kStateTransferring; }));
  EXPECT_FALSE(driver_->ConfirmExit());
  EXPECT_EQ(kStateTransferring, a->state()) << "staying leaves it running";
  // Exiting stops it: its blocked step ends with the stop, so it is still
  // running when the question is asked however slow the machine is.
  windows_.yes = true;
  Time before = TimeNow();
  EXPECT_TRUE(driver_->ConfirmExit());
  Time after = TimeNow();
  EXPECT_EQ((std::vector<std::string>{running_text, running_text}), windows_.exit_warnings);
  EXPECT_TRUE(driver_->exit_in_progress());
  EXPECT_NE(kStateTransferring, a->state());
  Time next = a->NextScheduledTime();
  EXPECT_GE(next.seconds, before.seconds + 29);
  EXPECT_LE(next.seconds, after.seconds + 31);
}

// An attempt that has just failed, its retry not yet scheduled by a pass,
// is due: Exit warns as for a transfer due soon (it once exited without a
// word when Exit came between the failure and the next pass).
TEST_F(QueueTest, ExitWarnsForAFailedAttemptWhoseRetryIsPending) {
  CTransferEntry *a = Blocked("failing");
  a->set_state(kStateError);
  ASSERT_LT(a->attempts(), calls_.RetryCount());
  windows_.yes = false;
  EXPECT_FALSE(driver_->ConfirmExit());
  EXPECT_EQ((std::vector<std::string>{LoadResString(kIdsExitWhileScheduled)}),
            windows_.exit_warnings);
}

// A download whose folder has gone asks for another: changing it sets the
// chosen folder with the same name and starts the entry there; "Later" or
// a cancelled chooser leave the entry as it was.
TEST_F(QueueTest, AMissingDestinationFolderAsksForAnother) {
  // Native paths, and the SDK form the dialogs take and give.
  const std::string gone = fwtest::sandbox() + "/gone";
  const std::string chosen = fwtest::sandbox() + "/chosen/";
  const std::string gone_sdk = DosPathToFileName(gone) + "/";
  const std::string chosen_sdk = DosPathToFileName(fwtest::sandbox() + "/chosen") + "/";
  struct Case {
    const char *name;
    bool change;
    bool choose;
    bool moved;
  };
  const Case cases[] = {
      {"later", false, true, false},
      {"chooser cancelled", true, false, false},
      {"changed", true, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string url = std::string("ftp://127.0.0.1/") + c.name + ".bin";
    std::string local = gone + "/" + c.name + ".bin";
    ReceiveRequest request;
    request.source = url.c_str();
    request.local_destination = local.c_str();
    request.update_views = false;
    ASSERT_EQ(0, document_->CreateReceiveEntry(request));
    CTransferEntry *e = document_->entries().back();
    windows_.missing_folders.clear();
    windows_.yes = c.change;
    windows_.chosen_folder = c.choose ? chosen_sdk : "";
    driver_->OnWorkerMessage(kMsgNoDestinationFolder, TransferEntryRef(e));
    ASSERT_EQ(1u, windows_.missing_folders.size());
    EXPECT_EQ(gone_sdk, windows_.missing_folders[0]);
    EXPECT_EQ(c.moved ? chosen + c.name + ".bin" : local, e->GetLocalPath());
    EXPECT_EQ(c.moved, e->has_worker()) << "started only when moved";
  }
}

}  // namespace
}  // namespace fwc
