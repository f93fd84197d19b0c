// The time edit in a small dialog, driven by real clicks and keys.
#include "controls/wx/time_edit.h"

#include <fwsdk/Time.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <vector>

#include "controls/wx/ctrl_notify.h"
#include "local_time.h"
#include "widget_session.h"

namespace {

fwc::TimeEditLocale twelve_hour() {
  return fwc::TimeEditLocaleFrom("%r", "%I:%M:%S %p", "AM", "PM");
}

fwc::TimeEditLocale twenty_four_hour() { return fwc::TimeEditLocaleFrom("%T", "", "", ""); }

// A dialog with a time edit, an edit after it and an OK button that is the
// default; it records the codes the time edit sends it.
class TimeEditDialog : public wxDialog {
 public:
  TimeEditDialog(const fwc::TimeEditLocale &locale, long style = 0)
      : wxDialog(nullptr, wxID_ANY, "Time") {
    edit = new CTimeEdit(this, 1200, style, wxDefaultPosition, locale);
    edit->SetNotifyWindow(this);
    after = new wxTextCtrl(this, wxID_ANY);
    ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    auto *sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(edit, 0, wxALL, 8);
    sizer->Add(after, 0, wxEXPAND | wxALL, 8);
    sizer->Add(ok, 0, wxALL, 8);
    SetSizerAndFit(sizer);
    Bind(fwEVT_CTRL_NOTIFY, [this](CtrlNotifyEvent &event) {
      codes.push_back(event.code());
      ids.push_back(event.GetId());
    });
  }
  wxString text(int part) const { return edit->part(part)->GetValue(); }

  CTimeEdit *edit;
  wxTextCtrl *after;
  wxButton *ok;
  std::vector<int> codes, ids;
};

}  // namespace

TEST(TimeEditWindow, TwelveHourTypingAndAmPm) {
  TimeEditDialog dialog(twelve_hour());
  dialog.edit->SetTime(fwtest::LocalTime(2026, 12, 16, 9, 30, 15));
  TimeData typed_am{}, typed_pm{}, toggled{};
  bool valid = false, focus_on_hour = false, left_for_next = false;
  wxString shown_focused, shown_ampm;
  fwwidget::RunModal(dialog, [&] {
    EXPECT_EQ(dialog.text(CTimeEdit::kIdHour), "09");
    EXPECT_EQ(dialog.text(CTimeEdit::kIdAmPm), "AM");
    // The dialog's first tab stop is the hour, its text selected.
    fwwidget::Click(dialog.after);
    fwwidget::PressKey(WXK_TAB, wxMOD_SHIFT);
    fwwidget::PressKey(WXK_TAB, wxMOD_SHIFT);
    fwwidget::PressKey(WXK_TAB, wxMOD_SHIFT);
    fwwidget::PressKey(WXK_TAB, wxMOD_SHIFT);
    focus_on_hour = wxWindow::FindFocus() == dialog.edit->part(CTimeEdit::kIdHour);
    shown_focused = dialog.text(CTimeEdit::kIdHour);  // unpadded while focused
    fwwidget::TypeText("12");
    valid = dialog.edit->Validate();
    typed_am = fwtest::LocalFields(dialog.edit->GetTime());
    // Over to AM/PM with Tab and switch it with the Up arrow.
    fwwidget::PressKey(WXK_TAB);
    fwwidget::PressKey(WXK_TAB);
    fwwidget::PressKey(WXK_TAB);
    fwwidget::PressKey(WXK_UP);
    shown_ampm = dialog.text(CTimeEdit::kIdAmPm);
    typed_pm = fwtest::LocalFields(dialog.edit->GetTime());
    fwwidget::Screenshot("time_edit_twelve_hour");
    fwwidget::PressKey(WXK_UP);
    toggled = fwtest::LocalFields(dialog.edit->GetTime());
    // Tab on the last part leaves the control for the next tab stop.
    fwwidget::PressKey(WXK_TAB);
    left_for_next = wxWindow::FindFocus() == dialog.after;
  });
  EXPECT_TRUE(focus_on_hour);
  EXPECT_EQ(shown_focused, "9");
  EXPECT_TRUE(valid);
  EXPECT_EQ(typed_am.hour, 0u);  // 12 with AM is midnight
  EXPECT_EQ(typed_am.minute, 30u);
  EXPECT_EQ(shown_ampm, "PM");
  EXPECT_EQ(typed_pm.hour, 12u);  // and with PM noon
  EXPECT_EQ(toggled.hour, 0u);
  EXPECT_TRUE(left_for_next);
  EXPECT_EQ(dialog.codes, (std::vector<int>{kCtrlNotifyValueChanged, kCtrlNotifyValueChanged}));
  EXPECT_EQ(dialog.ids, (std::vector<int>{1200, 1200}));
}

TEST(TimeEditWindow, ArrowsStepTheFocusedPart) {
  TimeEditDialog dialog(twenty_four_hour());
  dialog.edit->SetTime(fwtest::LocalTime(2026, 12, 16, 23, 59, 0));
  TimeData after_minute{}, after_second{}, after_hour{};
  wxString second_text;
  fwwidget::RunModal(dialog, [&] {
    fwwidget::Click(dialog.edit->part(CTimeEdit::kIdMinute));
    fwwidget::PressKey(WXK_UP);  // 23:59 -> 00:00 the next day
    after_minute = fwtest::LocalFields(dialog.edit->GetTime());
    fwwidget::PressKey(WXK_TAB);
    fwwidget::PressKey(WXK_DOWN);
    after_second = fwtest::LocalFields(dialog.edit->GetTime());
    second_text = dialog.text(CTimeEdit::kIdSecond);
    fwwidget::PressKey(WXK_TAB, wxMOD_SHIFT);
    fwwidget::PressKey(WXK_TAB, wxMOD_SHIFT);
    fwwidget::PressKey(WXK_DOWN);
    after_hour = fwtest::LocalFields(dialog.edit->GetTime());
  });
  EXPECT_EQ(after_minute.day, 17u);
  EXPECT_EQ(after_minute.hour, 0u);
  EXPECT_EQ(after_minute.minute, 0u);
  EXPECT_EQ(after_second.minute, 59u);
  EXPECT_EQ(after_second.second, 59u);
  EXPECT_EQ(second_text, "59");
  EXPECT_EQ(after_hour.day, 16u);
  EXPECT_EQ(after_hour.hour, 22u);
  EXPECT_EQ(dialog.codes.size(), 3u);
}

