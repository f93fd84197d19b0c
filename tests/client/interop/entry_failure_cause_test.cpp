// Transfer entries with the SDK's transfer client behind them, against real
// servers on 127.0.0.1 and a port where nothing listens: once an attempt has
// failed, the entry's status names the cause beside the attempt count, in
// the Manager's row (short form) and in the progress window (long form),
// after the retry is scheduled too, and the entry's information log has it.
#include <fwsdk/OS.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/String.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "client/fake_transfer_client.h"
#include "common/fw_test.h"
#include "peers/real_peers.h"
#include "queue/transfer_entry.h"
#include "queue/transfer_queue.h"

namespace fwc {
namespace {

namespace fs = std::filesystem;

class EntryFailureCause : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, OS_Init("EntryFailureCause", OSInit_CompanyName, "Maker", OSInit_NoServerStats,
                         OSInit_End));
    QRTClientSystemParams params{};
    ASSERT_EQ(0, QRTClientSystem_Init(sizeof params, &params));
    QRTClient_EnableLog(1);
    fs::create_directories(downloads_);
    QRTPrefs *prefs = QRTPrefs_BeginAccess();
    ASSERT_NE(nullptr, prefs);
    String_CopyMax(("/C|" + downloads_).c_str(), QRTPREFS_PATH_SIZE, prefs->download_folder);
    prefs->retry_count = 2;
    QRTPrefs_EndAccess();
    queue_ = std::make_unique<TransferQueue>(windows_, QueueOptions{});
    ASSERT_TRUE(queue_->Open());
  }
  void TearDown() override {
    for (CTransferEntry *e : queue_->document().entries()) {
      if (e->has_worker()) {
        e->Stop(false, false, kDeferNothing);
        EXPECT_TRUE(fwclienttest::WaitFor([&] { return e->Poll(), !e->has_worker(); }));
      }
    }
    queue_.reset();  // the entries go before the SDK does
    QRTClient_EnableLog(0);
    QRTClientSystem_Exit();
    OS_Exit(0);
  }

  CTransferEntry *NewDownload(const std::string &url) {
    ReceiveRequest request;
    request.source = url.c_str();
    request.update_views = false;
    EXPECT_EQ(0, queue_->document().CreateReceiveEntry(request)) << url;
    return queue_->document().entries().back();
  }

  // Starts the entry and polls until its worker has ended; the state then.
  static int RunToEnd(CTransferEntry *e) {
    EXPECT_EQ(kStateReady, e->Poll());
    EXPECT_EQ(0, e->Start());
    EXPECT_TRUE(fwclienttest::WaitFor([&] { return !e->has_worker() || (e->Poll(), false); }));
    return e->Poll();
  }

  static std::string Info(CTransferEntry *e) {
    char *info = nullptr;
    if (QRTClient_GetInfo(e->client(), &info) != Err_None || info == nullptr) return "";
    return info;
  }

  std::string downloads_ = fwtest::sandbox() + "/downloads";
  fwclienttest::FakeWindows windows_;
  std::unique_ptr<TransferQueue> queue_;
};

TEST_F(EntryFailureCause, TheStatusNamesTheCauseBesideTheAttempt) {
  auto nginx = fwpeers::start_nginx();
  auto vsftpd = fwpeers::start_vsftpd();
  auto pyftpdlib = fwpeers::start_pyftpdlib();
  auto url_of = [](const fwpeers::ServerProcess &server, const char *scheme) {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(server.port()) + "/missing.bin";
  };
  const std::string closed = "127.0.0.1:" + std::to_string(fwpeers::free_port());
  struct Case {
    const char *name;
    std::string url;
    std::string cause;  // in the server's or the system's words
  };
  const Case cases[] = {
      {"FTP closed port", "ftp://" + closed + "/missing.bin", "Connection refused"},
      {"HTTP closed port", "http://" + closed + "/missing.bin", "Connection refused"},
      {"FTP 550 vsftpd", url_of(*vsftpd, "ftp"), "Failed to open file."},
      {"FTP 550 pyftpdlib", url_of(*pyftpdlib, "ftp"), "No such file or directory."},
      {"HTTP 404", url_of(*nginx, "http"), "Not Found"},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    CTransferEntry *e = NewDownload(test.url);
    ASSERT_EQ(kStateError, RunToEnd(e)) << Info(e);
    EXPECT_EQ("Error (" + test.cause + ")", e->GetStatusText(true)) << Info(e);
    EXPECT_EQ("Error: unable to transfer.\n" + test.cause, e->GetStatusText(false));
    ASSERT_EQ(0, e->RetryOrFail(false, false));
    EXPECT_EQ("Waiting for attempt #2. (" + test.cause + ")", e->GetStatusText(true));
    EXPECT_EQ("Waiting for attempt #2.\n" + test.cause, e->GetStatusText(false));
    EXPECT_NE(std::string::npos, Info(e).find(test.cause)) << Info(e);
    EXPECT_TRUE(fs::is_empty(downloads_)) << "a failed download left a file";
  }
}

}  // namespace
}  // namespace fwc
