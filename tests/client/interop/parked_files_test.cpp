// A batch of files received by one entry, with the SDK's transfer client
// behind it, from vsftpd on 127.0.0.1: the entry syncs the data of a group
// of finished files, then a record that says they are checked, and only
// then gives them their names; a program that ends anywhere between the
// record and the names finds the files whole when the record is read back,
// names them, and fetches none of them again. The system's fdatasync and
// rename are watched in this process (the program calls them through the
// dynamic linker, which finds the ones defined here first).
#include <dlfcn.h>
#include <fwsdk/OS.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/String.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/fake_transfer_client.h"
#include "client_test_files.h"
#include "common/fd_path.h"
#include "common/fw_test.h"
#include "peers/real_peers.h"
#include "queue/transfer_entry.h"
#include "queue/transfer_queue.h"

namespace {

std::atomic<bool> g_watching{false};
std::mutex g_mutex;
// "sync PATH" and "rename FROM TO" (a rename, or the link that names a
// working file without replacing a file), in order.
std::vector<std::string> g_events;
// g_at_hold runs on the naming thread before the naming of a working file
// that is the g_hold_at-th one seen (0: never); counted under the mutex.
std::atomic<int> g_hold_at{0};
int g_working_renames = 0;
std::function<void()> g_at_hold;
// The namings of the working file of this name that fail (EACCES), and
// how many more times they do.
std::string g_refused;
int g_refusals = 0;

}  // namespace

extern "C" int fdatasync(int fd) {
  using Real = int (*)(int);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fdatasync"));
  if (g_watching) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_events.push_back("sync " + fwtest::PathOfDescriptor(fd));
  }
  return real(fd);
}

namespace {

// A naming: noted, and held or refused where the test asks; false when
// refused.
bool note_naming(const char *from, const char *to) {
  if (!g_watching) return true;
  std::function<void()> hold;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    const std::string working = from;
    if (!g_refused.empty() && working == g_refused && g_refusals > 0) {
      --g_refusals;
      g_events.push_back("refused " + working);
      errno = EACCES;
      return false;
    }
    g_events.push_back("rename " + working + " " + to);
    if (working.find(".qrtData") != std::string::npos && ++g_working_renames == g_hold_at)
      hold = g_at_hold;
  }
  if (hold) hold();
  return true;
}

}  // namespace

extern "C" int link(const char *from, const char *to) noexcept {
  using Real = int (*)(const char *, const char *);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "link"));
  return note_naming(from, to) ? real(from, to) : -1;
}

extern "C" int rename(const char *from, const char *to) noexcept {
  using Real = int (*)(const char *, const char *);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "rename"));
  return note_naming(from, to) ? real(from, to) : -1;
}

