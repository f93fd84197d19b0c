// The Schedule sheet and the Advance Schedule dialog driven by real input:
// each page reached by its tab, values typed and picked, and OK, Cancel,
// Escape and "&Now" checked against the event and schedule they give.
#include <fwsdk/Schedule.h>
#include <fwsdk/Time.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

#include "controls/wx/calendar_ctrl.h"
#include "controls/wx/calendar_popup_ctrl.h"
#include "controls/wx/time_edit.h"
#include "dialog_driving.h"
#include "schedule/schedule_editor.h"
#include "schedule/schedule_pages.h"
#include "schedule/wx/advance_schedule_dialog.h"
#include "schedule/wx/edit_schedule.h"
#include "schedule/wx/schedule_sheet.h"
#include "widget_session.h"

namespace {

using fwwidget::Click;
using fwwidget::InMenu;
using fwwidget::PressKey;
using fwwidget::Settle;
using fwwidget::TypeText;
using fwwidget::WaitFor;

Time LocalTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute) {
  TimeData data{year, month, 0, day, hour, minute, 0, 0};
  Time time;
  Time_FromData(&data, &time);
  return time;
}

Time Now() {
  Time now;
  Time_Get(&now);
  return now;
}

template <typename T> T *Control(wxWindow *dialog, int id) {
  auto *control = dynamic_cast<T *>(dialog->FindWindow(id));
  EXPECT_NE(control, nullptr) << id;
  return control;
}

void ClickTab(ScheduleSheet &sheet, int page) { fwwidget::ClickTab(sheet.GetBookCtrl(), page); }

// Replaces the text of a field by typing: the field is clicked, its text
// selected with the keyboard and typed over.
void TypeInto(wxTextCtrl *field, const std::string &text) {
  Click(field);
  PressKey(WXK_END);
  PressKey(WXK_HOME, wxMOD_SHIFT);
  TypeText(text);
}

// Clicks the up or down part of a spin button: the upper and lower halves
// of a tall one, the right ("+") and left ("-") halves of a wide one.
void ClickSpin(wxSpinButton *spin, bool up) {
  wxSize size = spin->GetClientSize();
  if (size.x > size.y)
    Click(spin, wxPoint(up ? size.x * 3 / 4 : size.x / 4, size.y / 2));
  else
    Click(spin, wxPoint(size.x / 2, up ? size.y / 4 : size.y * 3 / 4));
}

// Picks the line of a list by real input: the list is opened with a click
// and the line reached with the arrow keys from the current one.
void PickFromList(wxChoice *list, int line) {
  int from = list->GetSelection();
  EXPECT_TRUE(InMenu([&] { Click(list); },
                     [&] {
                       for (int i = from; i < line; ++i) PressKey(WXK_DOWN);
                       for (int i = from; i > line; --i) PressKey(WXK_UP);
                       PressKey(WXK_RETURN);
                     }))
      << "the list did not open";
  WaitFor([&] { return list->GetSelection() == line; });
}

// Answers the message box that the next action opens with Enter, from
// inside the message box's own loop once the box shows and holds the
// keyboard (a key pressed at a fixed time may come before the box).
class MessageAnswerer {
 public:
  void Arm() {
    watch_ = std::make_unique<fwwidget::NextDialogWatch>([this](wxDialog &) {
      ++answered;
      PressKey(WXK_RETURN);
    });
  }
  int answered = 0;
  // Whether the box has closed after its answer.
  bool closed() const { return watch_ != nullptr && watch_->closed(); }

 private:
  std::unique_ptr<fwwidget::NextDialogWatch> watch_;
};

