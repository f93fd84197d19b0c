/*
 * Checks how the program becomes the handler of its link schemes and how it gives them up again.
 * The first tests call the registration functions directly on a mimeapps.list and a desktop file
 * in the sandbox and compare the resulting text. The later ones go through the browser set-up with
 * a TestSetupHost that hands out the same sandbox folders, so the outcome can be read back from
 * those files and from the registry. They run between OS_Init and OS_Exit, and seed the registry
 * after OS_Init. The intercept setting decides, in the desktop's list and in Navigator's keys,
 * whether ftp links are claimed.
 */
#include "browser/browser_setup.h"

#include <fwsdk/OS.h>
#include <fwsdk/Registry.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "browser/browser_drivers.h"
#include "browser/browser_prefs_hooks.h"
#include "browser/scheme_registration.h"
#include "browser_test_seeds.h"
#include "client_test_files.h"
#include "common/fw_test.h"
#include "common/sync_count.h"
#include "core/profile_settings.h"
#include "res/string_ids.h"

namespace {

using namespace browser_seed;

// One string serves twice: as the entry in the lines of mimeapps.list and as the file name under
// data/applications.
const std::string kOurs = fwc::kDesktopFileId;

// Data folder first, then config: the desktop file lands below the first, and mimeapps.list in the
// second, where mimeapps() reads it.
fwc::SchemeFolders sandbox_folders() {
  return {fwtest::sandbox() + "/data", fwtest::sandbox() + "/config"};
}

std::string mimeapps() {
  return fwtest::read_whole_file(fwtest::sandbox() + "/config/mimeapps.list");
}

// Each case registers, registers again and unregisters on one starting list. In the second case an
// ftp line exists, so this program goes in front of filezilla.desktop and the line keeps its
// place. There is no ftpu line, so a new one is added at the end of [Default Applications], after
// the shortcut line and before the blank line that precedes the next section. The http line and
// the other section come through untouched.
TEST(SchemeRegistration, RegisterAndRemoveKeepOtherProgramsLines) {
  struct Case {
    const char *name;
    // An empty text in "before" means that the case starts without a list file, not with an empty
    // one.
    std::string before, registered;
    std::string after;  // after removal; "=" means exactly the text before
    int syncs;          // made by the registration: the new desktop file, and a list it replaced
  } cases[] = {
      {"no file yet", "",
       "[Default Applications]\nx-scheme-handler/ftp=" + kOurs + ";\nx-scheme-handler/ftpu=" +
           kOurs + ";\nx-scheme-handler/qrt=" + kOurs + ";\nx-scheme-handler/qrtu=" + kOurs +
           ";\nx-scheme-handler/zvx=" + kOurs + ";\napplication/x-mswinurl=" + kOurs + ";\n",
       "[Default Applications]\n", 1},
      {"other programs handle ftp, http and shortcut files",
       "[Default Applications]\nx-scheme-handler/ftp=filezilla.desktop;\n"
       "x-scheme-handler/http=firefox.desktop;\napplication/x-mswinurl=wine-url.desktop;\n"
       "\n[Added Associations]\ntext/plain=vim.desktop;\n",
       "[Default Applications]\nx-scheme-handler/ftp=" + kOurs +
           ";filezilla.desktop;\n"
           "x-scheme-handler/http=firefox.desktop;\n"
           "application/x-mswinurl=" +
           kOurs + ";wine-url.desktop;\nx-scheme-handler/ftpu=" + kOurs +
           ";\nx-scheme-handler/qrt=" + kOurs + ";\nx-scheme-handler/qrtu=" + kOurs +
           ";\nx-scheme-handler/zvx=" + kOurs +
           ";\n\n[Added Associations]\ntext/plain=vim.desktop;\n",
       "[Default Applications]\nx-scheme-handler/ftp=filezilla.desktop;\n"
       "x-scheme-handler/http=firefox.desktop;\napplication/x-mswinurl=wine-url.desktop;\n"
       "\n[Added Associations]\ntext/plain=vim.desktop;\n",
       2},
      {"no default section, another section first",
       "[Added Associations]\nx-scheme-handler/ftp=gftp.desktop;\n",
       "[Added Associations]\nx-scheme-handler/ftp=gftp.desktop;\n[Default Applications]\n"
       "x-scheme-handler/ftp=" +
           kOurs + ";\nx-scheme-handler/ftpu=" + kOurs + ";\nx-scheme-handler/qrt=" + kOurs +
           ";\nx-scheme-handler/qrtu=" + kOurs + ";\nx-scheme-handler/zvx=" + kOurs +
           ";\napplication/x-mswinurl=" + kOurs + ";\n",
       "[Added Associations]\nx-scheme-handler/ftp=gftp.desktop;\n[Default Applications]\n", 2},
  };
  // The folder name has a space and nothing here creates the program file, so registration has to
  // accept a path that needs quoting and need not exist.
  const std::string program = fwtest::sandbox() + "/bin dir/fwclient";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(fwtest::sandbox() + "/config/mimeapps.list");
    if (!c.before.empty()) fwtest::write_sandbox_file("config/mimeapps.list", c.before);
    {
      // The counter lives for this block alone, so it covers one registration. The first case
      // expects 1, as there was no list to replace; the other two expect 2.
      fwtest::SyncCounter syncs;
      ASSERT_TRUE(fwc::RegisterSchemeHandler(sandbox_folders(), program));
      EXPECT_EQ(syncs.count(), c.syncs);
    }
    EXPECT_EQ(mimeapps(), c.registered);
    EXPECT_TRUE(fwc::IsSchemeHandlerRegistered(sandbox_folders()));
    // Registering again changes nothing, and writes and syncs nothing.
    const std::string list = fwtest::sandbox() + "/config/mimeapps.list";
    // Equal text alone would not reveal a list that was rewritten with the same content, so the
    // file time and the sync count are compared as well.
    const auto written = std::filesystem::last_write_time(list);
    {
      fwtest::SyncCounter syncs;
      ASSERT_TRUE(fwc::RegisterSchemeHandler(sandbox_folders(), program));
      EXPECT_EQ(syncs.count(), 0);
    }
    EXPECT_EQ(mimeapps(), c.registered);
    EXPECT_EQ(std::filesystem::last_write_time(list), written);

    // Removal takes out this program's entries and drops a line that has no other handler left.
    // The section heading stays even where registration added it, so the first case ends with a
    // list holding just the heading and not without a file.
    ASSERT_TRUE(fwc::UnregisterSchemeHandler(sandbox_folders()));
    EXPECT_EQ(mimeapps(), c.after);
    EXPECT_FALSE(fwc::IsSchemeHandlerRegistered(sandbox_folders()));
    // The next case depends on this: if the desktop file were still there, its registration would
    // have one file less to write and the expected sync count would not be reached.
    EXPECT_FALSE(std::filesystem::exists(fwtest::sandbox() + "/data/applications/" + kOurs));
  }
}

