// What the Explore window does with drops, opened files and completed
// transfers, through a recording stand-in for the window: the direction
// of a drop and the requests or Manager entries it makes, the schedule
// asked once, the drop target under the cursor, and opening a remote file
// twice.
#include "explorer/explore_drops.h"

#include <fwsdk/OS.h>
#include <fwsdk/Schedule.h>
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "client/fake_folder_browser.h"
#include "client_test_files.h"
#include "core/client_paths.h"
#include "explorer/explore_paths.h"
#include "explorer/explore_profile.h"
#include "explorer/explore_queue.h"
#include "queue/transfer_entry.h"

namespace fwc {
namespace {

namespace fs = std::filesystem;
using Log = std::vector<std::string>;

// A schedule whose one event lies the given seconds from now.
Schedule *schedule_in(int64_t seconds) {
  Schedule *schedule = Schedule_New();
  // A negative count gives a time in the past, which the cases with -3600 and -60 rely on. The sum
  // is made before it is narrowed to 32 bits, so the sign of the offset is not lost.
  Time at{static_cast<uint32_t>(std::time(nullptr) + seconds), 0};
  ScheduleEvent event;
  ScheduleEvent_SetAbsolute(&at, &event);
  Schedule_AddEvent(schedule, nullptr, &event);
  // The caller owns the schedule. The tests store it in RecordingActions::answer, whose destructor
  // deletes it.
  return schedule;
}

// The window as the decisions see it: every call written to a log.
class RecordingActions : public DropActions {
 public:
  // answer belongs to this object for its whole life, so one test can be asked for it without
  // losing it: AskSchedule hands out duplicates.
  ~RecordingActions() override {
    if (answer != nullptr) Schedule_Delete(answer);
  }
  // The schedule the user gives (null: none), or cancel.
  Schedule *answer = nullptr;
  // Wins over answer, as AskSchedule looks at it first.
  bool cancel = false;
  int asked = 0;
  Log log;
  // One list of names for each SubmitEntry call. They are kept out of the log, whose entry lines
  // tell only direction, destination and flags, so tests compare the two separately.
  std::vector<std::vector<std::string>> entry_names;

  // Counts the question even when it is cancelled. False means cancel and leaves *schedule
  // unwritten; true with a null schedule means the user gave none. The schedule handed out is a
  // duplicate, so answer stays valid for the destructor.
  bool AskSchedule(Schedule **schedule) override {
    ++asked;
    if (cancel) return false;
    *schedule = answer != nullptr ? Schedule_Duplicate(answer) : nullptr;
    return true;
  }
  // Asks the program's own rule instead of scripting a result, so the choice between requests and
  // an entry is tested with real past and future times.
  bool IsScheduledLater(Schedule *schedule) override {
    return CTransferEntry::IsScheduledLater(schedule);
  }
  void CopyLocal(const DropList &names, const std::string &folder) override {
    // Only the number of names is logged, so a case cannot tell which names were copied. The block
    // must parse, since the result is dereferenced at once.
    log.push_back("copy " + std::to_string(ParseDropList(names)->size()) + " -> " + folder);
  }
  void QueueRefresh(const std::string &url) override { log.push_back("refresh " + url); }
  void QueueReceiveFolder(const std::string &url, const std::string &folder,
                          const Schedule *schedule) override {
    log.push_back("receive-folder " + url + " -> " + folder + when(schedule));
  }
  void QueueReceiveFile(const std::string &url, const std::string &folder,
                        const Schedule *schedule) override {
    log.push_back("receive-file " + url + " -> " + folder + when(schedule));
  }
  void QueueSendFolder(const std::string &path, const std::string &url,
                       const Schedule *schedule) override {
    log.push_back("send-folder " + path + " -> " + url + when(schedule));
  }
  void QueueSendFile(const std::string &path, const std::string &url,
                     const Schedule *schedule) override {
    log.push_back("send-file " + path + " -> " + url + when(schedule));
  }
  // The flags follow the destination in a fixed order, " unique" before " scheduled", and the
  // expected strings must keep it: a receive entry with both reads "receive-entry -> D unique
  // scheduled".
  void SubmitEntry(const DropSubmission &batch) override {
    entry_names.push_back(batch.names);
    log.push_back(std::string(batch.send ? "send-entry -> " : "receive-entry -> ") +
                  batch.destination + (batch.refuse_duplicate ? " unique" : "") +
                  (batch.schedule != nullptr ? " scheduled" : ""));
  }
  void StartQueue() override { log.push_back("start"); }
  // Looks at the real disk, so a case has to create the files it means to exist. *folder is
  // written only when the path exists, and the error_code overloads report trouble without
  // throwing.
  bool Exists(const std::string &path, bool *folder) override {
    std::error_code error;
    if (!fs::exists(path, error)) return false;
    *folder = fs::is_directory(path, error);
    return true;
  }
  void OpenLocal(const std::string &path) override { log.push_back("open " + path); }
  void RelistIfSelected(const std::string &url) override { log.push_back("relist " + url); }
  void RefreshFolder(const std::string &url) override { log.push_back("refresh-folder " + url); }

