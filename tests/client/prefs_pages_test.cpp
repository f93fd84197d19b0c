// The preference pages against the real stores: the SDK's transfer
// preferences (saved to its file and read back by a new client system),
// the default browse options and the profile settings; the clamps and
// conversions of the pages, the folder check that refuses an apply, Cancel
// loading the stores again, the folder-browser restart rule and the proxy
// import from the environment.
#include <fwsdk/DialUp.h>
#include <fwsdk/FluxBrowser.h>
#include <fwsdk/FluxOptions.h>
#include <fwsdk/OS.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/QRTPrefs.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "common/fw_test.h"
#include "core/formatting.h"
#include "core/profile_settings.h"
#include "prefs/prefs_sheet_model.h"
#include "res/string_ids.h"

namespace fwc {
namespace {

namespace fs = std::filesystem;

// Takes the pages' calls to the application and keeps them for the checks. A test sets explorers
// itself, since SecurityPage decides on a restart by the number of open windows it is told.
struct RecordingHost : PrefsHost {
  int run_at_startup = 0, restarts = 0;
  size_t explorers = 0;
  std::vector<std::string> messages;
  std::vector<std::pair<bool, uint32_t>> refreshes;
  void UpdateRunAtStartup() override { ++run_at_startup; }
  void Inform(const std::string &text) override { messages.push_back(text); }
  size_t ExplorerCount() override { return explorers; }
  void SetExplorersAutoRefresh(bool on, uint32_t seconds) override {
    refreshes.emplace_back(on, seconds);
  }
  void RestartBrowserSystem() override { ++restarts; }
};

// With gives false the import fails and out comes back empty, so a page that copied the fields
// without looking at the result would lose what was typed.
struct ScriptedBrowser : PrefsBrowserHooks {
  std::string name;
  bool gives = false;
  ImportedProxySettings settings;
  int registrations = 0;
  std::string BrowserName() override { return name; }
  bool GetProxySettings(ImportedProxySettings &out) override {
    out = ImportedProxySettings{};
    if (gives) out = settings;
    return gives;
  }
  void RegisterNetscapeProtocols() override { ++registrations; }
};

// Each test gets its own start of the SDK, in the order OS, client system, browse options, and
// TearDown ends them in reverse.
class PrefsPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0,
              OS_Init("Ferrowyn", OSInit_CompanyName, "Nembrix", OSInit_NoServerStats, OSInit_End));
    StartClientSystem();
    ASSERT_EQ(0, FluxOptions_Init());
  }
  void TearDown() override {
    FluxOptions_Exit();
    QRTClientSystem_Exit();
    OS_Exit(0);
  }
  void StartClientSystem() {
    QRTClientSystemParams params{};
    ASSERT_EQ(0, QRTClientSystem_Init(sizeof params, &params));
  }
  // The client system again: the preferences come back from their file.
  void RestartClientSystem() {
    QRTClientSystem_Exit();
    StartClientSystem();
  }
  // The reference is valid for the callback only, between BeginAccess and EndAccess. A failed
  // ASSERT returns from Edit alone: the callback is skipped and the test body goes on.
  template <typename F> void Edit(F edit) {
    QRTPrefs *prefs = QRTPrefs_BeginAccess();
    ASSERT_NE(nullptr, prefs);
    edit(*prefs);
    QRTPrefs_EndAccess();
  }
  // Copies the whole structure so that the checks run after the access has ended. If the access
  // fails, the copy stays zeroed and the failure is already recorded by Edit.
  QRTPrefs Stored() {
    QRTPrefs copy{};
    Edit([&](QRTPrefs &prefs) { copy = prefs; });
    return copy;
  }

  RecordingHost host_;
  ScriptedBrowser browser_;
};

// A page number from outside the range opens the General page: 5 is still a page, 6 and -1 are
// not. The result depends on how the sheet was closed, the second argument being the page it
// opened on and the third the page shown last.
TEST_F(PrefsPagesTest, StartAndResultPages) {
  EXPECT_EQ(kPrefsPageExplorer, PrefsStartPage(5));
  EXPECT_EQ(kPrefsPageGeneral, PrefsStartPage(6));
  EXPECT_EQ(kPrefsPageGeneral, PrefsStartPage(-1));
  EXPECT_EQ(2, PrefsResultPage(false, 2, 3));  // Cancel keeps the page it opened on
  EXPECT_EQ(3, PrefsResultPage(true, 0, 3));   // OK on the Security tab
  EXPECT_EQ(3, PrefsResultPage(true, 0, -1));  // no page counts as Security
  EXPECT_EQ(0, StoredPrefsPage());
  StorePrefsPage(4);
  EXPECT_EQ(4, StoredPrefsPage());
}