// Runs script from inside the modal loop of the next dialog of type T once
// it is on the screen (dialogs that open one after another each get their
// own script); a dialog still open when the script returns is cancelled.
// A timer looks for the dialog, since timers run in whichever loop runs.
template <typename T> class DialogScript : public wxTimer {
 public:
  explicit DialogScript(std::function<void(T &)> script)
      : script_(std::move(script)),
        deadline_(std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(fwwidget::kPatienceMs)) {
    Start(50);
  }
  void Notify() override {
    T *dialog = nullptr;
    for (wxWindow *window : wxTopLevelWindows) {
      auto *candidate = dynamic_cast<T *>(window);
      if (candidate != nullptr && candidate->IsModal() && candidate->IsShownOnScreen())
        dialog = candidate;
    }
    if (dialog == nullptr) {
      if (std::chrono::steady_clock::now() < deadline_) return;
      Stop();
      ADD_FAILURE() << typeid(T).name() << " did not open";
      return;
    }
    Stop();
    Settle();
    script_(*dialog);
    if (dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
  }

 private:
  std::function<void(T &)> script_;
  std::chrono::steady_clock::time_point deadline_;
};

// The scripts of a test, kept until its end.
std::vector<std::unique_ptr<wxTimer>> g_scripts;

template <typename T> void WhenShown(std::function<void(T &)> script) {
  g_scripts.push_back(std::make_unique<DialogScript<T>>(std::move(script)));
}

// Types a refused value into field and clicks OK: the range message is
// answered, the sheet stays open with the focus in the field; then the
// accepted value is typed and OK clicked.
void RefuseThenAccept(ScheduleSheet &sheet, wxTextCtrl *field, const std::string &refused,
                      const std::string &accepted) {
  MessageAnswerer answerer;
  TypeInto(field, refused);
  answerer.Arm();
  Click(sheet.ok_button());
  WaitFor([&] { return answerer.closed() && wxWindow::FindFocus() == field; });
  EXPECT_EQ(answerer.answered, 1);
  EXPECT_TRUE(sheet.IsModal());
  EXPECT_EQ(wxWindow::FindFocus(), field);
  TypeInto(field, accepted);
  Click(sheet.ok_button());
}

bool SameSchedule(const Schedule *a, std::initializer_list<ScheduleEvent> events) {
  Schedule *expected = Schedule_New();
  for (const ScheduleEvent &e : events) Schedule_AddEvent(expected, nullptr, &e);
  bool same = Schedule_IsEquivalent(a, expected) == 1;
  Schedule_Delete(expected);
  return same;
}

TEST(ScheduleSheet, PagesInTheirOrderWithTheirControls) {
  ScheduleSheet sheet(nullptr, nullptr, true);
  wxBookCtrlBase *book = sheet.GetBookCtrl();
  ASSERT_EQ(book->GetPageCount(), 3u);
  EXPECT_EQ(sheet.GetTitle(), "Schedule");
  EXPECT_EQ(book->GetPageText(0), "Absolute");
  EXPECT_EQ(book->GetPageText(1), "Repeat");
  EXPECT_EQ(book->GetPageText(2), "Limit");
  EXPECT_EQ(sheet.now_button()->GetLabel(), "&Now");
  EXPECT_EQ(sheet.now_button()->GetId(), fwc::kScheduleNowCommand);
  ASSERT_NE(sheet.advance_button(), nullptr);
  EXPECT_EQ(sheet.advance_button()->GetLabel(), "&Advance...");
  EXPECT_EQ(sheet.advance_button()->GetId(), fwc::kScheduleAdvanceCommand);
  // Left to right: "&Advance..." at the left edge, then OK, Cancel, "&Now".
  int advance_x = sheet.advance_button()->GetPosition().x;
  int ok_x = sheet.ok_button()->GetPosition().x;
  int cancel_x = sheet.cancel_button()->GetPosition().x;
  int now_x = sheet.now_button()->GetPosition().x;
  EXPECT_LT(advance_x, ok_x);
  EXPECT_LT(ok_x, cancel_x);
  EXPECT_LT(cancel_x, now_x);
  EXPECT_EQ(sheet.FindWindow(wxID_APPLY), nullptr);
  EXPECT_EQ(sheet.FindWindow(wxID_HELP), nullptr);

  wxChoice *units = Control<wxChoice>(&sheet, 1168);
  ASSERT_EQ(units->GetCount(), 3u);
  EXPECT_EQ(units->GetString(0), "Minute(s)");
  EXPECT_EQ(units->GetString(1), "Hour(s)");
  EXPECT_EQ(units->GetString(2), "Day(s)");
  wxChoice *months = Control<wxChoice>(&sheet, 1115);
  ASSERT_EQ(months->GetCount(), 12u);
  EXPECT_EQ(months->GetString(0), "January");
  EXPECT_EQ(months->GetString(11), "December");
  wxChoice *weekdays = Control<wxChoice>(&sheet, 1116);
  ASSERT_EQ(weekdays->GetCount(), 7u);
  EXPECT_EQ(weekdays->GetString(0), "Sunday");
  EXPECT_EQ(weekdays->GetString(6), "Saturday");
  struct Box {
    int id;
    const char *label;
  } boxes[] = {{1108, "&Year"}, {1079, "M&onth"}, {1109, "&Weekday"},
               {1110, "&Day"},  {1111, "&Hour"},  {1112, "&Minute"}};
  for (const Box &b : boxes) EXPECT_EQ(Control<wxCheckBox>(&sheet, b.id)->GetLabel(), b.label);
  for (int id :
       {1057, 1058, 1059, 1166, 1167, 1060, 1128, 1117, 1127, 1118, 1123, 1119, 1124, 1122})
    EXPECT_NE(sheet.FindWindow(id), nullptr) << id;

  int code = fwwidget::RunModal(sheet, [&] {
    fwwidget::Screenshot("schedule_sheet_absolute");
    ClickTab(sheet, 1);
    fwwidget::Screenshot("schedule_sheet_repeat");
    ClickTab(sheet, 2);
    fwwidget::Screenshot("schedule_sheet_limit");
    ClickTab(sheet, 0);
    EXPECT_EQ(book->GetSelection(), 0);
    PressKey(WXK_ESCAPE);
  });
  EXPECT_EQ(code, wxID_CANCEL);
}

TEST(ScheduleSheet, AbsolutePageStoresTheShownTimeOnOk) {
  Time before = Now();
  ScheduleSheet sheet(nullptr, nullptr, true);
  EXPECT_EQ(sheet.GetBookCtrl()->GetSelection(), 0);
  int code = fwwidget::RunModal(sheet, [&] { Click(sheet.ok_button()); });
  Time after = Now();
  ASSERT_EQ(code, wxID_OK);
  EXPECT_EQ(sheet.event().kind, 0u);
  // The current time, as the fields showed it when the page was made.
  EXPECT_GE(Time_Compare(&sheet.event().u.absolute, &before), 0);
  EXPECT_LE(Time_Compare(&sheet.event().u.absolute, &after), 0);
}

TimeData LocalFields(const Time &time) {
  TimeData data;
  Time_ToData(&time, &data);
  return data;
}

wxPoint Middle(const wxRect &rect) {
  return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
}

// A morning time, so that the hour reads the same on a 12-hour and a
// 24-hour clock.
TEST(ScheduleSheet, AbsolutePageTakesTheTypedTimeAndThePickedDate) {
  Time at = LocalTime(2027, 3, 5, 9, 30);
  ScheduleEvent event = fwc::ZeroScheduleEvent();
  ScheduleEvent_SetAbsolute(&at, &event);
  ScheduleSheet sheet(nullptr, &event, true);
  wxWindow *page = sheet.GetBookCtrl()->GetPage(0);
  auto *date = Control<CCalendarPopupCtrl>(page, 1057);
  auto *time = Control<CTimeEdit>(page, 1058);
  bool dropped = false;
  int code = fwwidget::RunModal(sheet, [&] {
    Click(time->part(CTimeEdit::kIdHour));
    TypeText("10");
    Click(time->part(CTimeEdit::kIdMinute));
    TypeText("5");
    // The spin steps the part that has the focus: the minute.
    ClickSpin(Control<wxSpinButton>(page, 1059), true);
    EXPECT_EQ(wxWindow::FindFocus(), time->part(CTimeEdit::kIdMinute));
    Click(date, Middle(date->DropButtonRect()));
    dropped = WaitFor([&] { return date->IsDropDownShown(); });
    fwwidget::Screenshot("schedule_sheet_absolute_date");
    // March 2027 begins on a Monday: the 20th is the 21st cell.
    CCalendarCtrl *calendar = date->DropDownCalendar();
    Click(calendar, Middle(calendar->CellRect(20)));
    WaitFor([&] { return !date->IsDropDownShown(); });
    Click(sheet.ok_button());
  });
  EXPECT_TRUE(dropped);
  ASSERT_EQ(code, wxID_OK);
  ASSERT_EQ(sheet.event().kind, 0u);
  TimeData stored = LocalFields(sheet.event().u.absolute);
  EXPECT_EQ(stored.year, 2027u);
  EXPECT_EQ(stored.month, 3u);
  EXPECT_EQ(stored.day, 20u);
  EXPECT_EQ(stored.hour, 10u);
  EXPECT_EQ(stored.minute, 6u);
  EXPECT_EQ(stored.second, 0u);
}

// An invalid time refuses OK with the time field's message and shows the
// converted time, which the next OK takes.
TEST(ScheduleSheet, RepeatPageRefusesAnInvalidTime) {
  Time start = LocalTime(2027, 3, 5, 9, 30);
  ScheduleEvent event = fwc::ZeroScheduleEvent();
  ScheduleEvent_SetRepeat(&start, 3600, &event);
  ScheduleSheet sheet(nullptr, &event, true);
  // The Absolute and the Repeat page use the same ids for their fields.
  auto *time = Control<CTimeEdit>(sheet.GetBookCtrl()->GetPage(1), 1058);
  MessageAnswerer answerer;
  int code = fwwidget::RunModal(sheet, [&] {
    Click(time->part(CTimeEdit::kIdMinute));
    TypeText("75");
    answerer.Arm();
    Click(sheet.ok_button());
    WaitFor(
        [&] { return answerer.closed() && time->part(CTimeEdit::kIdMinute)->GetValue() == "59"; });
    EXPECT_TRUE(sheet.IsModal());
    EXPECT_EQ(sheet.GetBookCtrl()->GetSelection(), 1);
    EXPECT_EQ(time->part(CTimeEdit::kIdMinute)->GetValue(), "59");
    Click(sheet.ok_button());
  });
  ASSERT_EQ(code, wxID_OK);
  EXPECT_EQ(answerer.answered, 1);
  ASSERT_EQ(sheet.event().kind, 1u);
  TimeData stored = LocalFields(sheet.event().u.repeat.start);
  EXPECT_EQ(stored.day, 5u);
  EXPECT_EQ(stored.hour, 9u);
  EXPECT_EQ(stored.minute, 59u);
  EXPECT_EQ(sheet.event().u.repeat.period, 3600u);
}

TEST(ScheduleSheet, RepeatPageShowsThePeriodAndFollowsUnitAndSpin) {
  Time start = LocalTime(2027, 3, 5, 14, 30);
  ScheduleEvent event = fwc::ZeroScheduleEvent();
  ScheduleEvent_SetRepeat(&start, 5400, &event);
  ScheduleSheet sheet(nullptr, &event, true);
  EXPECT_EQ(sheet.GetBookCtrl()->GetSelection(), 1);
  auto *number = Control<wxTextCtrl>(&sheet, 1166);
  auto *units = Control<wxChoice>(&sheet, 1168);
  EXPECT_EQ(number->GetValue(), "90");
  EXPECT_EQ(units->GetSelection(), 0);
  int code = fwwidget::RunModal(sheet, [&] {
    PickFromList(units, 1);  // Hour(s): 5400 s is 1 hour
    EXPECT_EQ(number->GetValue(), "1");
    ClickSpin(Control<wxSpinButton>(&sheet, 1167), true);
    EXPECT_EQ(number->GetValue(), "2");
    Click(sheet.ok_button());
  });
  ASSERT_EQ(code, wxID_OK);
  EXPECT_EQ(sheet.event().kind, 1u);
  EXPECT_EQ(sheet.event().u.repeat.period, 7200u);
  EXPECT_EQ(Time_Compare(&sheet.event().u.repeat.start, &start), 0);
}

TEST(ScheduleSheet, RepeatNumberOutsideItsRangeIsRefused) {
  ScheduleSheet sheet(nullptr, nullptr, true);
  auto *number = Control<wxTextCtrl>(&sheet, 1166);
  auto *units = Control<wxChoice>(&sheet, 1168);
  int code = fwwidget::RunModal(sheet, [&] {
    ClickTab(sheet, 1);
    EXPECT_EQ(number->GetValue(), "1");  // a zero period shows as 1 day
    EXPECT_EQ(units->GetSelection(), 2);
    PickFromList(units, 0);
    EXPECT_EQ(number->GetValue(), "1440");
    RefuseThenAccept(sheet, number, "0", "45");
  });
  ASSERT_EQ(code, wxID_OK);
  EXPECT_EQ(sheet.event().kind, 1u);
  EXPECT_EQ(sheet.event().u.repeat.period, 45u * 60u);
}

TEST(ScheduleSheet, LimitPageDescribesTheCheckedFieldsAndEnablesOk) {
  TimeData today;
  Time_GetData(&today);
  ScheduleSheet sheet(nullptr, nullptr, true);
  auto *weekday = Control<wxCheckBox>(&sheet, 1109);
  auto *day = Control<wxCheckBox>(&sheet, 1110);
  auto *weekdays = Control<wxChoice>(&sheet, 1116);
  auto *description = Control<wxStaticText>(&sheet, 1122);
  int code = fwwidget::RunModal(sheet, [&] {
    ClickTab(sheet, 2);
    EXPECT_FALSE(sheet.ok_button()->IsEnabled());
    EXPECT_FALSE(weekdays->IsEnabled());
    Click(weekday);
    EXPECT_TRUE(weekdays->IsEnabled());
    PickFromList(weekdays, 1);
    EXPECT_EQ(description->GetLabel(), "Every week on Monday");
    EXPECT_TRUE(sheet.ok_button()->IsEnabled());
    fwwidget::Screenshot("schedule_sheet_limit_monday");
    Click(weekday);
    EXPECT_EQ(description->GetLabel(), "");
    EXPECT_FALSE(sheet.ok_button()->IsEnabled());
    Click(weekday);
    Click(day);
    ClickSpin(Control<wxSpinButton>(&sheet, 1127), true);
    // Tabbing to the Repeat page and back keeps what was chosen.
    ClickTab(sheet, 1);
    EXPECT_TRUE(sheet.ok_button()->IsEnabled());
    ClickTab(sheet, 2);
    EXPECT_TRUE(sheet.ok_button()->IsEnabled());
    Click(sheet.ok_button());
  });
  ASSERT_EQ(code, wxID_OK);
  const ScheduleEvent &event = sheet.event();
  EXPECT_EQ(event.kind, 2u);
  EXPECT_EQ(event.u.limit.mask, static_cast<uint32_t>(ScheduleLimit_Weekday | ScheduleLimit_Day));
  EXPECT_EQ(event.u.limit.target.weekday, 1u);
  EXPECT_EQ(event.u.limit.target.day, today.day == 31 ? 1u : today.day + 1);
  EXPECT_EQ(event.u.limit.target.year, 0u);
}

TEST(ScheduleSheet, LimitYearOutsideItsRangeIsRefusedOnOk) {
  ScheduleSheet sheet(nullptr, nullptr, true);
  auto *year = Control<wxTextCtrl>(&sheet, 1060);
  int code = fwwidget::RunModal(sheet, [&] {
    ClickTab(sheet, 2);
    Click(Control<wxCheckBox>(&sheet, 1108));
    RefuseThenAccept(sheet, year, "1969", "2031");
  });
  ASSERT_EQ(code, wxID_OK);
  EXPECT_EQ(sheet.event().u.limit.mask, static_cast<uint32_t>(ScheduleLimit_Year));
  EXPECT_EQ(sheet.event().u.limit.target.year, 2031u);
}

TEST(ScheduleSheet, NowEndsWithTheCurrentTimeFromAnyPage) {
  for (int page : {1, 2}) {
    TimeData may5{2027, 5, 0, 5, 14, 0, 0, 0};
    ScheduleEvent event = fwc::ZeroScheduleEvent();
    ScheduleEvent_SetLimit(ScheduleLimit_Day, &may5, &event);
    ScheduleSheet sheet(nullptr, &event, false);
    EXPECT_EQ(sheet.advance_button(), nullptr);
    Time before = Now();
    int code = fwwidget::RunModal(sheet, [&] {
      ClickTab(sheet, page);
      Click(sheet.now_button());
    });
    Time after = Now();
    ASSERT_EQ(code, wxID_OK) << page;
    EXPECT_EQ(sheet.event().kind, 0u);
    EXPECT_GE(Time_Compare(&sheet.event().u.absolute, &before), 0);
    EXPECT_LE(Time_Compare(&sheet.event().u.absolute, &after), 0);
  }
}

TEST(ScheduleSheet, CancelAndEscapeEndTheSheetWithCancel) {
  for (bool escape : {false, true}) {
    ScheduleSheet sheet(nullptr, nullptr, true);
    int code = fwwidget::RunModal(sheet, [&] {
      ClickTab(sheet, 1);
      if (escape)
        PressKey(WXK_ESCAPE);
      else
        Click(sheet.cancel_button());
      WaitFor([&] { return !sheet.IsModal(); });
      EXPECT_FALSE(sheet.IsModal());
    });
    EXPECT_EQ(code, wxID_CANCEL) << escape;
  }
}

TEST(EditSchedule, OkGivesANewScheduleAndCancelOrEscapeKeepTheOld) {
  struct Case {
    int answer;  // wxID_OK, wxID_CANCEL or WXK_ESCAPE
    bool confirmed;
  } cases[] = {{wxID_OK, true}, {wxID_CANCEL, false}, {WXK_ESCAPE, false}};
  for (const Case &c : cases) {
    Time start = LocalTime(2027, 3, 5, 14, 30);
    ScheduleEvent event = fwc::ZeroScheduleEvent();
    ScheduleEvent_SetRepeat(&start, 7200, &event);
    Schedule *schedule = Schedule_New();
    Schedule_AddEvent(schedule, nullptr, &event);
    Schedule *original = schedule;
    WhenShown<ScheduleSheet>([&](ScheduleSheet &sheet) {
      EXPECT_EQ(sheet.GetBookCtrl()->GetSelection(), 1);
      EXPECT_EQ(Control<wxTextCtrl>(&sheet, 1166)->GetValue(), "2");
      PickFromList(Control<wxChoice>(&sheet, 1168), 0);  // 120 minutes
      if (c.answer == WXK_ESCAPE)
        PressKey(WXK_ESCAPE);
      else
        Click(c.answer == wxID_OK ? sheet.ok_button() : sheet.cancel_button());
    });
    EXPECT_EQ(EditSchedule(nullptr, &schedule), c.confirmed) << c.answer;
    if (c.confirmed) {
      EXPECT_NE(schedule, original);
      EXPECT_TRUE(SameSchedule(schedule, {event})) << "7200 s as 120 minutes is still 7200 s";
    } else {
      EXPECT_EQ(schedule, original);
      EXPECT_TRUE(SameSchedule(schedule, {event}));
    }
    Schedule_Delete(schedule);
  }
  g_scripts.clear();
}

TEST(EditSchedule, SeveralEventsOpenTheAdvanceDialog) {
  Time at = LocalTime(2027, 3, 5, 14, 30);
  ScheduleEvent absolute = fwc::ZeroScheduleEvent(), repeat = fwc::ZeroScheduleEvent(),
                limit = fwc::ZeroScheduleEvent();
  ScheduleEvent_SetAbsolute(&at, &absolute);
  ScheduleEvent_SetRepeat(&at, 3600, &repeat);
  TimeData day15{0, 0, 0, 15, 0, 0, 0, 0};
  ScheduleEvent_SetLimit(ScheduleLimit_Day, &day15, &limit);
  for (int answer : {int{wxID_OK}, int{WXK_ESCAPE}}) {
    Schedule *schedule = Schedule_New();
    for (const ScheduleEvent *e : {&absolute, &repeat, &limit})
      Schedule_AddEvent(schedule, nullptr, e);
    Schedule *original = schedule;
    WhenShown<AdvanceScheduleDialog>([&](AdvanceScheduleDialog &dialog) {
      EXPECT_EQ(dialog.GetTitle(), "Advance Schedule ");
      wxListBox *events = dialog.events();
      ASSERT_EQ(events->GetCount(), 3u);
      EXPECT_EQ(events->GetString(2), "Every month on the 15th");
      EXPECT_EQ(events->GetSelection(), 0);
      fwwidget::Screenshot("advance_schedule");
      auto *remove = Control<wxButton>(&dialog, 1100);
      EXPECT_EQ(remove->GetLabel(), "&Delete");
      EXPECT_EQ(Control<wxButton>(&dialog, 1105)->GetLabel(), "&Add...");
      EXPECT_EQ(Control<wxButton>(&dialog, 1101)->GetLabel(), "&Edit...");
      // A double click edits the first line on the sheet (without
      // "&Advance..."); the edited event moves to the end.
      WhenShown<ScheduleSheet>([&](ScheduleSheet &sheet) {
        EXPECT_EQ(sheet.advance_button(), nullptr);
        EXPECT_EQ(sheet.GetBookCtrl()->GetSelection(), 0);
        Click(sheet.ok_button());
      });
      fwwidget::DoubleClick(events, wxPoint(40, 10));
      WaitFor([&] { return events->GetString(2).StartsWith("On "); });
      EXPECT_TRUE(events->GetString(2).StartsWith("On ")) << events->GetString(2);
      EXPECT_FALSE(remove->IsEnabled());  // no line selected after refilling
      Click(events, wxPoint(40, 10));
      EXPECT_TRUE(remove->IsEnabled());
      Click(remove);  // the repeat event, now first
      ASSERT_EQ(events->GetCount(), 2u);
      if (answer == WXK_ESCAPE)
        PressKey(WXK_ESCAPE);
      else
        Click(Control<wxButton>(&dialog, wxID_OK));
    });
    bool confirmed = EditSchedule(nullptr, &schedule);
    if (answer == wxID_OK) {
      EXPECT_TRUE(confirmed);
      EXPECT_TRUE(SameSchedule(schedule, {limit, absolute}));
    } else {
      EXPECT_FALSE(confirmed);
      EXPECT_EQ(schedule, original);
      EXPECT_TRUE(SameSchedule(schedule, {absolute, repeat, limit}));
    }
    Schedule_Delete(schedule);
  }
  g_scripts.clear();
}

// "&Advance..." on a Limit page without a checked box opens the Advance
// dialog on an empty schedule; an event added there with the sheet's
// "&Now" becomes the schedule.
TEST(EditSchedule, AdvanceFromAnEmptyLimitPageStartsEmpty) {
  Schedule *schedule = nullptr;
  Time before = Now();
  WhenShown<ScheduleSheet>([&](ScheduleSheet &sheet) {
    ClickTab(sheet, 2);
    EXPECT_FALSE(sheet.ok_button()->IsEnabled());
    Click(sheet.advance_button());
    WhenShown<AdvanceScheduleDialog>([&](AdvanceScheduleDialog &dialog) {
      EXPECT_EQ(dialog.events()->GetCount(), 0u);
      EXPECT_FALSE(Control<wxButton>(&dialog, 1101)->IsEnabled());
      WhenShown<ScheduleSheet>([&](ScheduleSheet &added) {
        EXPECT_EQ(added.advance_button(), nullptr);
        EXPECT_EQ(added.GetBookCtrl()->GetSelection(), 0);
        Click(added.now_button());
      });
      Click(Control<wxButton>(&dialog, 1105));
      WaitFor([&] { return dialog.events()->GetCount() == 1; });
      EXPECT_EQ(dialog.events()->GetCount(), 1u);
      Click(Control<wxButton>(&dialog, wxID_OK));
    });
  });
  ASSERT_TRUE(EditSchedule(nullptr, &schedule));
  ASSERT_NE(schedule, nullptr);
  ScheduleEvent *event = Schedule_IterateEvent(schedule, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(event->kind, 0u);
  EXPECT_GE(Time_Compare(&event->u.absolute, &before), 0);
  EXPECT_EQ(Schedule_IterateEvent(schedule, event), nullptr);
  Schedule_Delete(schedule);
  g_scripts.clear();
}

}  // namespace