TEST(SchemeRegistration, TheDesktopFileHandsTheURLOverAfterTheSwitches) {
  const std::string program = fwtest::sandbox() + "/bin dir/fw\"client";
  ASSERT_TRUE(fwc::RegisterSchemeHandler(sandbox_folders(), program));
  std::string text = fwtest::read_whole_file(fwtest::sandbox() + "/data/applications/" + kOurs);
  // The path goes through two layers. Quoting puts a backslash before the double quote, and the
  // string escaping of desktop files doubles that backslash, so two backslashes stand before the
  // quote in the file. The line breaks at both ends of the searched text make sure that Exec
  // starts a line and that nothing follows %u. By convention -- ends the switches, so a link after
  // it is not read as one.
  EXPECT_NE(text.find("\nExec=\"" + fwtest::sandbox() + "/bin dir/fw\\\\\"client\" -- %u\n"),
            std::string::npos)
      << text;
  // The five schemes and the shortcut type stand in the same order as the lines a registration
  // writes into a new list.
  EXPECT_NE(text.find("MimeType=x-scheme-handler/ftp;x-scheme-handler/ftpu;x-scheme-handler/qrt;"
                      "x-scheme-handler/qrtu;x-scheme-handler/zvx;application/x-mswinurl;\n"),
            std::string::npos);
  // Arguments of letters, digits, slashes, dots, dashes and underscores stay bare; a space,
  // semicolon or apostrophe is enough to bring on the quotes. Inside them a dollar sign or
  // backquote gets two backslashes, a percent sign is doubled so that it is not taken for a field
  // code such as %u, and one backslash becomes four: quoting makes it two, and the file's string
  // escaping doubles those.
  struct Case {
    const char *argument, *quoted;
  } cases[] = {{"/usr/bin/fwclient", "/usr/bin/fwclient"},
               {"/opt/fw-1.2/fw_client", "/opt/fw-1.2/fw_client"},
               {"/a b/fwclient", "\"/a b/fwclient\""},
               {"/a;b/x'y", "\"/a;b/x'y\""},
               {"/a b/$HOME`x`", "\"/a b/\\\\$HOME\\\\`x\\\\`\""},
               {"/50%/c\\d", "\"/50%%/c\\\\\\\\d\""}};
  for (const Case &c : cases) EXPECT_EQ(fwc::QuoteExecArgument(c.argument), c.quoted);
  // A mimeapps.list with another program's lines only is left as it is.
  ASSERT_TRUE(fwc::UnregisterSchemeHandler(sandbox_folders()));
  // This line has no closing semicolon, unlike those a registration writes, so a removal that
  // rewrote the list in its own style would fail the comparison.
  const std::string others = "[Default Applications]\nx-scheme-handler/ftp=other.desktop\n";
  fwtest::write_sandbox_file("config/mimeapps.list", others);
  // The removal before this one already took the desktop file away, so here there is neither a
  // file nor an entry to remove, and the call still has to succeed.
  ASSERT_TRUE(fwc::UnregisterSchemeHandler(sandbox_folders()));
  EXPECT_EQ(mimeapps(), others);
}

