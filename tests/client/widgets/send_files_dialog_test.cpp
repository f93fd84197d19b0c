// The Send Files dialog driven by real clicks and keys.
#include "dialogs/wx/send_files_dialog.h"

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <filesystem>
#include <fstream>

#include "widget_session.h"

namespace {

using fwdlg::SendFilesDialog;

// Three files of known sizes and a dialog whose choosers hand them over.
class SendFilesDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = (std::filesystem::path(::testing::TempDir()) / "send-files-dialog").string();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ + "/docs");
    for (auto [name, size] : {std::pair<const char *, size_t>{"a.bin", 2048}, {"b.txt", 100}})
      std::ofstream(folder_ + "/" + name, std::ios::binary) << std::string(size, 'x');
  }
  fwdlg::SendFilesServices services() {
    fwdlg::SendFilesServices s;
    s.choose_files = [this](wxWindow *, const std::string &start) {
      files_started_in_ = start;
      return std::vector<std::string>{folder_ + "/a.bin", folder_ + "/b.txt"};
    };
    s.choose_folder = [this](wxWindow *, const std::string &, bool wildcard_required) {
      wildcard_required_ = wildcard_required;
      return std::optional<std::string>(folder_ + "/docs/*.txt");
    };
    return s;
  }
  static std::string cell(wxListCtrl *list, long row, int column) {
    return list->GetItemText(row, column).utf8_string();
  }
  static std::string label(wxDialog &dialog, int id) {
    return dynamic_cast<wxStaticText *>(dialog.FindWindow(id))->GetLabel().utf8_string();
  }
  static bool enabled(wxDialog &dialog, int id) { return dialog.FindWindow(id)->IsEnabled(); }
  // A click on a row of the list.
  static void click_row(wxListCtrl *list, long row, bool right = false) {
    wxRect rect;
    ASSERT_TRUE(list->GetItemRect(row, rect));
    // The rectangle is in the list's own coordinates, below its header.
    fwwidget::Click(list, rect.GetPosition() + wxPoint(20, rect.height / 2), right);
  }

  std::string folder_;
  std::string files_started_in_ = "unset";
  bool wildcard_required_ = false;
};

TEST_F(SendFilesDialogTest, RowsAddedRemovedToggledAndSent) {
  SendFilesDialog dialog(nullptr, "httpu://u:secret@web.example/in", services());
  EXPECT_EQ(dialog.GetTitle(), "Send File(s)");
  wxListCtrl *list = dialog.list();
  bool send_at_first = true, remove_at_first = true;
  std::string destination, total, size_cell, folder_size, moved, after_remove_total;
  int rows_after_remove = -1;
  std::vector<int> images;
  int code = fwwidget::RunModal(dialog, [&] {
    destination = label(dialog, fwc::kIdSendFilesDestination);
    send_at_first = enabled(dialog, wxID_OK);
    remove_at_first = enabled(dialog, fwc::kIdSendFilesRemove);
    fwwidget::Click(dialog.FindWindow(fwc::kIdSendFilesAddFiles));
    fwwidget::Click(dialog.FindWindow(fwc::kIdSendFilesAddFolder));
    total = label(dialog, fwc::kIdSendFilesTotal);
    size_cell = cell(list, 0, fwc::kSendColumnSize);
    folder_size = cell(list, 2, fwc::kSendColumnSize);
    for (long row = 0; row < list->GetItemCount(); ++row) {
      wxListItem item;
      item.SetId(row);
      item.SetMask(wxLIST_MASK_IMAGE);
      images.push_back(list->GetItem(item) ? item.GetImage() : -1);
    }
    click_row(list, 1);
    fwwidget::Click(dialog.FindWindow(fwc::kIdSendFilesToggleMove));
    moved = cell(list, 1, fwc::kSendColumnMove);
    fwwidget::Screenshot("send_files");
    click_row(list, 0);
    fwwidget::PressKey(WXK_DELETE);
    rows_after_remove = list->GetItemCount();
    after_remove_total = label(dialog, fwc::kIdSendFilesTotal);
    fwwidget::Click(dialog.FindWindow(wxID_OK));
  });
  EXPECT_EQ(destination, "Send files to: httpu://u@web.example/in");
  EXPECT_FALSE(send_at_first);
  EXPECT_FALSE(remove_at_first);
  EXPECT_EQ(files_started_in_, "");
  EXPECT_TRUE(wildcard_required_);
  EXPECT_EQ(total, "Total size: 3KB");
  EXPECT_EQ(size_cell, "2KB");
  EXPECT_EQ(folder_size, "---");
  // Every row shows its file's icon (a wildcard's by the names it takes).
  ASSERT_EQ(images.size(), 3u);
  for (int image : images) EXPECT_GE(image, 0);
  EXPECT_EQ(moved, "Yes");
  EXPECT_EQ(rows_after_remove, 2);
  EXPECT_EQ(after_remove_total, "Total size: 1KB");
  ASSERT_EQ(code, wxID_OK);
  fwc::SendFilesAnswer &answer = dialog.answer();
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.files, (std::vector<std::string>{"/C|" + folder_ + "/b.txt",
                                                    "/C|" + folder_ + "/docs/*.txt"}));
  EXPECT_EQ(answer.move_flags, (std::vector<uint32_t>{1, 0}));
  ASSERT_EQ(answer.schedules.size(), 2u);
  EXPECT_EQ(answer.schedules[0], nullptr);
  // The chooser's folder is where the next one starts.
  EXPECT_EQ(fwc::SendFilesStartFolder(), folder_ + "/docs");
}