// Spaces around the number and one sign are accepted. A space inside, a trailing letter, a sign
// alone or a value too large for an int refuses the whole text instead of giving the part that
// could be read.
TEST_F(PrefsPagesTest, DialogIntegers) {
  struct Case {
    const char *text;
    bool ok;
    int value;
  } cases[] = {{"300", true, 300}, {" 12 ", true, 12}, {"-4", true, -4},
               {"+7", true, 7},    {"", false, 0},     {"1 2", false, 0},
               {"12a", false, 0},  {"-", false, 0},    {"99999999999", false, 0}};
  for (const Case &c : cases) {
    // -99 is not among the expected values, so a parser that reports success without writing the
    // value fails the comparison.
    int value = -99;
    EXPECT_EQ(c.ok, ParseDialogInteger(c.text, &value)) << c.text;
    if (c.ok) {
      EXPECT_EQ(c.value, value) << c.text;
    }
  }
}

// The values are clamped, not cut to their low byte: 300 would become 44 and 256 would become 0 by
// plain narrowing, and both are stored as 255. A negative number also ends at 255, not at 0.
TEST_F(PrefsPagesTest, RetryValuesAreClampedToOneByte) {
  struct Case {
    int typed;
    uint8_t stored;
  } cases[] = {{300, 255}, {0, 0}, {255, 255}, {256, 255}, {-1, 255}, {7, 7}};
  for (const Case &c : cases) {
    SchedulingPage page;
    page.Load();
    page.retry_count = c.typed;
    page.retry_delay = c.typed;
    page.Save();
    // Reading after a restart shows that the value reached the preferences file and not just the
    // memory of the running client system.
    RestartClientSystem();
    QRTPrefs stored = Stored();
    EXPECT_EQ(c.stored, stored.retry_count) << c.typed;
    EXPECT_EQ(c.stored, stored.retry_delay) << c.typed;
  }
}

TEST_F(PrefsPagesTest, SavedValuesReadBackFromTheStores) {
  std::string folder = fwtest::sandbox() + "/downloads";
  fs::create_directories(folder);
  PrefsSheetModel sheet(host_, browser_);
  // Show loads a page from the stores, so it has to come before the edits below, which it would
  // otherwise overwrite.
  for (int i = 0; i < kPrefsPageCount; ++i) sheet.Show(static_cast<PrefsPageIndex>(i));
  // The stored address is cut to 255 characters; the 300 typed here check that the rest is dropped
  // without spoiling the fields around it.
  sheet.general.email = std::string(300, 'e');
  sheet.general.before_delete = false;
  sheet.general.passive_mode = true;
  sheet.general.single_connection = true;
  // Location 1 means a fixed folder, which is stored as ask_download_location 0. The folder is
  // typed as a native path and stored in SDK form, with /C| in front.
  sheet.transferring.location = 1;
  sheet.transferring.folder = folder;
  // One choice on the page sets two preferences, upload_mode and download_mode.
  sheet.transferring.transfer_mode = 2;
  sheet.transferring.extensions = "txt, htm";
  // The choice is not stored as its own number: existing 1 becomes overwrite 0.
  sheet.transferring.existing = 1;
  sheet.transferring.launch_installers = true;
  sheet.scheduling.ask_schedule = true;
  sheet.scheduling.hang_up_after = true;
  sheet.proxy.use_proxy = true;
  sheet.proxy.http_host = "127.0.0.1";
  sheet.proxy.http_port = "3128";
  sheet.proxy.socks_host = "socks.example";
  sheet.proxy.socks_port = "1080";
  sheet.proxy.http_user = "u";
  sheet.proxy.http_password = "p";
  sheet.proxy.exceptions = "localhost, .lan";
  sheet.proxy.firewall_type = 6;
  sheet.explorer.show_profiles = true;
  sheet.explorer.auto_refresh = true;
  // The page and the profile count in minutes, the host in seconds, so 3 here must arrive as 180
  // in the host's record.
  sheet.explorer.refresh_minutes = 3;
  // Apply returns the index of the page that refused, or kPrefsPageCount when none did, so
  // comparing with the count is the test for success.
  ASSERT_EQ(kPrefsPageCount, sheet.Apply());

  RestartClientSystem();
  QRTPrefs stored = Stored();
  EXPECT_EQ(std::string(255, 'e'), stored.email);
  EXPECT_EQ(1, stored.passive_mode);
  EXPECT_EQ(1, stored.single_connection);
  EXPECT_EQ(0, stored.ask_download_location);
  EXPECT_EQ("/C|" + folder, stored.download_folder);
  EXPECT_EQ(2, stored.upload_mode);
  EXPECT_EQ(2, stored.download_mode);
  EXPECT_STREQ("txt, htm", stored.text_extensions);
  EXPECT_EQ(0, stored.overwrite);
  EXPECT_EQ(1, stored.launch_installers);
  EXPECT_EQ(1, stored.ask_schedule);
  EXPECT_EQ(1, stored.use_proxy);
  EXPECT_STREQ("127.0.0.1", stored.http_proxy_host);
  EXPECT_EQ(3128, stored.http_proxy_port);
  EXPECT_EQ(1080, stored.socks_port);
  EXPECT_STREQ("p", stored.http_proxy_password);
  EXPECT_STREQ("localhost, .lan", stored.proxy_exceptions);
  EXPECT_EQ(6u, stored.ftp_firewall_type);
  EXPECT_EQ(0, GetProfileIntById(kIdsSectionPrompt, kIdsEntryBeforeDelete, 1));
  EXPECT_EQ(1, GetProfileIntById(kIdsSectionExplorer, kIdsEntryShowProfilesOnStartup, 0));
  EXPECT_EQ(3, GetProfileIntById(kIdsSectionExplorer, kIdsEntryAutoRefreshMinutes, 10));
  ASSERT_EQ(1u, host_.refreshes.size());
  EXPECT_EQ(std::make_pair(true, 180u), host_.refreshes[0]);

  // Some choices are kept twice, in the transfer preferences and in the default browse options,
  // and a save has to bring both up to date. The options object obtained here is given back with
  // FluxOptions_Dispose.
  FluxOptions *options = FluxOptions_Default();
  EXPECT_EQ(1, FluxOptions_IsPASVMode(options));
  EXPECT_EQ(1, FluxOptions_IsSingleConnection(options));
  FluxRemoteAccessOptions access{};
  FluxOptions_GetRemoteAccess(options, &access);
  // Hanging up is stored even though no dial-up entry was chosen; the entry name is then empty.
  EXPECT_EQ(1, access.hang_up_after);
  EXPECT_STREQ("", access.dialup_entry);
  FluxOptions_Dispose(options);

  // A new sheet shows what was stored.
  PrefsSheetModel again(host_, browser_);
  for (int i = 0; i < kPrefsPageCount; ++i) again.Show(static_cast<PrefsPageIndex>(i));
  EXPECT_EQ(folder, again.transferring.folder);
  EXPECT_EQ(2, again.transferring.transfer_mode);
  EXPECT_EQ("3128", again.proxy.http_port);
  EXPECT_EQ("u", again.proxy.http_user);
  EXPECT_TRUE(again.explorer.auto_refresh);
}

