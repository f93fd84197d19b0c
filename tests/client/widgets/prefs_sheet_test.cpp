// The Preferences sheet driven by real input: each page reached by its tab
// (and photographed), values typed, Apply saving into the SDK's transfer
// preferences, Cancel loading the pages again, a missing download folder
// refusing OK, the page handed back, and a proxy set in the sheet carrying
// the next transfer through a real HTTP proxy on the loopback.
#include <fwsdk/FluxOptions.h>
#include <fwsdk/OS.h>
#include <fwsdk/QRTClient.h>
#include <fwsdk/QRTPrefs.h>
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "browser/browser_prefs_hooks.h"
#include "browser/browser_startup.h"
#include "browser/scheme_registration.h"
#include "common/fw_test.h"
#include "core/profile_settings.h"
#include "core/wx/message_box.h"
#include "dialog_driving.h"
#include "peers/real_peers.h"
#include "prefs/wx/prefs_sheet.h"
#include "res/string_ids.h"
#include "res/string_table.h"
#include "widget_session.h"

namespace {

using fwwidget::Click;
using fwwidget::PressKey;
using fwwidget::TypeText;
using fwwidget::WaitFor;

// Adds nothing to PrefsHost, so the sheets in these tests run with that base's own behaviour for
// the host's part.
struct QuietHost : fwc::PrefsHost {};

// Looks for the id below one page, not in the whole sheet, because ids repeat between pages: 1093
// is a text on the Proxy page and a check box on the General page. A missing control, or one of
// another type, fails the expectation with its id but does not stop the test, and null is handed
// back. Callers use the result at once, so both the page and the type must be right.
template <typename T> T *On(wxWindow *page, int id) {
  auto *control = dynamic_cast<T *>(page->FindWindow(id));
  EXPECT_NE(nullptr, control) << id;
  return control;
}

// The texts a window shows, its children's included; a text wrapped onto
// several lines reads as one.
std::string TextsOf(wxWindow &window) {
  std::string texts;
  for (wxWindow *child : window.GetChildren()) {
    if (auto *text = dynamic_cast<wxStaticText *>(child)) {
      std::string label = text->GetLabel().utf8_string();
      std::replace(label.begin(), label.end(), '\n', ' ');
      // The newline after each label keeps neighbouring controls from running together, so a
      // phrase looked for in the result is found only within one label.
      texts += label + "\n";
    }
    // The texts below a child follow the child's own, so the result reads in the order of the
    // window tree, depth first.
    texts += TextsOf(*child);
  }
  return texts;
}

// Replaces an edit's text by typing.
void Retype(wxTextCtrl *edit, const std::string &text) {
  // The keys that follow go to whatever holds the keyboard, so the edit has to take the focus
  // before the first of them is sent.
  Click(edit);
  WaitFor([edit] { return edit->HasFocus(); });
  // Selecting all and deleting clears the old value first; typed after a stored 3, the text 300
  // would otherwise not stand alone.
  PressKey('A', wxMOD_CONTROL);
  PressKey(WXK_DELETE);
  TypeText(text);
  // The outcome of the wait is dropped: a text that did not arrive shows in the caller's own
  // checks, not here.
  WaitFor([edit, &text] { return edit->GetValue().utf8_string() == text; });
}

// Each test gets the SDK started afresh with a known download folder and retry count. It then
// makes a sheet over host_ and browser_, drives it inside the modal run, and compares what the
// sheet shows with what Stored() reads back from the SDK.
class PrefsSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The system layer comes up first, then the transfer client, then the options. The preferences
    // written below belong to the client, so they can be reached only after its start.
    ASSERT_EQ(0,
              OS_Init("Ferrowyn", OSInit_CompanyName, "Nembrix", OSInit_NoServerStats, OSInit_End));
    QRTClientSystemParams params{};
    ASSERT_EQ(0, QRTClientSystem_Init(sizeof params, &params));
    ASSERT_EQ(0, FluxOptions_Init());
    downloads_ = fwtest::sandbox() + "/downloads";
    std::filesystem::create_directories(downloads_);
    QRTPrefs *prefs = QRTPrefs_BeginAccess();
    ASSERT_NE(nullptr, prefs);
    // The SDK takes the path with "/C|" before it: a folder /tmp/a is stored as "/C|/tmp/a". The
    // sheet's edit shows it without the prefix, which is why downloads_ keeps the bare path. The
    // size bound cuts a path too long for the field.
    std::snprintf(prefs->download_folder, sizeof prefs->download_folder, "/C|%s",
                  downloads_.c_str());
    // The starting value the tests measure against: 3 is what the Scheduling page must show first
    // and what must remain after a refused Apply.
    prefs->retry_count = 3;
    QRTPrefs_EndAccess();
  }
  // Ends the three layers in the reverse of the order SetUp started them, the system layer last.
  void TearDown() override {
    FluxOptions_Exit();
    QRTClientSystem_Exit();
    OS_Exit(0);
  }
  // Copies the whole record while access is held, so a test can compare fields after access has
  // ended. Without access the copy stays all zeros.
  static QRTPrefs Stored() {
    QRTPrefs copy{};
    QRTPrefs *prefs = QRTPrefs_BeginAccess();
    if (prefs != nullptr) copy = *prefs;
    QRTPrefs_EndAccess();
    return copy;
  }
  // The index is the tab's position from the left, 0 for General to 5 for Explorer, the order the
  // first test checks by caption.
  wxWindow *Page(PrefsSheet &sheet, int index) {
    return sheet.GetBookCtrl()->GetPage(static_cast<size_t>(index));
  }

  std::string downloads_;
  QuietHost host_;
  // The plain hooks, enough where no desktop browser matters. The tests about the default browser
  // and the ftp links make BrowserPrefsHooks of their own instead.
  fwc::PrefsBrowserHooks browser_;
};

