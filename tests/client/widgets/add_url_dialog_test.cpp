// The send/receive request dialog driven by real clicks and keys.
#include "dialogs/wx/add_url_dialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <filesystem>

#include "core/profile_settings.h"
#include "dialog_driving.h"
#include "res/string_ids.h"
#include "widget_session.h"

namespace {

using fwdlg::AddUrlDialog;

// A dialog of one direction with the preferences' e-mail address and a
// download folder that exists, and the controls by their ids.
class AddUrlDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = (std::filesystem::path(::testing::TempDir()) / "add-url-downloads").string();
    std::filesystem::create_directories(folder_);
  }
  fwdlg::AddUrlServices services(const std::string &email = "me@example.org") {
    fwdlg::AddUrlServices s;
    s.preferences = [this, email] { return fwc::AddUrlPreferences{email, folder_}; };
    return s;
  }
  static fwdlg::AddUrlRequest receive() { return {fwc::kReceiveFilesTemplate, 10033, false}; }
  static fwdlg::AddUrlRequest send() { return {fwc::kSendFilesTemplate, 10032, true}; }

  template <typename T = wxWindow> static T *control(wxDialog &dialog, int id) {
    T *window = fwwidget::control<T>(dialog, id);
    EXPECT_NE(window, nullptr) << "control " << id;
    return window;
  }
  static std::string text(wxDialog &dialog, int id) {
    return control<wxTextCtrl>(dialog, id)->GetValue().utf8_string();
  }
  static bool ok_enabled(wxDialog &dialog) { return dialog.FindWindow(wxID_OK)->IsEnabled(); }
  static void type_into(wxDialog &dialog, int id, const std::string &typed) {
    fwwidget::Click(dialog.FindWindow(id));
    fwwidget::TypeText(typed);
  }
  // Opens the protocol list with a click and moves down rows.
  static void choose_protocol(wxDialog &dialog, int rows_down) {
    auto *list = control<wxChoice>(dialog, fwc::kIdAddUrlProtocol);
    int wanted = list->GetSelection() + rows_down;
    EXPECT_TRUE(fwwidget::InMenu([&] { fwwidget::Click(list); },
                                 [&] {
                                   for (int i = 0; i < rows_down; ++i) fwwidget::PressKey(WXK_DOWN);
                                   fwwidget::PressKey(WXK_RETURN);
                                 }))
        << "the protocol list did not open";
    fwwidget::WaitFor([&] { return list->GetSelection() == wanted; });
  }

  std::string folder_;
};

TEST_F(AddUrlDialogTest, ReceiveComposesTheUrlFromTypedPartsAndRemembersThem) {
  AddUrlDialog dialog(nullptr, receive(), services());
  EXPECT_EQ(dialog.GetTitle(), "Receive Files");
  bool disabled_at_first = true, profiles_disabled = true;
  std::string shown_url, date_time;
  int code = fwwidget::RunModal(dialog, [&] {
    disabled_at_first = !ok_enabled(dialog);
    profiles_disabled = !dialog.FindWindow(fwc::kIdAddUrlProfiles)->IsEnabled();
    type_into(dialog, fwc::kIdAddUrlAddress, "ftp.example");
    type_into(dialog, fwc::kIdAddUrlUser, "ann@home");
    type_into(dialog, fwc::kIdAddUrlPassword, "p@ss:w/rd%");
    type_into(dialog, fwc::kIdAddUrlPath, "/pub");
    type_into(dialog, fwc::kIdAddUrlFiles, "a.txt");
    fwwidget::PressKey(WXK_RETURN);
    fwwidget::TypeText(" b c.zip");
    fwwidget::Click(dialog.FindWindow(fwc::kIdAddUrlMove));
    shown_url = text(dialog, fwc::kIdAddUrlUrl);
    date_time = text(dialog, fwc::kIdAddUrlDateTime);
    fwwidget::Screenshot("add_url_receive");
    fwwidget::Click(dialog.FindWindow(wxID_OK));
  });
  EXPECT_TRUE(disabled_at_first);
  EXPECT_TRUE(profiles_disabled);
  EXPECT_EQ(shown_url, "ftp://ann%40home@ftp.example/pub");
  EXPECT_EQ(date_time, "Immediate");
  ASSERT_EQ(code, wxID_OK);
  fwdlg::AddUrlAnswer &answer = dialog.answer();
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.url, "ftp://ann%40home:p%40ss%3aw%2frd%25@ftp.example/pub");
  EXPECT_EQ(
      answer.receive_urls,
      (std::vector<std::string>{"ftp://ann%40home:p%40ss%3aw%2frd%25@ftp.example/pub/a.txt",
                                "ftp://ann%40home:p%40ss%3aw%2frd%25@ftp.example/pub/b%20c.zip"}));
  EXPECT_EQ(answer.download_folder, "/C|" + folder_);
  EXPECT_TRUE(answer.move);
  EXPECT_EQ(answer.schedule, nullptr);

  // The next receive dialog starts from these values, without the password.
  fwc::RememberedAddUrl remembered = fwc::LoadRememberedAddUrl(false);
  EXPECT_EQ(remembered.fields.address, "ftp.example");
  EXPECT_EQ(remembered.fields.user, "ann@home");
  EXPECT_TRUE(remembered.fields.move);
  AddUrlDialog again(nullptr, receive(), services());
  std::string password, address;
  fwwidget::RunModal(again, [&] {
    address = text(again, fwc::kIdAddUrlAddress);
    password = text(again, fwc::kIdAddUrlPassword);
  });
  EXPECT_EQ(address, "ftp.example");
  EXPECT_EQ(password, "");
}