// The desktop's default web browser by name: the first list that names
// http counts, the first of its desktop files that is there gives the Name
// of its [Desktop Entry] group.
TEST(SchemeRegistration, TheDesktopsDefaultBrowserIsNamedByItsDesktopFile) {
  const std::string root = fwtest::sandbox() + "/defaults";
  // Makes the parent folders first, because the loop below deletes the user and system folders
  // before each case.
  auto put = [](const std::string &relative, const std::string &text) {
    std::filesystem::create_directories(
        std::filesystem::path(fwtest::sandbox() + "/" + relative).parent_path());
    fwtest::write_sandbox_file(relative, text);
  };
  // The first group holds the folders searched for a mimeapps.list, in order of precedence; the
  // second holds those searched for the desktop files that a list names.
  const fwc::DesktopDefaultsFolders folders{{root + "/user", root + "/system", root + "/apps"},
                                            {root + "/apps", root + "/more"}};
  // Three names here must not win: the one in the action group that comes first, the German one,
  // and the right one with its surrounding blanks. The expected result is "Firefox ESR" without
  // the blank at its end.
  put("defaults/apps/firefox-esr.desktop",
      "[Desktop Action new]\nName=New Window\n"
      "[Desktop Entry]\nName[de]=Feuerfuchs\nName = Firefox ESR \n");
  put("defaults/more/other.desktop", "[Desktop Entry]\nName=Other\n");
  struct Case {
    // A null user or system text means that this folder has no list in that case; an empty name
    // means that no default browser was found.
    const char *user, *system, *name;
  } cases[] = {
      // No list, or none that names http.
      {nullptr, nullptr, ""},
      {"[Default Applications]\nx-scheme-handler/ftp=other.desktop;\n", nullptr, ""},
      // The user's list, its first desktop file that is there.
      {"[Default Applications]\nx-scheme-handler/http=gone.desktop;firefox-esr.desktop;\n",
       "[Default Applications]\nx-scheme-handler/http=other.desktop\n", "Firefox ESR"},
      // A line of another section is no default.
      {"[Added Associations]\nx-scheme-handler/http=firefox-esr.desktop;\n",
       "[Default Applications]\nx-scheme-handler/http=other.desktop\n", "Other"},
      // A list naming only what is not there leaves it to the next list.
      {"[Default Applications]\nx-scheme-handler/http=gone.desktop\n",
       "[Default Applications]\nx-scheme-handler/http=other.desktop\n", "Other"},
      // A path is no desktop file id.
      {"[Default Applications]\nx-scheme-handler/http=../more/other.desktop\n", nullptr, ""},
  };
  for (const Case &c : cases) {
    // Both folders go, so that a list from the case before cannot answer for one that this case
    // leaves out.
    std::filesystem::remove_all(root + "/user");
    std::filesystem::remove_all(root + "/system");
    if (c.user != nullptr) put("defaults/user/mimeapps.list", c.user);
    if (c.system != nullptr) put("defaults/system/mimeapps.list", c.system);
    // In the third case gone.desktop is in neither application folder, so the search moves on
    // along the same line to firefox-esr.desktop and never needs the system list. In the last case
    // the path, taken from the apps folder, would lead to the existing more/other.desktop; the
    // empty result therefore shows that the entry itself is refused, not that its file is missing.
    EXPECT_EQ(fwc::DesktopDefaultHandlerName(folders, "http"), c.name)
        << (c.user ? c.user : "-") << " / " << (c.system ? c.system : "-");
  }
  // The plain browser's name is the one the desktop's own lists give.
  ::setenv("XDG_CONFIG_DIRS", (root + "/system").c_str(), 1);
  ::setenv("XDG_DATA_DIRS", (root + "/none").c_str(), 1);
  // The last case left no system folder, and nothing here makes the folder "none", so the two
  // variables contribute neither a list nor a desktop file. The name has to come from the two
  // files written next.
  put("data/applications/firefox-esr.desktop", "[Desktop Entry]\nName=Firefox ESR\n");
  put("config/mimeapps.list",
      "[Default Applications]\nx-scheme-handler/http=firefox-esr.desktop\n");
  EXPECT_EQ(fwc::CBrowser().GetName(), "Firefox ESR");
  ::unsetenv("XDG_CONFIG_DIRS");
  ::unsetenv("XDG_DATA_DIRS");
}