 private:
  // The suffix shows only that a schedule came with the request, not its time. A null schedule
  // adds nothing, so unscheduled requests compare as plain text.
  static std::string when(const Schedule *schedule) {
    return schedule != nullptr ? " scheduled" : "";
  }
};

class ExploreDrops : public ::testing::Test {
 protected:
  void SetUp() override {
    // The SDK must be up before the items, profiles and schedules of the tests are made; the
    // assertion stops the test if it is not.
    ASSERT_EQ(0, OS_Init("ExploreDropsTest", OSInit_CompanyName, "Maker", OSInit_NoServerStats,
                         OSInit_End));
    root_ = fwtest::make_temp_folder("explore_drops");
    ASSERT_FALSE(root_.empty());
    fs::create_directories(root_ / "here/docs");
    std::ofstream(root_ / "here/a.txt") << "a";
    std::ofstream(root_ / "here/b.txt") << "b";
    fs::create_directories(root_ / "there");
  }
  void TearDown() override {
    // The items have to go before OS_Exit. Left to the fixture's destructor, they would be
    // destroyed after TearDown, when the SDK is already closed.
    items_.clear();
    fs::remove_all(root_);
    OS_Exit(0);
  }
  std::string at(const std::string &name) const { return (root_ / name).string(); }
  std::string url_of(const std::string &name) const {
    std::string url;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot stand in a
    // function that returns a string.
    EXPECT_TRUE(LocalPathToUrl(at(name), &url)) << name;
    return url;
  }
  // An item of a listed object, with a profile whose download folder is
  // the given one.
  CExploreItem &Item(const std::string &name, const std::string &url, FluxObjectType type,
                     const std::string &download = "") {
    // Held by pointer, so the object keeps its address when the vector grows; the item made below
    // is given that address.
    objects_.push_back(
        std::make_unique<fwclienttest::FakeObject>(fwclienttest::FakeObject{name, url, type}));
    // Without a download folder the item gets no profile at all, as for a local file that is
    // opened in place.
    CExploreProfile *profile = nullptr;
    if (!download.empty()) {
      profile = new CExploreProfile(at("here"));
      profile->SetDownPath(download);
    }
    items_.push_back(std::make_unique<CExploreItem>(
        reinterpret_cast<FluxObject *>(objects_.back().get()), nullptr, profile, browser_));
    // Gives up this function's own reference. The tests still read the download folder through the
    // item afterwards, so the item must hold a reference of its own.
    if (profile != nullptr) profile->Release();
    return *items_.back();
  }