// Apply saves page by page in index order and stops at the first refusal, without undoing what
// earlier pages stored. The test places one edit before the refusing page, one on it and one after
// it to show where the line falls.
TEST_F(PrefsPagesTest, MissingFolderRefusesTheApply) {
  Edit([](QRTPrefs &prefs) { std::strcpy(prefs.email, "old@example"); });
  Edit([](QRTPrefs &prefs) { prefs.retry_count = 5; });
  PrefsSheetModel sheet(host_, browser_);
  sheet.Show(kPrefsPageGeneral);
  sheet.Show(kPrefsPageTransferring);
  sheet.Show(kPrefsPageScheduling);
  // Kept for comparison, because the folder in the stores at the start is a default the test does
  // not choose.
  std::string stored_folder = TransferringPage::StoredFolder();
  sheet.general.email = "new@example";
  sheet.transferring.folder = fwtest::sandbox() + "/no such folder";
  sheet.transferring.launch_installers = true;
  sheet.scheduling.retry_count = 9;
  EXPECT_EQ(kPrefsPageTransferring, sheet.Apply());
  QRTPrefs stored = Stored();
  // The page before it saved; the refusing page and those after it did not.
  EXPECT_STREQ("new@example", stored.email);
  EXPECT_EQ(stored_folder, TransferringPage::StoredFolder());
  EXPECT_EQ(0, stored.launch_installers);
  EXPECT_EQ(5, stored.retry_count);

  // A file is not a folder either; an existing folder saves.
  sheet.transferring.folder = fwtest::write_sandbox_file("plain", "x");
  EXPECT_EQ(kPrefsPageTransferring, sheet.Apply());
  sheet.transferring.folder = fwtest::sandbox();
  // The refused Apply left the edits in the sheet, so correcting the folder is enough: the retry
  // count of 9 typed before the first attempt is stored now.
  EXPECT_EQ(kPrefsPageCount, sheet.Apply());
  EXPECT_EQ(9, Stored().retry_count);
  EXPECT_EQ(fwtest::sandbox(), TransferringPage::StoredFolder());
}