// The set-up's application: a program path in the sandbox, the default
// browser it is given, and what it was asked to do.
class TestSetupHost : public fwc::BrowserSetupHost {
 public:
  // Takes ownership; a browser set earlier is destroyed here, so pointers got from Browser()
  // before this call are no longer valid. The count lets a test see that each set-up chose a
  // browser, even when it did nothing else.
  void SetBrowser(std::unique_ptr<fwc::CBrowser> browser) override {
    browser_ = std::move(browser);
    ++browsers_set;
  }
  // Null until the first SetBrowser; the host keeps ownership.
  fwc::CBrowser *Browser() override { return browser_.get(); }
  void ShowWelcomeDialog() override { ++welcomes; }
  void SetSaveSettings(bool on) override { save_settings = on; }
  std::string ProgramPath() override { return program; }
  fwc::SchemeFolders Folders() override { return sandbox_folders(); }

  // A real, empty file made when the host is constructed. Tests put another path here to play a
  // copy of the program started from elsewhere.
  std::string program = fwtest::write_sandbox_file("fwclient", "");
  int browsers_set = 0, welcomes = 0;
  // Starts as true so that the removal's switch to false can be seen.
  bool save_settings = true;

 private:
  std::unique_ptr<fwc::CBrowser> browser_;
};

// FakeNavigatorAutomation stores its registrations under this same key, so protocol() reads back
// what the set-up registered through it.
const std::string kProtocols = fwc::kNavigatorAutomationProtocolsKey;

// A missing entry reads as the empty string, which is how the tests below recognise a scheme that
// is not registered.
std::string protocol(const char *scheme) { return fwc::GetRegistryString(kProtocols, scheme, ""); }

// Writes the setting behind "Intercept FTP links": 1 claims ftp links, 0 leaves them to others.
// The tests call it after OS_Init.
void set_netscape_automation(int value) {
  fwc::WriteProfileIntById(fwc::kIdsSectionApplication, fwc::kIdsEntryNetscapeAutomation, value);
}

