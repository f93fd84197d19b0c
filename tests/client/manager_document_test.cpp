// The Manager document over scripted transfer clients: what a removal and
// a new request do to the windows around it (the progress window's entry,
// the queue's pause, the information windows, the list shown).
#include <fwsdk/OS.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/Startup.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "client/fake_transfer_client.h"
#include "common/fw_test.h"
#include "queue/manager_document.h"
#include "queue/queue_driver.h"
#include "queue/transfer_queue.h"

namespace fwc {
namespace {

using fwclienttest::FakeCalls;
using fwclienttest::FakeWindows;

class ManagerDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, OS_Init("ManagerDocumentTest", OSInit_CompanyName, "Maker", OSInit_NoServerStats,
                         OSInit_End));
    queue_ = std::make_unique<TransferQueue>(windows_, QueueOptions{}, calls_);
    document_ = &queue_->document();
    ASSERT_TRUE(queue_->Open());
  }
  void TearDown() override {
    queue_->set_progress_entry(nullptr);
    queue_.reset();
    OS_Exit(0);
  }
  CTransferEntry *Receive(const std::string &name) {
    std::string url = "ftp://127.0.0.1/" + name;
    ReceiveRequest request;
    request.source = url.c_str();
    EXPECT_EQ(0, document_->CreateReceiveEntry(request));
    return document_->entries().back();
  }
  CTransferEntry *Send(const std::string &name) {
    std::string url = "ftp://127.0.0.1/up/" + name;
    std::string local = fwtest::sandbox() + "/" + name;
    SendRequest request;
    request.destination_url = url.c_str();
    request.local = local.c_str();
    EXPECT_EQ(0, document_->CreateSendEntry(request));
    return document_->entries().back();
  }

  FakeWindows windows_;
  FakeCalls calls_;
  std::unique_ptr<TransferQueue> queue_;
  CMorvexDoc *document_ = nullptr;
};

