// The explore request queue against real servers on 127.0.0.1 (pyftpdlib,
// vsftpd) and a local folder tree, through the SDK's folder browser: a
// profile connects, a folder is listed, a folder is made, renamed and a
// file and a folder tree are deleted on the server, and a folder is
// received and sent (the queue hands the files to the Manager as entries).
#include <fwsdk/FluxBrowser.h>
#include <fwsdk/OS.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "client/fake_folder_browser.h"
#include "client/fake_transfer_client.h"
#include "common/fw_test.h"
#include "explorer/explore_profile.h"
#include "explorer/explore_queue.h"
#include "peers/real_peers.h"
#include "queue/transfer_queue.h"

namespace fwc {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The tests pick the local branch by an empty launch, so a place without a server needs nothing
// else to mark it. The user and password are set together or both left null, because SetUp appends
// the password whenever there is a user.
struct Place {
  const char *name;
  // Starts the server (none for the local tree).
  std::function<std::unique_ptr<fwpeers::ServerProcess>()> launch;
  const char *user, *password;  // null: anonymous
  const char *writable;         // the folder below the root where writing is allowed
};
// GoogleTest finds this by argument lookup and prints a place by its name in failure messages
// instead of dumping the struct's bytes.
void PrintTo(const Place &p, std::ostream *out) { *out << p.name; }

class ExploreServers : public ::testing::TestWithParam<Place> {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, OS_Init("ExploreServers", OSInit_CompanyName, "Maker", OSInit_NoServerStats,
                         OSInit_End));
    ASSERT_EQ(Err_None, FluxBrowserSystem_Init(nullptr, nullptr));
    const Place &p = GetParam();
    if (p.launch) {
      server_ = p.launch();
      root_ = server_->root();
      base_ = "ftp://";
      if (p.user != nullptr) base_ += std::string(p.user) + ":" + p.password + "@";
      base_ += "127.0.0.1:" + std::to_string(server_->port());
    } else {
      root_ = fwtest::sandbox() + "/tree";
      base_ = "file:///C|" + root_;
    }
    // The sending test puts a folder in here without writing a file to it first, so it has to
    // exist already.
    fs::create_directories(root_ + p.writable);
    write(root_ + "/pub/a.txt", "alpha");
    write(root_ + "/pub/sub/b.txt", "beta");
    transfers_ = std::make_unique<TransferQueue>(manager_windows_, QueueOptions{}, calls_);
    ASSERT_TRUE(transfers_->Open());
    queue_ = std::make_unique<CExploreStatusDlg>(status_, windows_);
    // The queue gets a bare pointer and the fixture keeps ownership, so transfers_ has to outlive
    // queue_.
    queue_->set_transfer_queue(transfers_.get());
    windows_.roots = {base_ + "/"};
  }
  // Tears down in the reverse order of SetUp: the queue goes before the transfer queue it points
  // to, both go before the SDK is shut down, and the server stops last. After a SetUp that stopped
  // early the resets of null pointers do nothing.
  void TearDown() override {
    queue_.reset();
    transfers_.reset();
    FluxBrowserSystem_Exit();
    OS_Exit(0);
    server_.reset();
  }
  static void write(const std::string &path, const std::string &text) {
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary, so the text is flushed and the file closed at the end of this
    // statement. Only the immediate parent folder is opened up afterwards: writing
    // tree/deeper/y.txt widens deeper, while tree itself is widened by writing tree/x.txt.
    std::ofstream(path, std::ios::binary) << text;
    // vsftpd serves anonymous users as the account ftp, which must be able
    // to change what is below the writable folder.
    fs::permissions(fs::path(path).parent_path(), fs::perms::all, fs::perm_options::add);
  }
  // Nothing is put between the two parts, so the path must begin with a slash.
  std::string url(const std::string &path) const { return base_ + path; }
  // Runs the queue until it stops, ticking as its timer would (at most
  // five minutes).
  void Run() {
    queue_->StartQueue(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (queue_->timer_running() && std::chrono::steady_clock::now() < deadline) {
      // The interval is read again on each turn, so a change the queue makes to it takes effect at
      // the next tick. The deadline is checked only between ticks and does not interrupt a running
      // OnTimer.
      std::this_thread::sleep_for(std::chrono::milliseconds(queue_->timer_interval()));
      queue_->OnTimer();
    }
    // A timeout fails the test but returns only from Run; the caller still goes on to its own
    // checks.
    ASSERT_FALSE(queue_->timer_running()) << "the queue ran dry";
  }
  std::string log() const { return server_ ? server_->log() : ""; }

  std::unique_ptr<fwpeers::ServerProcess> server_;
  std::string root_, base_;
  // The fakes are declared ahead of the objects built on them, so they are destroyed after them.
  fwclienttest::FakeWindows manager_windows_;
  fwclienttest::FakeCalls calls_;
  std::unique_ptr<TransferQueue> transfers_;
  fwclienttest::FakeExploreWindows windows_;
  fwclienttest::FakeStatusWindow status_;
  std::unique_ptr<CExploreStatusDlg> queue_;
};

