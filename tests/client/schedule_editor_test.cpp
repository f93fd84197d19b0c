// The schedule editor's decisions with scripted answers in place of the
// windows: which face opens, what the caller's schedule becomes, and the
// Advance dialog's list of events.
#include "schedule/schedule_editor.h"

#include <fwsdk/Schedule.h>
#include <fwsdk/Time.h>
#include <gtest/gtest.h>

#include <functional>

#include "schedule/schedule_pages.h"

namespace {

using fwc::ScheduleSheetResult;

ScheduleEvent Absolute(uint32_t seconds) {
  Time time{seconds, 0};
  ScheduleEvent event = fwc::ZeroScheduleEvent();
  ScheduleEvent_SetAbsolute(&time, &event);
  return event;
}

ScheduleEvent Repeat(uint32_t start, uint32_t period) {
  Time time{start, 0};
  ScheduleEvent event = fwc::ZeroScheduleEvent();
  ScheduleEvent_SetRepeat(&time, period, &event);
  return event;
}

ScheduleEvent Limit(uint32_t mask, uint32_t day) {
  TimeData data{2027, 5, 0, day, 10, 30, 0, 0};
  ScheduleEvent event = fwc::ZeroScheduleEvent();
  ScheduleEvent_SetLimit(mask, &data, &event);
  return event;
}

Schedule *ScheduleOf(std::initializer_list<ScheduleEvent> events) {
  Schedule *schedule = Schedule_New();
  for (const ScheduleEvent &e : events) EXPECT_EQ(Schedule_AddEvent(schedule, nullptr, &e), 0);
  return schedule;
}

// Answers scripted by the test, and what the editor asked.
struct ScriptedFaces : fwc::ScheduleEditorFaces {
  std::function<ScheduleSheetResult(ScheduleEvent &)> sheet;
  // What the Advance dialog returns on OK (a copy is handed out), or null
  // for Cancel.
  Schedule *advance_result = nullptr;
  int sheets = 0, advances = 0;
  bool show_advance = false;
  ScheduleEvent sheet_event{};
  Schedule *advance_seen = nullptr;  // a copy of what the dialog was given