TEST_F(AddUrlDialogTest, SendOverHttpsNeedsNoUserAndComposesAnUploadUrl) {
  AddUrlDialog dialog(nullptr, send(), services());
  EXPECT_EQ(dialog.GetTitle(), "Send Files");
  EXPECT_EQ(dialog.FindWindow(fwc::kIdAddUrlFiles), nullptr);
  EXPECT_EQ(dialog.FindWindow(fwc::kIdAddUrlDownloadPath), nullptr);
  EXPECT_EQ(dialog.FindWindow(fwc::kIdAddUrlSchedule), nullptr);
  std::string port;
  bool ok_without_user = false;
  int code = fwwidget::RunModal(dialog, [&] {
    choose_protocol(dialog, 2);
    port = text(dialog, fwc::kIdAddUrlPort);
    type_into(dialog, fwc::kIdAddUrlAddress, "web.example");
    type_into(dialog, fwc::kIdAddUrlPath, "/in");
    ok_without_user = ok_enabled(dialog);
    fwwidget::Screenshot("add_url_send");
    fwwidget::Click(dialog.FindWindow(wxID_OK));
  });
  EXPECT_EQ(port, "443");
  EXPECT_TRUE(ok_without_user);
  ASSERT_EQ(code, wxID_OK);
  EXPECT_EQ(dialog.answer().url, "httpsu://web.example/in");
  EXPECT_EQ(fwc::LoadRememberedAddUrl(true).fields.protocol, ProtocolType_HTTPS);
}

TEST_F(AddUrlDialogTest, AnonymousFillsUserAndEmailAndAnEmptyEmailKeepsOkDisabled) {
  struct Case {
    const char *email;
    bool ok;
  } cases[] = {{"me@example.org", true}, {"", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.email);
    AddUrlDialog dialog(nullptr, send(), services(c.email));
    std::string user, password, url;
    bool user_enabled = true, ok = false, masked = false, unmasked_again = false;
    fwwidget::RunModal(dialog, [&] {
      type_into(dialog, fwc::kIdAddUrlAddress, "ftp.example");
      type_into(dialog, fwc::kIdAddUrlPassword, "typed");
      fwwidget::Click(dialog.FindWindow(fwc::kIdAddUrlAnonymous));
      user = text(dialog, fwc::kIdAddUrlUser);
      user_enabled = dialog.FindWindow(fwc::kIdAddUrlUser)->IsEnabled();
      password = text(dialog, fwc::kIdAddUrlPassword);
      masked = dialog.FindWindow(fwc::kIdAddUrlPassword)->HasFlag(wxTE_PASSWORD);
      url = text(dialog, fwc::kIdAddUrlUrl);
      ok = ok_enabled(dialog);
      fwwidget::Click(dialog.FindWindow(fwc::kIdAddUrlAnonymous));
      unmasked_again = dialog.FindWindow(fwc::kIdAddUrlPassword)->HasFlag(wxTE_PASSWORD) &&
                       text(dialog, fwc::kIdAddUrlPassword) == "typed";
      fwwidget::PressKey(WXK_ESCAPE);
    });
    EXPECT_EQ(user, "anonymous");
    EXPECT_FALSE(user_enabled);
    EXPECT_EQ(password, c.email);
    EXPECT_FALSE(masked);
    EXPECT_EQ(url, "ftpu://anonymous@ftp.example");
    EXPECT_EQ(ok, c.ok);
    EXPECT_TRUE(unmasked_again);
    EXPECT_FALSE(dialog.answer().ok);
  }
}