TEST_P(ExploreServers, ConnectsListsAndChangesFoldersOnTheServer) {
  const std::string w = GetParam().writable;
  // Connect.
  fwclienttest::FakeTree tree;
  CExploreProfile *profile =
      GetParam().launch ? new CExploreProfile(0, GetParam().user ? GetParam().user : "",
                                              GetParam().password ? GetParam().password : "",
                                              "127.0.0.1", server_->port(), "")
                        : new CExploreProfile(root_);
  // Zero here only means that the request was queued. Its outcome shows after Run, in last_result,
  // the fakes' logs or the disk.
  ASSERT_EQ(0, queue_->QueueConnect(&tree, profile));
  profile->Release();
  Run();
  EXPECT_EQ(Lines{"connected"}, tree.log) << status_.messages.size() << log();
  EXPECT_EQ(0, queue_->last_result());

  // List.
  ASSERT_EQ(0, queue_->QueueListFolder(url("/pub/")));
  Run();
  EXPECT_EQ(0, queue_->last_result()) << log();
  EXPECT_NE(std::find(windows_.log.begin(), windows_.log.end(), "done " + url("/pub/")),
            windows_.log.end());

  // A folder made and renamed, a file and a folder tree deleted.
  write(root_ + w + "/old.txt", "old");
  write(root_ + w + "/tree/x.txt", "x");
  write(root_ + w + "/tree/deeper/y.txt", "y");
  ASSERT_EQ(0, queue_->QueueNewFolder(url(w + "/"), "made"));
  Run();
  EXPECT_TRUE(fs::is_directory(root_ + w + "/made")) << log();
  // The new name is a bare name, not a URL, and the folder stays under the same parent.
  ASSERT_EQ(0, queue_->QueueRename(url(w + "/made"), "renamed"));
  Run();
  EXPECT_TRUE(fs::is_directory(root_ + w + "/renamed")) << log();
  ASSERT_EQ(0, queue_->QueueDeleteFile(url(w + "/old.txt")));
  Run();
  EXPECT_FALSE(fs::exists(root_ + w + "/old.txt")) << log();
  ASSERT_EQ(0, queue_->QueueDeleteFolder(url(w + "/tree/")));
  Run();
  EXPECT_FALSE(fs::exists(root_ + w + "/tree")) << log();
  EXPECT_TRUE(fs::exists(root_ + "/pub/a.txt")) << "nothing outside the tree went";
  // The streamed part is evaluated only when the check fails, which is when the list has an
  // element for front() to return.
  EXPECT_TRUE(status_.messages.empty()) << status_.messages.front();
}

TEST_P(ExploreServers, AFolderIsReceivedAndSentAsOneEntryPerFolder) {
  const std::string w = GetParam().writable;
  const std::string local = fwtest::sandbox() + "/local";
  fs::create_directories(local);
  ASSERT_EQ(0, queue_->QueueReceiveFolder(url("/pub/"), local, "", false, nullptr, false, nullptr));
  Run();
  EXPECT_TRUE(fs::is_directory(local + "/pub/sub")) << log();
  // This is a reference to the live list, so the size check after sending sees the two received
  // entries plus two new ones, four in all.
  const auto &entries = transfers_->document().entries();
  ASSERT_EQ(2u, entries.size()) << log();
  EXPECT_EQ(url("/pub/a.txt"), entries[0]->GetSourceURL());
  EXPECT_EQ(url("/pub/sub/b.txt"), entries[1]->GetSourceURL());

  const std::string outgoing = fwtest::sandbox() + "/outgoing";
  write(outgoing + "/c.txt", "gamma");
  write(outgoing + "/inner/d.txt", "delta");
  ASSERT_EQ(0, queue_->QueueSendFolder(outgoing, url(w + "/"), "", false, nullptr, false, nullptr));
  Run();
  EXPECT_TRUE(fs::is_directory(root_ + w + "/outgoing/inner")) << log();
  ASSERT_EQ(4u, entries.size());
  // For a sent file GetSourceURL gives the place on the server, and GetLocalPath the file it is
  // read from.
  EXPECT_EQ(url(w + "/outgoing/c.txt"), entries[2]->GetSourceURL());
  EXPECT_EQ(url(w + "/outgoing/inner/d.txt"), entries[3]->GetSourceURL());
  EXPECT_EQ(outgoing + "/inner/d.txt", entries[3]->GetLocalPath());
}

fwpeers::VsftpdOptions vsftpd_upload() {
  fwpeers::VsftpdOptions options;
  options.anonymous_upload = true;
  return options;
}

// The place's name becomes part of the test name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Places, ExploreServers,
    ::testing::Values(Place{"pyftpdlib", [] { return fwpeers::start_pyftpdlib(); }, fwpeers::kUser,
                            fwpeers::kPassword, "/work"},
                      Place{"vsftpd", [] { return fwpeers::start_vsftpd(vsftpd_upload()); },
                            nullptr, nullptr, "/upload"},
                      Place{"local", nullptr, nullptr, nullptr, "/work"}),
    [](const ::testing::TestParamInfo<Place> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace fwc