TEST_F(PrefsSheetTest, EveryPageOpensByItsTab) {
  PrefsSheet sheet(nullptr, host_, browser_, fwc::kPrefsPageGeneral);
  EXPECT_EQ("Preferences - Ferrowyn", sheet.GetTitle().utf8_string());
  wxBookCtrlBase *book = sheet.GetBookCtrl();
  ASSERT_EQ(6u, book->GetPageCount());
  const char *captions[] = {"General",  "Transferring",   "Scheduling",
                            "Security", "Proxy/Firewall", "Explorer"};
  const char *shots[] = {"prefs_general",  "prefs_transferring", "prefs_scheduling",
                         "prefs_security", "prefs_proxy",        "prefs_explorer"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(captions[i], book->GetPageText(i).utf8_string());
  int code = fwwidget::RunModal(sheet, [&] {
    // Opening the sheet fills the controls, and that filling must not count as an edit.
    EXPECT_FALSE(sheet.apply_button()->IsEnabled());
    // The sheet opens on page 0, so its tab comes last: by then another page is in front and the
    // click has a real change to make.
    for (int i : {1, 2, 3, 4, 5, 0}) {
      fwwidget::ClickTab(book, i);
      EXPECT_EQ(i, book->GetSelection());
      EXPECT_TRUE(sheet.model().shown(static_cast<fwc::PrefsPageIndex>(i)));
      fwwidget::DrawnScreenshot(&sheet, shots[i]);
    }
    // Each page shows what the stores hold.
    EXPECT_EQ(downloads_, On<wxTextCtrl>(Page(sheet, 1), 1025)->GetValue().utf8_string());
    EXPECT_EQ("3", On<wxTextCtrl>(Page(sheet, 2), 1029)->GetValue().utf8_string());
    EXPECT_EQ("Hour(s)", On<wxChoice>(Page(sheet, 5), 1168)->GetStringSelection().utf8_string());
    EXPECT_EQ("0 file", On<wxStaticText>(Page(sheet, 5), 1163)->GetLabel().utf8_string());
    EXPECT_EQ(7u, On<wxChoice>(Page(sheet, 4), 1208)->GetCount());
    // Without a proxy every proxy control but the check box is disabled.
    EXPECT_FALSE(On<wxTextCtrl>(Page(sheet, 4), 1003)->IsEnabled());
    EXPECT_FALSE(On<wxButton>(Page(sheet, 4), 1000)->IsEnabled());
    // Without a secure layer the security options are off.
    EXPECT_FALSE(On<wxCheckBox>(Page(sheet, 3), 1062)->GetValue());
    EXPECT_FALSE(On<wxCheckBox>(Page(sheet, 3), 1063)->IsEnabled());
    // No dial-up entry: its controls are disabled.
    EXPECT_FALSE(On<wxCheckBox>(Page(sheet, 2), 20506)->IsEnabled());
    // The Explorer page enables no Apply.
    EXPECT_FALSE(sheet.apply_button()->IsEnabled());
    // Nothing was edited, so Escape closes the sheet as Cancel does, and the modal run returns
    // wxID_CANCEL.
    PressKey(WXK_ESCAPE);
    fwwidget::WaitClosed(sheet);
  });
  EXPECT_EQ(wxID_CANCEL, code);
}

TEST_F(PrefsSheetTest, ApplySavesAndCancelLoadsAgain) {
  PrefsSheet sheet(nullptr, host_, browser_, fwc::kPrefsPageScheduling);
  int code = fwwidget::RunModal(sheet, [&] {
    wxWindow *page = Page(sheet, 2);
    auto *retry = On<wxTextCtrl>(page, 1029);
    // 300 is above what the setting holds. The stored result must be 255, the limit, and not 44,
    // which is what 300 would wrap to in one byte.
    Retype(retry, "300");
    EXPECT_TRUE(WaitFor([&] { return sheet.apply_button()->IsEnabled(); }));
    Click(sheet.apply_button());
    EXPECT_TRUE(WaitFor([] { return Stored().retry_count == 255; }));
    // Saving clears the mark of unsaved edits, so Apply is disabled again until the next change.
    EXPECT_FALSE(sheet.apply_button()->IsEnabled());
    // A click on a check box of the Transferring page is saved by Apply
    // too; the Scheduling page saves again.
    fwwidget::ClickTab(sheet.GetBookCtrl(), 1);
    // One click has to end in a stored 1, so the test counts on the box being clear in a fresh
    // start.
    Click(On<wxCheckBox>(Page(sheet, 1), 1078));
    EXPECT_TRUE(WaitFor([&] { return sheet.apply_button()->IsEnabled(); }));
    Click(sheet.apply_button());
    EXPECT_TRUE(WaitFor([] { return Stored().launch_installers == 1; }));

    // Edits then Cancel: the pages load the stored values again.
    fwwidget::ClickTab(sheet.GetBookCtrl(), 2);
    // The 7 is typed but not applied. Cancel must drop it and keep the 255 that Apply has already
    // saved.
    Retype(retry, "7");
    Click(sheet.cancel_button());
    fwwidget::WaitClosed(sheet);
  });
  EXPECT_EQ(wxID_CANCEL, code);
  EXPECT_EQ(255, Stored().retry_count);
  // The sheet object outlives its modal run, so its model can still be read. It holds 255 and not
  // 7, which shows that Cancel loaded the stored values again instead of only closing.
  EXPECT_EQ(255, sheet.model().scheduling.retry_count);
  EXPECT_TRUE(sheet.model().transferring.launch_installers);
}

TEST_F(PrefsSheetTest, ATextThatIsNoIntegerIsRefused) {
  PrefsSheet sheet(nullptr, host_, browser_, fwc::kPrefsPageScheduling);
  std::string message;
  int code = fwwidget::RunModal(sheet, [&] {
    auto *delay = On<wxTextCtrl>(Page(sheet, 2), 1030);
    Retype(delay, "abc");
    {
      // The watch stands before the click, because the message box it answers comes up in the
      // course of that click. The inner block ends the watch before the test goes on with the
      // sheet.
      fwwidget::NextDialogWatch watch([&](wxDialog &box) {
        message = TextsOf(box);
        PressKey(WXK_RETURN);
      });
      Click(sheet.apply_button());
      EXPECT_TRUE(WaitFor([&] { return watch.ran(); }));
    }
    // After the refusal the keyboard returns to the edit with the wrong text, and the sheet stays
    // open for a correction.
    EXPECT_TRUE(WaitFor([&] { return delay->HasFocus(); }));
    EXPECT_TRUE(sheet.IsModal());
    Click(sheet.cancel_button());
    fwwidget::WaitClosed(sheet);
  });
  EXPECT_EQ(wxID_CANCEL, code);
  EXPECT_NE(std::string::npos, message.find("Please enter an integer.")) << message;
  EXPECT_EQ(3, Stored().retry_count);
}

TEST_F(PrefsSheetTest, AMissingFolderRefusesOkAndCancelRestoresIt) {
  PrefsSheet sheet(nullptr, host_, browser_, fwc::kPrefsPageTransferring);
  std::string title, message;
  int code = fwwidget::RunModal(sheet, [&] {
    wxWindow *page = Page(sheet, 1);
    // This radio button enables the folder edit, so the test waits for that before it types.
    Click(On<wxRadioButton>(page, 1024));
    auto *folder = On<wxTextCtrl>(page, 1025);
    EXPECT_TRUE(WaitFor([&] { return folder->IsEnabled(); }));
    // SetUp makes only the downloads folder, so this one below it does not exist.
    Retype(folder, downloads_ + "/missing");
    {
      fwwidget::NextDialogWatch watch([&](wxDialog &box) {
        title = box.GetTitle().utf8_string();
        message = TextsOf(box);
        // Cancel in the box puts the earlier folder back into the edit; the sheet itself stays
        // open.
        Click(box.FindWindow(wxID_CANCEL));
      });
      Click(sheet.ok_button());
      EXPECT_TRUE(WaitFor([&] { return watch.ran(); }));
    }
    // The result of this wait is not checked, since the comparison below reports the text that
    // stands there if it is wrong.
    WaitFor([&] { return folder->GetValue().utf8_string() == downloads_; });
    EXPECT_TRUE(sheet.IsModal());
    EXPECT_EQ(downloads_, folder->GetValue().utf8_string());
    // With the folder restored OK saves and closes.
    Click(sheet.ok_button());
    fwwidget::WaitClosed(sheet);
  });
  EXPECT_EQ("Ferrowyn", title);
  EXPECT_NE(std::string::npos,
            message.find("The destination directory you specified does not exist."))
      << message;
  EXPECT_EQ(wxID_OK, code);
  // The second OK also saves the radio button's choice, stored as no question about the download
  // location.
  EXPECT_EQ(0, Stored().ask_download_location);
}

// Apply with a missing folder: the message stands in lines of a readable
// width, none of them cut, and the whole text is there.
TEST_F(PrefsSheetTest, TheMissingFolderMessageIsWrappedOnApply) {
  PrefsSheet sheet(nullptr, host_, browser_, fwc::kPrefsPageTransferring);
  std::string joined;
  // Measured while the box is on screen and checked after the sheet has closed, when the box is
  // gone.
  int box_width = 0, widest_line = 0, wrap_width = 0, lines = 0, screen_width = 0;
  fwwidget::RunModal(sheet, [&] {
    wxWindow *page = Page(sheet, 1);
    Click(On<wxRadioButton>(page, 1024));
    auto *folder = On<wxTextCtrl>(page, 1025);
    EXPECT_TRUE(WaitFor([&] { return folder->IsEnabled(); }));
    Retype(folder, downloads_ + "/missing");
    EXPECT_TRUE(WaitFor([&] { return sheet.apply_button()->IsEnabled(); }));
    fwwidget::NextDialogWatch watch([&](wxDialog &box) {
      box_width = box.GetSize().GetWidth();
      screen_width = wxDisplay(0u).GetGeometry().GetWidth();
      // The wrap width can be asked only of the program's own message dialog. For another kind it
      // stays 0, and the check that it is above 0 fails.
      if (auto *wrapping = dynamic_cast<ProgramMessageDialog *>(&box))
        wrap_width = wrapping->WrapWidth();
      for (wxWindow *child : box.GetChildren()) {
        auto *text = dynamic_cast<wxStaticText *>(child);
        if (text == nullptr) continue;
        std::string label = text->GetLabelText().utf8_string();
        // Each break becomes a space and counts as a line, and the label's end counts as one more:
        // "a\nb" gives "a b" and two lines. The joined text can then be compared with the
        // unwrapped resource string.
        for (char &c : label)
          if (c == '\n') {
            c = ' ';
            ++lines;
          }
        ++lines;
        joined += (joined.empty() ? "" : " ") + label;
        widest_line = std::max(widest_line, text->GetSize().GetWidth());
      }
      fwwidget::Screenshot("dialog_missing_folder_message");
      Click(box.FindWindow(wxID_CANCEL));
    });
    Click(sheet.apply_button());
    EXPECT_TRUE(WaitFor([&] { return watch.ran(); }));
    Click(sheet.cancel_button());
    fwwidget::WaitClosed(sheet);
  });
  EXPECT_EQ(joined, fwc::LoadResString(10008));
  EXPECT_GT(wrap_width, 0);
  EXPECT_GE(lines, 3);
  EXPECT_LE(widest_line, wrap_width);
  // The bound follows the screen: on one 1280 pixels wide the box must stay below 960.
  EXPECT_LT(box_width, screen_width * 3 / 4) << "the box is " << box_width << " pixels wide";
}

// OK hands back the tab in front, as 3 in the first case. Cancel hands back the page the sheet was
// opened on, so the second case gives 2 although tab 5 was in front. The third asks for page 9,
// beyond the last index 5: the sheet must still open, and OK returns the clicked tab 4.
TEST_F(PrefsSheetTest, TheSheetHandsBackThePageToKeep) {
  struct Case {
    int opened_on, tab;
    bool ok;
    int kept;
  } cases[] = {{0, 3, true, 3}, {2, 5, false, 2}, {9, 4, true, 4}};
  for (const Case &c : cases) {
    // No page has the index -1, so a call that gave nothing back cannot match a case.
    int kept = -1;
    {
      fwwidget::NextDialogWatch watch([&](wxDialog &dialog) {
        // The cast is to a reference, so a dialog of another type throws here instead of being
        // driven as the sheet.
        auto &sheet = dynamic_cast<PrefsSheet &>(dialog);
        fwwidget::ClickTab(sheet.GetBookCtrl(), c.tab);
        Click(c.ok ? sheet.ok_button() : sheet.cancel_button());
      });
      // This call makes the sheet and runs it modally itself, so the test can reach it only
      // through the watch set up before.
      kept = RunPreferencesSheet(nullptr, host_, browser_, c.opened_on);
      EXPECT_TRUE(watch.closed());
    }
    EXPECT_EQ(c.kept, kept) << c.opened_on << " " << c.tab;
  }
}

TEST_F(PrefsSheetTest, ImportTakesTheEnvironmentsProxyOrSaysItCannot) {
  ::unsetenv("http_proxy");
  ::unsetenv("ftp_proxy");
  ::unsetenv("no_proxy");
  // With the three variables cleared, the first import finds no proxy and has to take the failing
  // path.
  PrefsSheet sheet(nullptr, host_, browser_, fwc::kPrefsPageProxy);
  std::string message;
  int code = fwwidget::RunModal(sheet, [&] {
    wxWindow *page = Page(sheet, 4);
    auto *status = On<wxStaticText>(page, 1094);
    EXPECT_FALSE(status->IsShown());
    // The import button is disabled until the proxy check box is on.
    Click(On<wxCheckBox>(page, 1005));
    auto *import = On<wxButton>(page, 1000);
    EXPECT_TRUE(WaitFor([&] { return import->IsEnabled(); }));
    EXPECT_EQ("Click here to import proxy settings from your default browser.",
              import->GetToolTipText().utf8_string());
    {
      fwwidget::NextDialogWatch watch([&](wxDialog &box) {
        message = TextsOf(box);
        Click(box.FindWindow(wxID_OK));
      });
      Click(import);
      EXPECT_TRUE(WaitFor([&] { return watch.ran(); }));
    }
    EXPECT_TRUE(WaitFor([&] { return status->IsShown(); }));
    EXPECT_EQ("Error occured while importing proxy settings from the default browser!",
              status->GetLabel().utf8_string());
    // A failed import leaves the host edit empty.
    EXPECT_EQ("", On<wxTextCtrl>(page, 1003)->GetValue().utf8_string());

    ::setenv("http_proxy", "http://127.0.0.1:3128/", 1);
    ::setenv("ftp_proxy", "127.0.0.1:2121", 1);
    ::setenv("no_proxy", "localhost,.lan", 1);
    // The same sheet imports again after the variables are set, so the environment has to be read
    // at each click and not once when the sheet is made.
    Click(import);
    EXPECT_TRUE(WaitFor(
        [&] { return status->GetLabel().utf8_string() == "Settings imported successully."; },
        fwwidget::kPatienceMs));
    EXPECT_EQ("127.0.0.1", On<wxTextCtrl>(page, 1003)->GetValue().utf8_string());
    EXPECT_EQ("3128", On<wxTextCtrl>(page, 1004)->GetValue().utf8_string());
    EXPECT_EQ("2121", On<wxTextCtrl>(page, 1002)->GetValue().utf8_string());
    EXPECT_EQ("localhost,.lan", On<wxTextCtrl>(page, 1006)->GetValue().utf8_string());
    EXPECT_TRUE(sheet.apply_button()->IsEnabled());
    fwwidget::DrawnScreenshot(&sheet, "prefs_proxy_imported");
    Click(sheet.ok_button());
    fwwidget::WaitClosed(sheet);
  });
  ::unsetenv("http_proxy");
  ::unsetenv("ftp_proxy");
  ::unsetenv("no_proxy");
  EXPECT_EQ(wxID_OK, code);
  EXPECT_NE(std::string::npos,
            message.find("You must manually copy the proxy settings from your default browser"))
      << message;
  // Reads back what OK saved, to show that the imported texts reach the SDK's preferences and not
  // only the edits.
  QRTPrefs stored = Stored();
  EXPECT_STREQ("127.0.0.1", stored.http_proxy_host);
  EXPECT_EQ(2121, stored.ftp_proxy_port);
  EXPECT_STREQ("localhost,.lan", stored.proxy_exceptions);
}

// The program's browser hooks over the desktop's own browser: the Proxy
// page's browser line names the browser the desktop opens web pages with.
TEST_F(PrefsSheetTest, TheProxyPageNamesTheDesktopsDefaultBrowser) {
  // The name is found in two steps: mimeapps.list gives web-browser.desktop as the handler of
  // http, and that entry's Name is the text the page must show. The empty folder "nothing" is
  // there for the system-wide search paths to point at.
  const std::string sandbox = fwtest::sandbox();
  std::filesystem::create_directories(sandbox + "/data/applications");
  std::filesystem::create_directories(sandbox + "/nothing");
  fwtest::write_sandbox_file("data/applications/web-browser.desktop",
                             "[Desktop Entry]\nType=Application\nName=Test Web Browser\n");
  fwtest::write_sandbox_file("config/mimeapps.list",
                             "[Default Applications]\nx-scheme-handler/http=web-browser.desktop\n");
  // Only the sandbox's lists count, never the machine's.
  ::setenv("XDG_CONFIG_DIRS", (sandbox + "/nothing").c_str(), 1);
  ::setenv("XDG_DATA_DIRS", (sandbox + "/nothing").c_str(), 1);
  fwc::BrowserStartup browsers;
  fwc::BrowserPrefsHooks hooks(browsers);
  PrefsSheet sheet(nullptr, host_, hooks, fwc::kPrefsPageGeneral);
  std::string line;
  int code = fwwidget::RunModal(sheet, [&] {
    fwwidget::ClickTab(sheet.GetBookCtrl(), 4);
    wxWindow *page = Page(sheet, 4);
    // The browser line is disabled until the proxy check box is on, so the click comes before the
    // line is read.
    Click(On<wxCheckBox>(page, 1005));
    auto *browser_line = On<wxStaticText>(page, 1093);
    EXPECT_TRUE(WaitFor([&] { return browser_line->IsEnabled(); }));
    line = browser_line->GetLabel().utf8_string();
    fwwidget::DrawnScreenshot(&sheet, "prefs_proxy_default_browser");
    PressKey(WXK_ESCAPE);
    fwwidget::WaitClosed(sheet);
  });
  ::unsetenv("XDG_CONFIG_DIRS");
  ::unsetenv("XDG_DATA_DIRS");
  EXPECT_EQ(wxID_CANCEL, code);
  EXPECT_EQ("from default web browser: Test Web Browser", line);
}

// "Intercept Netscape Navigator FTP links" on the General page, turned off
// and on again by clicks: the desktop hands ftp links to this program only
// while it is on, and its other links all the while.
TEST_F(PrefsSheetTest, TheInterceptCheckBoxMovesTheDesktopsFtpLinks) {
  // The stored setting and the desktop's registration both start as on, so the first click has to
  // turn the box off.
  fwc::WriteProfileIntById(fwc::kIdsSectionApplication, fwc::kIdsEntryNetscapeAutomation, 1);
  fwc::BrowserStartup browsers;
  fwc::BrowserPrefsHooks hooks(browsers);
  const fwc::SchemeFolders folders = fwc::DefaultSchemeFolders();
  ASSERT_TRUE(fwc::RegisterSchemeHandler(folders, browsers.ProgramPath(), true));
  ASSERT_TRUE(fwc::IsSchemeHandlerRegistered(folders, true));
  // Each round makes a new sheet and clicks once: the first goes from on to off, the second from
  // off to on, starting from what the first one saved.
  for (bool on : {false, true}) {
    PrefsSheet sheet(nullptr, host_, hooks, fwc::kPrefsPageGeneral);
    // Starts as the opposite of the expected value, so a round whose click was not reached cannot
    // pass.
    bool shown = !on;
    int code = fwwidget::RunModal(sheet, [&] {
      auto *intercept = On<wxCheckBox>(Page(sheet, 0), 1093);
      Click(intercept);
      shown = intercept->GetValue();
      fwwidget::DrawnScreenshot(&sheet,
                                on ? "prefs_general_intercept_on" : "prefs_general_intercept_off");
      Click(sheet.ok_button());
      fwwidget::WaitClosed(sheet);
    });
    EXPECT_EQ(wxID_OK, code);
    EXPECT_EQ(on, shown);
    // The flag asks for one exact state, with ftp links or without them. After turning off, the
    // question with true must answer no and the one with false yes; after turning on, the other
    // way round.
    EXPECT_EQ(on, fwc::IsSchemeHandlerRegistered(folders, true)) << on;
    EXPECT_EQ(!on, fwc::IsSchemeHandlerRegistered(folders, false)) << on;
  }
}

TEST_F(PrefsSheetTest, AProxySetInTheSheetCarriesTheNextTransfer) {
  auto web = fwpeers::start_nginx();
  web->write_file("root/through.txt", "carried by the proxy\n");
  auto proxy = fwpeers::start_tinyproxy();

  PrefsSheet sheet(nullptr, host_, browser_, fwc::kPrefsPageProxy);
  int code = fwwidget::RunModal(sheet, [&] {
    wxWindow *page = Page(sheet, 4);
    Click(On<wxCheckBox>(page, 1005));
    auto *host = On<wxTextCtrl>(page, 1003);
    EXPECT_TRUE(WaitFor([&] { return host->IsEnabled(); }));
    Retype(host, "127.0.0.1");
    // The port is that of the proxy just started, so it is asked for and not written into the
    // test.
    Retype(On<wxTextCtrl>(page, 1004), std::to_string(proxy->port()));
    fwwidget::DrawnScreenshot(&sheet, "prefs_proxy_filled");
    Click(sheet.ok_button());
    fwwidget::WaitClosed(sheet);
  });
  // Stops the test here, because without saved settings the transfer below would say nothing about
  // the proxy.
  ASSERT_EQ(wxID_OK, code);
  QRTPrefs stored = Stored();
  EXPECT_EQ(1, stored.use_proxy);
  EXPECT_EQ(proxy->port(), stored.http_proxy_port);

  std::string url = "http://127.0.0.1:" + std::to_string(web->port()) + "/through.txt";
  std::string local = downloads_ + "/through.txt";
  QRTClient *client = nullptr;
  // The local file is named in the SDK's form with "/C|" before it; the stream below opens the
  // same file by its bare path.
  ASSERT_EQ(
      0, QRTClient_NewDownload(url.c_str(), ("/C|" + local).c_str(), nullptr, nullptr, 0, &client));
  int result = -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Nothing and Changed mean the transfer is still going on; any other result ends the loop. If 60
  // seconds pass first, the last of those two stays in result and the check for Complete fails.
  while (std::chrono::steady_clock::now() < deadline) {
    result = QRTClient_Idle(client);
    if (result != QRTClientIdleResult_Nothing && result != QRTClientIdleResult_Changed) break;
  }
  // The client is closed before the file is read back.
  QRTClient_Close(client);
  EXPECT_EQ(QRTClientIdleResult_Complete, result) << fwtest::take_debug_output();
  std::ifstream in(local);
  std::stringstream body;
  body << in.rdbuf();
  EXPECT_EQ("carried by the proxy\n", body.str());
  // The proxy carried the connection to the server.
  std::string tunnel = "127.0.0.1:" + std::to_string(web->port());
  // The right body alone would also come from a direct connection, so the proxy's log must name
  // the web server's address and port. The proxy writes that log on its own, so the test waits for
  // the entry instead of reading once.
  EXPECT_TRUE(WaitFor([&] { return proxy->log().find(tunnel) != std::string::npos; }))
      << proxy->log();
}

}  // namespace
