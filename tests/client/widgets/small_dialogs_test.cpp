// Open URL, the shutdown warning, the start-up window, the download notice
// and About, driven by real clicks and keys.
#include "dialogs/wx/small_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/profile_settings.h"
#include "dialog_driving.h"
#include "res/string_ids.h"

namespace {

using namespace fwwidget;  // the session's input and look-up helpers

std::string remembered_url() {
  return fwc::GetProfileStringById(fwc::kIdsSectionAddURL, fwc::kIdsEntryURL, "<none>");
}

TEST(OpenUrlDialog, OpensWithTheLastUrlAndRemembersTheNewOneWithoutItsPassword) {
  ASSERT_TRUE(fwc::WriteProfileStringById(fwc::kIdsSectionAddURL, fwc::kIdsEntryURL,
                                          "ftp://ftp.example.org/old.zip"));
  fwdlg::OpenUrlDialog dialog(nullptr);
  std::string shown;
  bool ok_at_first = false, focus = false;
  int code = RunToEnd(dialog, [&] {
    shown = text_of(control(dialog, fwc::kIdOpenUrlEdit));
    ok_at_first = control(dialog, wxID_OK)->IsEnabled();
    focus = has_focus(dialog, fwc::kIdOpenUrlEdit);
    // Replaces the selected URL.
    EXPECT_TRUE(TypeInto(control(dialog, fwc::kIdOpenUrlEdit),
                         "ftp://anna:secret@ftp.example.org/new.zip"));
    DrawnScreenshot(&dialog, "dialog_open_url");
    PressKey(WXK_RETURN);
  });
  EXPECT_EQ(shown, "ftp://ftp.example.org/old.zip");
  EXPECT_TRUE(ok_at_first);
  EXPECT_TRUE(focus);
  EXPECT_EQ(code, wxID_OK);
  EXPECT_EQ(dialog.GetTitle(), "Open URL");
  ASSERT_TRUE(dialog.answer().ok);
  EXPECT_EQ(dialog.answer().url, "ftp://anna:secret@ftp.example.org/new.zip");
  EXPECT_EQ(remembered_url(), "ftp://anna@ftp.example.org/new.zip");
}

TEST(OpenUrlDialog, OkWaitsForAUrlAndEscapeKeepsTheOldOne) {
  fwdlg::OpenUrlDialog dialog(nullptr);
  bool ok_empty = true, ok_typed = false;
  int code = RunToEnd(dialog, [&] {
    ok_empty = control(dialog, wxID_OK)->IsEnabled();
    EXPECT_TRUE(TypeInto(control(dialog, fwc::kIdOpenUrlEdit), "h"));
    ok_typed = control(dialog, wxID_OK)->IsEnabled();
    PressKey(WXK_ESCAPE);
  });
  EXPECT_FALSE(ok_empty);
  EXPECT_TRUE(ok_typed);
  EXPECT_EQ(code, wxID_CANCEL);
  EXPECT_FALSE(dialog.answer().ok);
  EXPECT_EQ(remembered_url(), "<none>");
}

TEST(ShutdownWarningDialog, KeepsItsOwnTextsOrTakesTheCallersAndAnswersGoAhead) {
  struct Case {
    fwc::ShutdownWarningTexts texts;
    const char *caption, *ok_text;
    int end;
    bool go_ahead;
    const char *shot;
  } cases[] = {
      {{"", "Transfers are pending.", ""},
       "Shutdown Warning",
       "&Shutdown",
       wxID_OK,
       true,
       "dialog_shutdown_warning"},
      {{"Exit Warning",
        "Ferrowyn is currently transferring files. If you exit now, Ferrowyn will be unable to "
        "transfer your files on schedule.  Are you sure you want to exit?",
        "E&xit"},
       "Exit Warning",
       "E&xit",
       wxID_OK,
       true,
       "dialog_exit_warning"},
      {{"Exit Warning", "Sure?", "E&xit"}, "Exit Warning", "E&xit", wxID_CANCEL, false, nullptr},
      {{"", "Sure?", ""}, "Shutdown Warning", "&Shutdown", WXK_ESCAPE, false, nullptr},
  };
  for (const Case &c : cases) {
    fwdlg::ShutdownWarningDialog dialog(nullptr, c.texts);
    int code = RunToEnd(dialog, [&] {
      if (c.shot) DrawnScreenshot(&dialog, c.shot);
      EndWith(dialog, c.end);
    });
    EXPECT_EQ(code, c.go_ahead ? wxID_OK : wxID_CANCEL) << c.caption;
    EXPECT_EQ(dialog.answer().go_ahead, c.go_ahead) << c.caption;
    EXPECT_EQ(dialog.GetTitle(), c.caption);
    EXPECT_EQ(text_of(control(dialog, wxID_OK)), c.ok_text);
    EXPECT_EQ(text_of(control(dialog, wxID_CANCEL)), "&Cancel");
    std::string message = text_of(control(dialog, fwc::kIdShutdownMessage));
    std::replace(message.begin(), message.end(), '\n', ' ');  // wrapped to the dialog's width
    EXPECT_EQ(message, c.texts.message);
  }
}

TEST(SplashWindow, ShowsTheCallersLinesAndComesBackAfterClose) {
  fwdlg::SplashWindow splash(nullptr);
  splash.SetTexts({"", "Disconnecting...."});
  splash.Show();
  ASSERT_NE(splash.window(), nullptr);
  EXPECT_TRUE(WaitFor([&] { return splash.window()->IsShownOnScreen(); }));
  DrawnScreenshot(splash.window(), "dialog_splash");
  EXPECT_EQ(text_of(splash.window()->FindWindow(fwc::kIdSplashCompany)), "Nembrix");
  EXPECT_EQ(text_of(splash.window()->FindWindow(fwc::kIdSplashTitle)), "Disconnecting....");
  EXPECT_TRUE(splash.window()->GetTitle().empty());
  wxWindow *first = splash.window();
  splash.Show();  // shown again: the same window
  EXPECT_EQ(splash.window(), first);
  splash.Close();
  EXPECT_EQ(splash.window(), nullptr);
  EXPECT_TRUE(WaitGone(first)) << "the closed window is gone";
  splash.SetTexts({"Nembrix", "Ferrowyn"});
  splash.Show();
  ASSERT_NE(splash.window(), nullptr);
  EXPECT_EQ(text_of(splash.window()->FindWindow(fwc::kIdSplashTitle)), "Ferrowyn");
  wxWindow *second = splash.window();
  splash.Close();
  splash.Close();
  EXPECT_TRUE(WaitGone(second));
}

TEST(DownloadManagerDialog, ContinueOrEscapeEndsTheNotice) {
  for (int how : {static_cast<int>(wxID_OK), static_cast<int>(WXK_ESCAPE)}) {
    fwdlg::DownloadManagerDialog dialog(nullptr);
    int code = RunToEnd(dialog, [&] {
      if (how == wxID_OK) DrawnScreenshot(&dialog, "dialog_download_manager");
      EndWith(dialog, how);
    });
    EXPECT_NE(code, -1) << how;
    EXPECT_EQ(dialog.GetTitle(), "Download Manager");
    EXPECT_EQ(text_of(control(dialog, wxID_OK)), "&Continue");
  }
}

TEST(AboutDialog, ShowsTheVersionTextsAndAsksForTheMakersPage) {
  const fwc::AboutTexts texts = fwc::LoadAboutTexts();
  struct Case {
    int end;
    bool open_page;
  } cases[] = {{fwc::kIdAboutMaker, true}, {wxID_OK, false}, {WXK_ESCAPE, false}};
  for (const Case &c : cases) {
    fwdlg::AboutDialog dialog(nullptr, texts);
    int code = RunToEnd(dialog, [&] {
      if (c.end == wxID_OK) DrawnScreenshot(&dialog, "dialog_about");
      EndWith(dialog, c.end);
    });
    EXPECT_NE(code, -1) << c.end;
    EXPECT_EQ(dialog.answer().open_maker_page, c.open_page) << c.end;
    EXPECT_EQ(dialog.GetTitle(), texts.caption);
    EXPECT_EQ(text_of(control(dialog, fwc::kIdAboutTitle)), texts.title);
    EXPECT_EQ(text_of(control(dialog, fwc::kIdAboutBuild)), texts.build);
    // The build shows once: in the version text, which names it.
    EXPECT_NE(texts.version.find("(build " + texts.build.substr(1)), std::string::npos);
    EXPECT_FALSE(control(dialog, fwc::kIdAboutBuild)->IsShown());
    EXPECT_TRUE(control(dialog, fwc::kIdAboutVersion)->IsShown());
    EXPECT_EQ(text_of(control(dialog, fwc::kIdAboutSecurity)), texts.security);
    EXPECT_EQ(text_of(control(dialog, fwc::kIdAboutMaker)), "About Nembrix");
  }
}

}  // namespace
