// The profiles dialog and the Explore Profile sheet driven by real clicks
// and keys: profiles added, modified, deleted and opened, OK and Cancel of
// the sheet, Escape in both, and the list reaching the file.
#include "explorer/wx/explore_profile_dialogs.h"

#include <fwsdk/OS.h>
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/wx/menu_ids.h"
#include "dialog_driving.h"
#include "explorer/profile_forms.h"
#include "widget_session.h"

namespace {

using fwexplore::ExploreProfilesDialog;
using fwexplore::ExploreSheetDialog;
using fwwidget::Click;
using fwwidget::control;
using fwwidget::DrawnScreenshot;
using fwwidget::NextDialogWatch;
using fwwidget::PressKey;
using fwwidget::text_of;
using fwwidget::WaitFor;

// Each test starts from the same three profiles in the list that fwc::GetExploreProfiles()
// returns. The dialogs work on that same list, so a test can look up in it what a click changed.
// TearDown empties it again, so nothing a test added or renamed carries over to the next.
class ExploreProfileDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failure here leaves SetUp at once, and GoogleTest then skips the test body but still runs
    // TearDown.
    ASSERT_EQ(OS_Init("Ferrowyn", 3, "Nembrix", 0), 0);
    // HOME has to be set in the environment, because a std::string can't be assigned from a null
    // pointer.
    home_ = std::getenv("HOME");
    path_ = home_ + "/ExploreProfiles.txt";
    fwc::CExploreProfileList &list = fwc::GetExploreProfiles();
    list.RemoveAll();
    // The same path_ is read back by file_text(), so what the dialog writes on Close can be
    // compared as text.
    list.set_path(path_);
    fwc::CExploreProfile alpha(5, "amy", "pw", "alpha.invalid", 21, "/pub");
    alpha.SetName("Alpha");
    list.AddCopy(alpha);
    // Built from a path alone, this is the local profile: the rename test expects home_ as its
    // local path and Protocol=file in the file.
    fwc::CExploreProfile home(home_);
    home.SetName("Home");
    list.AddCopy(home);
    fwc::CExploreProfile web(1, "", "", "web.invalid", 80, "");
    web.SetName("Web");
    list.AddCopy(web);
    // Clears the flag after the three additions, so a test begins with a list marked as unchanged.
    list.set_dirty(false);
  }
  void TearDown() override {
    fwc::GetExploreProfiles().RemoveAll();
    fwc::GetExploreProfiles().set_dirty(false);
    OS_Exit(0);
  }

  static std::vector<std::string> rows_of(wxListCtrl *list) {
    std::vector<std::string> rows;
    for (long row = 0; row < list->GetItemCount(); ++row)
      rows.push_back(list->GetItemText(row).utf8_string());
    return rows;
  }
  // The search starts at -1 so that row 0 is looked at too. The result is -1 when no row is
  // selected, and the topmost one when several are.
  static long selected_row(wxListCtrl *list) {
    return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  }
  // Clicks 30 pixels in from the left edge and halfway down the row, then waits until the list
  // reports that row as selected. The result of the wait is not passed on, so a click that
  // selected nothing shows up in the caller's later comparisons.
  static void click_row(wxListCtrl *list, long row) {
    wxRect rect;
    ASSERT_TRUE(list->GetItemRect(row, rect));
    Click(list, rect.GetPosition() + wxPoint(30, rect.height / 2));
    WaitFor([&] { return selected_row(list) == row; });
  }
  // Replaces a field's text by typing into it.
  static void retype(wxWindow &dialog, int id, const std::string &text) {
    auto *edit = control<wxTextCtrl>(dialog, id);
    ASSERT_NE(edit, nullptr) << id;
    Click(edit);
    edit->SelectAll();
    EXPECT_TRUE(fwwidget::TypeInto(edit, text)) << id;
  }
  static std::vector<std::string> tabs_of(ExploreSheetDialog &sheet) {
    std::vector<std::string> tabs;
    wxBookCtrlBase *book = sheet.GetBookCtrl();
    for (size_t i = 0; i < book->GetPageCount(); ++i)
      tabs.push_back(book->GetPageText(i).utf8_string());
    return tabs;
  }
  // Gives an empty string when the file doesn't exist, so a search for expected text then fails
  // with an ordinary test message.
  std::string file_text() const {
    std::ifstream in(path_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  std::string home_;
  std::string path_;
};

// The lambda acts while the dialog runs and stores what it sees; the comparisons of rows, tabs and
// buttons come after RunToEnd has returned.
TEST_F(ExploreProfileDialogs, AddModifyDeleteAndCloseSaves) {
  ExploreProfilesDialog dialog(nullptr, nullptr, nullptr);
  wxListCtrl *list = dialog.list();
  std::vector<std::string> first_rows, after_add, after_modify, after_cancel, after_delete;
  std::vector<std::string> add_tabs, modify_tabs;
  std::string auto_host, auto_login;
  // These start at the opposite of what is expected, as does first_selected with -1. If the lambda
  // that fills them never runs, the checks fail instead of passing by default.
  bool ok_before = true, ok_after = false;
  long first_selected = -1, after_delete_selected = -1;
  const int code = fwwidget::RunToEnd(dialog, [&] {
    first_rows = rows_of(list);
    first_selected = selected_row(list);
    DrawnScreenshot(&dialog, "explore_profiles");

    // Add: a new FTP profile named after its host and login as they are
    // typed.
    {
      // The watch has to exist before the click on Add, since that click brings up the sheet it
      // drives. The cast to a reference throws if some other dialog appears.
      NextDialogWatch watch([&](wxDialog &shown) {
        auto &sheet = dynamic_cast<ExploreSheetDialog &>(shown);
        add_tabs = tabs_of(sheet);
        ok_before = sheet.ok_button()->IsEnabled();
        retype(sheet, fwc::kIdProfileHost, "files.invalid");
        // The name is read after each field: the host alone gives "files.invalid", and adding the
        // login "bob" makes it "files.invalid-bob".
        auto_host = text_of(sheet.FindWindow(fwc::kIdProfileName));
        retype(sheet, fwc::kIdProfileLogin, "bob");
        auto_login = text_of(sheet.FindWindow(fwc::kIdProfileName));
        ok_after = sheet.ok_button()->IsEnabled();
        DrawnScreenshot(&sheet, "explore_profile_sheet");
        Click(sheet.ok_button());
      });
      Click(dialog.FindWindow(fwc::kIdProfilesAdd));
      WaitFor([&] { return watch.ran(); });
      EXPECT_TRUE(watch.closed());
    }
    after_add = rows_of(list);

    // Modify with OK renames Alpha; Modify with Escape changes nothing.
    click_row(list, 0);
    {
      NextDialogWatch watch([&](wxDialog &shown) {
        auto &sheet = dynamic_cast<ExploreSheetDialog &>(shown);
        modify_tabs = tabs_of(sheet);
        // The FTP page's name (the local page has a field of that id too).
        retype(*sheet.GetBookCtrl()->GetCurrentPage(), fwc::kIdProfileName, "Alpha2");
        PressKey(WXK_RETURN);
      });
      Click(dialog.FindWindow(fwc::kIdProfilesModify));
      WaitFor([&] { return watch.ran(); });
      EXPECT_TRUE(watch.closed());
    }
    after_modify = rows_of(list);
    {
      // No row is clicked again before this Modify, so it depends on a row still being selected
      // after the previous one.
      NextDialogWatch watch([&](wxDialog &shown) {
        auto &sheet = dynamic_cast<ExploreSheetDialog &>(shown);
        retype(*sheet.GetBookCtrl()->GetCurrentPage(), fwc::kIdProfileName, "Not kept");
        PressKey(WXK_ESCAPE);
      });
      Click(dialog.FindWindow(fwc::kIdProfilesModify));
      WaitFor([&] { return watch.ran(); });
      EXPECT_TRUE(watch.closed());
    }
    after_cancel = rows_of(list);

    // Deleting the last row selects the new last row.
    click_row(list, list->GetItemCount() - 1);
    Click(dialog.FindWindow(fwc::kIdProfilesDelete));
    // Four rows stood here, so deleting row 3, "Web", leaves three and the selection should move
    // to row 2.
    WaitFor([&] { return list->GetItemCount() == 3; });
    after_delete = rows_of(list);
    after_delete_selected = selected_row(list);

    Click(dialog.FindWindow(wxID_CANCEL));
  });
  EXPECT_EQ(dialog.GetTitle(), "Profiles - New Explore");
  EXPECT_EQ(first_rows, (std::vector<std::string>{"Alpha", "Home", "Web"}));
  EXPECT_EQ(first_selected, 0);
  EXPECT_EQ(add_tabs, (std::vector<std::string>{"FTP", "HTTP", "HTTPS", "Local Computer"}));
  EXPECT_FALSE(ok_before);
  EXPECT_EQ(auto_host, "files.invalid");
  EXPECT_EQ(auto_login, "files.invalid-bob");
  EXPECT_TRUE(ok_after);
  // The new profile appears between "Alpha" and "Home", so the rows are in name order and not in
  // order of adding.
  EXPECT_EQ(after_add, (std::vector<std::string>{"Alpha", "files.invalid-bob", "Home", "Web"}));
  // An existing FTP profile is offered the FTP page alone, while Add shows four pages.
  EXPECT_EQ(modify_tabs, (std::vector<std::string>{"FTP"}));
  EXPECT_EQ(after_modify, (std::vector<std::string>{"Alpha2", "files.invalid-bob", "Home", "Web"}));
  EXPECT_EQ(after_cancel, after_modify);
  EXPECT_EQ(after_delete, (std::vector<std::string>{"Alpha2", "files.invalid-bob", "Home"}));
  EXPECT_EQ(after_delete_selected, 2);
  // Closing returns wxID_CANCEL, yet the changes are kept and written, as the file checks below
  // show.
  EXPECT_EQ(code, wxID_CANCEL);

  // Close wrote the list.
  const std::string text = file_text();
  EXPECT_NE(text.find("Name=Alpha2\n"), std::string::npos) << text;
  // One search string spans four lines, so they must follow each other in exactly this order.
  EXPECT_NE(text.find("Name=files.invalid-bob\nProtocol=ftp\nAddress=files.invalid\nUser=bob\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("Name=Web"), std::string::npos) << text;
  const fwc::CExploreProfile *alpha = fwc::GetExploreProfiles().FindByName("Alpha2");
  ASSERT_NE(alpha, nullptr);
  // Renaming through the sheet must leave the fields that were not typed into as SetUp made them.
  EXPECT_EQ(alpha->GetHost(), "alpha.invalid");
  EXPECT_EQ(alpha->GetPassword(), "pw");
}

// Rename from the row's menu: the row and the profile take the stripped
// name, and Close writes it.
TEST_F(ExploreProfileDialogs, RenameFromTheRowMenuReachesTheFileOnClose) {
  ExploreProfilesDialog dialog(nullptr, nullptr, nullptr);
  wxListCtrl *list = dialog.list();
  bool editing = false;
  std::string row_text;
  fwwidget::RunToEnd(dialog, [&] {
    wxRect rect;
    // Row 1 is "Home". An ASSERT inside the lambda leaves the lambda only, so the checks after
    // RunToEnd still run.
    ASSERT_TRUE(list->GetItemRect(1, rect));
    // The row's menu, its key pressed once the menu stands mapped.
    ASSERT_TRUE(fwwidget::InMenu(
        [&] { Click(list, rect.GetPosition() + wxPoint(30, rect.height / 2), true); },
        [] { PressKey('r'); }))
        << "the row's menu did not open";
    editing = WaitFor([&] { return list->GetEditControl() != nullptr; });
    if (editing) {
      list->GetEditControl()->SelectAll();
      EXPECT_TRUE(fwwidget::TypeInto(list->GetEditControl(), "  Renamed  "));
      PressKey(WXK_RETURN);
      // Waits for the text without its outer spaces. "Renamed" still sorts between "Alpha" and
      // "Web", so the profile stays in row 1.
      WaitFor([&] { return list->GetItemText(1) == "Renamed"; });
    }
    row_text = list->GetItemText(1).utf8_string();
    Click(dialog.FindWindow(wxID_CANCEL));
  });
  EXPECT_TRUE(editing);
  EXPECT_EQ(row_text, "Renamed");
  ASSERT_NE(fwc::GetExploreProfiles().FindByName("Renamed"), nullptr);
  EXPECT_EQ(fwc::GetExploreProfiles().FindByName("Renamed")->GetLocalPath(), home_);
  EXPECT_NE(file_text().find("Name=Renamed\nProtocol=file\n"), std::string::npos) << file_text();
}

// Two right-clicks on a row, the second as soon after the first as the
// toolkit takes it for a double-click: each opens the row's menu.
TEST_F(ExploreProfileDialogs, ASecondQuickRightClickOpensTheRowMenuAgain) {
  ExploreProfilesDialog dialog(nullptr, nullptr, nullptr);
  wxListCtrl *list = dialog.list();
  int opened = 0;
  fwwidget::RunToEnd(dialog, [&] {
    wxRect rect;
    ASSERT_TRUE(list->GetItemRect(1, rect));
    // Declared outside the loop so that it stays in force for both clicks.
    fwwidget::QuickSecondClicks quick;
    for (int click = 1; click <= 2; ++click) {
      if (fwwidget::InMenu(
              [&] { Click(list, rect.GetPosition() + wxPoint(30, rect.height / 2), true); },
              [] { PressKey(WXK_ESCAPE); }))
        ++opened;
      fwwidget::Settle();
    }
    Click(dialog.FindWindow(wxID_CANCEL));
  });
  EXPECT_EQ(opened, 2) << "a quick second right-click opened no menu";
}

TEST_F(ExploreProfileDialogs, DoubleClickOpensTheProfileAndEscapeCloses) {
  std::vector<int> opened;
  const int web_id = fwc::GetExploreProfiles().FindByName("Web")->id();
  {
    ExploreProfilesDialog dialog(nullptr, nullptr,
                                 [&](const std::vector<int> &ids) { opened = ids; });
    const int code = fwwidget::RunToEnd(dialog, [&] {
      wxRect rect;
      ASSERT_TRUE(dialog.list()->GetItemRect(2, rect));
      // Nothing else closes this dialog: the double-click itself has to end it with wxID_OK and
      // pass the id of row 2, "Web", to the callback.
      fwwidget::DoubleClick(dialog.list(), rect.GetPosition() + wxPoint(30, rect.height / 2));
    });
    EXPECT_EQ(code, wxID_OK);
    EXPECT_EQ(opened, std::vector<int>{web_id});
    EXPECT_EQ(dialog.chosen_ids(), std::vector<int>{web_id});
  }
  {
    wxFrame frame(nullptr, wxID_ANY, "explorer");
    // With a frame as second argument the title says "Explore More"; with null there, the first
    // test sees "New Explore".
    ExploreProfilesDialog dialog(&frame, &frame, nullptr);
    EXPECT_EQ(dialog.GetTitle(), "Profiles - Explore More");
    const int code = fwwidget::RunToEnd(dialog, [&] { PressKey(WXK_ESCAPE); });
    EXPECT_EQ(code, wxID_CANCEL);
  }
}

TEST_F(ExploreProfileDialogs, SheetPagesAnonymousLocalAndDuplicate) {
  ExploreSheetDialog sheet(nullptr);
  sheet.LoadProfile(nullptr);
  std::string login;
  bool login_enabled = true, masked = true, path_enabled = true, all_drives = false;
  bool ok_enabled = false;
  const int code = fwwidget::RunToEnd(sheet, [&] {
    Click(sheet.FindWindow(fwc::kIdProfileAnonymous));
    // The login field is read after it has been disabled, so the text and state below are those
    // left by the anonymous box.
    WaitFor([&] { return !sheet.FindWindow(fwc::kIdProfileLogin)->IsEnabled(); });
    login = text_of(sheet.FindWindow(fwc::kIdProfileLogin));
    login_enabled = sheet.FindWindow(fwc::kIdProfileLogin)->IsEnabled();
    masked = (sheet.FindWindow(fwc::kIdProfilePassword)->GetWindowStyle() & wxTE_PASSWORD) != 0;
    // Pages count from 0, so 3 is "Local Computer", the last of the four tabs a new profile gets.
    fwwidget::ClickTab(sheet.GetBookCtrl(), 3);
    wxWindow *local = sheet.GetBookCtrl()->GetPage(3);
    all_drives = control<wxCheckBox>(*local, fwc::kIdProfileAllDrives)->GetValue();
    // On the local page this id belongs to the path field, and the name has kIdProfileLocalName.
    // The path is disabled while the all-drives box is ticked, and the edited profile's local path
    // comes out empty.
    path_enabled = local->FindWindow(fwc::kIdProfileName)->IsEnabled();
    retype(*local, fwc::kIdProfileLocalName, "Computer");
    ok_enabled = WaitFor([&] { return sheet.ok_button()->IsEnabled(); });
    DrawnScreenshot(&sheet, "explore_profile_local");
    PressKey(WXK_RETURN);
  });
  EXPECT_EQ(login, "anonymous");
  EXPECT_FALSE(login_enabled);
  EXPECT_FALSE(masked);
  EXPECT_TRUE(all_drives);
  EXPECT_FALSE(path_enabled);
  EXPECT_TRUE(ok_enabled);
  EXPECT_EQ(code, wxID_OK);
  EXPECT_EQ(sheet.edited().GetProtocol(), 0);
  EXPECT_EQ(sheet.edited().GetLocalPath(), "");
  EXPECT_EQ(sheet.edited().name(), "Computer");

  // Two duplicates of one profile are numbered 1 and 2.
  ExploreProfilesDialog dialog(nullptr, nullptr, nullptr);
  std::vector<std::string> rows;
  fwwidget::RunToEnd(dialog, [&] {
    click_row(dialog.list(), 2);
    Click(dialog.FindWindow(MenuIdOfCommand(fwc::kIdProfilesDuplicate)));
    // Row 2 is clicked again so that "Web" is the source both times, whatever the first copy did
    // to the selection. "Web-1" sorts after "Web", which therefore stays in row 2.
    click_row(dialog.list(), 2);
    Click(dialog.FindWindow(MenuIdOfCommand(fwc::kIdProfilesDuplicate)));
    WaitFor([&] { return dialog.list()->GetItemCount() == 5; });
    rows = rows_of(dialog.list());
    PressKey(WXK_ESCAPE);
  });
  EXPECT_EQ(rows, (std::vector<std::string>{"Alpha", "Home", "Web", "Web-1", "Web-2"}));
}

}  // namespace