TEST_F(PrefsPagesTest, CancelLoadsTheShownPagesAgain) {
  PrefsSheetModel sheet(host_, browser_);
  sheet.Show(kPrefsPageProxy);
  sheet.Show(kPrefsPageExplorer);
  ProxyPage before = sheet.proxy;
  sheet.proxy.http_host = "edited";
  // Inverting the loaded value makes the edit a real change whichever way the store has it, so the
  // comparison after Cancel cannot pass by chance.
  sheet.proxy.use_proxy = !before.use_proxy;
  // Changing the unit also changes the minutes, so Cancel must bring back both: hours, and the 60
  // minutes loaded before.
  sheet.explorer.SetUnit(kCacheDays);
  sheet.Cancel();
  EXPECT_EQ(before.http_host, sheet.proxy.http_host);
  EXPECT_EQ(before.use_proxy, sheet.proxy.use_proxy);
  EXPECT_EQ(kCacheHours, sheet.explorer.unit);
  EXPECT_EQ(60u, sheet.explorer.minutes);
  // Nothing was written.
  EXPECT_STRNE("edited", Stored().http_proxy_host);
  // Cancel loads the pages that were shown and does not turn the others into shown ones.
  EXPECT_FALSE(sheet.shown(kPrefsPageGeneral));
}

// What enabled() returns follows the page's present fields, so changing a field is enough and no
// other call is needed in between. The extensions belong to transfer mode 2, the folder edit to
// location 1.
TEST_F(PrefsPagesTest, TransferringEnablingFollowsTheChoices) {
  TransferringPage page;
  page.FillAgents();
  page.Load();
  page.location = 0;
  page.transfer_mode = 2;
  page.extensions = "txt";
  EXPECT_FALSE(page.enabled().folder);
  EXPECT_TRUE(page.enabled().extensions);
  page.transfer_mode = 0;
  EXPECT_FALSE(page.enabled().extensions);
  page.location = 1;
  EXPECT_TRUE(page.enabled().folder);
  // No compress agent is registered: the check box and list stay off.
  EXPECT_TRUE(page.agents.empty());
  page.compress_uploads = true;
  EXPECT_FALSE(page.enabled().compress);
  EXPECT_FALSE(page.enabled().agents);
  // The extensions are saved while their edit is disabled.
  page.folder = fwtest::sandbox();
  page.Save();
  EXPECT_STREQ("txt", Stored().text_extensions);
}

// The port is the number at the start of the text, reduced to 16 bits: 70000 - 65536 = 4464, 65536
// gives 0 and -1 gives 65535. Trailing letters are ignored, and a text without a number gives 0.
// This differs from ParseDialogInteger, which refuses such texts.
TEST_F(PrefsPagesTest, ProxyPortTexts) {
  struct Case {
    const char *text;
    uint16_t port;
  } cases[] = {{"8080", 8080}, {" 21", 21},     {"abc", 0},      {"", 0},      {"65535", 65535},
               {"65536", 0},   {"70000", 4464}, {"3128x", 3128}, {"-1", 65535}};
  for (const Case &c : cases) EXPECT_EQ(c.port, ProxyPage::PortOfText(c.text)) << c.text;
  ProxyPage page(browser_);
  page.Load();
  page.ftp_port = "70000";
  page.Save();
  page.Load();
  // The reduced number is what was stored, so the page shows 4464 after loading and not the typed
  // 70000.
  EXPECT_EQ("4464", page.ftp_port);
}

TEST_F(PrefsPagesTest, ProxyImportTakesOnlyTheBrowsersFields) {
  // These fields have no counterpart in ImportedProxySettings. They get values of their own so
  // that an import which cleared them, or switched the proxy on, would be noticed.
  Edit([](QRTPrefs &prefs) {
    prefs.use_proxy = 0;
    std::strcpy(prefs.socks_host, "socks.kept");
    std::strcpy(prefs.http_proxy_user, "user.kept");
    prefs.ftp_firewall_type = 3;
  });
  ProxyPage page(browser_);
  page.Load();
  page.http_host = "typed";
  browser_.gives = false;
  EXPECT_FALSE(page.Import());
  // A failed import leaves the page as it was, unsaved typing included.
  EXPECT_EQ("typed", page.http_host);

  browser_.gives = true;
  browser_.settings = {"ftp.proxy", 2121, "web.proxy", 8080, "localhost,.lan"};
  ASSERT_TRUE(page.Import());
  EXPECT_EQ("ftp.proxy", page.ftp_host);
  EXPECT_EQ("2121", page.ftp_port);
  EXPECT_EQ("web.proxy", page.http_host);
  EXPECT_EQ("8080", page.http_port);
  EXPECT_EQ("localhost,.lan", page.exceptions);
  EXPECT_EQ("socks.kept", page.socks_host);
  EXPECT_EQ("user.kept", page.http_user);
  // Importing fills in hosts, ports and exceptions but does not switch the proxy on; that stays
  // the user's choice.
  EXPECT_FALSE(page.use_proxy);
  EXPECT_EQ(3, page.firewall_type);

  browser_.name = "Firefox";
  EXPECT_EQ("from default web browser: Firefox", page.BrowserLine("from default web browser: %s"));
  browser_.name = "";
  // Without a browser name the whole line is empty, not the sentence with a gap at its end.
  EXPECT_EQ("", page.BrowserLine("from default web browser: %s"));
}

