// The upgrade check against a real FTP server (vsftpd) on 127.0.0.1 named by the
// "UpgradeURL" setting: release files above the installed release (never
// below the SDK's own 30) are found, a listing without release files still
// counts as a check, and an unreachable site stores no check time.
#include <fwsdk/QRTClient.h>
#include <fwsdk/QRTPrefs.h>
#include <fwsdk/Registry.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/client/client_fixture.h"
#include "peers/real_peers.h"

namespace {

constexpr const char *kAppKey = "HKEY_CURRENT_USER\\Software\\Maker\\TransferTest";

class UpgradeTest : public fwclienttest::ClientTest {
 protected:
  static void SetUpTestSuite() {
    // vsftpd takes the anonymous login as "ftp", as the check sends it.
    peer_.start([] { return fwpeers::start_vsftpd(); });
  }
  static void TearDownTestSuite() { peer_.stop(); }

  void SetUp() override {
    ClientTest::SetUp();
    ASSERT_TRUE(peer_.ready());
  }

  // A release folder on the server holding the files, named in the setting.
  std::string Site(const std::string &folder, const std::vector<std::string> &files) {
    peer_->make_folder("root/" + folder);
    for (const std::string &name : files) peer_->write_file("root/" + folder + "/" + name, "x");
    return "ftp://127.0.0.1:" + std::to_string(peer_->port()) + "/" + folder + "/";
  }
  static void Set(const char *name, const std::string &value) {
    ASSERT_EQ(Err_None, WinOSRegistry_SetStringEntry(kAppKey, name, value.c_str()));
  }
  static uint32_t LastCheck() {
    QRTPrefs *prefs = QRTPrefs_BeginAccess();
    uint32_t seconds = prefs != nullptr ? prefs->last_upgrade_check.seconds : 0;
    QRTPrefs_EndAccess();
    return seconds;
  }

  static fwpeers::SuitePeer peer_;
};
fwpeers::SuitePeer UpgradeTest::peer_;

struct UpgradeCase {
  const char *folder;
  const char *installed;  // "UpgradeVersion"; NULL: not set
  std::vector<std::string> files;
  const char *found;  // the release file reported, NULL: none
};

const UpgradeCase kCases[] = {
    // The installed release is raised to the SDK's own.
    {"floor", "12", {"sdk.29", "sdk.30", "readme.txt"}, nullptr},
    {"above", "12", {"sdk.29", "sdk.31", "sdk.30"}, "sdk.31"},
    {"unset", nullptr, {"sdk.31", "sdk.33", "other.32"}, "sdk.33"},
    {"newer", "40", {"sdk.35", "sdk.40"}, nullptr},
    {"newest", "40", {"sdk.41", "sdk.4x", "sdk."}, "sdk.41"},
    {"none", nullptr, {"notes.txt", "archive.tar"}, nullptr},
};

class UpgradeCaseTest : public UpgradeTest, public ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(UpgradeCaseTest, FindsTheHighestReleaseAboveTheInstalledOne) {
  const UpgradeCase &test = GetParam();
  std::string site = Site(test.folder, test.files);
  Set("UpgradeURL", site);
  if (test.installed != nullptr) Set("UpgradeVersion", test.installed);
  char url[QRTCLIENT_TEXT_SIZE] = "?";
  EXPECT_EQ(test.found != nullptr ? 1 : 0, QRTUpgrade_Check(url)) << test.folder;
  EXPECT_EQ(test.found != nullptr ? site + test.found : "", std::string(url));
  // A check that reached the site is stored, found or not.
  EXPECT_NE(0u, LastCheck());
}

INSTANTIATE_TEST_SUITE_P(Sites, UpgradeCaseTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<UpgradeCase> &info) {
                           return std::string(info.param.folder);
                         });

TEST_F(UpgradeTest, AnUnreachableOrForeignSiteStoresNoCheck) {
  // A port nothing listens on (the server's own port, after it was asked
  // for a free one, is still taken; use the first passive data port, which
  // listens only during transfers).
  std::string closed = "ftp://127.0.0.1:" + std::to_string(peer_->data_port_first) + "/pub/";
  for (const std::string &site : {closed, std::string("http://127.0.0.1/pub/")}) {
    Set("UpgradeURL", site);
    char url[QRTCLIENT_TEXT_SIZE] = "?";
    EXPECT_EQ(0, QRTUpgrade_Check(url)) << site;
    EXPECT_STREQ("", url);
    EXPECT_EQ(0u, LastCheck()) << site;
  }
}

}  // namespace

namespace {

TEST_F(UpgradeTest, CheckTimeNeedsAnOpenConnectionAndAFailedCheckBacksOff) {
  peer_->write_file("root/f.bin", std::string(100000, 'f'));
  EXPECT_EQ(0, QRTUpgrade_IsCheckTime());  // nothing connected
  std::string url = "ftp://127.0.0.1:" + std::to_string(peer_->port()) + "/f.bin";
  QRTClient *c = Download(url.c_str());
  ASSERT_NE(nullptr, c);
  // Step until the connection is open.
  for (int step = 0; step < 20 && QRTUpgrade_IsCheckTime() == 0; ++step) QRTClient_Idle(c);
  EXPECT_EQ(1, QRTUpgrade_IsCheckTime());

  // A check that reached its site waits for the interval (7 days).
  Set("UpgradeURL", Site("empty", {}));
  char found[QRTCLIENT_TEXT_SIZE];
  EXPECT_EQ(0, QRTUpgrade_Check(found));
  EXPECT_EQ(0, QRTUpgrade_IsCheckTime());
  QRTPrefs *prefs = QRTPrefs_BeginAccess();
  ASSERT_NE(nullptr, prefs);
  prefs->last_upgrade_check.seconds -= 7 * 86400;
  QRTPrefs_EndAccess();
  EXPECT_EQ(1, QRTUpgrade_IsCheckTime());

  // A site where nothing answers: no release, and four hours without a check.
  Set("UpgradeURL", "ftp://127.0.0.1:" + std::to_string(peer_->data_port_first) + "/pub/");
  EXPECT_EQ(0, QRTUpgrade_Check(found));
  EXPECT_EQ(0, QRTUpgrade_IsCheckTime());

  // Closing the client's connection brings the count back down.
  QRTClient_Stop(c);
  QRTClient_Idle(c);
}

}  // namespace
