// A received file's bytes are on the disk before it takes its name: the
// records that say the file is whole follow its rename, and they are synced
// to survive a power loss, so the data they vouch for must be too. The
// system's fdatasync and rename are watched in this process (the SDK calls
// them through the dynamic linker, which finds the ones defined here first).
#include <dlfcn.h>
#include <fwsdk/QRTClient.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

std::string path_of(int fd) {
  char link[64], target[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

}  // namespace

extern "C" int fdatasync(int fd) {
  using Real = int (*)(int);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fdatasync"));
  if (g_watching) note("sync " + path_of(fd));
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
};

TEST_P(DurableData, TheBytesAreSyncedBeforeTheFileTakesItsName) {
  const DurablePeer &peer = GetParam();
  auto server = peer.start();
  server->write_file("root/kept.bin", fwengine_peers::random_content());
  const std::string local = downloads_ + "/kept.bin";
  const std::string url =
      std::string(peer.scheme) + "://127.0.0.1:" + std::to_string(server->port()) + "/kept.bin";
  QRTClient *c = nullptr;
  ASSERT_EQ(Err_None, QRTClient_NewDownload(url.c_str(), Sdk(local).c_str(), &calls_,
                                            fwclienttest::Calls::methods(), 0, &c));
  Keep(c);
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
  ASSERT_EQ(QRTClientIdleResult_Complete, result);
  EXPECT_TRUE(fwengine_peers::read_file(local) == fwengine_peers::random_content());

  std::vector<std::string> events;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    events = g_events;
  }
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

INSTANTIATE_TEST_SUITE_P(
    Peers, DurableData,
    ::testing::Values(DurablePeer{"nginx", [] { return fwpeers::start_nginx(); }, "http"},
                      DurablePeer{"vsftpd", [] { return fwpeers::start_vsftpd(); }, "ftp"}),
    [](const ::testing::TestParamInfo<DurablePeer> &info) { return info.param.name; });

}  // namespace