// A value may come without a scheme. A missing port is taken from the scheme, 80 for http and 1080
// for socks5. A user and password are skipped even when the password holds a colon, and the
// brackets of an IPv6 address are removed. The result is true only if at least one proxy host was
// found, so no_proxy alone fails.
TEST_F(PrefsPagesTest, ProxyEnvironmentVariables) {
  struct Case {
    const char *http, *ftp, *no_proxy;
    bool ok;
    const char *http_host;
    uint16_t http_port;
    const char *ftp_host;
    uint16_t ftp_port;
    const char *exceptions;
  } cases[] = {
      {"http://proxy.lan:3128/", nullptr, "localhost,.lan", true, "proxy.lan", 3128, "", 0,
       "localhost,.lan"},
      {"proxy.lan:8080", "ftp://fw.lan:2121", nullptr, true, "proxy.lan", 8080, "fw.lan", 2121, ""},
      {"http://user:pa:ss@proxy.lan:81", nullptr, nullptr, true, "proxy.lan", 81, "", 0, ""},
      {"http://proxy.lan", nullptr, nullptr, true, "proxy.lan", 80, "", 0, ""},
      {nullptr, "socks5://s.lan", nullptr, true, "", 0, "s.lan", 1080, ""},
      {"http://[::1]:3128", nullptr, nullptr, true, "::1", 3128, "", 0, ""},
      {"", "", "localhost", false, "", 0, "", 0, ""},
      {nullptr, nullptr, "localhost", false, "", 0, "", 0, ""},
      {"http://:3128", nullptr, nullptr, false, "", 0, "", 0, ""},
  };
  for (const Case &c : cases) {
    ImportedProxySettings settings;
    // The old text must be gone after the call in the failing cases too, where the expected
    // exceptions are empty although no_proxy was given.
    settings.exceptions = "stale";
    EXPECT_EQ(c.ok, ParseProxyEnvironment(c.http, c.ftp, c.no_proxy, settings))
        << (c.http ? c.http : "-");
    EXPECT_EQ(c.http_host, settings.http_host);
    EXPECT_EQ(c.http_port, settings.http_port);
    EXPECT_EQ(c.ftp_host, settings.ftp_host);
    EXPECT_EQ(c.ftp_port, settings.ftp_port);
    EXPECT_EQ(c.exceptions, settings.exceptions);
  }
  // The default hooks read the process environment.
  ::setenv("http_proxy", "http://127.0.0.1:3128", 1);
  ::setenv("no_proxy", "localhost,127.0.0.2", 1);
  ::unsetenv("ftp_proxy");
  PrefsBrowserHooks hooks;
  ProxyPage page(hooks);
  page.Load();
  ASSERT_TRUE(page.Import());
  EXPECT_EQ("127.0.0.1", page.http_host);
  EXPECT_EQ("3128", page.http_port);
  EXPECT_EQ("", page.ftp_host);
  // A proxy that is not set shows port 0 beside its empty host, not an empty text.
  EXPECT_EQ("0", page.ftp_port);
  EXPECT_EQ("localhost,127.0.0.2", page.exceptions);
  ::unsetenv("http_proxy");
  ::unsetenv("no_proxy");
  EXPECT_FALSE(page.Import());
}

