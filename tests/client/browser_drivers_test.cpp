#include "browser/browser_drivers.h"

#include <fwsdk/OS.h>
#include <fwsdk/Registry.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "browser_test_seeds.h"
#include "client_test_files.h"
#include "common/fw_test.h"
#include "core/profile_settings.h"

namespace {

using namespace browser_seed;

int type_of(fwc::CBrowser *b) {
  if (b == nullptr) return 0;
  if (dynamic_cast<fwc::CIExplorer *>(b) != nullptr) return fwc::kBrowserInternetExplorer;
  if (dynamic_cast<fwc::CNNavigator *>(b) != nullptr) return fwc::kBrowserNavigator;
  return fwc::kBrowserShell;
}

int stored_type() { return fwc::GetProfileInt("Application", "DefaultBrowser", -1); }

// The choice of the default browser from what the registry store says is
// installed, the profile's remembered type and the application key's
// preferred type.
TEST(BrowserChoice, TheDefaultBrowserFollowsTheRegistryStore) {
  struct Case {
    const char *name;
    bool ie, ie_program, navigator;
    const char *htm;        // "ie", "nav" or "" (no .htm class)
    int remembered;         // Application/DefaultBrowser, -1 unset
    const char *preferred;  // the application key's DefaultBrowser, "" unset
    int expected, expected_stored;
  } cases[] = {
      {"Navigator handles .htm", true, true, true, "nav", -1, "", 2, 2},
      {"Internet Explorer handles .htm", true, true, true, "ie", 0, "", 1, 1},
      {"neither installed", false, false, false, "", -1, "", 3, 3},
      {"only Navigator, .htm unknown", false, false, true, "", -1, "", 2, 2},
      {"IE kept while its program exists", false, true, false, "", 1, "0", 1, 1},
      {"IE's program gone: detected anew", true, false, true, "", 1, "", 2, 2},
      {"the preferred type wins over the remembered", true, true, true, "nav", 2, "1", 1, 1},
      {"the preferred type not installed", false, false, true, "", 3, "1", 2, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(fwtest::sandbox() + "/registry.sqlite3");
    ASSERT_EQ(OS_Init("Ferrowyn", 3, "Nembrix", 0), 0);
    if (c.ie) internet_explorer(c.ie_program);
    if (!c.ie && c.ie_program)
      set("HKEY_CLASSES_ROOT\\htmlfile\\shell\\open\\command", "", program_command("iexplore"));
    if (c.navigator) navigator();
    if (std::string(c.htm) == "ie") html_handler("htmlfile", fwc::kIeClsid);
    if (std::string(c.htm) == "nav") html_handler("NetscapeMarkup", kNavigatorClsid);
    if (c.remembered >= 0) fwc::WriteProfileInt("Application", "DefaultBrowser", c.remembered);
    if (*c.preferred) set(fwc::GetAppRegistryKey(), "DefaultBrowser", c.preferred);

    std::unique_ptr<fwc::CBrowser> browser = fwc::GetDefaultBrowser();
    EXPECT_EQ(type_of(browser.get()), c.expected);
    EXPECT_EQ(stored_type(), c.expected_stored);
    OS_Exit(0);
  }
}

TEST(BrowserChoice, DriversAreInstalledOnlyWithClassAndProgram) {
  EXPECT_FALSE(fwc::CIExplorer().IsInstalled());
  EXPECT_FALSE(fwc::CNNavigator().IsInstalled());
  EXPECT_TRUE(fwc::CBrowser().IsInstalled());
  internet_explorer(false);
  EXPECT_FALSE(fwc::CIExplorer().IsInstalled()) << "the program named by the command is missing";
  internet_explorer(true);
  EXPECT_TRUE(fwc::CIExplorer().IsInstalled());
  // The class is registered but its CLSID key is gone.
  ASSERT_EQ(
      WinOSRegistry_DeleteKey((std::string("HKEY_CLASSES_ROOT\\CLSID\\") + fwc::kIeClsid).c_str()),
      0);
  EXPECT_FALSE(fwc::CIExplorer().IsInstalled());
}

TEST(BrowserProxies, InternetExplorerSettings) {
  struct Case {
    const char *server, *override_text;
    const char *ftp_host;
    int ftp_port;
    const char *http_host;
    int http_port;
    const char *exceptions;
  } cases[] = {
      {"ftp=fw1:21;http=px:8080", "", "fw1", 21, "px", 8080, ""},
      {"http=px:8080;ftp=fw1:21", "*.lan;<local>", "fw1", 21, "px", 8080, "*.lan"},
      {"px:8080", "", "px", 8080, "px", 8080, ""},
      {"http=px:3128", "<local>", "", 0, "px", 3128, "<local>"},
      {"px:8080", "a;b;<local>", "px", 8080, "px", 8080, "a;b"},
  };
  const std::string key =
      "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.server);
    set(key, "ProxyServer", c.server);
    set(key, "ProxyOverride", c.override_text);
    fwc::BrowserProxySettings s;
    ASSERT_TRUE(fwc::CIExplorer().GetProxySettings(&s));
    EXPECT_STREQ(s.ftpHost, c.ftp_host);
    EXPECT_EQ(s.ftpPort, c.ftp_port);
    EXPECT_STREQ(s.httpHost, c.http_host);
    EXPECT_EQ(s.httpPort, c.http_port);
    EXPECT_STREQ(s.exceptions, c.exceptions);
  }
  set(key, "ProxyServer", "");
  fwc::BrowserProxySettings s;
  EXPECT_FALSE(fwc::CIExplorer().GetProxySettings(&s));
}

TEST(BrowserProxies, ThePlainBrowserReadsTheProxyVariables) {
  struct Case {
    const char *http, *ftp, *no_proxy;
    bool found;
    const char *http_host;
    int http_port;
    const char *ftp_host;
    int ftp_port;
  } cases[] = {
      {"http://px.lan:3128/", nullptr, nullptr, true, "px.lan", 3128, "", 0},
      {"http://user:pw@px:8080", "fw:2121", "localhost,.lan", true, "px", 8080, "fw", 2121},
      {nullptr, nullptr, nullptr, false, "", 0, "", 0},
      {"", nullptr, nullptr, false, "", 0, "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.http ? c.http : "(none)");
    auto put = [](const char *name, const char *value) {
      if (value)
        ::setenv(name, value, 1);
      else
        ::unsetenv(name);
    };
    put("http_proxy", c.http);
    put("ftp_proxy", c.ftp);
    put("no_proxy", c.no_proxy);
    fwc::BrowserProxySettings s;
    EXPECT_EQ(fwc::CBrowser().GetProxySettings(&s), c.found);
    EXPECT_STREQ(s.httpHost, c.http_host);
    EXPECT_EQ(s.httpPort, c.http_port);
    EXPECT_STREQ(s.ftpHost, c.ftp_host);
    EXPECT_EQ(s.ftpPort, c.ftp_port);
    EXPECT_STREQ(s.exceptions, c.no_proxy ? c.no_proxy : "");
  }
  ::unsetenv("http_proxy");
  ::unsetenv("ftp_proxy");
  ::unsetenv("no_proxy");
}

TEST(BrowserPages, ThePlainBrowserAppendsThePostTextOnlyWhenItsLengthFits) {
  Stand_ins stand_ins(false);
  fwc::CBrowser plain;
  plain.OpenURL("http://127.0.0.1/r", "a=1", -1);
  plain.OpenURL("http://127.0.0.1/r", "a=1", 2);
  plain.OpenURL("http://127.0.0.1/r", "a=1", 3);
  plain.OpenURL("http://127.0.0.1/r", nullptr, -1);
  plain.OpenURLWithQuery("http://127.0.0.1/q", "x=2");
  EXPECT_EQ(stand_ins.opened,
            (std::vector<std::string>{"http://127.0.0.1/r?a=1", "http://127.0.0.1/r",
                                      "http://127.0.0.1/r?a=1", "http://127.0.0.1/r",
                                      "http://127.0.0.1/q?x=2"}));
}

TEST(BrowserPages, NavigatorSendsShortQueriesAsPostDataAndLongOnesThroughAReportPage) {
  ASSERT_EQ(OS_Init("Ferrowyn", 3, "Nembrix", 0), 0);
  Stand_ins stand_ins(true);
  std::string report;
  {
    fwc::CNNavigator navigator;
    navigator.OpenURLWithQuery("http://127.0.0.1/report", std::string(149, 'q'));
    ASSERT_EQ(stand_ins.transport.calls.size(), 2u);
    EXPECT_EQ(stand_ins.transport.calls[0].topic, "WWW_Activate");
    EXPECT_EQ(stand_ins.transport.calls[0].item, "4294967295,0");
    const auto &open = stand_ins.transport.calls[1];
    EXPECT_EQ(open.service, "NETSCAPE");
    EXPECT_EQ(open.topic, "WWW_OpenURL");
    EXPECT_EQ(fwc::ReadDdeQCS(fwc::DdeField(open.item, 1)), "http://127.0.0.1/report");
    EXPECT_EQ(fwc::ReadDdeQCS(fwc::DdeField(open.item, 5)), std::string(149, 'q'));
    EXPECT_EQ(fwc::DdeField(open.item, 7).rfind("NSTEST", 0), 0u) << open.item;

    navigator.OpenURLWithQuery("http://127.0.0.1/report", std::string(150, 'q'));
    ASSERT_EQ(stand_ins.transport.calls.size(), 4u);
    const auto &page = stand_ins.transport.calls[3];
    report = fwc::ReadDdeQCS(fwc::DdeField(page.item, 1));
    EXPECT_EQ(std::filesystem::path(report).filename(), "Report.html");
    EXPECT_EQ(fwc::DdeField(page.item, 5), "") << "no post data with the page";
    EXPECT_EQ(fwtest::read_whole_file(report),
              "<html>\n<head>\n<META HTTP-EQUIV=\"Refresh\" CONTENT=\"0;\nURL=http://127.0.0.1/"
              "report?" +
                  std::string(150, 'q') + "\">\n</head>\n</html>\n");
  }
  EXPECT_FALSE(std::filesystem::exists(report)) << "the driver deletes its report page";
  OS_Exit(0);
}

TEST(BrowserPages, NavigatorVersionsFromTheLink) {
  Stand_ins stand_ins(true);
  struct Case {
    uint32_t answer;
    const char *text;
  } cases[] = {{0x00010000, "3.0"}, {0x00010001, "3.1"}, {0x00020005, "4.0"}, {0x00030002, "3.2"}};
  for (const Case &c : cases) {
    stand_ins.transport.version = c.answer;
    EXPECT_EQ(fwc::CNNavigator().GetVersion(), c.text);
  }
  // Without Navigator's automation server nothing is asked.
  fwc::SetBrowserServices({});
  stand_ins.transport.calls.clear();
  EXPECT_EQ(fwc::CNNavigator().GetVersion(), "");
  EXPECT_TRUE(stand_ins.transport.calls.empty());
}

class RecordingIe : public fwc::IeAutomation {
 public:
  struct Log {
    bool busy = false;
    int stops = 0;
    std::string url, headers;
    std::vector<uint8_t> post;
  };
  explicit RecordingIe(Log *log) : log_(log) {}
  std::string Name() override { return "Microsoft Internet Explorer"; }
  void SetVisible(bool) override {}
  void BringToFront() override {}
  bool Busy() override { return log_->busy; }
  void Stop() override { ++log_->stops; }
  void Navigate(const std::string &url, const std::vector<uint8_t> &post,
                const std::string &headers) override {
    log_->url = url;
    log_->post = post;
    log_->headers = headers;
  }

 private:
  Log *log_;
};

TEST(BrowserPages, InternetExplorerNavigatesWithFormPostsAndStopsForFiles) {
  fwc::CIExplorer without;
  EXPECT_FALSE(without.OpenURL("http://127.0.0.1/", nullptr, -1));
  EXPECT_NE(fwtest::take_debug_output().find("verify_ole_interface: CreateDispatch failed"),
            std::string::npos);

  RecordingIe::Log log;
  fwc::BrowserServices services;
  services.make_ie_automation = [&log] { return std::make_unique<RecordingIe>(&log); };
  fwc::SetBrowserServices(std::move(services));
  fwc::CIExplorer ie;
  EXPECT_EQ(ie.GetName(), "Microsoft Internet Explorer");
  ASSERT_TRUE(ie.OpenURL("http://127.0.0.1/form", "a=1&b=2", -1));
  EXPECT_EQ(std::string(log.post.begin(), log.post.end()), "a=1&b=2");
  EXPECT_EQ(log.headers, "Content-Type: application/x-www-form-urlencoded\r\n");
  ASSERT_TRUE(ie.OpenURL("http://127.0.0.1/plain", nullptr, -1));
  EXPECT_TRUE(log.post.empty());
  EXPECT_EQ(log.headers, "");
  log.busy = true;
  ie.OpenURL("http://127.0.0.1/busy", nullptr, -1);
  EXPECT_EQ(log.stops, 0);
  ie.OpenURL("FILE:///tmp/x.html", nullptr, -1);
  EXPECT_EQ(log.stops, 1);
  fwc::SetBrowserServices({});
}

}  // namespace
