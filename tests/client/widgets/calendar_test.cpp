// The calendar and the calendar field in small dialogs, driven by real
// clicks and keys.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <vector>

#include "controls/wx/calendar_ctrl.h"
#include "controls/wx/calendar_popup_ctrl.h"
#include "controls/wx/ctrl_notify.h"
#include "local_time.h"
#include "widget_session.h"

namespace {

// A dialog around one control that records the codes it is sent.
template <typename Control> class ControlDialog : public wxDialog {
 public:
  ControlDialog() : wxDialog(nullptr, wxID_ANY, "Calendar") {
    control = new Control(this, 1300);
    control->SetNotifyWindow(this);
    other = new wxTextCtrl(this, wxID_ANY);
    // The other field stands beside the control, clear of a drop-down.
    auto *row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(control, 0, wxALL, 8);
    row->Add(other, 0, wxALL, 8);
    auto *sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(row);
    sizer->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 8);
    SetSizerAndFit(sizer);
    Bind(fwEVT_CTRL_NOTIFY, [this](CtrlNotifyEvent &event) {
      codes.push_back(event.code());
      ids.push_back(event.GetId());
    });
  }

  Control *control;
  wxTextCtrl *other;
  std::vector<int> codes, ids;
};

wxPoint middle(const wxRect &rect) {
  return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
}

// Presses the button at one point of the window and releases it at another.
// Each step is sent on a connection of its own (closed, so flushed) and
// handled before the next.
void Drag(wxWindow *window, wxPoint from, wxPoint to) {
  wxUIActionSimulator().MouseMove(window->ClientToScreen(from));
  fwwidget::Settle();
  wxUIActionSimulator().MouseDown();
  fwwidget::Settle();
  wxUIActionSimulator().MouseMove(window->ClientToScreen(to));
  fwwidget::Settle();
  wxUIActionSimulator().MouseUp();
  fwwidget::Settle();
}

}  // namespace

TEST(CalendarWindow, MonthButtonsAndGreyDaysChangeTheMonth) {
  ControlDialog<CCalendarCtrl> dialog;
  CCalendarCtrl *calendar = dialog.control;
  calendar->SetDate(fwtest::LocalTime(2026, 12, 16));
  Time after_next{}, after_previous{}, after_released_outside{}, after_grey{}, after_lead{};
  std::vector<int> codes_after_grey;
  fwwidget::RunModal(dialog, [&] {
    fwwidget::Screenshot("calendar_december");
    fwwidget::Click(calendar, middle(calendar->NextButtonRect()));
    after_next = calendar->GetDate();
    fwwidget::Click(calendar, middle(calendar->PreviousButtonRect()));
    after_previous = calendar->GetDate();
    // Pressed on the previous button, released away from it: no change.
    Drag(calendar, middle(calendar->PreviousButtonRect()), middle(calendar->CellRect(24)));
    after_released_outside = calendar->GetDate();
    dialog.codes.clear();
    // The grey 9th at the end of December's grid is in January.
    fwwidget::Click(calendar, middle(calendar->CellRect(41)));
    after_grey = calendar->GetDate();
    codes_after_grey = dialog.codes;
    fwwidget::Screenshot("calendar_january");
    // January 2027 starts on a Friday: the first cell is December 27th.
    fwwidget::Click(calendar, middle(calendar->CellRect(0)));
    after_lead = calendar->GetDate();
  });
  EXPECT_TRUE(fwtest::IsLocalDate(after_next, 2027, 1, 16));
  EXPECT_TRUE(fwtest::IsLocalDate(after_previous, 2026, 12, 16));
  EXPECT_TRUE(fwtest::IsLocalDate(after_released_outside, 2026, 12, 16));
  EXPECT_TRUE(fwtest::IsLocalDate(after_grey, 2027, 1, 9));
  EXPECT_EQ(codes_after_grey, (std::vector<int>{kCtrlNotifyValueChanged, kCtrlNotifyDateChosen}));
  EXPECT_TRUE(fwtest::IsLocalDate(after_lead, 2026, 12, 27));
  for (int id : dialog.ids) EXPECT_EQ(id, 1300);
}

TEST(CalendarWindow, MonthStepClampsTheDayAndKeysAnswer) {
  ControlDialog<CCalendarCtrl> dialog;
  CCalendarCtrl *calendar = dialog.control;
  calendar->SetDate(fwtest::LocalTime(2026, 1, 31));
  Time after_next{}, after_own_day{};
  std::vector<int> key_codes;
  fwwidget::RunModal(dialog, [&] {
    fwwidget::Click(calendar, middle(calendar->NextButtonRect()));
    after_next = calendar->GetDate();
    // February 2026 starts on a Sunday: the 28th is the 28th cell.
    fwwidget::Click(calendar, middle(calendar->CellRect(27)));
    after_own_day = calendar->GetDate();
    dialog.codes.clear();
    fwwidget::PressKey(WXK_RETURN);
    key_codes = dialog.codes;
  });
  EXPECT_TRUE(fwtest::IsLocalDate(after_next, 2026, 2, 28));
  EXPECT_TRUE(fwtest::IsLocalDate(after_own_day, 2026, 2, 28));
  EXPECT_EQ(key_codes, (std::vector<int>{kCtrlNotifyDateChosen}));
}