// The environment's proxy variables as tools read them: lower case before
// upper case, all_proxy (either case) where a proxy variable is not set.
TEST_F(PrefsPagesTest, ProxyEnvironmentNamesInEitherCase) {
  const char *names[] = {"http_proxy", "HTTP_PROXY", "ftp_proxy", "FTP_PROXY",
                         "no_proxy",   "NO_PROXY",   "all_proxy", "ALL_PROXY"};
  // A variable set to an empty text counts as not set, so HTTP_PROXY is used behind an empty
  // http_proxy. all_proxy fills both hosts, but a proxy variable of its own goes before it, as
  // ftp_proxy does in the case with ALL_PROXY.
  struct Case {
    std::vector<std::pair<const char *, const char *>> set;
    bool ok;
    const char *http_host, *ftp_host, *exceptions;
  } cases[] = {
      {{{"HTTP_PROXY", "http://up.lan:3128"}, {"NO_PROXY", "localhost"}},
       true,
       "up.lan",
       "",
       "localhost"},
      {{{"FTP_PROXY", "ftp://fw.lan:2121"}}, true, "", "fw.lan", ""},
      {{{"http_proxy", "low.lan:1"}, {"HTTP_PROXY", "up.lan:2"}}, true, "low.lan", "", ""},
      {{{"http_proxy", ""}, {"HTTP_PROXY", "up.lan:2"}}, true, "up.lan", "", ""},
      {{{"all_proxy", "socks5://all.lan:1080"}}, true, "all.lan", "all.lan", ""},
      {{{"ALL_PROXY", "socks5://all.lan"}, {"ftp_proxy", "fw.lan:21"}},
       true,
       "all.lan",
       "fw.lan",
       ""},
      {{{"NO_PROXY", "localhost"}}, false, "", "", ""},
  };
  for (const Case &c : cases) {
    // Clearing the whole list first keeps the variables of the user's shell and of the case before
    // from deciding the result.
    for (const char *name : names) ::unsetenv(name);
    for (const auto &[name, value] : c.set) ::setenv(name, value, 1);
    ImportedProxySettings settings;
    EXPECT_EQ(c.ok, ReadEnvironmentProxySettings(settings)) << c.set.front().first;
    EXPECT_EQ(c.http_host, settings.http_host) << c.set.front().first;
    EXPECT_EQ(c.ftp_host, settings.ftp_host) << c.set.front().first;
    EXPECT_EQ(c.exceptions, settings.exceptions) << c.set.front().first;
  }
  for (const char *name : names) ::unsetenv(name);
}

// Loading brings the stored minutes to whole units, and at least one of them. With hours, 90 / 60
// gives 1 and the page holds 60 minutes; with days, 60 / 1440 gives 0, which is raised to 1 day or
// 1440 minutes. An unknown unit such as 7 is shown as minutes, where 90 stays 90.
TEST_F(PrefsPagesTest, CacheDurationUnits) {
  struct Case {
    int stored_unit, stored_minutes;
    int shown_unit;
    uint32_t shown_number, minutes;
  } cases[] = {{1, 60, 1, 1, 60},   {1, 90, 1, 1, 60}, {7, 90, 0, 90, 90},
               {2, 60, 2, 1, 1440}, {0, 0, 0, 1, 1},   {2, 4320, 2, 3, 4320}};
  for (const Case &c : cases) {
    WriteProfileIntById(kIdsSectionExplorer, 142, c.stored_unit);
    WriteProfileIntById(kIdsSectionExplorer, kIdsEntryCacheDurationMinutes, c.stored_minutes);
    ExplorerPage page(host_);
    page.Load();
    EXPECT_EQ(c.shown_unit, page.unit) << c.stored_minutes;
    EXPECT_EQ(c.shown_number, page.number) << c.stored_minutes;
    EXPECT_EQ(c.minutes, page.minutes) << c.stored_minutes;
    // Save writes the adjusted values, so opening the page and pressing OK can change a stored
    // duration: 90 minutes in hours become 60.
    page.Save();
    EXPECT_EQ(static_cast<int>(c.minutes),
              GetProfileIntById(kIdsSectionExplorer, kIdsEntryCacheDurationMinutes, 0));
    EXPECT_EQ(c.shown_unit, GetProfileIntById(kIdsSectionExplorer, 142, -1));
  }
  // Hours to days and back, then a typed number.
  ExplorerPage page(host_);
  WriteProfileIntById(kIdsSectionExplorer, 142, 1);
  WriteProfileIntById(kIdsSectionExplorer, kIdsEntryCacheDurationMinutes, 60);
  page.Load();
  // An hour is less than one day and is raised to 1440 minutes. Going back to hours converts those
  // minutes, giving 24 hours and not the hour the page started with.
  page.SetUnit(kCacheDays);
  EXPECT_EQ(1u, page.number);
  EXPECT_EQ(1440u, page.minutes);
  page.SetUnit(kCacheHours);
  EXPECT_EQ(24u, page.number);
  EXPECT_EQ(1440u, page.minutes);
  // A typed number is in the current unit, here hours: 5 * 60 = 300.
  page.SetNumber(5);
  EXPECT_EQ(300u, page.minutes);
}