// A paused entry is deleted, then a request arrives: the pause went with the
// entry the progress window showed, so the new entry is not held back; a
// pause that belongs to an entry still shown stays.
TEST_F(ManagerDocumentTest, TheQueuePauseGoesWithTheEntryShown) {
  struct Case {
    const char *name;
    bool remove_the_shown_entry;
    bool paused_after_request;
  };
  const Case cases[] = {
      {"the paused entry removed", true, false},
      {"another entry removed", false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CTransferEntry *shown = Receive(std::string("shown-") + c.name);
    CTransferEntry *other = Receive(std::string("other-") + c.name);
    queue_->set_progress_entry(shown);
    queue_->set_paused(true);
    TransferEntryRef hold_shown(shown), hold_other(other);
    ASSERT_TRUE(document_->RemoveEntry(c.remove_the_shown_entry ? shown : other, true));
    EXPECT_EQ(c.remove_the_shown_entry ? nullptr : shown, queue_->progress_entry());
    EXPECT_TRUE(queue_->paused()) << "a removal alone changes no pause";
    Receive(std::string("new-") + c.name);
    EXPECT_EQ(c.paused_after_request, queue_->paused());
    if (!c.remove_the_shown_entry) document_->RemoveEntry(shown, false);
    queue_->set_progress_entry(nullptr);
  }
}

// The driver's own pause, as the program wires it: the new entry starts on
// the next pass after the paused entry was deleted.
TEST_F(ManagerDocumentTest, ANewEntryStartsAfterThePausedOneWasDeleted) {
  FakeWindows windows;
  windows.window_exists = true;
  FakeCalls calls;
  QueueOptions options;
  options.hidden = true;
  TransferQueue queue(windows, options, calls);
  ASSERT_TRUE(queue.Open());
  CMorvexDoc &document = queue.document();
  TransferQueueDriver &driver = queue.driver();

  ReceiveRequest request;
  request.source = "ftp://127.0.0.1/paused.bin";
  ASSERT_EQ(0, document.CreateReceiveEntry(request));
  CTransferEntry *paused = document.entries().back();
  fwclienttest::Step block;
  block.block = true;
  calls.Script(calls.last(), {block});
  driver.OnTimer();
  ASSERT_TRUE(fwclienttest::WaitFor([&] { return paused->state() == kStateTransferring; }));
  ASSERT_EQ(paused, queue.progress_entry());
  // Pause as the progress window does it: the queue's pause, then a stop.
  driver.set_paused(true);
  paused->Stop(true, true, kDeferNothing);
  ASSERT_EQ(kStateStoppedByUser, paused->state());
  // Delete, answered Yes.
  ASSERT_TRUE(document.RemoveEntry(paused, true));

  request.source = "ftp://127.0.0.1/next.bin";
  ASSERT_EQ(0, document.CreateReceiveEntry(request));
  CTransferEntry *next = document.entries().back();
  calls.Script(calls.last(), {block});
  driver.OnTimer();
  EXPECT_TRUE(fwclienttest::WaitFor([&] { return next->state() == kStateTransferring; }))
      << "state " << next->state();
  calls.Release(calls.last());
  next->Stop(true, false, kDeferNothing);
  queue.set_progress_entry(nullptr);
}

// What the queue's observers hear: entries that come and go at once, files
// a worker completed only at the next queue pass on this thread (also while
// the queue is paused), uploads with the local file first, and nothing
// once an observer is removed.
TEST_F(ManagerDocumentTest, ObserversHearTheQueuesEvents) {
  struct Recorder : QueueObserver {
    std::vector<std::string> heard;
    std::thread::id thread;
    CTransferEntry *removed = nullptr;
    void OnEntryAdded(CTransferEntry &entry) override {
      heard.push_back("added " + entry.GetSourceURL());
    }
    void OnEntryRemoved(CTransferEntry *entry) override {
      heard.push_back(entry != nullptr ? "removed one" : "removed several");
      removed = entry;
    }
    void OnFileCompleted(const CompletedFile &file) override {
      heard.push_back((file.upload ? "sent " : "received ") + file.url + " " + file.local_path);
      thread = std::this_thread::get_id();
    }
    void OnPasswordChanged(const std::string &url, const std::string &password) override {
      heard.push_back("password " + url + " " + password);
    }
  } recorder, gone;
  queue_->AddObserver(&recorder);
  queue_->AddObserver(&gone);
  queue_->RemoveObserver(&gone);

  CTransferEntry *entry = Receive("a.bin");
  TransferEntryRef hold(entry);
  std::thread worker([&] {
    document_->PushCompletedFile("ftp://127.0.0.1/a.bin", "/home/u/a.bin");
    document_->PushCompletedFile("ftpu://127.0.0.1/up/b.bin", "/home/u/b.bin");
    document_->PushCompletedFile("ftp://127.0.0.1/c.bin", "");  // no local file: no event
    // The engine's form of the path; a name that a URL would read otherwise.
    document_->PushCompletedFile("http://127.0.0.1/d%2523.bin", "/C|/home/u/d%23#x.bin");
  });
  worker.join();
  EXPECT_EQ(recorder.heard, std::vector<std::string>{"added ftp://127.0.0.1/a.bin"})
      << "completions wait for the queue's pass";
  queue_->set_paused(true);
  queue_->OnTimer();
  queue_->set_paused(false);
  queue_->OnTimer();  // nothing twice
  document_->PasswordChanged("ftp://bob@127.0.0.1/", "n3w");
  ASSERT_TRUE(document_->RemoveEntry(entry, true));
  EXPECT_EQ(recorder.heard, (std::vector<std::string>{
                                "added ftp://127.0.0.1/a.bin",
                                "received ftp://127.0.0.1/a.bin /home/u/a.bin",
                                "sent ftp://127.0.0.1/up/b.bin /home/u/b.bin",
                                "received http://127.0.0.1/d%2523.bin /home/u/d%23#x.bin",
                                "password ftp://bob@127.0.0.1/ n3w",
                                "removed one",
                            }));
  EXPECT_EQ(recorder.removed, entry);
  EXPECT_EQ(recorder.thread, std::this_thread::get_id());
  EXPECT_TRUE(gone.heard.empty());
  queue_->RemoveObserver(&recorder);
}

TEST_F(ManagerDocumentTest, RemovingAnEntryClosesItsInformationWindows) {
  CTransferEntry *a = Receive("a.zip");
  CTransferEntry *b = Receive("b.zip");
  TransferEntryRef hold(a);
  ASSERT_TRUE(document_->RemoveEntry(a, true));
  EXPECT_EQ((std::vector<const CTransferEntry *>{a}), windows_.info_closed);
  EXPECT_FALSE(document_->RemoveEntry(a, true)) << "gone already";
  EXPECT_EQ(1u, windows_.info_closed.size());
  (void)b;
}

// A new request shows its list: a download the files to receive, an upload
// the files to send, whatever list the Manager showed before.
TEST_F(ManagerDocumentTest, ANewRequestSwitchesToItsList) {
  struct Case {
    int shown_before;
    bool upload;
    int shown_after;
    bool switched;
  };
  const Case cases[] = {
      {kKindSent, false, kKindReceive, true},     {kKindReceived, false, kKindReceive, true},
      {kKindReceive, false, kKindReceive, false}, {kKindSent, true, kKindSend, true},
      {kKindReceive, true, kKindSend, true},      {kKindSend, true, kKindSend, false},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(n);
    windows_.selected_list = c.shown_before;
    windows_.lists_selected.clear();
    std::string name = "file" + std::to_string(n++);
    if (c.upload)
      Send(name);
    else
      Receive(name);
    EXPECT_EQ(c.shown_after, windows_.selected_list);
    EXPECT_EQ(c.switched ? 1u : 0u, windows_.lists_selected.size());
  }
}

// A start holds the autostart entry from the Manager's first showing (no
// pending file yet) until its request is on the list: the entry the last
// run left is then kept as it was (same file, same time), and the release
// still brings it in line when no request came or none was there.
TEST_F(ManagerDocumentTest, AHeldAutostartEntryIsBroughtInLineOnceAtTheRelease) {
  struct Case {
    const char *name;
    bool installed_before;
    bool request;
  };
  const Case cases[] = {
      {"the entry of the last run, a request", true, true},
      {"the entry of the last run, no request", true, false},
      {"no entry, a request", false, true},
  };
  const std::string entry =
      fwtest::sandbox() + "/config/autostart/ManagerDocumentTest- Autostart.desktop";
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    while (!document_->entries().empty())
      document_->RemoveEntry(document_->entries().back(), false);
    if (c.installed_before) {
      ASSERT_EQ(Err_None, Startup_InstallSelf());
    }
    struct stat before {};
    ASSERT_EQ(c.installed_before, ::stat(entry.c_str(), &before) == 0);

    document_->HoldRunAtStartup();
    // The Manager's list shown at start: no pending file.
    document_->UpdateRunAtStartup();
    if (c.request) Receive("start" + std::to_string(n++));
    struct stat held {};
    EXPECT_EQ(c.installed_before, ::stat(entry.c_str(), &held) == 0) << "untouched while held";
    document_->ReleaseRunAtStartup();

    struct stat after {};
    const bool present = ::stat(entry.c_str(), &after) == 0;
    EXPECT_EQ(c.request, present);
    if (present && c.installed_before) {
      EXPECT_EQ(before.st_ino, after.st_ino);
      EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
      EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    }
  }
  // Without a hold the entry follows the list at once.
  while (!document_->entries().empty()) document_->RemoveEntry(document_->entries().back(), false);
  Receive("unheld");
  EXPECT_TRUE(std::filesystem::exists(entry));
}