TEST_F(SendFilesDialogTest, ScheduleOfTheSelectionAndTheRowMenu) {
  fwdlg::SendFilesServices s = services();
  int edits = 0;
  s.edit_schedule = [&](wxWindow *, Schedule **schedule) {
    ++edits;
    if (*schedule) Schedule_Delete(*schedule);
    *schedule = Schedule_New();
    ScheduleEvent event;
    Time start{1800000000, 0};
    ScheduleEvent_SetRepeat(&start, 3600, &event);
    Schedule_AddEvent(*schedule, nullptr, &event);
    return true;
  };
  SendFilesDialog dialog(nullptr, "ftpu://h/in", s);
  wxListCtrl *list = dialog.list();
  std::string scheduled, menu_moved;
  int column_width = 0, text_width = 0, columns_width = 0, list_width = 0, dialog_right = 0;
  int code = fwwidget::RunModal(dialog, [&] {
    fwwidget::Click(dialog.FindWindow(fwc::kIdSendFilesAddFiles));
    click_row(list, 0);
    fwwidget::Click(dialog.FindWindow(fwc::kIdSendFilesSchedule));
    scheduled = cell(list, 0, fwc::kSendColumnDateTime);
    // The column shows the whole schedule, its time included.
    column_width = list->GetColumnWidth(fwc::kSendColumnDateTime);
    text_width = list->GetTextExtent(wxString::FromUTF8(scheduled)).GetWidth();
    // Every column stays in view beside it.
    fwwidget::Settle();
    for (int column = 0; column < list->GetColumnCount(); ++column)
      columns_width += list->GetColumnWidth(column);
    list_width = list->GetClientSize().GetWidth();
    dialog_right = dialog.GetScreenRect().GetRight();
    fwwidget::Screenshot("dialog_send_files_scheduled");
    // The row menu's "Set &Move" on the second row. The menu holds its own
    // event loop while it is shown, so the key is sent from a timer that
    // fires inside it.
    wxTimer key_timer;
    key_timer.Bind(wxEVT_TIMER, [](wxTimerEvent &) {
      wxUIActionSimulator simulator;
      simulator.Char('m');
    });
    key_timer.StartOnce(800);
    click_row(list, 1, true);
    fwwidget::WaitFor([&] { return cell(list, 1, fwc::kSendColumnMove) == "Yes"; });
    menu_moved = cell(list, 1, fwc::kSendColumnMove);
    fwwidget::Click(dialog.FindWindow(wxID_OK));
  });
  EXPECT_EQ(edits, 1);
  EXPECT_EQ(scheduled.rfind("Every hour, starting ", 0), 0u) << scheduled;
  EXPECT_GT(column_width, text_width) << scheduled;
  EXPECT_LE(columns_width, list_width);
  EXPECT_LT(dialog_right, wxDisplay(0u).GetGeometry().GetWidth()) << "the dialog left the screen";
  EXPECT_EQ(menu_moved, "Yes");
  ASSERT_EQ(code, wxID_OK);
  ASSERT_EQ(dialog.answer().schedules.size(), 2u);
  EXPECT_NE(dialog.answer().schedules[0], nullptr);
}

// Two right-clicks on a row, the second as soon after the first as the
// toolkit takes it for a double-click: each opens the row's menu, and the
// menu is the row's under the mouse.
TEST_F(SendFilesDialogTest, ASecondQuickRightClickOpensTheRowMenuAgain) {
  SendFilesDialog dialog(nullptr, "ftpu://h/in", services());
  wxListCtrl *list = dialog.list();
  int opened = 0;
  long selected = -1;
  fwwidget::RunModal(dialog, [&] {
    fwwidget::Click(dialog.FindWindow(fwc::kIdSendFilesAddFiles));
    fwwidget::QuickSecondClicks quick;
    for (int click = 1; click <= 2; ++click) {
      if (fwwidget::InMenu([&] { click_row(list, 1, true); },
                           [] { fwwidget::PressKey(WXK_ESCAPE); }))
        ++opened;
      fwwidget::Settle();
    }
    selected = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    fwwidget::Click(dialog.FindWindow(wxID_CANCEL));
  });
  EXPECT_EQ(opened, 2) << "a quick second right-click opened no menu";
  EXPECT_EQ(selected, 1) << "the row right-clicked is the row the menu is for";
}

TEST_F(SendFilesDialogTest, CancelAndEscapeAnswerCancel) {
  for (bool escape : {false, true}) {
    SendFilesDialog dialog(nullptr, "ftpu://h/in", services());
    int code = fwwidget::RunModal(dialog, [&] {
      fwwidget::Click(dialog.FindWindow(fwc::kIdSendFilesAddFiles));
      if (escape)
        fwwidget::PressKey(WXK_ESCAPE);
      else
        fwwidget::Click(dialog.FindWindow(wxID_CANCEL));
    });
    EXPECT_EQ(code, wxID_CANCEL);
    EXPECT_FALSE(dialog.answer().ok);
    EXPECT_TRUE(dialog.answer().files.empty());
  }
}

}  // namespace