// A file counts if its name begins with fluxp or fluxd in either case. The folder fluxpFolder
// matches by name but is not a file, and fluxServ and other do not match. A missing cache folder
// counts as an empty one.
TEST_F(PrefsPagesTest, CacheStatistics) {
  std::string folder = fwtest::sandbox() + "/cache";
  fs::create_directories(folder + "/fluxpFolder");
  auto write = [&](const char *name, size_t size) {
    // The unnamed stream closes at the end of the statement, so the full size is on disk before
    // the files are counted.
    std::ofstream(folder + "/" + name) << std::string(size, 'x');
  };
  EXPECT_EQ("0 file", CacheFilesLine(CountCacheFiles(folder)));
  EXPECT_EQ("0 byte", CacheBytesLine(CountCacheFiles(folder)));
  write("fluxp1", 10);
  CacheStatistics one = CountCacheFiles(folder);
  EXPECT_EQ("1 file", CacheFilesLine(one));
  EXPECT_EQ("10 byte(s)", CacheBytesLine(one));
  write("FLUXD22", 1500);
  write("fluxServ", 7);
  write("other", 100);
  CacheStatistics two = CountCacheFiles(folder);
  // fluxp1 and FLUXD22 count, with 10 + 1500 = 1510 bytes.
  EXPECT_EQ(2u, two.files);
  EXPECT_EQ("2 files", CacheFilesLine(two));
  // Grouped as the user's numbers are.
  EXPECT_EQ(FormatNumber(1510, UserNumberFormat()) + " byte(s)", CacheBytesLine(two));
  EXPECT_EQ("0 file", CacheFilesLine(CountCacheFiles(folder + "/missing")));
}

TEST_F(PrefsPagesTest, ClearCacheRemovesTheListings) {
  char sdk[OS_TEXT_BUFFER_SIZE];
  ASSERT_EQ(0, FluxBrowser_GetCachePath(sdk));
  ExplorerPage page(host_);
  page.Load();
  ASSERT_FALSE(page.cache_path.empty());
  fs::create_directories(page.cache_path);
  std::ofstream(page.cache_path + "/fluxp3") << "table";
  std::ofstream(page.cache_path + "/fluxd3") << "listing";
  std::ofstream(page.cache_path + "/keep.txt") << "other";
  // The files were made after Load, so they have to be counted now; the Clear button is enabled by
  // this count.
  page.CountCache();
  EXPECT_EQ(2u, page.cache.files);
  EXPECT_TRUE(page.enabled().clear);
  page.ClearCache();
  EXPECT_EQ(0u, page.cache.files);
  EXPECT_FALSE(page.enabled().clear);
  EXPECT_FALSE(fs::exists(page.cache_path + "/fluxp3"));
  // Clearing goes by file name and does not empty the folder, so a file of another kind survives.
  EXPECT_TRUE(fs::exists(page.cache_path + "/keep.txt"));
}

TEST_F(PrefsPagesTest, SecurityRestartRules) {
  // Without a secure layer the four flags load unchecked whatever is stored.
  Edit([](QRTPrefs &prefs) {
    prefs.security = 1;
    prefs.secure_only = 1;
    prefs.tunnel = 0;
    std::strcpy(prefs.key_file, "/keys/a.pem");
  });
  SecurityPage loaded(host_);
  loaded.Load();
  // The flags are shown unchecked without touching the store, while the key file still loads as it
  // was stored.
  EXPECT_FALSE(loaded.security);
  EXPECT_FALSE(loaded.secure_only);
  EXPECT_EQ("/keys/a.pem", loaded.key_file);
  EXPECT_FALSE(loaded.enabled().options);

  // A restart of the browser system needs a change of security or secure-only and no open explorer
  // window. The tunnel flag is saved like the others but does not cause one.
  struct Case {
    bool security, secure_only, tunnel;
    size_t explorers;
    int restarts;
  } cases[] = {
      {false, false, true, 0, 0},  // only the tunnel flag
      {false, true, false, 0, 1},  // secure-only changed, no explorer window
      {false, true, false, 1, 0},  // an explorer window is open
      {true, false, false, 0, 1},
  };
  for (const Case &c : cases) {
    Edit([](QRTPrefs &prefs) {
      prefs.security = 0;
      prefs.secure_only = 0;
      prefs.tunnel = 0;
    });
    // A host for each case keeps its restart count apart from the cases before and from host_,
    // which is checked after the loop.
    RecordingHost host;
    host.explorers = c.explorers;
    SecurityPage page(host);
    page.Load();
    page.security = c.security;
    page.secure_only = c.secure_only;
    page.tunnel = c.tunnel;
    page.Save();
    EXPECT_EQ(c.restarts, host.restarts) << c.security << c.secure_only << c.tunnel;
    EXPECT_EQ(c.tunnel, Stored().tunnel != 0);
    // The same flags must also reach the default browse options, not just the preferences.
    FluxOptions *options = FluxOptions_Default();
    FluxSecurityOptions flux{};
    FluxOptions_GetSecurity(options, &flux);
    FluxOptions_Dispose(options);
    EXPECT_EQ(c.secure_only, flux.secure_only != 0);
    EXPECT_EQ(c.tunnel, flux.tunnel != 0);
  }
  // Saving the loaded page of an absent secure layer stores the flags as 0.
  Edit([](QRTPrefs &prefs) { prefs.security = 1; });
  SecurityPage page(host_);
  page.Load();
  // Security is stored as 1 but loaded unchecked, so this save changes it to 0 although nobody
  // edited the page. That counts as a change of security and asks for one restart.
  page.Save();
  EXPECT_EQ(0, Stored().security);
  EXPECT_EQ(1, host_.restarts);

  bool error = false;
  EXPECT_EQ("/c.crt\nwas successfully imported.",
            SecurityPage::ImportResultText("/c.crt", 0, &error));
  EXPECT_FALSE(error);
  EXPECT_EQ("/c.crt\nThis is not a self-signed certificate.",
            SecurityPage::ImportResultText("/c.crt", 20, &error));
  EXPECT_TRUE(error);
  // 20 has a text of its own, while 17 gets the general one.
  EXPECT_EQ("/c.crt\nCannot import certificate file.",
            SecurityPage::ImportResultText("/c.crt", 17, &error));
}