  fs::path root_;
  fwclienttest::FakeFolderBrowser browser_;
  // Declared before items_ so that, whenever both are left to the destructor, the items go first
  // and never outlive the objects they were given.
  std::vector<std::unique_ptr<fwclienttest::FakeObject>> objects_;
  std::vector<std::unique_ptr<CExploreItem>> items_;
};

TEST(UploadUrl, EachSchemeHasItsUploadForm) {
  struct Case {
    const char *url, *upload;
  } cases[] = {
      {"ftp://h/pub/", "ftpu://h/pub/"},
      {"FTP://u:p@h:21/pub/", "ftpu://u:p@h:21/pub/"},
      {"qrt://h/pub/", "ftpu://h/pub/"},
      {"http://h/up/", "httpu://h/up/"},
      {"https://h/up/", "httpsu://h/up/"},
      {"ftpu://h/pub/", "ftpu://h/pub/"},
      {"/home/u", "/home/u"},
  };
  // The scheme is matched without regard to case, and user, password, port and path pass through
  // untouched. An address already in upload form and a plain path come back unchanged, so applying
  // the function twice does no harm.
  for (const Case &c : cases) EXPECT_EQ(UploadUrlOf(c.url), c.upload) << c.url;
}

// The direction table: by the first name and the destination.
TEST_F(ExploreDrops, EachDirectionMakesItsRequests) {
  const std::string a = at("here/a.txt"), b = at("here/b.txt"), docs = at("here/docs");
  const std::string there = at("there");
  struct Case {
    const char *what;
    std::vector<std::string> names;
    std::string destination;
    Log log;
  } cases[] = {
      {"local files into a local folder are copied, the folder refreshed",
       {a, docs},
       there,
       {"copy 2 -> " + there, "refresh " + url_of("there"), "start"}},
      {"remote items into a local folder are received",
       {"ftp://h/pub/x.bin", "ftp://h/pub/d/", "http://w/y.zip"},
       there,
       {"receive-file ftp://h/pub/x.bin -> " + there, "receive-folder ftp://h/pub/d/ -> " + there,
        "receive-file http://w/y.zip -> " + there, "start"}},
      {"local items onto an FTP folder are sent to its upload URL, missing ones skipped",
       {a, at("here/gone.txt"), docs, b},
       "ftp://h/pub/",
       {"send-file " + a + " -> ftpu://h/pub/", "send-folder " + docs + " -> ftpu://h/pub/",
        "send-file " + b + " -> ftpu://h/pub/", "start"}},
      {"onto a web folder without its trailing slash",
       {a},
       "https://w/up",
       {"send-file " + a + " -> httpsu://w/up/", "start"}},
      {"remote items onto a remote folder do nothing", {"ftp://h/pub/d/"}, "ftp://k/in/", {}},
      {"the first name decides: a URL first is a remote drop",
       {"ftp://h/pub/x.bin", a},
       "ftp://k/in/",
       {}},
  };
  for (const Case &c : cases) {
    RecordingActions actions;
    ProcessDrop(BuildDropList(c.names), c.destination, actions);
    EXPECT_EQ(actions.log, c.log) << c.what;
    // True when the first line logged is something other than a local copy, since rfind with
    // position 0 matches only at the start. A local copy and a drop that does nothing must not
    // trouble the user with a question.
    const bool transfer = !c.log.empty() && c.log.front().rfind("copy", 0) != 0;
    EXPECT_EQ(actions.asked, transfer ? 1 : 0) << c.what << ": the schedule is asked once";
  }
  RecordingActions broken;
  // Three stray bytes do not form a drop list. The drop must end before anything is logged, even
  // "start".
  ProcessDrop(DropList{1, 2, 3}, there, broken);
  EXPECT_TRUE(broken.log.empty());
}

// A schedule whose first event lies in the future makes one Manager entry
// of the drop; a schedule of the past goes with the requests; cancel ends
// the drop.
TEST_F(ExploreDrops, TheScheduleDecidesBetweenRequestsAndOneEntry) {
  const std::string a = at("here/a.txt"), b = at("here/b.txt"), there = at("there");
  const std::vector<std::string> remote = {"ftp://h/pub/1.bin", "ftp://h/pub/2.bin",
                                           "ftp://h/pub/3.bin"};
  struct Case {
    const char *what;
    std::vector<std::string> names;
    std::string destination;
    // Seconds from now, negative for the past: 86400 is one day ahead and -3600 one hour ago.
    int64_t schedule_in;  // 0: no schedule
    bool cancel;
    Log log;
    std::vector<std::vector<std::string>> entries;
  } cases[] = {
      {"three remote files for tomorrow: one entry of the three",
       remote,
       there,
       86400,
       false,
       {"receive-entry -> " + DosPathToFileName(there) + " unique scheduled"},
       {remote}},
      {"a schedule that has passed: the requests carry it",
       {remote[0]},
       there,
       -3600,
       false,
       {"receive-file ftp://h/pub/1.bin -> " + there + " scheduled", "start"},
       {}},
      {"cancelled: nothing", remote, there, 0, true, {}, {}},
      {"local files for tomorrow: one send entry from the first that exists",
       {at("here/gone.txt"), a, b},
       "ftp://h/pub/",
       86400,
       false,
       {"send-entry -> ftpu://h/pub/ scheduled"},
       {{DosPathToFileName(a), DosPathToFileName(b)}}},
      {"local files, cancelled", {a, b}, "ftp://h/pub/", 0, true, {}, {}},
  };
  for (const Case &c : cases) {
    RecordingActions actions;
    // With 0 the answer stays null, which AskSchedule passes on as "no schedule" unless the case
    // cancels.
    if (c.schedule_in != 0) actions.answer = schedule_in(c.schedule_in);
    actions.cancel = c.cancel;
    ProcessDrop(BuildDropList(c.names), c.destination, actions);
    // The entry cases expect no "start", while the case of requests ends with it. A cancelled drop
    // leaves the log empty.
    EXPECT_EQ(actions.log, c.log) << c.what;
    // Remote names reach the entry as they were dropped, local ones through DosPathToFileName.
    // Names that do not exist are left out: of gone.txt, a and b only the last two remain.
    EXPECT_EQ(actions.entry_names, c.entries) << c.what;
    EXPECT_EQ(actions.asked, 1) << c.what;
  }
  // Nothing that exists: nothing is asked.
  RecordingActions none;
  ProcessDrop(BuildDropList({at("here/gone.txt")}), "ftp://h/pub/", none);
  EXPECT_EQ(none.asked, 0);
  // The queue is started although no request was made, unlike a cancelled drop, which logs
  // nothing.
  EXPECT_EQ(none.log, Log{"start"});
}

// Download and Download To: the tree node's folder (an entry that refuses
// a source already queued) or the selected rows (an entry that allows
// it); their requests carry no schedule.
TEST_F(ExploreDrops, DownloadsAskTheScheduleOnce) {
  const std::string there = at("there");
  const std::vector<std::string> rows = {"ftp://h/pub/d/", "ftp://h/pub/a.bin"};
  struct Case {
    const char *what;
    std::vector<std::string> names;
    // True for the tree node, false for selected rows. It decides whether the entry refuses
    // duplicates, seen as " unique" in the log.
    bool node;
    int64_t schedule_in;
    bool cancel;
    ReceiveResult result;
    Log log;
  } cases[] = {
      {"a node for tomorrow",
       {"ftp://h/pub/"},
       true,
       86400,
       false,
       ReceiveResult::kEntry,
       {"receive-entry -> " + DosPathToFileName(there) + " unique scheduled"}},
      {"rows for tomorrow",
       rows,
       false,
       86400,
       false,
       ReceiveResult::kEntry,
       {"receive-entry -> " + DosPathToFileName(there) + " scheduled"}},
      {"rows with a schedule that has passed",
       rows,
       false,
       -60,
       false,
       ReceiveResult::kRequests,
       {"receive-folder ftp://h/pub/d/ -> " + there, "receive-file ftp://h/pub/a.bin -> " + there}},
      {"rows, cancelled", rows, false, 0, true, ReceiveResult::kCancelled, {}},
  };
  for (const Case &c : cases) {
    RecordingActions actions;
    if (c.schedule_in != 0) actions.answer = schedule_in(c.schedule_in);
    actions.cancel = c.cancel;
    EXPECT_EQ(ReceiveNames(c.names, there, c.node, false, actions), c.result) << c.what;
    EXPECT_EQ(actions.log, c.log) << c.what;
    // One question covers all the names, so two rows still count as 1, and a cancelled question
    // counts too.
    EXPECT_EQ(actions.asked, 1) << c.what;
    if (c.result == ReceiveResult::kEntry) {
      // The names must arrive in one entry, in their order and as URLs.
      EXPECT_EQ(actions.entry_names, std::vector<std::vector<std::string>>{c.names}) << c.what;
    }
  }
}

TEST_F(ExploreDrops, TheDropTargetIsAFolder) {
  CExploreItem &folder = Item("d", "ftp://h/pub/d/", FluxObjectType_Folder);
  CExploreItem &file = Item("f.txt", "ftp://h/pub/f.txt", FluxObjectType_File);
  CExploreItem &link = Item("l", "ftp://h/pub/l", FluxObjectType_Link);
  CExploreItem &node = Item("pub", "ftp://h/pub/", FluxObjectType_Folder);
  CExploreItem &server = Item("h", "ftp://h/", FluxObjectType_Server);
  struct Case {
    const char *what;
    DropArea area;
    // A null target means that the drop has nowhere to go. The cases compare addresses, so the
    // very item under the cursor or selected must come back.
    const CExploreItem *under, *selected, *target;
  } cases[] = {
      {"a folder row", DropArea::kList, &folder, &node, &folder},
      {"a file row: the selected node", DropArea::kList, &file, &node, &node},
      {"a link row: the selected node", DropArea::kList, &link, &node, &node},
      {"no row: the selected node", DropArea::kList, nullptr, &node, &node},
      {"no row and a server node selected", DropArea::kList, nullptr, &server, nullptr},
      {"a tree node", DropArea::kTree, &folder, &node, &folder},
      {"no tree node", DropArea::kTree, nullptr, &node, nullptr},
      {"a server node", DropArea::kTree, &server, &node, nullptr},
      {"elsewhere", DropArea::kNone, &folder, &node, nullptr},
  };
  // Over the list, a row that is not a folder falls back to the selected node, since the list
  // shows that node's content. The tree has no such fallback: off its nodes there is no target. A
  // server node is refused in both, whether it is under the cursor or selected.
  for (const Case &c : cases)
    EXPECT_EQ(DropTargetOf(c.area, c.under, c.selected), c.target) << c.what;

  // Files from outside the program, whose names come with the drop.
  EXPECT_EQ(DropEffectOf(nullptr, 0, &folder), kDropCopy);
  EXPECT_EQ(DropEffectOf(nullptr, kKeyShift, &folder), kDropMove);
  EXPECT_EQ(DropEffectOf(nullptr, 0, nullptr), kDropRefused);
  // Once names are known they count too: the same folder that accepted the unnamed drop refuses
  // this one.
  const std::vector<std::string> remote = {"ftp://h/x"};
  EXPECT_EQ(DropEffectOf(&remote, 0, &folder), kDropRefused) << "remote to remote";
}

TEST_F(ExploreDrops, OpeningEachKindOfItem) {
  const std::string downloads = at("there");
  // Made without a download folder, as a local file is opened where it lies and never fetched.
  CExploreItem &local = Item("a.txt", url_of("here/a.txt"), FluxObjectType_File);
  CExploreItem &remote = Item("r.txt", "ftp://h/pub/r.txt", FluxObjectType_File, downloads);
  CExploreItem &folder = Item("d", "ftp://h/pub/d/", FluxObjectType_Folder, downloads);
  struct Case {
    const char *what;
    const CExploreItem *item;
    Log log;
    bool pending;
  } cases[] = {
      {"a local file opens as it is", &local, {"open " + at("here/a.txt")}, false},
      {"a remote file is downloaded first",
       &remote,
       {"receive-file ftp://h/pub/r.txt -> " + downloads, "start"},
       true},
      {"a folder is not opened", &folder, {}, false},
      {"no row", nullptr, {}, false},
  };
  for (const Case &c : cases) {
    COpenedFileList files;
    OpenPendingList pending;
    RecordingActions actions;
    // DecideOpen chooses from the item and the copies on record; OpenItem carries the choice out.
    // A null item and a folder both lead to a decision that does nothing.
    OpenItem(DecideOpen(c.item, files), pending, actions);
    EXPECT_EQ(actions.log, c.log) << c.what;
    // Only a file still to be downloaded is noted as pending, so that its completion can open it.
    // The local file is opened at once and leaves nothing behind.
    EXPECT_EQ(!pending.empty(), c.pending) << c.what;
  }
}

// Opening a remote file twice: the first time it is downloaded and opened
// when the transfer completes; the second time the same copy opens at
// once. A later download nobody asked to open keeps the copy.
TEST_F(ExploreDrops, ARemoteFileOpensFromItsCopyTheSecondTime) {
  const std::string downloads = at("there");
  CExploreItem &remote = Item("r.txt", "ftp://h/pub/r.txt", FluxObjectType_File, downloads);
  COpenedFileList files;
  OpenPendingList pending;
  RecordingActions actions;
  // files is empty here, so there is no copy to open and the URL goes into pending.
  OpenItem(DecideOpen(&remote, files), pending, actions);
  ASSERT_TRUE(pending.Contains("ftp://h/pub/r.txt"));

  // The download arrives; the Manager document gives it as a file URL.
  const std::string copy = at("there/r.txt");
  // The copy must really be on the disk, because the next opening uses it only while it exists.
  std::ofstream(copy) << "remote text";
  actions.log.clear();
  // Finding the URL in pending is what makes this completion open the file. It also takes the URL
  // off the list and records the copy in files.
  CheckCompletedTransfer({false, "ftp://h/pub/r.txt", copy}, files, pending, actions);
  // The copy opens first; then both ends are brought up to date, the remote folder cut from the
  // URL (".../pub/r.txt" gives ".../pub/") and the local folder that received the file.
  EXPECT_EQ(actions.log,
            (Log{"open " + copy, "relist ftp://h/pub/", "refresh-folder " + url_of("there")}));
  EXPECT_TRUE(pending.empty());
  // Asserted because the next line dereferences the result.
  ASSERT_NE(files.Find("ftp://h/pub/r.txt"), nullptr);
  EXPECT_TRUE(files.Find("ftp://h/pub/r.txt")->delete_copy()) << "a copy only for opening";

  actions.log.clear();
  OpenItem(DecideOpen(&remote, files), pending, actions);
  EXPECT_EQ(actions.log, Log{"open " + copy}) << "the second time: at once, no download";
  EXPECT_TRUE(pending.empty());

  // The same file downloaded again without being asked to open it.
  actions.log.clear();
  // pending is empty this time, so the same call only refreshes the two folders. It also turns off
  // delete_copy on the existing record, since the file is now a download the user wanted for
  // itself.
  CheckCompletedTransfer({false, "ftp://h/pub/r.txt", copy}, files, pending, actions);
  EXPECT_EQ(actions.log, (Log{"relist ftp://h/pub/", "refresh-folder " + url_of("there")}));
  EXPECT_FALSE(files.Find("ftp://h/pub/r.txt")->delete_copy()) << "the user keeps that copy";

  // The copy went: the next opening downloads again.
  fs::remove(copy);
  // The record is still in files, so this shows that a record alone is not enough: the copy must
  // also exist, or the file is fetched again.
  actions.log.clear();
  OpenItem(DecideOpen(&remote, files), pending, actions);
  EXPECT_EQ(actions.log, (Log{"receive-file ftp://h/pub/r.txt -> " + downloads, "start"}));
}

TEST_F(ExploreDrops, CompletedTransfersOfEachKind) {
  struct Case {
    const char *what;
    CompletedFile file;
    Log log;
    // How many copies files holds afterwards. Only a download with a local path adds one.
    size_t records;
  } cases[] = {
      {"an upload refreshes its destination",
       {true, "ftp://h/pub/a.txt", at("here/a.txt")},
       {"refresh-folder ftp://h/pub/a.txt"},
       0},
      {"a download not asked to open",
       {false, "http://w/files/b.txt", at("here/b.txt")},
       {"relist http://w/files/", "refresh-folder " + url_of("here")},
       1},
      {"a download without its local file", {false, "ftp://h/pub/c.txt", ""}, {}, 0},
  };
  // An upload refreshes the URL it went to as given, not its parent, and leaves no record. A
  // download relists the parent of its URL. With an empty local path nothing happens at all, not
  // even the relisting.
  for (const Case &c : cases) {
    COpenedFileList files;
    OpenPendingList pending;
    RecordingActions actions;
    CheckCompletedTransfer(c.file, files, pending, actions);
    EXPECT_EQ(actions.log, c.log) << c.what;
    EXPECT_EQ(files.size(), c.records) << c.what;
  }
}

}  // namespace
}  // namespace fwc