// With "Ask for file location" on, a receive bound for the download folder
// asks where its file goes: the answer becomes the entry's place and name,
// a cancel makes no entry. A destination given, a hidden program or the
// preference off ask nothing.
TEST(ManagerDocumentAsk, AReceiveForTheDownloadFolderAsksItsPlaceWhenThePreferenceSays) {
  ASSERT_EQ(0, OS_Init("ManagerDocumentAsk", OSInit_CompanyName, "Maker", OSInit_NoServerStats,
                       OSInit_End));
  QRTClientSystemParams params{};
  ASSERT_EQ(0, QRTClientSystem_Init(sizeof params, &params));
  auto set_asking = [](bool on) {
    QRTPrefs *prefs = QRTPrefs_BeginAccess();
    ASSERT_NE(prefs, nullptr);
    prefs->ask_download_location = on ? 1 : 0;
    QRTPrefs_EndAccess();
  };
  struct Case {
    const char *name;
    bool asking, hidden, destination_given;
    std::string chosen_folder;  // empty: the prompt is cancelled
    Err result;
    bool asked;
    const char *local;  // the entry's local path after the request
  } cases[] = {
      {"asked and answered", true, false, false, "/C|/tmp/picked/", 0, true, "/tmp/picked/a.bin"},
      {"asked and cancelled", true, false, false, "", Err_Cancel, true, nullptr},
      {"preference off", false, false, false, "/C|/tmp/picked/", 0, false, "/tmp/file"},
      {"hidden", true, true, false, "/C|/tmp/picked/", 0, false, "/tmp/file"},
      {"destination given", true, false, true, "/C|/tmp/picked/", 0, false, "/tmp/given"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    set_asking(c.asking);
    FakeWindows windows;
    FakeCalls calls;
    QueueOptions options;
    options.hidden = c.hidden;
    TransferQueue queue(windows, options, calls);
    ASSERT_TRUE(queue.Open());
    windows.chosen_folder = c.chosen_folder;
    // (The entries of the cases before come back from the cache folder.)
    const size_t before = queue.document().entries().size();
    const std::string url = "ftp://127.0.0.1/a.bin";
    ReceiveRequest request;
    request.source = url.c_str();
    if (c.destination_given) request.local_destination = "/tmp/given";
    EXPECT_EQ(c.result, queue.document().CreateReceiveEntry(request));
    if (c.local == nullptr) {
      EXPECT_EQ(before, queue.document().entries().size());
    } else {
      ASSERT_EQ(before + 1, queue.document().entries().size());
      EXPECT_EQ(c.local, queue.document().entries().back()->GetLocalPath());
    }
    EXPECT_EQ(c.asked ? 1 : 0, windows.destination_asks);
  }
  QRTClientSystem_Exit();
  OS_Exit(0);
}

}  // namespace
}  // namespace fwc