TEST(CalendarPopupWindow, ChoosingADayInTheDropDown) {
  ControlDialog<CCalendarPopupCtrl> dialog;
  CCalendarPopupCtrl *field = dialog.control;
  field->SetTime(fwtest::LocalTime(2026, 12, 16, 9, 45));
  bool opened = false, closed = false, moved_with = false;
  wxPoint drop_down_at;
  fwwidget::RunModal(dialog, [&] {
    fwwidget::Screenshot("calendar_field");
    fwwidget::Click(field, middle(field->DropButtonRect()));
    opened = fwwidget::WaitFor([&] { return field->IsDropDownShown(); });
    CCalendarCtrl *calendar = field->DropDownCalendar();
    drop_down_at = calendar->GetScreenPosition();
    fwwidget::Screenshot("calendar_field_open");
    // Moving the field takes the open drop-down along.
    field->Move(field->GetPosition() + wxPoint(4, 6));
    moved_with = fwwidget::WaitFor(
        [&] { return calendar->GetScreenPosition() == drop_down_at + wxPoint(4, 6); });
    field->Move(field->GetPosition() - wxPoint(4, 6));
    fwwidget::WaitFor([&] { return calendar->GetScreenPosition() == drop_down_at; });
    // The grey 29th of November, the first cell.
    fwwidget::Click(calendar, middle(calendar->CellRect(0)));
    closed = fwwidget::WaitFor([&] { return !field->IsDropDownShown(); });
    fwwidget::Screenshot("calendar_field_chosen");
  });
  EXPECT_TRUE(opened);
  EXPECT_EQ(drop_down_at.x, field->GetScreenPosition().x);
  EXPECT_EQ(drop_down_at.y, field->GetScreenRect().GetBottom() + 1);
  EXPECT_TRUE(moved_with);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(fwtest::IsLocalDate(field->GetTime(), 2026, 11, 29));
  EXPECT_EQ(fwtest::LocalFields(field->GetTime()).hour, 9u);
  EXPECT_EQ(dialog.codes, (std::vector<int>{kCtrlNotifyDropDownChosen}));
  EXPECT_EQ(dialog.ids, (std::vector<int>{1300}));
}

TEST(CalendarPopupWindow, EscapeAndClicksOutsideCancelTheDropDown) {
  ControlDialog<CCalendarPopupCtrl> dialog;
  CCalendarPopupCtrl *field = dialog.control;
  field->SetTime(fwtest::LocalTime(2026, 12, 16));
  bool escaped = false, dialog_open_after_escape = false, opened_by_keys = false;
  bool clicked_away = false, closed_by_enter = false;
  Time after_escape{}, after_click_away{};
  fwwidget::RunModal(dialog, [&] {
    fwwidget::Click(field, middle(field->DropButtonRect()));
    fwwidget::WaitFor([&] { return field->IsDropDownShown(); });
    // The month moves in the drop-down, then Escape drops it all.
    CCalendarCtrl *calendar = field->DropDownCalendar();
    fwwidget::Click(calendar, middle(calendar->NextButtonRect()));
    fwwidget::PressKey(WXK_ESCAPE);
    escaped = fwwidget::WaitFor([&] { return !field->IsDropDownShown(); });
    dialog_open_after_escape = dialog.IsModal();
    after_escape = field->GetTime();
    // Alt+Down opens it from the keyboard; a click elsewhere closes it.
    fwwidget::PressKey(WXK_DOWN, wxMOD_ALT);
    opened_by_keys = fwwidget::WaitFor([&] { return field->IsDropDownShown(); });
    fwwidget::Click(dialog.other);
    clicked_away = fwwidget::WaitFor([&] { return !field->IsDropDownShown(); });
    after_click_away = field->GetTime();
    // Enter in the open drop-down chooses the date shown there.
    fwwidget::Click(field, middle(field->DropButtonRect()));
    fwwidget::WaitFor([&] { return field->IsDropDownShown(); });
    fwwidget::PressKey(WXK_RETURN);
    closed_by_enter = fwwidget::WaitFor([&] { return !field->IsDropDownShown(); });
  });
  EXPECT_TRUE(escaped);
  EXPECT_TRUE(dialog_open_after_escape);
  EXPECT_TRUE(fwtest::IsLocalDate(after_escape, 2026, 12, 16));
  EXPECT_TRUE(opened_by_keys);
  EXPECT_TRUE(clicked_away);
  EXPECT_TRUE(fwtest::IsLocalDate(after_click_away, 2026, 12, 16));
  EXPECT_TRUE(closed_by_enter);
  EXPECT_EQ(dialog.codes, (std::vector<int>{kCtrlNotifyDropDownChosen}));
}

TEST(CalendarPopupWindow, ADialogClosedWithTheDropDownOpenLetsGoOfTheMouse) {
  {
    ControlDialog<CCalendarPopupCtrl> dialog;
    CCalendarPopupCtrl *field = dialog.control;
    fwwidget::RunModal(dialog, [&] {
      fwwidget::Click(field, middle(field->DropButtonRect()));
      ASSERT_TRUE(fwwidget::WaitFor([&] { return field->IsDropDownShown(); }));
    });  // ended with the drop-down open
    EXPECT_FALSE(field->IsDropDownShown());
  }
  // The next dialog gets its clicks and keys.
  wxDialog next(nullptr, wxID_ANY, "Next");
  auto *text = new wxTextCtrl(&next, wxID_ANY);
  auto *sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(text, 0, wxALL, 8);
  next.SetSizerAndFit(sizer);
  wxString typed;
  fwwidget::RunModal(next, [&] {
    fwwidget::Click(text);
    fwwidget::TypeText("ok");
    typed = text->GetValue();
  });
  EXPECT_EQ(typed, "ok");
}
