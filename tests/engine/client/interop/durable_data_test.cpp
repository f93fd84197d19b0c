// A received file's bytes are on the disk before it takes its name: the
// records that say the file is whole follow its rename, and they are synced
// to survive a power loss, so the data they vouch for must be too. The
// system's fdatasync and rename are watched in this process (the SDK calls
// them through the dynamic linker, which finds the ones defined here first).
#include <dlfcn.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/QRTPrefs.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/fd_path.h"
#include "engine/client/client_fixture.h"
#include "engine/client/interop/transfer_peers.h"
#include "peers/real_peers.h"

namespace {

std::atomic<bool> g_watching{false};
std::mutex g_mutex;
std::vector<std::string> g_events;  // "sync PATH" and "rename FROM TO", in order

void note(const std::string &event) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_events.push_back(event);
}

}  // namespace

extern "C" int fdatasync(int fd) {
  using Real = int (*)(int);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fdatasync"));
  if (g_watching) note("sync " + fwtest::PathOfDescriptor(fd));
  return real(fd);
}

extern "C" int rename(const char *from, const char *to) noexcept {
  using Real = int (*)(const char *, const char *);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "rename"));
  if (g_watching) note(std::string("rename ") + from + " " + to);
  return real(from, to);
}

namespace {

using fwpeers::ServerProcess;

constexpr std::chrono::seconds kRunLimit(120);

struct DurablePeer {
  const char *name;
  std::unique_ptr<ServerProcess> (*start)();
  const char *scheme;
};

void PrintTo(const DurablePeer &peer, std::ostream *out) { *out << peer.name; }

class DurableData : public fwclienttest::ClientTest,
                    public ::testing::WithParamInterface<DurablePeer> {
 protected:
  void TearDown() override {
    g_watching = false;
    fwclienttest::ClientTest::TearDown();
  }
  // The peer's file name with the random content; its URL.
  std::string Serve(const std::string &name) {
    server_ = GetParam().start();
    server_->write_file("root/" + name, fwengine_peers::random_content());
    return std::string(GetParam().scheme) + "://127.0.0.1:" + std::to_string(server_->port()) +
           "/" + name;
  }
  // A download client of url into local (kept for the tear-down); options
  // set before it runs.
  QRTClient *NewClient(const std::string &url, const std::string &local,
                       const std::function<void(QRTClient *)> &options = nullptr) {
    QRTClient *c = nullptr;
    EXPECT_EQ(Err_None, QRTClient_NewDownload(url.c_str(), Sdk(local).c_str(), &calls_,
                                              fwclienttest::Calls::methods(), 0, &c));
    if (c != nullptr && options) options(c);
    return Keep(c);
  }
  // Steps the client to its end with the system's calls watched; the last
  // step's result.
  static int RunWatched(QRTClient *c) {
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_events.clear();
    }
    g_watching = true;
    int result = QRTClientIdleResult_Nothing;
    const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
    while (std::chrono::steady_clock::now() < deadline &&
           (result == QRTClientIdleResult_Nothing || result == QRTClientIdleResult_Changed))
      result = QRTClient_Idle(c);
    g_watching = false;
    return result;
  }
  static std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_events;
  }

  std::unique_ptr<ServerProcess> server_;
};

TEST_P(DurableData, TheBytesAreSyncedBeforeTheFileTakesItsName) {
  const std::string url = Serve("kept.bin");
  const std::string local = downloads_ + "/kept.bin";
  QRTClient *c = NewClient(url, local);
  ASSERT_NE(nullptr, c);
  ASSERT_EQ(QRTClientIdleResult_Complete, RunWatched(c));
  EXPECT_TRUE(fwengine_peers::read_file(local) == fwengine_peers::random_content());

  const std::vector<std::string> events = Events();
  // The rename that gives the file its name, and the sync of the file it
  // renames before it.
  std::string working;
  size_t renamed_at = events.size();
  for (size_t i = 0; i < events.size(); ++i) {
    const std::string suffix = " " + local;
    if (events[i].rfind("rename ", 0) == 0 && events[i].size() > suffix.size() &&
        events[i].compare(events[i].size() - suffix.size(), suffix.size(), suffix) == 0) {
      working = events[i].substr(7, events[i].size() - 7 - suffix.size());
      renamed_at = i;
      break;
    }
  }
  ASSERT_FALSE(working.empty()) << "the file never took its name by a rename";
  bool synced = false;
  for (size_t i = 0; i < renamed_at; ++i) synced = synced || events[i] == "sync " + working;
  EXPECT_TRUE(synced) << working << " was renamed to its name before its bytes were synced";
}

