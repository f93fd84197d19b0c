// A started SDK and transfer-client system in the test's sandbox, with the
// download folder of the preferences inside it, and the helpers the client
// suites share: records written to and read from memory, collected
// callback calls.
#pragma once

#include <fwsdk/OS.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/Stream.h>
#include <fwsdk/String.h>
#include <fwsdk/Traverse.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/fw_test.h"
#include "common/record_bytes.h"

namespace fwclienttest {

// What the seven callbacks were called with.
struct Calls {
  std::vector<std::string> messages;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
  std::vector<uint64_t> sizes;
  std::vector<int32_t> seconds;
  std::vector<float> throughputs;
  int info_changed = 0;
  int cancel = 0;  // what stop_requested answers

  static Calls &of(void *context) { return *static_cast<Calls *>(context); }
  static const QRTClientMethods *methods() {
    static const QRTClientMethods table = {
        [](void *x, const char *text) { of(x).messages.push_back(text); },
        [](void *x, uint64_t done, uint64_t total) { of(x).progress.emplace_back(done, total); },
        [](void *x, uint64_t total) { of(x).sizes.push_back(total); },
        [](void *x, int32_t s) { of(x).seconds.push_back(s); },
        [](void *x, float t) { of(x).throughputs.push_back(t); },
        [](void *x) { ++of(x).info_changed; },
        [](void *x) { return of(x).cancel; },
    };
    return &table;
  }
};

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Err_None, OS_Init("TransferTest", OSInit_CompanyName, "Maker", OSInit_NoServerStats,
                                OSInit_End));
    ASSERT_EQ(Err_None, QRTClientSystem_Init(sizeof params_, &params_));
    downloads_ = fwtest::sandbox() + "/downloads";
    std::filesystem::create_directories(downloads_);
    QRTPrefs *prefs = QRTPrefs_BeginAccess();
    ASSERT_NE(nullptr, prefs);
    String_CopyMax(Sdk(downloads_).c_str(), QRTPREFS_PATH_SIZE, prefs->download_folder);
    QRTPrefs_EndAccess();
  }
  void TearDown() override {
    for (QRTClient *c : clients_) QRTClient_Close(c);
    QRTClientSystem_Exit();
    OS_Exit(0);
  }

  // A native path in SDK form.
  static std::string Sdk(const std::string &native) { return "/C|" + native; }

  QRTClient *Keep(QRTClient *c) {
    if (c != nullptr) clients_.push_back(c);
    return c;
  }
  void Forget(QRTClient *c) { std::erase(clients_, c); }

  QRTClient *Download(const char *url, const char *local = nullptr) {
    QRTClient *c = nullptr;
    EXPECT_EQ(Err_None, QRTClient_NewDownload(url, local, &calls_, Calls::methods(), 0, &c)) << url;
    return Keep(c);
  }

  // The client's record as bytes.
  static fwtest::Bytes Written(QRTClient *c) {
    Stream *memory = MemoryStream_New(0, nullptr);
    Traverse *t = Traverse_New(TraverseOrder_Native, Stream_Reference(memory));
    EXPECT_EQ(Err_None, QRTClient_Write(t, c));
    uint32_t size = 0;
    void *copy = nullptr;
    MemoryStream_Get(memory, &size, &copy);
    fwtest::Bytes bytes(static_cast<uint8_t *>(copy), static_cast<uint8_t *>(copy) + size);
    Memory_Delete(copy);
    Traverse_Delete(t);
    Stream_Delete(memory);
    return bytes;
  }

  // A client read from bytes (kept for the tear-down), and the read's error.
  Err Read(const fwtest::Bytes &bytes, QRTClient **out) {
    Stream *memory = MemoryStream_New(static_cast<uint32_t>(bytes.size()), bytes.data());
    Traverse *t = Traverse_New(TraverseOrder_Native, Stream_Reference(memory));
    Err result = QRTClient_Read(t, &calls_, Calls::methods(), out);
    Traverse_Delete(t);
    Stream_Delete(memory);
    Keep(*out);
    return result;
  }

  static std::string Text(Err (*get)(QRTClient *, char *), QRTClient *c) {
    char out[QRTCLIENT_TEXT_SIZE] = "?";
    get(c, out);
    return out;
  }

  QRTClientSystemParams params_{};
  Calls calls_;
  std::string downloads_;
  std::vector<QRTClient *> clients_;
};

// A client test whose clients write their information logs, with the
// helpers of the suites that step clients against servers.
class LoggedClientTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    QRTClient_EnableLog(1);
  }
  void TearDown() override {
    QRTClient_EnableLog(0);
    ClientTest::TearDown();
  }

  // Steps until a result other than 0 and 1, or until `until` holds after
  // a step (bounded by time); the last result, -1 when time ran out.
  static int Run(QRTClient *c, const std::function<bool()> &until = nullptr,
                 std::chrono::seconds limit = std::chrono::seconds(180)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      int result = QRTClient_Idle(c);
      if (result != QRTClientIdleResult_Nothing && result != QRTClientIdleResult_Changed)
        return result;
      if (until && until()) return result;
    }
    return -1;
  }

  // How often a status message came, and all of them (for failures).
  int Count(const std::string &text) const {
    return static_cast<int>(std::count(calls_.messages.begin(), calls_.messages.end(), text));
  }
  std::string Messages() const {
    std::string out;
    for (const auto &m : calls_.messages) out += m + "\n";
    return out;
  }
};

}  // namespace fwclienttest
