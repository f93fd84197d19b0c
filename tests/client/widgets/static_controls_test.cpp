// The static texts, the link, the divider and the bitmap button in a small
// dialog, and the controls created by class name.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/sizer.h>

#include <vector>

#include "controls/wx/bitmap_text_button.h"
#include "controls/wx/calendar_ctrl.h"
#include "controls/wx/calendar_popup_ctrl.h"
#include "controls/wx/control_classes.h"
#include "controls/wx/ctrl_notify.h"
#include "controls/wx/static_text.h"
#include "controls/wx/time_edit.h"
#include "dialogs/wx/add_url_dialog.h"
#include "dialogs/wx/send_files_dialog.h"
#include "schedule/schedule_editor.h"
#include "schedule/wx/schedule_sheet.h"
#include "widget_session.h"

namespace {

// Two 16 x 16 frames side by side: the first one colour, the second another.
wxBitmap two_frames(const wxColour &normal, const wxColour &disabled) {
  wxBitmap bitmap(32, 16);
  wxMemoryDC dc(bitmap);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(normal);
  dc.DrawRectangle(0, 0, 16, 16);
  dc.SetBrush(disabled);
  dc.DrawRectangle(16, 0, 16, 16);
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

wxColour middle_pixel(const wxBitmap &bitmap) {
  wxImage image = bitmap.ConvertToImage();
  int x = image.GetWidth() / 2, y = image.GetHeight() / 2;
  return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

}  // namespace

TEST(StaticControlsWindow, LinkNotifiesItsParentAndStaysLinkColoured) {
  wxDialog dialog(nullptr, wxID_ANY, "Statics");
  auto *text = new CStaticText(&dialog, 1401,
                               "A transparent text in its own colour that wraps at the width "
                               "its dialog gives it.");
  text->SetTextColour(*wxRED);
  int one_line = text->GetBestSize().y;
  text->SetMinSize(wxSize(200, -1));
  auto *link = new CHyperlink(&dialog, 1402, "www.example.invalid");
  auto *divider = new CStaticDivider(&dialog, 1403);
  divider->SetMinSize(wxSize(2, 40));
  auto *lower = new CStaticDivider(&dialog, 1404);
  lower->SetEdge(fwc::kEdgeEtched, fwc::kBorderTop);
  auto *row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(text, 0, wxALL, 8);
  row->Add(divider, 0, wxEXPAND | wxALL, 8);
  row->Add(link, 0, wxALL, 8);
  auto *sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(row);
  sizer->Add(lower, 0, wxEXPAND | wxALL, 8);
  dialog.SetSizerAndFit(sizer);
  std::vector<int> codes, ids;
  dialog.Bind(fwEVT_CTRL_NOTIFY, [&](CtrlNotifyEvent &event) {
    codes.push_back(event.code());
    ids.push_back(event.GetId());
  });
  bool visited_before = true;
  fwwidget::RunModal(dialog, [&] {
    visited_before = link->visited();
    fwwidget::Screenshot("static_controls");
    fwwidget::Click(link);
    fwwidget::Click(link);
  });
  EXPECT_FALSE(visited_before);
  EXPECT_TRUE(link->visited());
  EXPECT_EQ(codes, (std::vector<int>{kCtrlNotifyLinkClicked, kCtrlNotifyLinkClicked}));
  EXPECT_EQ(ids, (std::vector<int>{1402, 1402}));
  EXPECT_EQ(link->text_colour(), wxColour(0, 0, 0xBB));
  EXPECT_TRUE(link->GetFont().GetUnderlined());
  EXPECT_TRUE(text->has_colour());
  // The wrapped text is as wide as given and high enough for its lines.
  EXPECT_EQ(text->GetSize().x, 200);
  EXPECT_GE(text->GetSize().y, 3 * one_line);
}

TEST(StaticControlsWindow, BitmapButtonShowsItsFramesAndClicks) {
  wxDialog dialog(nullptr, wxID_ANY, "Buttons");
  auto *now = new CBitmapTextButton(&dialog, 1501, "&Now");
  auto *advance = new CBitmapTextButton(&dialog, 1502, "&Advance...");
  EXPECT_FALSE(now->LoadBitmap(wxNullBitmap));
  ASSERT_TRUE(now->LoadBitmap(two_frames(*wxGREEN, *wxLIGHT_GREY)));
  ASSERT_TRUE(advance->LoadBitmap(two_frames(*wxBLUE, *wxLIGHT_GREY)));
  advance->Disable();
  auto *sizer = new wxBoxSizer(wxHORIZONTAL);
  sizer->Add(now, 0, wxALL, 8);
  sizer->Add(advance, 0, wxALL, 8);
  dialog.SetSizerAndFit(sizer);
  int clicks = 0;
  dialog.Bind(wxEVT_BUTTON, [&](wxCommandEvent &event) {
    if (event.GetId() == 1501) ++clicks;
  });
  fwwidget::RunModal(dialog, [&] {
    fwwidget::Screenshot("bitmap_text_buttons");
    fwwidget::Click(now);
    fwwidget::Click(advance);  // disabled: nothing
  });
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(now->frame(0).GetWidth(), 16);
  EXPECT_EQ(middle_pixel(now->GetBitmap()), *wxGREEN);
  EXPECT_EQ(middle_pixel(advance->GetBitmapDisabled()), *wxLIGHT_GREY);
  EXPECT_EQ(advance->GetLabel(), "&Advance...");
}

TEST(ControlClasses, CreatedByTheirNamesWhileRegistered) {
  wxDialog dialog(nullptr, wxID_ANY, "Classes");
  RegisterClientControlClasses();
  struct Case {
    const char *name;
    bool made;
  } cases[] = {{"CCalendarCtrl", true},  {"CCalendarPopupCtrl", true}, {"CTimeEdit", true},
               {"CStaticText", true},    {"CHyperlink", true},         {"CStaticDivider", false},
               {"CNoSuchControl", false}};
  for (const Case &c : cases) {
    wxWindow *window = CreateControlByClassName(c.name, &dialog, 1600, 0);
    EXPECT_EQ(window != nullptr, c.made) << c.name;
    if (window) {
      EXPECT_EQ(window->GetId(), 1600) << c.name;
    }
  }
  EXPECT_NE(dynamic_cast<CTimeEdit *>(CreateControlByClassName("CTimeEdit", &dialog, 1, 0)),
            nullptr);
  EXPECT_NE(dynamic_cast<CHyperlink *>(CreateControlByClassName("CHyperlink", &dialog, 1, 0)),
            nullptr);
  // The style reaches the control: the time edit without seconds.
  auto *short_time =
      dynamic_cast<CTimeEdit *>(CreateControlByClassName("CTimeEdit", &dialog, 1, 1));
  ASSERT_NE(short_time, nullptr);
  EXPECT_TRUE(short_time->HasFlag(CTimeEdit::kNoSeconds));
  // A second registration keeps the first factory.
  EXPECT_STREQ(
      RegisterControlClass("CStaticText", [](wxWindow *, wxWindowID,
                                             long) { return static_cast<wxWindow *>(nullptr); }),
      "CStaticText");
  EXPECT_NE(CreateControlByClassName("CStaticText", &dialog, 1, 0), nullptr);
  UnregisterClientControlClasses();
  EXPECT_FALSE(IsControlClassRegistered("CTimeEdit"));
  EXPECT_FALSE(IsControlClassRegistered("CCalendarCtrl"));
  EXPECT_FALSE(IsControlClassRegistered("CCalendarPopupCtrl"));
  EXPECT_TRUE(IsControlClassRegistered("CStaticText"));
  EXPECT_TRUE(IsControlClassRegistered("CHyperlink"));
  EXPECT_EQ(CreateControlByClassName("CTimeEdit", &dialog, 1, 0), nullptr);
}

// The dialogs' image buttons ("&Now", "&Advance...", "Sche&dule..." and
// "Sch&edule...") carry their bitmap: a frame while enabled, another while
// disabled, shown beside the text.
TEST(StaticControlsWindow, TheDialogsImageButtonsHaveTheirBitmaps) {
  auto check = [](wxWindow &dialog, int id, const char *label) {
    SCOPED_TRACE(label);
    auto *button = dynamic_cast<CBitmapTextButton *>(dialog.FindWindow(id));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetLabel(), label);
    EXPECT_TRUE(button->frame(0).IsOk());
    EXPECT_TRUE(button->frame(1).IsOk());
    EXPECT_EQ(button->frame(0).GetWidth(), button->frame(1).GetWidth());
    EXPECT_TRUE(button->GetBitmap().IsOk());
  };
  ScheduleSheet sheet(nullptr, nullptr, true);
  check(sheet, fwc::kScheduleNowCommand, "&Now");
  check(sheet, fwc::kScheduleAdvanceCommand, "&Advance...");
  fwdlg::AddUrlDialog receive(nullptr, {fwc::kReceiveFilesTemplate, 10033, false}, {});
  check(receive, fwc::kIdAddUrlSchedule, "Sch&edule...");
  fwdlg::SendFilesDialog send(nullptr, "ftpu://h/in/", {});
  check(send, fwc::kIdSendFilesSchedule, "Sche&dule...");
}