  ~ScriptedFaces() override {
    Schedule_Delete(advance_result);
    Schedule_Delete(advance_seen);
  }
  ScheduleSheetResult RunSheet(ScheduleEvent &event, bool advance) override {
    ++sheets;
    show_advance = advance;
    sheet_event = event;
    return sheet ? sheet(event) : ScheduleSheetResult::kCancel;
  }
  Schedule *RunAdvance(const Schedule *schedule) override {
    ++advances;
    fwc::AdvanceScheduleList list(schedule);  // the dialog works on a copy
    Schedule_Delete(advance_seen);
    advance_seen = Schedule_Duplicate(list.schedule());
    return advance_result ? Schedule_Duplicate(advance_result) : nullptr;
  }
};

TEST(EditSchedule, NoScheduleOpensTheSheetOnAnUnsetAbsoluteEvent) {
  ScriptedFaces faces;
  faces.sheet = [](ScheduleEvent &event) {
    event = Absolute(2000000000);
    return ScheduleSheetResult::kOk;
  };
  Schedule *schedule = nullptr;
  ASSERT_TRUE(fwc::EditScheduleWith(faces, &schedule));
  EXPECT_EQ(faces.sheets, 1);
  EXPECT_TRUE(faces.show_advance);
  EXPECT_EQ(faces.sheet_event.kind, 0u);
  EXPECT_EQ(faces.sheet_event.u.absolute.seconds, 0u);
  Schedule *expected = ScheduleOf({Absolute(2000000000)});
  EXPECT_TRUE(Schedule_IsEquivalent(schedule, expected));
  Schedule_Delete(expected);
  Schedule_Delete(schedule);
}

TEST(EditSchedule, OneEventIsEditedOnTheSheetAndReplacedOnlyOnOk) {
  struct Case {
    ScheduleSheetResult answer;
    bool confirmed;
  } cases[] = {{ScheduleSheetResult::kOk, true}, {ScheduleSheetResult::kCancel, false}};
  for (const Case &c : cases) {
    ScriptedFaces faces;
    faces.sheet = [&](ScheduleEvent &event) {
      event = Repeat(event.u.repeat.start.seconds, 7200);
      return c.answer;
    };
    Schedule *schedule = ScheduleOf({Repeat(1800000000, 60)});
    Schedule *original = schedule;
    Schedule *before = Schedule_Duplicate(schedule);
    EXPECT_EQ(fwc::EditScheduleWith(faces, &schedule), c.confirmed);
    EXPECT_EQ(faces.sheet_event.kind, 1u);
    EXPECT_EQ(faces.sheet_event.u.repeat.period, 60u);
    Schedule *expected = c.confirmed ? ScheduleOf({Repeat(1800000000, 7200)}) : before;
    EXPECT_TRUE(Schedule_IsEquivalent(schedule, expected));
    if (!c.confirmed) {
      EXPECT_EQ(schedule, original);  // untouched, not freed
    }
    if (expected != before) Schedule_Delete(expected);
    Schedule_Delete(before);
    Schedule_Delete(schedule);
  }
}

TEST(EditSchedule, SeveralEventsOpenTheAdvanceDialogDirectly) {
  for (bool ok : {false, true}) {
    ScriptedFaces faces;
    if (ok) faces.advance_result = ScheduleOf({Absolute(1900000000)});
    Schedule *schedule =
        ScheduleOf({Absolute(1800000000), Repeat(1800000000, 3600), Limit(ScheduleLimit_Day, 15)});
    Schedule *before = Schedule_Duplicate(schedule);
    Schedule *original = schedule;
    EXPECT_EQ(fwc::EditScheduleWith(faces, &schedule), ok);
    EXPECT_EQ(faces.sheets, 0);
    EXPECT_EQ(faces.advances, 1);
    EXPECT_TRUE(Schedule_IsEquivalent(faces.advance_seen, before));
    if (ok) {
      EXPECT_TRUE(Schedule_IsEquivalent(schedule, faces.advance_result));
    } else {
      EXPECT_EQ(schedule, original);
      EXPECT_TRUE(Schedule_IsEquivalent(schedule, before));
    }
    Schedule_Delete(before);
    Schedule_Delete(schedule);
  }
}

TEST(EditSchedule, AdvanceFromTheSheetStartsFromItsEventOnlyWhenSet) {
  struct Case {
    ScheduleEvent event;
    bool seeded;
  } cases[] = {
      {Absolute(0), false},   {Absolute(1800000000), true},
      {Repeat(0, 60), false}, {Repeat(1800000000, 60), true},
      {Limit(0, 15), false},  {Limit(ScheduleLimit_Day, 15), true},
  };
  for (const Case &c : cases) {
    ScriptedFaces faces;
    faces.sheet = [&](ScheduleEvent &event) {
      event = c.event;
      return ScheduleSheetResult::kAdvance;
    };
    faces.advance_result = ScheduleOf({Absolute(1700000000), Repeat(1700000000, 60)});
    Schedule *schedule = nullptr;
    ASSERT_TRUE(fwc::EditScheduleWith(faces, &schedule));
    EXPECT_EQ(faces.advances, 1);
    ASSERT_NE(faces.advance_seen, nullptr);
    EXPECT_EQ(fwc::CountScheduleEvents(faces.advance_seen), c.seeded ? 1 : 0) << c.event.kind;
    if (c.seeded) {
      EXPECT_EQ(Schedule_IterateEvent(faces.advance_seen, nullptr)->kind, c.event.kind);
    }
    EXPECT_TRUE(Schedule_IsEquivalent(schedule, faces.advance_result));
    Schedule_Delete(schedule);
  }
}

// Answers that confirm nothing leave the caller's schedule as it was, not
// freed: Cancel on the sheet, Cancel in the Advance dialog after
// "&Advance...", and OK on an event the schedule cannot hold (a repeat
// without a period).
TEST(EditSchedule, AnswersThatConfirmNothingKeepTheOldSchedule) {
  auto no_period = [](ScheduleEvent &event) {
    event = fwc::ZeroScheduleEvent();
    event.kind = ScheduleEventKind_Repeat;
    event.u.repeat.start = Time{1800000000, 0};
    return ScheduleSheetResult::kOk;
  };
  std::function<ScheduleSheetResult(ScheduleEvent &)> answers[] = {
      [](ScheduleEvent &) { return ScheduleSheetResult::kCancel; },
      [](ScheduleEvent &) { return ScheduleSheetResult::kAdvance; },
      no_period,
  };
  for (const auto &answer : answers) {
    ScriptedFaces faces;
    faces.sheet = answer;
    Schedule *schedule = ScheduleOf({Absolute(1800000000)});
    Schedule *before = Schedule_Duplicate(schedule);
    Schedule *original = schedule;
    EXPECT_FALSE(fwc::EditScheduleWith(faces, &schedule));
    EXPECT_EQ(schedule, original);
    EXPECT_TRUE(Schedule_IsEquivalent(schedule, before));
    Schedule_Delete(before);
    Schedule_Delete(schedule);
  }
}

TEST(EditSchedule, NowIsAnAbsoluteEventAtTheGivenTime) {
  Time now{1800000123, 456};
  ScheduleEvent event = fwc::NowScheduleEvent(now);
  EXPECT_EQ(event.kind, 0u);
  EXPECT_EQ(Time_Compare(&event.u.absolute, &now), 0);
}

TEST(AdvanceScheduleList, LinesFollowTheEventsAndEditingMovesAnEventToTheEnd) {
  Schedule *given =
      ScheduleOf({Absolute(1800000000), Repeat(1800000000, 3600), Limit(ScheduleLimit_Day, 15)});
  Schedule *before = Schedule_Duplicate(given);
  fwc::AdvanceScheduleList list(given);
  std::vector<std::string> lines = list.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("On ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("Every hour, starting ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], "Every month on the 15th");
  EXPECT_EQ(list.current_line(), -1);
  EXPECT_EQ(list.Current(), nullptr);

