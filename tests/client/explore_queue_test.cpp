// The explore request queue over a scripted folder browser: where requests
// are placed, how single transfers become Manager entries in batches, and
// what one step of each kind does with the browser's answers (tree deletes,
// connect errors, time-outs, borrowed listings, prompts, cancel).
#include <fwsdk/OS.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/fake_folder_browser.h"
#include "client/fake_transfer_client.h"
#include "common/fw_test.h"
#include "explorer/explore_profile.h"
#include "explorer/explore_queue.h"
#include "queue/status_file.h"
#include "queue/transfer_queue.h"

namespace fwc {
namespace {

using fwclienttest::FakeBrowser;
using fwclienttest::FakeFolderBrowser;
using fwclienttest::FakeObject;
using fwclienttest::FakeScript;
using Lines = std::vector<std::string>;

// The transfer client calls, keeping the lines written to the entries'
// information logs.
class InfoCalls : public fwclienttest::FakeCalls {
 public:
  Lines info;
  Err AddInfo(QRTClient *, const char *text) override {
    info.push_back(text);
    return 0;
  }
};

class ExploreQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, OS_Init("ExploreQueueTest", OSInit_CompanyName, "Maker", OSInit_NoServerStats,
                         OSInit_End));
    transfers_ = std::make_unique<TransferQueue>(manager_windows_, QueueOptions{}, calls_);
    ASSERT_TRUE(transfers_->Open());
    queue_ = std::make_unique<CExploreStatusDlg>(status_, windows_, browser_);
    queue_->set_transfer_queue(transfers_.get());
    queue_->set_clock([this] { return clock_; });
    windows_.roots = {"ftp://h/"};
  }
  void TearDown() override {
    queue_.reset();
    EXPECT_EQ(0, browser_.live()) << "every browser reference was dropped";
    transfers_.reset();
    OS_Exit(0);
  }
  // Starts the queue and runs ticks until it stops (at most limit ticks).
  int RunQueue(int limit = 200) {
    queue_->StartQueue(false);
    int ticks = 0;
    while (queue_->timer_running() && ticks < limit) {
      queue_->OnTimer();
      ++ticks;
    }
    return ticks;
  }
  const std::vector<CTransferEntry *> &entries() { return transfers_->document().entries(); }
  // A Manager entry's names (one for a single-file entry).
  Lines NamesOf(CTransferEntry *entry) {
    if (!entry->IsMultiFile()) return {entry->GetSourceURL()};
    Lines names;
    const std::vector<char> &block = entry->names();
    for (size_t at = 0; at < block.size() && block[at] != 0;) {
      names.emplace_back(&block[at]);
      at += names.back().size() + 1;
    }
    return names;
  }
  static std::string ReadFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fwclienttest::FakeWindows manager_windows_;
  InfoCalls calls_;
  std::unique_ptr<TransferQueue> transfers_;
  FakeFolderBrowser browser_;
  fwclienttest::FakeExploreWindows windows_;
  fwclienttest::FakeStatusWindow status_;
  std::unique_ptr<CExploreStatusDlg> queue_;
  uint32_t clock_ = 1000000;
};