TEST_F(PrefsPagesTest, GeneralStartupAndBrowserChanges) {
  GeneralPage page(host_, browser_);
  page.Load();
  EXPECT_EQ(1, page.startup);
  EXPECT_TRUE(page.netscape_automation);
  page.startup = 2;
  page.Save();
  EXPECT_EQ(1, host_.run_at_startup);
  // The first save made 2 the known value, so a second save without a change must not update the
  // startup entry again.
  page.Save();
  EXPECT_EQ(1, host_.run_at_startup);
  EXPECT_EQ(0, browser_.registrations);
  EXPECT_TRUE(host_.messages.empty());
  page.netscape_automation = false;
  // Switching the automation off also registers the protocols, and the user is told once; the
  // saves above, which left it alone, did neither.
  page.Save();
  EXPECT_EQ(1, browser_.registrations);
  ASSERT_EQ(1u, host_.messages.size());
  EXPECT_EQ(0u, host_.messages[0].find("In order for the Netscape Integration changes"));
  EXPECT_EQ(0, GetProfileIntById(kIdsSectionApplication, kIdsEntryNetscapeAutomation, 1));
  EXPECT_EQ(2, GetProfileIntById(kIdsSectionApplication, kIdsEntryStartup, 1));
}

// The stand-in dial-up service is chosen at the first dial-up call after
// the SDK started (the fixture starts it for each test).
TEST_F(PrefsPagesTest, DialUpEntriesWithAPasswordOnly) {
  // Home has no password and is left out of the list. The other two come back sorted without
  // regard to case, so alpha stands before Office although the phone book has them the other way
  // round.
  std::string book = fwtest::write_sandbox_file(
      "phonebook", "entry Office password\nentry Home\nentry alpha password\n");
  ::setenv("FWSDK_DIALUP_TEST_BACKEND", book.c_str(), 1);
  Edit([](QRTPrefs &prefs) {
    std::strcpy(prefs.dial_up_entry, "OFF");
    prefs.dial_up = 1;
  });
  SchedulingPage page;
  // The list has to be filled before Load, which looks up the stored name in it. OFF finds Office
  // at index 1, as the beginning is compared without regard to case.
  page.FillConnections();
  page.Load();
  ::unsetenv("FWSDK_DIALUP_TEST_BACKEND");
  ASSERT_EQ((std::vector<std::string>{"alpha", "Office"}), page.connections);
  EXPECT_EQ(1, page.connection);  // the first entry beginning with the stored name
  SchedulingPage::Enabled on = page.enabled();
  EXPECT_TRUE(on.dial_up && on.connections && on.hang_up);
  page.dial_up = false;
  EXPECT_FALSE(page.enabled().connections);
  page.dial_up = true;
  page.Save();
  // Saving replaces the short stored name with the full name of the chosen entry.
  EXPECT_STREQ("Office", Stored().dial_up_entry);

  // Without entries everything is off and a save stores an empty name.
  SchedulingPage none;
  // This page loads without FillConnections, so its list is empty and the stored name Office finds
  // no entry.
  none.Load();
  SchedulingPage::Enabled off = none.enabled();
  EXPECT_FALSE(off.dial_up || off.connections || off.hang_up);
  none.Save();
  EXPECT_STREQ("", Stored().dial_up_entry);
  // The dial-up flag outlives the missing entries: its check box is disabled, but the loaded value
  // is saved again.
  EXPECT_EQ(1, Stored().dial_up);
}

}  // namespace
}  // namespace fwc