// The setting picks the Navigator entry that counts: ftp with 1, ftpu with 0. So {1, null, ours}
// is out of date while {0, null, ours} is current, whatever the other entry holds. The last row
// shows that the name is compared with regard to case.
TEST(BrowserIntegration, IsCurrentChecksNavigatorsFtpOrFtpuHandler) {
  ASSERT_EQ(OS_Init("Ferrowyn", 3, "Nembrix", 0), 0);
  TestSetupHost host;
  EXPECT_FALSE(fwc::IsBrowserIntegrationCurrent(host)) << "not the desktop's handler";
  ASSERT_TRUE(fwc::RegisterSchemeHandler(sandbox_folders(), host.program));
  EXPECT_TRUE(fwc::IsBrowserIntegrationCurrent(host)) << "without Navigator";
  // Up to here Navigator is absent and the desktop's registration alone decides; from here on its
  // protocol entries count too.
  navigator();
  const std::string ours = fwc::HandlerProgId();
  EXPECT_EQ(ours, "Ferrowyn.Application");
  struct Case {
    int automation;
    const char *ftp, *ftpu;
    bool current;
  } cases[] = {
      {1, "Ferrowyn.Application", nullptr, true},
      {1, nullptr, "Ferrowyn.Application", false},
      {1, "Other.Application", "Ferrowyn.Application", false},
      {0, nullptr, "Ferrowyn.Application", true},
      {0, "Ferrowyn.Application", nullptr, false},
      {0, nullptr, "ferrowyn.application", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.automation) + " " + (c.ftp ? c.ftp : "-") + " " +
                 (c.ftpu ? c.ftpu : "-"));
    // A null column stands for a missing entry, so entries of the case before have to go first.
    WinOSRegistry_DeleteKey(kProtocols.c_str());
    set_netscape_automation(c.automation);
    if (c.ftp) set(kProtocols, "ftp", c.ftp);
    if (c.ftpu) set(kProtocols, "ftpu", c.ftpu);
    // The last argument says whether ftp links are claimed too. It agrees with the setting here,
    // so the desktop's part is in order and Navigator's entries decide the result.
    ASSERT_TRUE(fwc::RegisterSchemeHandler(sandbox_folders(), host.program, c.automation != 0));
    EXPECT_EQ(fwc::IsBrowserIntegrationCurrent(host), c.current);
    // The desktop's ftp handler that does not follow the setting makes
    // the integration out of date.
    ASSERT_TRUE(fwc::RegisterSchemeHandler(sandbox_folders(), host.program, c.automation == 0));
    EXPECT_FALSE(fwc::IsBrowserIntegrationCurrent(host));
  }
  OS_Exit(0);
}

// "Intercept FTP links" off: the program stays the handler of its own
// schemes and gives up ftp links to whoever is next in the desktop's list;
// on again, it takes them back.
TEST(BrowserIntegration, FtpLinksFollowTheInterceptSetting) {
  ASSERT_EQ(OS_Init("Ferrowyn", 3, "Nembrix", 0), 0);
  TestSetupHost host;
  // With another ftp handler in the list, the test can see both that this program is put in front
  // of it and that it is left alone on the line afterwards.
  fwtest::write_sandbox_file("config/mimeapps.list",
                             "[Default Applications]\nx-scheme-handler/ftp=filezilla.desktop;\n");
  set_netscape_automation(1);
  fwc::RegisterNetscapeProtocols(host);
  EXPECT_NE(mimeapps().find("x-scheme-handler/ftp=" + kOurs + ";filezilla.desktop;\n"),
            std::string::npos)
      << mimeapps();
  EXPECT_TRUE(fwc::IsSchemeHandlerRegistered(sandbox_folders(), true));

  set_netscape_automation(0);
  fwc::RegisterNetscapeProtocols(host);
  const std::string off = mimeapps();
  // The match is on the whole value, so it would fail if this program still stood in front of
  // filezilla.desktop.
  EXPECT_NE(off.find("x-scheme-handler/ftp=filezilla.desktop;\n"), std::string::npos) << off;
  for (const char *scheme : {"ftpu", "qrt", "qrtu", "zvx"})
    EXPECT_NE(off.find(std::string("x-scheme-handler/") + scheme + "=" + kOurs + ";"),
              std::string::npos)
        << scheme << "\n"
        << off;
  // The same list gives two answers: complete when ftp links are not wanted, incomplete when they
  // are.
  EXPECT_TRUE(fwc::IsSchemeHandlerRegistered(sandbox_folders(), false));
  EXPECT_FALSE(fwc::IsSchemeHandlerRegistered(sandbox_folders(), true));

  // Nobody else takes ftp links: the line goes.
  fwtest::write_sandbox_file("config/mimeapps.list", "");
  // Switched on first, so that there is an ftp line holding this program alone for the second call
  // to remove.
  set_netscape_automation(1);
  fwc::RegisterNetscapeProtocols(host);
  set_netscape_automation(0);
  fwc::RegisterNetscapeProtocols(host);
  // The equals sign matters: without it the search would also find the ftpu line, which stays.
  EXPECT_EQ(mimeapps().find("x-scheme-handler/ftp="), std::string::npos) << mimeapps();
  OS_Exit(0);
}