TEST(TimeEditWindow, NothingIsSentWithoutANotifyWindow) {
  TimeEditDialog dialog(twenty_four_hour());
  dialog.edit->SetNotifyWindow(nullptr);
  dialog.edit->SetTime(fwtest::LocalTime(2026, 12, 16, 10, 20, 30));
  fwwidget::RunModal(dialog, [&] {
    fwwidget::Click(dialog.edit->part(CTimeEdit::kIdMinute));
    fwwidget::PressKey(WXK_UP);
  });
  EXPECT_EQ(fwtest::LocalFields(dialog.edit->GetTime()).minute, 21u);
  EXPECT_TRUE(dialog.codes.empty());
}

TEST(TimeEditWindow, OnlyDigitsAreTypedAndMinutesArePadded) {
  TimeEditDialog dialog(twenty_four_hour());
  dialog.edit->SetTime(fwtest::LocalTime(2026, 12, 16, 10, 20, 30));
  wxString hour_after_letters, hour_after_backspace, hour_after_delete, minute_shown;
  fwwidget::RunModal(dialog, [&] {
    fwwidget::Click(dialog.edit->part(CTimeEdit::kIdHour));
    fwwidget::PressKey(WXK_END);
    fwwidget::TypeText("x-");
    hour_after_letters = dialog.text(CTimeEdit::kIdHour);
    fwwidget::PressKey(WXK_BACK);
    hour_after_backspace = dialog.text(CTimeEdit::kIdHour);
    fwwidget::PressKey(WXK_HOME);
    fwwidget::PressKey(WXK_DELETE);
    hour_after_delete = dialog.text(CTimeEdit::kIdHour);
    fwwidget::PressKey(WXK_TAB);
    fwwidget::TypeText("7");
    fwwidget::Click(dialog.after);
    fwwidget::WaitFor([&] { return dialog.text(CTimeEdit::kIdMinute) == "07"; });
    minute_shown = dialog.text(CTimeEdit::kIdMinute);
  });
  EXPECT_EQ(hour_after_letters, "10");
  EXPECT_EQ(hour_after_backspace, "10");  // Backspace is no digit
  EXPECT_EQ(hour_after_delete, "0");      // Delete still deletes
  EXPECT_EQ(minute_shown, "07");
  EXPECT_EQ(fwtest::LocalFields(dialog.edit->GetTime()).minute, 7u);
}

TEST(TimeEditWindow, AnInvalidHourIsConvertedAfterAMessage) {
  TimeEditDialog dialog(twenty_four_hour());
  dialog.edit->SetTime(fwtest::LocalTime(2026, 12, 16, 10, 20, 30));
  bool valid = true;
  bool message_shown = false;
  wxString hour_shown;
  fwwidget::RunModal(dialog, [&] {
    // Into the hour from the field before it.
    fwwidget::Click(dialog.edit->part(CTimeEdit::kIdMinute));
    fwwidget::PressKey(WXK_TAB, wxMOD_SHIFT);
    fwwidget::TypeText("25");
    // The message is modal: look at it and answer it from a timer.
    wxTimer answer;
    answer.Bind(wxEVT_TIMER, [&](wxTimerEvent &) {
      message_shown = true;
      fwwidget::Screenshot("time_edit_invalid_message");
      wxUIActionSimulator().Char(WXK_RETURN);
    });
    answer.StartOnce(1500);
    valid = dialog.edit->Validate();
    hour_shown = dialog.text(CTimeEdit::kIdHour);
  });
  EXPECT_TRUE(message_shown);
  EXPECT_FALSE(valid);
  EXPECT_EQ(hour_shown, "23");
  TimeData converted = fwtest::LocalFields(dialog.edit->GetTime());
  EXPECT_EQ(converted.hour, 23u);
  EXPECT_EQ(converted.minute, 20u);
}

TEST(TimeEditWindow, WithoutSecondsAndEnterPressesTheDefaultButton) {
  TimeEditDialog dialog(twenty_four_hour(), CTimeEdit::kNoSeconds);
  dialog.edit->SetTime(fwtest::LocalTime(2026, 12, 16, 10, 20, 30));
  bool second_shown = true, ampm_shown = true;
  int code = fwwidget::RunModal(dialog, [&] {
    second_shown = dialog.edit->part(CTimeEdit::kIdSecond)->IsShown();
    ampm_shown = dialog.edit->part(CTimeEdit::kIdAmPm)->IsShown();
    fwwidget::Screenshot("time_edit_no_seconds");
    fwwidget::Click(dialog.edit->part(CTimeEdit::kIdMinute));
    fwwidget::PressKey(WXK_RETURN);
    fwwidget::WaitFor([&] { return !dialog.IsModal(); });
  });
  EXPECT_FALSE(second_shown);
  EXPECT_FALSE(ampm_shown);
  EXPECT_EQ(code, wxID_OK);
  EXPECT_TRUE(dialog.edit->Validate());
  EXPECT_EQ(fwtest::LocalFields(dialog.edit->GetTime()).second, 0u);
}