namespace fwc {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 70;

std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ParkedFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = fwpeers::start_vsftpd().release();
    for (int i = 0; i < kFiles; ++i)
      fwtest::write_random_file(server_->root() + "/batch/f" + std::to_string(i) + ".bin",
                                1024 + 37 * i, 900 + i);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    g_watching = false;
    g_hold_at = 0;
    g_working_renames = 0;
    g_events.clear();
    ASSERT_EQ(
        0, OS_Init("ParkedFiles", OSInit_CompanyName, "Maker", OSInit_NoServerStats, OSInit_End));
    QRTClientSystemParams params{};
    ASSERT_EQ(0, QRTClientSystem_Init(sizeof params, &params));
    fs::create_directories(downloads_);
    QRTPrefs *prefs = QRTPrefs_BeginAccess();
    ASSERT_NE(nullptr, prefs);
    String_CopyMax(("/C|" + downloads_).c_str(), QRTPREFS_PATH_SIZE, prefs->download_folder);
    // A file named twice would show as a numbered second copy.
    prefs->overwrite = 0;
    // A refused file is tried again at once.
    prefs->retry_delay = 0;
    QRTPrefs_EndAccess();
    OpenQueue();
  }
  void TearDown() override {
    g_watching = false;
    g_hold_at = 0;
    g_refused.clear();
    CloseQueue();
    QRTClientSystem_Exit();
    OS_Exit(0);
  }
  void OpenQueue() {
    queue_ = std::make_unique<TransferQueue>(windows_, QueueOptions{});
    ASSERT_TRUE(queue_->Open());
  }
  void CloseQueue() {
    if (!queue_) return;
    for (CTransferEntry *e : queue_->document().entries()) {
      if (e->has_worker()) {
        e->Stop(false, false, kDeferNothing);
        EXPECT_TRUE(fwclienttest::WaitFor([&] { return e->Poll(), !e->has_worker(); }));
      }
    }
    queue_.reset();
  }

  CTransferEntry *NewBatch() {
    ReceiveRequest request;
    for (int i = 0; i < kFiles; ++i) request.files.push_back(Url(i));
    request.local_destination = downloads_.c_str();
    request.update_views = false;
    EXPECT_EQ(0, queue_->document().CreateReceiveEntry(request));
    return queue_->document().entries().back();
  }
  static std::string Url(int i) {
    return "ftp://127.0.0.1:" + std::to_string(server_->port()) + "/batch/f" + std::to_string(i) +
           ".bin";
  }
  std::string Local(int i) const { return downloads_ + "/f" + std::to_string(i) + ".bin"; }

  // Runs the queue's passes as its timer would until the entry's worker
  // has ended with its last file done (at most five minutes); the table's
  // last file is marked by the entry's completion, after that.
  void RunToEnd(CTransferEntry *e) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    auto ended = [&] {
      return e->Poll() == kStateDone && !e->has_worker() &&
             e->files().files_done() + 1 >= static_cast<uint32_t>(kFiles);
    };
    while (std::chrono::steady_clock::now() < deadline && !ended()) {
      queue_->OnTimer();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(ended()) << "state " << e->Poll() << ", " << e->files().CountFiles(kStateDone, 0)
                         << " done, " << e->files().CountFiles(kStateReady, 0) << " ready, "
                         << e->files().CountFiles(kStateWaiting, 0) << " waiting, "
                         << e->files().CountFiles(kStateParked, 0) << " parked, "
                         << e->files().CountFiles(kStateChecked, 0) << " checked, current "
                         << e->files().current_file() << ", worker " << e->has_worker();
  }

  // Every file in place once, whole, and nothing else in the folder.
  void ExpectReceivedOnce() {
    for (int i = 0; i < kFiles; ++i)
      EXPECT_TRUE(read_file(Local(i)) ==
                  read_file(server_->root() + "/batch/f" + std::to_string(i) + ".bin"))
          << Local(i);
    size_t names = 0;
    for (const auto &item : fs::directory_iterator(downloads_)) {
      ++names;
      EXPECT_EQ(0u, item.path().filename().string().find('f')) << item.path();
      EXPECT_EQ(std::string::npos, item.path().string().find(".qrtData")) << item.path();
    }
    EXPECT_EQ(static_cast<size_t>(kFiles), names) << "a file was named twice";
  }

  static fwpeers::ServerProcess *server_;
  std::string downloads_ = fwtest::sandbox() + "/downloads";
  std::string cache_ = fwtest::sandbox() + "/cache";
  fwclienttest::FakeWindows windows_;
  std::unique_ptr<TransferQueue> queue_;
};

fwpeers::ServerProcess *ParkedFiles::server_ = nullptr;