TEST(BrowserIntegration, SetUpRegistersNavigatorsProtocolsAndTheDesktopHandler) {
  ASSERT_EQ(OS_Init("Ferrowyn", 3, "Nembrix", 0), 0);
  Stand_ins stand_ins(true);
  navigator();
  set(kProtocols, "ftp", "Other.Application");
  // Navigator's ftp entry was just given to another program; with the setting at 0 the set-up
  // clears it all the same and registers the four other schemes.
  set_netscape_automation(0);
  TestSetupHost host;
  // Both flags are off. The registration still runs because nothing is set up yet, and with the
  // last flag off no welcome is shown.
  ASSERT_EQ(fwc::SetUpWebBrowsers(host, false, false), 0);
  EXPECT_EQ(protocol("ftp"), "") << "removed with NetscapeAutomation 0";
  for (const char *scheme : {"ftpu", "qrt", "qrtu", "zvx"})
    EXPECT_EQ(protocol(scheme), "Ferrowyn.Application") << scheme;
  EXPECT_TRUE(fwc::IsSchemeHandlerRegistered(sandbox_folders(), false));
  EXPECT_EQ(host.browsers_set, 1);
  EXPECT_EQ(host.welcomes, 0);
  EXPECT_TRUE(fwc::IsSetUpForThisExecutable(host));

  // A second start from the same program only chooses the browser: the
  // desktop's list is not written again.
  const std::string list = fwtest::sandbox() + "/config/mimeapps.list";
  const auto written = std::filesystem::last_write_time(list);
  const std::string kept = mimeapps();
  // Moves the file time back an hour, so that even a rewrite with the same text in the same
  // instant would show as a changed time.
  std::filesystem::last_write_time(list, written - std::chrono::hours(1));
  ASSERT_EQ(fwc::SetUpWebBrowsers(host, false, false), 0);
  EXPECT_EQ(mimeapps(), kept);
  EXPECT_EQ(std::filesystem::last_write_time(list), written - std::chrono::hours(1));
  EXPECT_EQ(host.browsers_set, 2);
  // One whose desktop no longer hands it the links sets them up again.
  fwtest::write_sandbox_file("config/mimeapps.list", "[Default Applications]\n");
  // Navigator's entries and the program path are as before; losing the desktop's list is enough to
  // make the set-up count as missing.
  EXPECT_FALSE(fwc::IsSetUpForThisExecutable(host));
  ASSERT_EQ(fwc::SetUpWebBrowsers(host, false, false), 0);
  EXPECT_TRUE(fwc::IsSchemeHandlerRegistered(sandbox_folders(), false));
  EXPECT_EQ(host.browsers_set, 3);

  // A copy elsewhere runs the whole set-up again, the welcome only when
  // asked.
  host.program = fwtest::write_sandbox_file("copy-of-fwclient", "");
  // The list still names this program, but the path it runs from is a different one, and that
  // alone calls for a new set-up.
  EXPECT_FALSE(fwc::IsSetUpForThisExecutable(host));
  ASSERT_EQ(fwc::SetUpWebBrowsers(host, false, true), 0);
  EXPECT_TRUE(fwc::IsSchemeHandlerRegistered(sandbox_folders(), false));
  EXPECT_EQ(host.welcomes, 1);
  OS_Exit(0);
}

TEST(BrowserIntegration, WithoutNavigatorSetUpSucceedsAndReportsTheRegistrations) {
  ASSERT_EQ(OS_Init("Ferrowyn", 3, "Nembrix", 0), 0);
  // Passing false leaves out the automation object, and navigator() is not called either, so no
  // scheme can be registered with Navigator. The set-up reports that for each of the five in the
  // debug output, still returns 0 and registers with the desktop.
  Stand_ins stand_ins(false);
  TestSetupHost host;
  // Discards earlier output, so the messages found below come from this set-up.
  fwtest::take_debug_output();
  EXPECT_EQ(fwc::SetUpWebBrowsers(host, true, false), 0);
  std::string log = fwtest::take_debug_output();
  for (const char *scheme : {"ftp", "ftpu", "qrt", "qrtu", "zvx"})
    EXPECT_NE(log.find(std::string("Netscape Registration of ") + scheme + " protocol failed."),
              std::string::npos)
        << scheme;
  EXPECT_TRUE(fwc::IsSchemeHandlerRegistered(sandbox_folders()));
  OS_Exit(0);
}