  list.Select(0);
  ASSERT_NE(list.Current(), nullptr);
  ASSERT_TRUE(list.ReplaceCurrent(Limit(ScheduleLimit_Hour, 1)));
  lines = list.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("Every hour, starting ", 0), 0u);
  EXPECT_EQ(lines[2], "Every day at 10 AM");

  list.Select(0);  // added after the current event
  ASSERT_TRUE(list.Add(Limit(ScheduleLimit_Day, 2)));
  lines = list.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "Every month on the 2nd");
  ASSERT_TRUE(list.Add(Limit(ScheduleLimit_Day, 3)));  // none current: at the end
  lines = list.Lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[4], "Every month on the 3rd");

  list.Select(1);
  list.RemoveCurrent();
  EXPECT_EQ(list.current_line(), -1);
  lines = list.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "Every month on the 15th");
  list.Select(4);  // past the end
  EXPECT_EQ(list.Current(), nullptr);
  ScheduleEvent no_period = Repeat(1800000000, 60);
  no_period.u.repeat.period = 0;
  EXPECT_FALSE(list.Add(no_period));  // refused: nothing added
  EXPECT_EQ(list.Lines().size(), 4u);

  // The dialog works on its own copy.
  EXPECT_TRUE(Schedule_IsEquivalent(given, before));
  Schedule_Delete(before);
  Schedule_Delete(given);

  fwc::AdvanceScheduleList empty(nullptr);
  EXPECT_TRUE(empty.Lines().empty());
  EXPECT_EQ(fwc::CountScheduleEvents(const_cast<Schedule *>(empty.schedule())), 0);
}

}  // namespace