TEST_F(AddUrlDialogTest, CancelAndEscapeAnswerCancelAndRememberNothing) {
  for (bool escape : {false, true}) {
    AddUrlDialog dialog(nullptr, receive(), services());
    int code = fwwidget::RunModal(dialog, [&] {
      type_into(dialog, fwc::kIdAddUrlAddress, "gone.example");
      if (escape)
        fwwidget::PressKey(WXK_ESCAPE);
      else
        fwwidget::Click(dialog.FindWindow(wxID_CANCEL));
    });
    EXPECT_EQ(code, wxID_CANCEL);
    EXPECT_FALSE(dialog.answer().ok);
    EXPECT_EQ(fwc::LoadRememberedAddUrl(false).fields.address, "");
  }
}

TEST_F(AddUrlDialogTest, AProfileFillsTheFieldsUntilTheUserTypes) {
  fwdlg::AddUrlServices s = services();
  s.explore_profiles = [] {
    return std::vector<fwc::ExploreProfileChoice>{
        {7, "Disk", "file:///C|/tmp", "", false},
        {8, "Archive", "ftp://ann:secret@archive.example:2121/pub", "", false},
        {9, "Web", "http://web.example/files", "", false},
    };
  };
  // The stored name selects the profile when the dialog opens.
  fwc::AddUrlFields last;
  fwc::RememberAddUrl(false, last, "arch");
  AddUrlDialog dialog(nullptr, receive(), s);
  std::string address, port, password_shown_as, after_typing;
  int selected_at_open = -2, selected_after_typing = -2, count = 0;
  int code = fwwidget::RunModal(dialog, [&] {
    auto *profiles = control<wxChoice>(dialog, fwc::kIdAddUrlProfiles);
    count = static_cast<int>(profiles->GetCount());
    selected_at_open = profiles->GetSelection();
    address = text(dialog, fwc::kIdAddUrlAddress);
    port = text(dialog, fwc::kIdAddUrlPort);
    after_typing = text(dialog, fwc::kIdAddUrlUrl);
    type_into(dialog, fwc::kIdAddUrlFiles, "x.txt");
    fwwidget::Click(dialog.FindWindow(fwc::kIdAddUrlAddress));
    fwwidget::PressKey(WXK_END);
    fwwidget::TypeText("2");
    selected_after_typing = profiles->GetSelection();
    fwwidget::Screenshot("add_url_profile");
    fwwidget::Click(dialog.FindWindow(wxID_OK));
  });
  EXPECT_EQ(count, 2);
  EXPECT_EQ(selected_at_open, 0);
  EXPECT_EQ(address, "archive.example");
  EXPECT_EQ(port, "2121");
  EXPECT_EQ(after_typing, "ftp://ann@archive.example:2121/pub");
  EXPECT_EQ(selected_after_typing, wxNOT_FOUND);
  ASSERT_EQ(code, wxID_OK);
  EXPECT_EQ(dialog.answer().url, "ftp://ann:secret@archive.example2:2121/pub");
  EXPECT_EQ(fwc::LoadRememberedAddUrl(false).profile_name, "");
}