// The preference pages import the proxy settings of the browser the
// program drives (here the plain one, which reads the environment).
TEST(BrowserIntegration, ThePreferencePagesImportTheDefaultBrowsersProxies) {
  ASSERT_EQ(OS_Init("Ferrowyn", 3, "Nembrix", 0), 0);
  TestSetupHost host;
  // No set-up runs in this test, so the host is given its browser by hand; the hooks reach it
  // through the host.
  host.SetBrowser(std::make_unique<fwc::CBrowser>());
  fwc::BrowserPrefsHooks hooks(host);
  ::setenv("http_proxy", "http://px.lan:3128/", 1);
  ::setenv("ftp_proxy", "fw:2121", 1);
  ::setenv("no_proxy", "localhost,.lan", 1);
  fwc::ImportedProxySettings settings;
  // The values show both accepted forms: a full URL, from which the scheme and the closing slash
  // are dropped, and a bare host:port. The exceptions are passed on unchanged.
  EXPECT_TRUE(hooks.GetProxySettings(settings));
  EXPECT_EQ(settings.http_host, "px.lan");
  EXPECT_EQ(settings.http_port, 3128);
  EXPECT_EQ(settings.ftp_host, "fw");
  EXPECT_EQ(settings.ftp_port, 2121);
  EXPECT_EQ(settings.exceptions, "localhost,.lan");
  ::unsetenv("http_proxy");
  ::unsetenv("ftp_proxy");
  ::unsetenv("no_proxy");
  // The same settings object is used again, so the call has to clear the host left in it as well
  // as return false.
  EXPECT_FALSE(hooks.GetProxySettings(settings));
  EXPECT_TRUE(settings.http_host.empty());
  OS_Exit(0);
}

TEST(BrowserIntegration, SetUpAndRemovalLeaveOtherProgramsHandlers) {
  ASSERT_EQ(OS_Init("Ferrowyn", 3, "Nembrix", 0), 0);
  Stand_ins stand_ins(true);
  navigator();
  TestSetupHost host;
  // Another program's ftp handler in the classes keys and in Navigator.
  std::string other = "\"";
  other += fwtest::write_sandbox_file("otherftp", "");
  other += "\" \"%1\"";
  set("HKEY_CLASSES_ROOT\\ftp\\shell\\open\\command", "", other);
  // The command names another program's file, so even this full set-up must leave the key as it
  // is.
  ASSERT_EQ(fwc::SetUpWebBrowsers(host, true, false), 0);
  EXPECT_EQ(fwc::GetRegistryString("HKEY_CLASSES_ROOT\\ftp\\shell\\open\\command", "", ""), other);
  set(kProtocols, "qrt", "Other.Application");

  // By now qrt belongs to another program although the set-up had registered it. Removal looks at
  // who owns an entry and leaves that one, while this program's own entries and its App Paths
  // entry go.
  ASSERT_EQ(fwc::UnSetUpWebBrowsers(host), 0);
  EXPECT_FALSE(host.save_settings);
  EXPECT_EQ(fwc::GetRegistryString("HKEY_CLASSES_ROOT\\ftp\\shell\\open\\command", "", ""), other);
  EXPECT_EQ(protocol("qrt"), "Other.Application");
  for (const char *scheme : {"ftp", "ftpu", "qrtu"}) EXPECT_EQ(protocol(scheme), "") << scheme;
  EXPECT_EQ(fwc::GetRegistryString(fwc::AppPathsKey(), "", ""), "");
  EXPECT_FALSE(fwc::IsSchemeHandlerRegistered(sandbox_folders()));

  // An ftp handler this program left behind goes with the next full set-up.
  set("HKEY_CLASSES_ROOT\\ftp\\shell\\open\\command", "", "\"" + host.program + "\" \"%1\"");
  ASSERT_EQ(fwc::SetUpWebBrowsers(host, true, false), 0);
  // Asked without an entry name, this is about the key itself: the whole ftp key has to be gone,
  // not just its command.
  EXPECT_EQ(WinOSRegistry_EntryExists("HKEY_CLASSES_ROOT\\ftp", nullptr), 0);
  OS_Exit(0);
}

}  // namespace