// Placement left to the caller: the client ends with its file under the
// working name, neither synced nor renamed, and its record claims only what
// a restart check confirms; the caller takes the file over and names it, a
// second file of the same name taking the first free numbered name.
TEST_P(DurableData, ADeferredFileIsNeitherSyncedNorNamedUntilItsCallerNamesIt) {
  const std::string url = Serve("kept.bin");
  const std::string local = downloads_ + "/kept.bin";
  QRTPrefs *prefs = QRTPrefs_BeginAccess();
  ASSERT_NE(nullptr, prefs);
  prefs->overwrite = 0;
  QRTPrefs_EndAccess();
  for (const std::string &expected : {local, downloads_ + "/kept.0.bin"}) {
    SCOPED_TRACE(expected);
    QRTClient *c =
        NewClient(url, local, [](QRTClient *client) { QRTClient_SetDeferredPlacement(client, 1); });
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(QRTClientIdleResult_Complete, RunWatched(c));
    EXPECT_EQ(1, QRTClient_PlacementDeferred(c));
    EXPECT_FALSE(std::filesystem::exists(expected));
    for (const std::string &event : Events())
      EXPECT_TRUE(event.find(".qrtData") == std::string::npos) << event;

    // Read back, the record starts a new attempt on the working file.
    QRTClient *back = nullptr;
    ASSERT_EQ(Err_None, Read(Written(c), &back));
    EXPECT_EQ(0, QRTClient_IsCompleted(back));

    char working[QRTCLIENT_TEXT_SIZE], destination[QRTCLIENT_TEXT_SIZE];
    ASSERT_EQ(Err_None, QRTClient_TakeParkedFile(c, working, destination, sizeof working));
    EXPECT_EQ(Sdk(local), destination);
    EXPECT_EQ(Sdk(local) + ".qrtData", working);
    char again[QRTCLIENT_TEXT_SIZE], again_destination[QRTCLIENT_TEXT_SIZE];
    EXPECT_EQ(Err_NotFound, QRTClient_TakeParkedFile(c, again, again_destination, sizeof again));
    char for_url[QRTCLIENT_TEXT_SIZE], for_url_destination[QRTCLIENT_TEXT_SIZE];
    ASSERT_EQ(Err_None, QRTClient_WorkingFileFor(c, url.c_str(), for_url, for_url_destination,
                                                 sizeof for_url));
    EXPECT_STREQ(working, for_url);
    EXPECT_STREQ(destination, for_url_destination);

    char placed[QRTCLIENT_TEXT_SIZE];
    ASSERT_EQ(Err_None, QRTClient_PlaceWorkingFile(c, working, destination, placed, sizeof placed));
    EXPECT_EQ(Sdk(expected), placed);
    EXPECT_TRUE(fwengine_peers::read_file(expected) == fwengine_peers::random_content());
    EXPECT_FALSE(std::filesystem::exists(local + ".qrtData"));
  }
}

// A move is never left to the caller: its source goes only once the file
// is in place. Over FTP, where a move deletes the remote file.
class DurableMove : public DurableData {};

TEST_P(DurableMove, AMoveIsPlacedByTheClientItself) {
  const std::string url = Serve("moved.bin");
  const std::string local = downloads_ + "/moved.bin";
  QRTClient *c = NewClient(url, local, [](QRTClient *client) {
    QRTClient_SetMove(client, 1, 0);
    QRTClient_SetDeferredPlacement(client, 1);
  });
  ASSERT_NE(nullptr, c);
  ASSERT_EQ(QRTClientIdleResult_Complete, RunWatched(c));
  EXPECT_EQ(0, QRTClient_PlacementDeferred(c));
  EXPECT_TRUE(fwengine_peers::read_file(local) == fwengine_peers::random_content());
  char working[QRTCLIENT_TEXT_SIZE], destination[QRTCLIENT_TEXT_SIZE];
  EXPECT_EQ(Err_NotFound, QRTClient_TakeParkedFile(c, working, destination, sizeof working));
}

INSTANTIATE_TEST_SUITE_P(
    Peers, DurableData,
    ::testing::Values(DurablePeer{"nginx", [] { return fwpeers::start_nginx(); }, "http"},
                      DurablePeer{"vsftpd", [] { return fwpeers::start_vsftpd(); }, "ftp"}),
    [](const ::testing::TestParamInfo<DurablePeer> &info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    FtpPeers, DurableMove,
    ::testing::Values(DurablePeer{"vsftpd", [] { return fwpeers::start_vsftpd(); }, "ftp"}),
    [](const ::testing::TestParamInfo<DurablePeer> &info) { return info.param.name; });

}  // namespace