TEST_F(ExploreQueueTest, RequestsArePlacedAtTheHeadAndConnectsAtTheTail) {
  // A listing asked for while a refresh of it is pending takes that refresh.
  ASSERT_EQ(0, queue_->QueueRefresh("ftp://h/a/"));
  ASSERT_EQ(0, queue_->QueueDeleteFile("ftp://h/b/f.txt"));
  ASSERT_EQ(0, queue_->QueueListFolder("ftp://h/a/"));
  ASSERT_EQ(2u, queue_->pending().size());
  EXPECT_EQ(kExploreRefresh, queue_->pending().front()->kind);
  EXPECT_EQ(Lines{"ftp://h/b/"},
            Lines(queue_->refresh_list().begin(), queue_->refresh_list().end()));

  EXPECT_EQ(Err_NotFound, queue_->QueueRefresh("ftp://other/a/")) << "no window shows it";
  EXPECT_EQ(Err_Fail, queue_->QueueNewFolder("ftp://h/a/", ""));
  EXPECT_EQ(Err_Fail, queue_->QueueConnect(nullptr, nullptr));

  // A Connect queued behind user actions runs after them.
  fwclienttest::FakeTree tree;
  auto *profile = new CExploreProfile(0, "u", "p", "h", 21, "");
  ASSERT_EQ(0, queue_->QueueConnect(&tree, profile));
  ASSERT_EQ(0, queue_->QueueNewFolder("ftp://h/a/", "new"));
  EXPECT_EQ(kExploreConnect, queue_->pending().back()->kind);
  EXPECT_EQ(kExploreNewFolder, queue_->pending().front()->kind);
  profile->Release();

  // A request of an unknown kind is dropped unrun when it reaches the head.
  queue_->pending().front()->kind = 16;
  queue_->StartQueue(true);
  queue_->OnTimer();
  EXPECT_EQ(3u, queue_->pending().size());
  EXPECT_TRUE(browser_.log.empty());
  RunQueue();
  EXPECT_TRUE(queue_->IsQueueEmpty());
  Lines opened = browser_.Logged("New ");
  ASSERT_EQ(4u, opened.size());
  EXPECT_EQ("New ftp://h/a/ 1", opened[0]);
  EXPECT_EQ("New ftp://h/b/ 5", opened[1]);
  EXPECT_EQ(0u, opened[2].rfind("New ftp://u:p@h", 0)) << "the connect came last: " << opened[2];
  EXPECT_EQ("New ftp://h/b/ 1", opened[3]) << "the refresh of the folder the delete changed";
  EXPECT_EQ(Lines{"connected"}, tree.log);
}

TEST_F(ExploreQueueTest, FolderTransfersSplitTheirPatternAndRefuseFoldersToWebServers) {
  const std::string local = fwtest::sandbox() + "/down";
  std::filesystem::create_directories(local);
  ASSERT_EQ(0, queue_->QueueReceiveFolder("ftpu://h/pub/*.txt", local, "", false, nullptr, false,
                                          nullptr));
  ExploreRequest *receive = queue_->pending().front();
  EXPECT_EQ("ftpu://h/pub/", receive->url);
  EXPECT_EQ("*.txt", receive->mask);
  EXPECT_EQ(Lines{"ftp://h/"}, Lines(queue_->server_list().begin(), queue_->server_list().end()));
  EXPECT_EQ(Lines{"file:///C|" + local + "/"},
            Lines(queue_->refresh_list().begin(), queue_->refresh_list().end()));

  ASSERT_EQ(0, queue_->QueueSendFolder(local + "/*.log", "ftp://h/up/", "", false, nullptr, false,
                                       nullptr));
  EXPECT_EQ(local, queue_->pending().front()->url);
  EXPECT_EQ("*.log", queue_->pending().front()->mask);
  EXPECT_TRUE(queue_->pending().front()->refresh_parent);

  // A whole folder cannot go to an HTTP server; the entry's log says why.
  ReceiveRequest request;
  request.source = "ftp://h/x.bin";
  ASSERT_EQ(0, transfers_->Add(request));
  for (const char *web : {"http://w/up/", "https://w/up/", "httpu://w/up/"}) {
    EXPECT_EQ(Err_Unsupported,
              queue_->QueueSendFolder(local, web, "", false, nullptr, false, entries().back()));
  }
  EXPECT_EQ(Lines(3, "Cannot send " + local), calls_.info);
  EXPECT_EQ(2u, queue_->pending().size());
}