// For every file: the sync of its data, then a sync of the entry's journal
// (the record that says it is checked), then the rename that names it; and
// the journal is synced once a group, not once a file.
TEST_F(ParkedFiles, AGroupIsSyncedThenRecordedThenNamed) {
  CTransferEntry *e = NewBatch();
  g_watching = true;
  RunToEnd(e);
  g_watching = false;
  ExpectReceivedOnce();

  std::vector<std::string> events;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    events = g_events;
  }
  size_t journal_syncs = 0;
  for (const std::string &event : events)
    if (event.rfind("sync ", 0) == 0 && event.find(".qrtEntry") != std::string::npos &&
        event.find(".log") != std::string::npos)
      ++journal_syncs;
  for (int i = 0; i < kFiles; ++i) {
    SCOPED_TRACE(Local(i));
    const std::string working = Local(i) + ".qrtData";
    size_t data_synced = events.size(), recorded = events.size(), named = events.size();
    for (size_t at = 0; at < events.size(); ++at) {
      const std::string &event = events[at];
      if (data_synced == events.size() && event == "sync " + working) data_synced = at;
      if (data_synced < at && recorded == events.size() && event.rfind("sync ", 0) == 0 &&
          event.find(".qrtEntry") != std::string::npos)
        recorded = at;
      if (event == "rename " + working + " " + Local(i)) named = at;
    }
    ASSERT_LT(named, events.size()) << "never renamed to its name";
    EXPECT_LT(data_synced, named) << "named before its data was synced";
    // The last file's own record of its end follows its name at once.
    if (i + 1 < kFiles) {
      EXPECT_LT(recorded, named) << "named before a record saying it is checked was synced";
    }
  }
  EXPECT_LT(journal_syncs, static_cast<size_t>(kFiles) / 4)
      << "the record was synced " << journal_syncs << " times for " << kFiles << " files";
}

// The program ends just before the rename of a group's first file, or of
// one in its middle: the record read back names the checked files that are
// still under their working names, finds the others named, and the rest of
// the batch follows without a file fetched or named twice.
TEST_F(ParkedFiles, AProgramEndedBetweenTheRecordAndTheNamesNamesTheFilesWhenReadBack) {
  for (int hold_at : {1, 5}) {
    SCOPED_TRACE("ended before the working file rename #" + std::to_string(hold_at));
    const std::string saved = fwtest::sandbox() + "/at-end-" + std::to_string(hold_at);
    // What the disk held at that moment: the entry's records and the
    // download folder, as a program ended there leaves them.
    g_at_hold = [&] {
      fs::create_directories(saved);
      fs::copy(cache_, saved + "/cache", fs::copy_options::recursive);
      fs::copy(downloads_, saved + "/downloads", fs::copy_options::recursive);
    };
    CTransferEntry *e = NewBatch();
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_working_renames = 0;
    }
    g_hold_at = hold_at;
    g_watching = true;
    RunToEnd(e);
    g_watching = false;
    g_hold_at = 0;
    ASSERT_TRUE(fs::exists(saved + "/cache")) << "no rename of a working file was seen";
    CloseQueue();

    // The program starts again on that disk.
    fs::remove_all(cache_);
    fs::remove_all(downloads_);
    fs::copy(saved + "/cache", cache_, fs::copy_options::recursive);
    fs::copy(saved + "/downloads", downloads_, fs::copy_options::recursive);
    size_t waiting_named = 0;
    for (const auto &item : fs::directory_iterator(downloads_))
      if (item.path().extension() == ".qrtData") ++waiting_named;
    EXPECT_GT(waiting_named, 0u) << "the moment held no file waiting for its name";
    OpenQueue();
    ASSERT_EQ(1u, queue_->document().entries().size());
    CTransferEntry *back = queue_->document().entries().back();
    // The read alone names what the record found checked: at most the
    // file that was being received keeps its working name.
    size_t still_waiting = 0;
    for (const auto &item : fs::directory_iterator(downloads_))
      if (item.path().extension() == ".qrtData") ++still_waiting;
    EXPECT_LE(still_waiting, 1u) << waiting_named << " were waiting for their names";
    RunToEnd(back);
    ExpectReceivedOnce();
    CloseQueue();
    fs::remove_all(cache_);
    fs::remove_all(downloads_);
    fs::create_directories(downloads_);
    OpenQueue();
  }
}

// A parked file that cannot take its name (refused twice) counts failed
// attempts and is received again in the retry round: the batch ends with
// every file once, nothing left under a working name.
TEST_F(ParkedFiles, AFileThatCannotTakeItsNameIsTriedAgain) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_refused = Local(10) + ".qrtData";
    g_refusals = 2;
  }
  CTransferEntry *e = NewBatch();
  g_watching = true;
  RunToEnd(e);
  g_watching = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    EXPECT_EQ(0, g_refusals) << "the file was not tried again";
  }
  ExpectReceivedOnce();
}

}  // namespace
}  // namespace fwc