TEST_F(AddUrlDialogTest, ScheduleAndFolderComeFromTheInjectedEditors) {
  fwdlg::AddUrlServices s = services();
  std::string chooser_started_in;
  const std::string other = folder_ + "/other";
  std::filesystem::create_directories(other);
  s.choose_folder = [&](wxWindow *, const std::string &folder) -> std::optional<std::string> {
    chooser_started_in = folder;
    return other;
  };
  int edits = 0;
  s.edit_schedule = [&](wxWindow *, Schedule **schedule) {
    ++edits;
    EXPECT_EQ(*schedule, nullptr);
    *schedule = Schedule_New();
    ScheduleEvent event;
    Time start{1800000000, 0};
    ScheduleEvent_SetRepeat(&start, 172800, &event);
    Schedule_AddEvent(*schedule, nullptr, &event);
    return true;
  };
  AddUrlDialog dialog(nullptr, receive(), s);
  std::string date_time, folder;
  int field_width = 0, text_width = 0;
  int code = fwwidget::RunModal(dialog, [&] {
    type_into(dialog, fwc::kIdAddUrlAddress, "h.example");
    type_into(dialog, fwc::kIdAddUrlUser, "u");
    type_into(dialog, fwc::kIdAddUrlPassword, "p");
    type_into(dialog, fwc::kIdAddUrlPath, "/f.bin");
    fwwidget::Click(dialog.FindWindow(fwc::kIdAddUrlChooseFolder));
    folder = text(dialog, fwc::kIdAddUrlDownloadPath);
    fwwidget::Click(dialog.FindWindow(fwc::kIdAddUrlSchedule));
    date_time = text(dialog, fwc::kIdAddUrlDateTime);
    // The field shows the whole schedule, its time included.
    wxWindow *field = dialog.FindWindow(fwc::kIdAddUrlDateTime);
    fwwidget::Settle();
    field_width = field->GetSize().GetWidth();
    text_width = field->GetTextExtent(wxString::FromUTF8(date_time)).GetWidth();
    fwwidget::Screenshot("dialog_receive_files_scheduled");
    fwwidget::Click(dialog.FindWindow(wxID_OK));
  });
  EXPECT_GT(field_width, text_width) << date_time;
  EXPECT_EQ(chooser_started_in, folder_);
  EXPECT_EQ(folder, other);
  EXPECT_EQ(edits, 1);
  EXPECT_EQ(date_time.rfind("Every other day, starting ", 0), 0u) << date_time;
  ASSERT_EQ(code, wxID_OK);
  ASSERT_NE(dialog.answer().schedule, nullptr);
  EXPECT_EQ(dialog.answer().download_folder, "/C|" + other);
  EXPECT_EQ(dialog.answer().receive_urls, std::vector<std::string>{"ftp://u:p@h.example/f.bin"});
}

TEST_F(AddUrlDialogTest, APortOutOfRangeIsRefusedAndKeepsTheDialogOpen) {
  AddUrlDialog dialog(nullptr, receive(), services());
  bool still_open = false, port_focused = false;
  int code = fwwidget::RunModal(dialog, [&] {
    type_into(dialog, fwc::kIdAddUrlAddress, "h.example");
    type_into(dialog, fwc::kIdAddUrlUser, "u");
    type_into(dialog, fwc::kIdAddUrlPassword, "p");
    type_into(dialog, fwc::kIdAddUrlPath, "/f");
    fwwidget::Click(dialog.FindWindow(fwc::kIdAddUrlPort));
    fwwidget::PressKey('A', wxMOD_CONTROL);
    fwwidget::TypeText("70000");
    // The range message holds its own event loop: it is answered with
    // Return from inside it once it shows and holds the keyboard.
    fwwidget::NextDialogWatch answer([](wxDialog &) {
      wxUIActionSimulator simulator;
      simulator.Char(WXK_RETURN);
    });
    fwwidget::Click(dialog.FindWindow(wxID_OK));
    EXPECT_TRUE(fwwidget::WaitFor([&] { return answer.ran(); })) << "no range message";
    fwwidget::Settle();
    still_open = dialog.IsModal();
    port_focused = wxWindow::FindFocus() == dialog.FindWindow(fwc::kIdAddUrlPort);
    fwwidget::PressKey(WXK_ESCAPE);
  });
  EXPECT_TRUE(still_open);
  EXPECT_TRUE(port_focused);
  EXPECT_EQ(code, wxID_CANCEL);
  EXPECT_FALSE(dialog.answer().ok);
}

}  // namespace