TEST_F(ExploreQueueTest, SingleTransfersBecomeOneEntryPerDirectionAndDestination) {
  const std::string a = fwtest::sandbox() + "/a", b = fwtest::sandbox() + "/b";
  struct Transfer {
    bool send;
    std::string name, destination;
  };
  struct Case {
    const char *what;
    std::vector<Transfer> transfers;
    std::vector<Lines> entries;
  } cases[] = {
      {"five to one folder, two to another: two entries in order",
       {{false, "ftp://h/1", a},
        {false, "ftp://h/2", a},
        {false, "ftp://h/3", a},
        {false, "ftp://h/4", a},
        {false, "ftp://h/5", a},
        {false, "ftp://h/6", b},
        {false, "ftp://h/7", b}},
       {{"ftp://h/1", "ftp://h/2", "ftp://h/3", "ftp://h/4", "ftp://h/5"},
        {"ftp://h/6", "ftp://h/7"}}},
      {"a send between two receives of one folder: three entries",
       {{false, "ftp://h/1", a}, {true, a + "/s.txt", "ftp://h/up/"}, {false, "ftp://h/2", a}},
       {{"ftp://h/1"}, {"ftp://h/up/s.txt"}, {"ftp://h/2"}}},
      {"folders compared without case",
       {{false, "ftp://h/1", "/tmp/Batch"}, {false, "ftp://h/2", "/tmp/batch"}},
       {{"ftp://h/1", "ftp://h/2"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = entries().size();
    Schedule *schedule = Schedule_New();
    bool first = true;
    for (const Transfer &t : c.transfers) {
      if (t.send)
        ASSERT_EQ(0, queue_->QueueSendFile(t.name, t.destination, "", false, nullptr, false));
      else
        ASSERT_EQ(0, queue_->QueueReceiveFile(t.name, t.destination, "", true,
                                              first ? nullptr : schedule, true));
      first = false;
    }
    Schedule_Delete(schedule);
    EXPECT_TRUE(queue_->FlushEntryRequests());
    ASSERT_EQ(before + c.entries.size(), entries().size());
    for (size_t i = 0; i < c.entries.size(); ++i)
      EXPECT_EQ(c.entries[i], NamesOf(entries()[before + i])) << "entry " << i;
  }
  // The receive batch took the move flag and the schedule of its later
  // requests, and the local folder in native form.
  fwclienttest::FakeClient *client = calls_.at(0);
  EXPECT_EQ(1, client->move);
  EXPECT_EQ(0, client->refuse_duplicate) << "duplicates are allowed";
  EXPECT_EQ(a, entries()[0]->GetLocalPath().substr(0, a.size()));
}

TEST_F(ExploreQueueTest, ACancelHalfWayThroughTheEntriesKeepsTheRestForTheNextStart) {
  for (const char *folder : {"/tmp/one", "/tmp/two", "/tmp/three"})
    ASSERT_EQ(0, queue_->QueueReceiveFile(std::string("ftp://h/f") + folder, folder, "", false,
                                          nullptr, false));
  status_.shown = true;
  int lines = 0;
  status_.on_lines = [&] {
    if (++lines == 2) queue_->Cancel();
  };
  queue_->StartQueue(true);
  queue_->OnTimer();
  EXPECT_EQ(2u, entries().size());
  EXPECT_EQ(1u, queue_->entry_requests().size());
  EXPECT_FALSE(queue_->timer_running()) << "a cancelled flush waits for the next start";
  status_.on_lines = nullptr;
  RunQueue();
  EXPECT_EQ(3u, entries().size());
  EXPECT_TRUE(queue_->IsQueueEmpty());
  EXPECT_FALSE(status_.shown);
}

TEST_F(ExploreQueueTest, TreeDeleteEmptiesEachFolderBeforeRemovingItAndStaysInTheTree) {
  browser_.scripts["ftp://h/t/"].objects = {
      {"f1", "ftp://h/t/f1", FluxObjectType_File},
      {"sub", "ftp://h/t/sub/", FluxObjectType_Folder},
      {"", "ftp://h/", FluxObjectType_Folder},                // ".." as the SDK gives it
      {"away", "ftp://h/elsewhere/", FluxObjectType_Folder},  // a link out of the tree
      {"ln", "ftp://h/t/ln", FluxObjectType_Link},            // removed, not followed
      {"f2", "ftp://h/t/f2", FluxObjectType_File}};
  browser_.scripts["ftp://h/t/sub/"].objects = {{"g", "ftp://h/t/sub/g", FluxObjectType_File}};
  ASSERT_EQ(0, queue_->QueueDeleteFolder("ftp://h/t/"));
  RunQueue();
  Lines operations;
  for (const std::string &line : browser_.log)
    if (line.rfind("RemoveFile", 0) == 0 || line.rfind("ChangeFolder", 0) == 0)
      operations.push_back(line);
  EXPECT_EQ((Lines{"RemoveFile ftp://h/t/ f1 0", "RemoveFile ftp://h/t/sub/ g 0",
                   "ChangeFolder ftp://h/ /", "RemoveFile ftp://h/t/sub/ - 1",
                   "RemoveFile ftp://h/t/ ln 0", "RemoveFile ftp://h/t/ f2 0",
                   "ChangeFolder ftp://h/ /", "RemoveFile ftp://h/t/ - 1"}),
            operations);
  EXPECT_TRUE(browser_.Logged("New ftp://h/elsewhere").empty());
  // The folder that held the tree is listed again.
  EXPECT_EQ("New ftp://h/ 1", browser_.Logged("New ").back());
  EXPECT_EQ(0, queue_->last_result());
  EXPECT_TRUE(status_.prompts.empty()) << "the queue itself asks nothing";
}

TEST_F(ExploreQueueTest, ConnectErrorsSayWhatWentWrong) {
  struct Case {
    Err result;
    bool security_on, secure_only;
    const char *text;
  } cases[] = {
      {Err_Unsupported, true, true,
       "\"files.example\" does not support secure connections, and secure-only option is "
       "selected."},
      {Err_Unsupported, false, false,
       "Error trying to connect to \"files.example\".\n530 Login incorrect.\nthe reply"},
      {Err_Timeout, false, false, "\"files.example\" has timed out."},
      {Err_Unimplemented, false, false,
       "\"files.example\" supports secure-only connections, and \"enable security\" option is "
       "not selected."},
      {1010, false, false, "\"files.example\" is not a Ferrowyn Server."},
  };
  auto *profile = new CExploreProfile(0, "u", "p", "files.example", 21, "");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    browser_.log.clear();
    status_.messages.clear();
    browser_.security_on = c.security_on;
    browser_.secure_only = c.secure_only;
    browser_.default_script = FakeScript{};
    browser_.default_script.final = c.result;
    browser_.default_script.message = "530 Login incorrect.";
    browser_.default_script.reply = "the reply";
    fwclienttest::FakeTree tree;
    ASSERT_EQ(0, queue_->QueueConnect(&tree, profile));
    RunQueue();
    EXPECT_EQ(c.result, queue_->last_result());
    EXPECT_EQ(Lines{std::string("Error: ") + c.text}, status_.messages);
    EXPECT_EQ(Lines{"failed"}, tree.log);
    EXPECT_EQ(Lines{"Disconnect " + profile->url()}, browser_.Logged("Disconnect"));
  }
  // Hidden, the same failure shows no box.
  status_.messages.clear();
  queue_->set_hidden(true);
  fwclienttest::FakeTree tree;
  ASSERT_EQ(0, queue_->QueueConnect(&tree, profile));
  RunQueue();
  EXPECT_TRUE(status_.messages.empty());
  EXPECT_EQ(Lines{"failed"}, tree.log);
  profile->Release();
}

TEST_F(ExploreQueueTest, AWaitEndsAfter180SecondsAndTheStatusFileSaysSo) {
  const std::string status = fwtest::sandbox() + "/status.bat";
  browser_.default_script.final = Err_Block;  // the listing never comes
  const std::string local = fwtest::sandbox() + "/in";
  std::filesystem::create_directories(local);
  ASSERT_EQ(0, queue_->QueueReceiveFolder("ftp://h/slow/", local, status, false, nullptr, false,
                                          nullptr));
  queue_->StartQueue(true);
  queue_->OnTimer();  // opened, waiting
  ASSERT_EQ(1u, queue_->pending().size());
  clock_ += 180;
  queue_->OnTimer();
  EXPECT_EQ(1u, queue_->pending().size()) << "still within the wait";
  clock_ += 1;
  queue_->OnTimer();
  EXPECT_TRUE(queue_->pending().empty());
  EXPECT_EQ(Err_Timeout, queue_->last_result());
  EXPECT_EQ(StatusFileText(status, 9), ReadFile(status));
  EXPECT_EQ(Lines{"Error: Error trying to download /slow/"}, status_.messages);
}

// The queue polls quickly while a step has just moved it on, so a listing
// that comes in a millisecond is taken at once; a listing that keeps it
// waiting longer is polled at the full tick from then on; the step that
// takes it brings the quick polls back for what follows.
TEST_F(ExploreQueueTest, AStepThatMovesTheQueueIsFollowedByQuickPolls) {
  const int quick = CExploreStatusDlg::kQuickPollMilliseconds;
  const int full = CExploreStatusDlg::kTimerMilliseconds;
  const int waits = CExploreStatusDlg::kQuickPolls + 10;
  FakeScript &slow = browser_.scripts["ftp://h/slow/"];
  slow.syncs.assign(static_cast<size_t>(waits), Err_Block);
  slow.objects = {{"f", "ftp://h/slow/f", FluxObjectType_File}};
  const std::string local = fwtest::sandbox() + "/in";
  std::filesystem::create_directories(local);
  ASSERT_EQ(0,
            queue_->QueueReceiveFolder("ftp://h/slow/", local, "", false, nullptr, false, nullptr));
  queue_->StartQueue(true);
  EXPECT_EQ(quick, queue_->timer_interval()) << "the first step comes at once";
  queue_->OnTimer();  // opened: the listing is on its way
  ASSERT_EQ(1u, queue_->pending().size());
  std::vector<int> waited;
  while (queue_->pending().size() == 1 && queue_->pending().front()->stage == kStageWaitOpen &&
         waited.size() < 100) {
    waited.push_back(queue_->timer_interval());
    queue_->OnTimer();
  }
  // Quick polls after the step that opened the listing, then full ticks.
  std::vector<int> expected(static_cast<size_t>(CExploreStatusDlg::kQuickPolls), quick);
  expected.resize(waited.size(), full);
  EXPECT_EQ(expected, waited);
  EXPECT_EQ(quick, queue_->timer_interval()) << "the listing came: quick again";
  RunQueue();
  EXPECT_TRUE(queue_->IsQueueEmpty());
  ASSERT_EQ(1u, entries().size());
}

TEST_F(ExploreQueueTest, AListingInMemoryIsBorrowedAndServesAtOnce) {
  FluxBrowser *node = browser_.Make("ftp://h/a/", {{"x", "ftp://h/a/x", FluxObjectType_File}});
  windows_.listings["ftp://h/a/"] = node;
  ASSERT_EQ(0, queue_->QueueListFolder("ftp://h/a/"));
  queue_->StartQueue(false);
  queue_->OnTimer();
  EXPECT_TRUE(queue_->pending().empty()) << "done within one step";
  EXPECT_TRUE(browser_.Logged("New ").empty()) << "no browser of its own";
  EXPECT_EQ(Lines{"done ftp://h/a/"}, windows_.log);
  EXPECT_EQ(1, FakeFolderBrowser::of(node)->refs) << "the borrowed reference was dropped";
  EXPECT_FALSE(FakeFolderBrowser::of(node)->hooked);
  browser_.Delete(node);

  // A refresh reads again instead of borrowing.
  windows_.log.clear();
  node = browser_.Make("ftp://h/a/", {{"x", "ftp://h/a/x", FluxObjectType_File}});
  windows_.listings["ftp://h/a/"] = node;
  ASSERT_EQ(0, queue_->QueueRefresh("ftp://h/a/"));
  RunQueue();
  EXPECT_EQ(Lines{"New ftp://h/a/ 1"}, browser_.Logged("New "));
  browser_.Delete(node);
}

TEST_F(ExploreQueueTest, TheAuthorizationPromptRetriesOrGivesUp) {
  auto *profile = new CExploreProfile(0, "u", "old", "h", 21, "");
  browser_.default_script.final = Err_NoAccess;
  browser_.default_script.message = "<HTML>401</HTML>";
  // OK: the request runs again with what was entered.
  status_.credentials.push_back({true, "me", "secret"});
  fwclienttest::FakeTree tree;
  ASSERT_EQ(0, queue_->QueueConnect(&tree, profile));
  queue_->StartQueue(false);
  queue_->OnTimer();
  EXPECT_EQ(Lines{"credentials u: h\nAuthorization required"}, status_.prompts);
  browser_.default_script.final = 0;
  RunQueue();
  EXPECT_EQ("New ftp://me:secret@h 3", browser_.Logged("New ").at(1));
  EXPECT_EQ(Lines{"connected"}, tree.log);
  EXPECT_EQ(Lines{"SaveServerCacheData " + profile->url() + " 0"},
            browser_.Logged("SaveServerCacheData"));

  // Cancel: the server is disconnected and the root marked failed.
  status_.prompts.clear();
  tree.log.clear();
  browser_.default_script.final = Err_NoAccess;
  browser_.default_script.message = "";
  ASSERT_EQ(0, queue_->QueueConnect(&tree, profile));
  RunQueue();
  EXPECT_EQ(Lines{"credentials u: \"h\" requires a user name and password."}, status_.prompts);
  EXPECT_EQ(Lines{"failed"}, tree.log);
  EXPECT_EQ(Lines{"Disconnect " + profile->url()}, browser_.Logged("Disconnect"));
  EXPECT_EQ(Err_NoAccess, queue_->last_result());
  EXPECT_FALSE(queue_->prompt_open());
  profile->Release();
}

TEST_F(ExploreQueueTest, AFolderReceiveQueuesItsFilesAndSubfolders) {
  const std::vector<FakeObject> listing = {{"a.txt", "ftp://h/pub/a.txt", FluxObjectType_File},
                                           {"b.bin", "ftp://h/pub/b.bin", FluxObjectType_File},
                                           {"x.b.txt", "ftp://h/pub/x.b.txt", FluxObjectType_File},
                                           {"", "ftp://h/pub/../", FluxObjectType_Folder},
                                           {"sub", "ftp://h/pub/sub/", FluxObjectType_Folder}};
  struct Case {
    const char *what, *url;
    bool subfolder_made;
    Lines files;
    bool remove_parent;
    Lines folders;
  } cases[] = {
      {"with a mask: no local folder, only matching items, the source folder stays",
       "ftp://h/pub/*.txt",
       false,
       {"ftp://h/pub/a.txt", "ftp://h/pub/x.b.txt"},
       false,
       {}},
      {"the whole folder: made locally, every file, sources moved with their folder",
       "ftp://h/pub/",
       true,
       {"ftp://h/pub/a.txt", "ftp://h/pub/b.bin", "ftp://h/pub/x.b.txt"},
       true,
       {"ftp://h/pub/sub/"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string local = fwtest::sandbox() + "/recv-" + std::to_string(c.subfolder_made);
    std::filesystem::create_directories(local);
    browser_.scripts["ftp://h/pub/"].objects = listing;
    browser_.scripts["ftp://h/pub/sub/"].objects = {};
    ASSERT_EQ(0, queue_->QueueReceiveFolder(c.url, local, "", false, nullptr, true, nullptr));
    queue_->StartQueue(false);
    EXPECT_TRUE(status_.shown) << "a folder transfer shows the dialog";
    queue_->OnTimer();
    const std::string into = c.subfolder_made ? local + "/pub" : local;
    EXPECT_EQ(c.subfolder_made, std::filesystem::is_directory(local + "/pub"));
    Lines files;
    for (ExploreRequest *r : queue_->entry_requests()) {
      files.push_back(r->url);
      EXPECT_EQ(into, r->target);
      EXPECT_EQ(c.remove_parent, r->remove_parent);
      EXPECT_TRUE(r->move);
    }
    EXPECT_EQ(c.files, files);
    Lines folders;
    for (ExploreRequest *r : queue_->pending()) folders.push_back(r->url);
    EXPECT_EQ(c.folders, folders) << "a subfolder gets a receive of its own";
    RunQueue();
    EXPECT_TRUE(queue_->IsQueueEmpty());
  }
}

TEST_F(ExploreQueueTest, CancelStopsAFolderWalkAndDropsWhatItQueued) {
  browser_.scripts["ftp://h/pub/"].objects = {{"1", "ftp://h/pub/1", FluxObjectType_File},
                                              {"2", "ftp://h/pub/2", FluxObjectType_File},
                                              {"3", "ftp://h/pub/3", FluxObjectType_File}};
  int seen = 0;
  browser_.on_next_object = [&] {
    if (++seen == 2) queue_->Cancel();
  };
  ASSERT_EQ(
      0, queue_->QueueReceiveFolder("ftp://h/pub/*", "/tmp", "", false, nullptr, false, nullptr));
  queue_->StartQueue(false);
  queue_->OnTimer();
  EXPECT_TRUE(queue_->IsQueueEmpty()) << "the cancelled queue stopped and freed its requests";
  EXPECT_TRUE(entries().empty()) << "no entry was made";
  EXPECT_FALSE(queue_->timer_running());
  EXPECT_EQ(Lines{"disconnect if unused ftp://h/"}, windows_.log);
}

TEST_F(ExploreQueueTest, AFolderSendMakesTheFolderFirstThenQueuesItsContent) {
  const std::string folder = fwtest::sandbox() + "/site";
  std::filesystem::create_directories(folder + "/img");
  std::ofstream(folder + "/index.html") << "x";
  std::ofstream(folder + "/img/a.png") << "x";
  ReceiveRequest request;
  request.source = "ftp://h/log.bin";
  ASSERT_EQ(0, transfers_->Add(request));
  CTransferEntry *entry = entries().back();
  ASSERT_EQ(0, queue_->QueueSendFolder(folder, "ftpu://h/up/", "", false, nullptr, false, entry));
  RunQueue();
  EXPECT_EQ((Lines{"CreateNewFolder ftp://h/up/ site", "CreateNewFolder ftp://h/up/site/ img"}),
            browser_.Logged("CreateNewFolder"));
  ASSERT_EQ(3u, entries().size());
  EXPECT_EQ(Lines{"ftpu://h/up/site/index.html"}, NamesOf(entries()[1]));
  EXPECT_EQ(Lines{"ftpu://h/up/site/img/a.png"}, NamesOf(entries()[2]));
  EXPECT_EQ(folder + "/index.html", entries()[1]->GetLocalPath());
  EXPECT_EQ((Lines{"Create remote folder /up/",
                   "Create send entry from " + folder + "/index.html to /up/site/",
                   "Create remote folder /up/site/",
                   "Create send entry from " + folder + "/img/a.png to /up/site/img/"}),
            calls_.info);
}

// The listing progress method dispatches one waiting event per object and
// shows the running count in the window's status bar, but not a new text
// per object (each one repaints the bar at once); a quit request stops the
// reading.
TEST_F(ExploreQueueTest, ListingProgressPumpsEveryObjectAndShowsTheCountNowAndThen) {
  struct Window : fwclienttest::FakeStatusWindow {
    Lines texts;
    int pumps = 0;
    bool quit = false;
    void SetStatusText(const std::string &text) override { texts.push_back(text); }
    bool PumpOneEvent() override {
      ++pumps;
      return !quit;
    }
  };
  for (bool status_window : {true, false}) {
    Window window;
    CExploreStatusDlg dialog(window, windows_, browser_);
    dialog.set_has_status_window(status_window);
    for (int count = 1; count <= 1000; ++count)
      ASSERT_EQ(1, CExploreStatusDlg::ProgressPump(&dialog, count));
    EXPECT_EQ(1000, window.pumps) << "one event per object";
    if (!status_window) {
      EXPECT_TRUE(window.texts.empty()) << window.texts.front();
      continue;
    }
    ASSERT_FALSE(window.texts.empty());
    EXPECT_EQ("Parsing 1", window.texts.front());
    EXPECT_EQ("Parsing 1000", window.texts.back());
    EXPECT_LE(window.texts.size(), 20u);
    window.quit = true;
    EXPECT_EQ(0, CExploreStatusDlg::ProgressPump(&dialog, 1001));
  }
}

}  // namespace
}  // namespace fwc

namespace fwc {
namespace {

TEST_F(ExploreQueueTest, AQuotedCommandGoesToTheServerAndTheFolderIsReadAgain) {
  ASSERT_EQ(0, queue_->QueueSendCommand("ftp://h/pub/", "SITE HELP"));
  RunQueue();
  EXPECT_EQ((Lines{"New ftp://h/pub/ 5", "New ftp://h/pub/ 1"}), browser_.Logged("New "))
      << "a handle for the command, then the refresh after it";
  EXPECT_EQ(Lines{"SendCommand ftp://h/pub/ SITE HELP"}, browser_.Logged("SendCommand"));
  EXPECT_EQ(0, queue_->last_result());
  EXPECT_TRUE(status_.messages.empty());

  // A refused command ends there, without a refresh.
  browser_.log.clear();
  browser_.operation_syncs["SendCommand"] = {Err_Invalid};
  ASSERT_EQ(0, queue_->QueueSendCommand("ftp://h/pub/", "BOGUS"));
  RunQueue();
  EXPECT_EQ(Lines{"New ftp://h/pub/ 5"}, browser_.Logged("New "));
  EXPECT_EQ(Err_Invalid, queue_->last_result());
}

TEST_F(ExploreQueueTest, APasswordChangeSaysHowItWentAndStoresTheNewPassword) {
  using Icon = ExploreStatusWindow::Icon;
  struct Case {
    const char *what;
    Err result;
    bool hidden;
    Lines messages;
    std::vector<Icon> icons;
    Lines stored;
  } cases[] = {
      {"changed",
       0,
       false,
       {"Change Password: Password successfully changed."},
       {Icon::kNone},
       {"password ftp://anna:new@h/pub/"}},
      {"refused",
       Err_Fail,
       false,
       {"Change Password: Failed to change password."},
       {Icon::kError},
       {}},
      {"changed while hidden", 0, true, {}, {}, {"password ftp://anna:new@h/pub/"}},
      {"refused while hidden", Err_Fail, true, {}, {}, {}},
  };
  // A node's listing in memory is not borrowed: the change needs a login of
  // its own.
  FluxBrowser *shown =
      browser_.Make("ftp://anna:old@h/pub/", {{"a.txt", "ftp://h/pub/a.txt", FluxObjectType_File}});
  windows_.listings["ftp://anna:old@h/pub/"] = shown;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    browser_.log.clear();
    windows_.log.clear();
    status_.messages.clear();
    status_.message_icons.clear();
    browser_.default_script.final = c.result;
    queue_->set_hidden(c.hidden);
    ASSERT_EQ(0, queue_->QueueChangePassword("ftp://anna:old@h/pub/", "anna", "old", "new"));
    RunQueue();
    ASSERT_EQ(Lines{"New ftp://anna:old@h/pub/ 4"}, browser_.Logged("New "))
        << "opened to change the password";
    EXPECT_EQ(std::string("anna\0old\0new\0", 13), browser_.last()->data);
    EXPECT_EQ(c.messages, status_.messages);
    EXPECT_EQ(c.icons, status_.message_icons);
    Lines stored;
    for (const std::string &line : windows_.log)
      if (line.compare(0, 9, "password ") == 0) stored.push_back(line);
    EXPECT_EQ(c.stored, stored);
    EXPECT_EQ(c.result == 0 ? Lines{"ChangePassword ftp://anna:old@h/pub/ new"} : Lines{},
              browser_.Logged("ChangePassword"));
    EXPECT_EQ(c.result, queue_->last_result());
    EXPECT_TRUE(queue_->pending().empty());
  }
  windows_.listings.clear();
  browser_.Delete(shown);
}

}  // namespace
}  // namespace fwc
