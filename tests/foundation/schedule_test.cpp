// Schedules: next event times seen from a caller's "now" (in the test's
// Central European zone, across daylight-saving changes), handled
// occurrences, the event ring, copies, English descriptions and the
// serializer record.
#include <fwsdk/OS.h>
#include <fwsdk/Schedule.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Time.h>
#include <fwsdk/Traverse.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/fw_test.h"

namespace {

// Short names for the mask bits, so that the tables stay readable. They are joined with | to say
// which fields of a limit's target count.
constexpr uint32_t Y = ScheduleLimit_Year, MO = ScheduleLimit_Month, WD = ScheduleLimit_Weekday,
                   D = ScheduleLimit_Day, H = ScheduleLimit_Hour, MI = ScheduleLimit_Minute,
                   S = ScheduleLimit_Second, MS = ScheduleLimit_Millisecond;

Time local(uint32_t year, uint32_t month, uint32_t day, uint32_t hour = 0, uint32_t minute = 0,
           uint32_t second = 0, uint32_t millisecond = 0) {
  // The weekday stands between month and day in TimeData and is passed as 0 here. text_of() later
  // gets the right one from Time_ToData.
  TimeData d{year, month, 0, day, hour, minute, second, millisecond};
  Time t;
  Time_FromData(&d, &t);
  return t;
}

const Time kNever{0xFFFFFFFFu, 999};
// This value has three uses below: no occurrence handled yet as a tick time, no known moment as
// "now", and an immediate event as an absolute time.
const Time kUnset{0, 0};

// "2026-03-20 14:05:09.000 Fri" in local time; "never" and "unset" for the
// two special times.
std::string text_of(const Time &t) {
  // For "never" the milliseconds are not looked at, while "unset" needs both fields to be 0. A
  // time of 0 seconds and 1 millisecond is printed as a date.
  if (t.seconds == 0xFFFFFFFFu) return "never";
  if (t.seconds == 0 && t.milliseconds == 0) return "unset";
  TimeData d;
  Time_ToData(&t, &d);
  // Sunday is number 0, the same numbering as in the weekday limits. The remainder by 7 below
  // keeps the index inside the array.
  static const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u %s", d.year, d.month, d.day,
                d.hour, d.minute, d.second, d.millisecond, kDays[d.weekday % 7]);
  return text;
}

// The helpers use EXPECT because the fatal ASSERT macros return without a value and cannot stand
// in a function that returns one.
ScheduleEvent absolute(const Time &t) {
  ScheduleEvent e;
  EXPECT_EQ(ScheduleEvent_SetAbsolute(&t, &e), 0);
  return e;
}

// The period is in elapsed seconds, not clock time, which matters across a daylight-saving change.
// A period of 0 would fail the check here, so tests for it build the event in other ways.
ScheduleEvent repeat(const Time &start, uint32_t period) {
  ScheduleEvent e;
  EXPECT_EQ(ScheduleEvent_SetRepeat(&start, period, &e), 0);
  return e;
}

// The fields follow the order of TimeData, with the weekday before the day. Fields whose bit is
// not in the mask are passed as 0 in these tests. Thus limit(WD | D, 0, 0, 5, 13) is a Friday that
// is the 13th.
ScheduleEvent limit(uint32_t mask, uint32_t year, uint32_t month, uint32_t weekday, uint32_t day,
                    uint32_t hour = 0, uint32_t minute = 0, uint32_t second = 0,
                    uint32_t millisecond = 0) {
  TimeData d{year, month, weekday, day, hour, minute, second, millisecond};
  ScheduleEvent e;
  EXPECT_EQ(ScheduleEvent_SetLimit(mask, &d, &e), 0);
  return e;
}

// Lets a unique_ptr free a schedule with the SDK's own function, so a test that stops at a failed
// ASSERT does not leak it.
struct ScheduleDeleter {
  void operator()(Schedule *s) const { Schedule_Delete(s); }
};
using SchedulePtr = std::unique_ptr<Schedule, ScheduleDeleter>;

// A null position appends, so the events stand in the order of the vector. The schedule holds its
// own copies, and the temporaries in the callers may go away.
SchedulePtr make_schedule(const std::vector<ScheduleEvent> &events) {
  SchedulePtr s(Schedule_New());
  EXPECT_NE(s, nullptr);
  for (const ScheduleEvent &e : events) EXPECT_EQ(Schedule_AddEvent(s.get(), nullptr, &e), 0);
  return s;
}

// Null starts the walk, each event found leads to the next, and null comes back after the last.
// The list must not be changed during it.
int event_count(Schedule *s) {
  int n = 0;
  for (ScheduleEvent *e = Schedule_IterateEvent(s, nullptr); e != nullptr;
       e = Schedule_IterateEvent(s, e))
    ++n;
  return n;
}

// The call does more than read: it removes events that are over, keeps the result for this "now"
// and clears the dirty mark. event_count() taken after it can therefore be lower than before.
std::string next_text(Schedule *s, const Time &now) {
  Time next;
  EXPECT_EQ(Schedule_NextEventTime(s, &now, &next), &next);
  return text_of(next);
}

// ---- Next event times ----

TEST(ScheduleNextTime, TableOfEvents) {
  // Each row is one fresh schedule that is asked once for its next time. Rows with the same event
  // and different tick or now belong together and show what each of the two changes.
  struct Case {
    const char *name;
    std::vector<ScheduleEvent> events;
    // The last occurrence handled, or kUnset for none. An hourly event from 10:00 seen at 12:30
    // gives 12:00 when nothing was handled, passing over 10:00 and 11:00. With 12:00 handled it
    // gives 13:00.
    Time tick;
    // The caller's moment. The answer may lie before it, as a missed occurrence is still due:
    // Fridays, asked for on Wednesday 18 March, give 13 March. With kUnset nothing is caught up
    // and a repeat gives its start. An absolute time equal to now is still returned, while one
    // before it is over.
    Time now;
    // The local clock and the elapsed time part at the spring change on 29 March. A period of
    // 86400 from noon on the 28th lands at 13:00, while a limit of 14 stays at 14:00. The limit
    // 02:30 falls into the skipped hour and gives 03:30 that day, then 02:30 again. A period that
    // would run past the last 32-bit second, as 0xFFFFFF00 + 3600 does, gives "never".
    std::string next;
    // Events that cannot come again are removed while the time is computed. In "earliest of
    // several" the absolute 09:00 is over at 10:30 and goes, which leaves 2, and the repeat's
    // 10:00 wins over the limit's 10:40. An impossible date such as 30 February ends its event in
    // the same way.
    int events_left;
  } cases[] = {
      // One moment.
      {"absolute passed",
       {absolute(local(2026, 3, 20, 9))},
       kUnset,
       local(2026, 3, 20, 10),
       "never",
       0},
      {"absolute exactly now",
       {absolute(local(2026, 3, 20, 9))},
       kUnset,
       local(2026, 3, 20, 9),
       "2026-03-20 09:00:00.000 Fri",
       1},
      {"absolute ahead",
       {absolute(local(2026, 3, 20, 9))},
       kUnset,
       local(2026, 3, 20, 8),
       "2026-03-20 09:00:00.000 Fri",
       1},
      {"absolute handled",
       {absolute(local(2026, 3, 20, 9))},
       local(2026, 3, 20, 9),
       local(2026, 3, 20, 8),
       "never",
       0},
      {"immediate at unset now", {absolute(kUnset)}, kUnset, kUnset, "unset", 1},
      {"immediate seen later", {absolute(kUnset)}, kUnset, local(2026, 3, 20, 8), "never", 0},
      {"absolute at unset now",
       {absolute(local(2026, 3, 20, 9))},
       kUnset,
       kUnset,
       "2026-03-20 09:00:00.000 Fri",
       1},
      // A repeating period.
      {"repeat catches up once",
       {repeat(local(2026, 3, 20, 10), 3600)},
       kUnset,
       local(2026, 3, 20, 12, 30),
       "2026-03-20 12:00:00.000 Fri",
       1},
      {"repeat after the handled one",
       {repeat(local(2026, 3, 20, 10), 3600)},
       local(2026, 3, 20, 12),
       local(2026, 3, 20, 12, 30),
       "2026-03-20 13:00:00.000 Fri",
       1},
      {"repeat not started",
       {repeat(local(2026, 3, 20, 10), 3600)},
       kUnset,
       local(2026, 3, 20, 9),
       "2026-03-20 10:00:00.000 Fri",
       1},
      {"repeat start handled at now",
       {repeat(local(2026, 3, 20, 10), 3600)},
       local(2026, 3, 20, 10),
       local(2026, 3, 20, 10),
       "2026-03-20 11:00:00.000 Fri",
       1},
      {"repeat at unset now",
       {repeat(local(2026, 3, 20, 10), 3600)},
       kUnset,
       kUnset,
       "2026-03-20 10:00:00.000 Fri",
       1},
      {"repeat keeps the start's milliseconds",
       {repeat(local(2026, 3, 20, 10, 0, 0, 250), 60)},
       kUnset,
       local(2026, 3, 20, 10, 5, 30),
       "2026-03-20 10:05:00.250 Fri",
       1},
      // Elapsed seconds: a daily period started in winter time lands an hour
      // later on the clock once summer time has begun.
      {"repeat across the spring change",
       {repeat(local(2026, 3, 28, 12), 86400)},
       local(2026, 3, 29, 13),
       local(2026, 3, 30, 13, 30),
       "2026-03-30 13:00:00.000 Mon",
       1},
      {"repeat past the last second",
       {repeat(Time{0xFFFFFF00u, 0}, 3600)},
       Time{0xFFFFFF00u, 0},
       Time{0xFFFFFF80u, 0},
       "never",
       0},
      // Calendar limits.
      {"day and hour, handled this month",
       {limit(D | H, 0, 0, 0, 15, 10)},
       local(2026, 3, 15, 10),
       local(2026, 3, 20, 12, 34, 56),
       "2026-04-15 10:00:00.000 Wed",
       1},
      {"day and hour, not handled",
       {limit(D | H, 0, 0, 0, 15, 10)},
       kUnset,
       local(2026, 3, 20, 12, 34, 56),
       "2026-03-15 10:00:00.000 Sun",
       1},
      {"day seen on that day",
       {limit(D, 0, 0, 0, 15)},
       kUnset,
       local(2026, 3, 15, 12),
       "2026-03-15 00:00:00.000 Sun",
       1},
      {"day seen on that day, handled",
       {limit(D, 0, 0, 0, 15)},
       local(2026, 3, 15),
       local(2026, 3, 15, 12),
       "2026-04-15 00:00:00.000 Wed",
       1},
      {"year over", {limit(Y, 2001, 0, 0, 0)}, kUnset, local(2002, 6, 1), "never", 0},
      {"date over", {limit(Y | MO | D, 2026, 5, 0, 5)}, kUnset, local(2026, 5, 6), "never", 0},
      {"date today",
       {limit(Y | MO | D, 2026, 5, 0, 5)},
       kUnset,
       local(2026, 5, 5, 12),
       "2026-05-05 00:00:00.000 Tue",
       1},
      {"date ahead",
       {limit(Y | MO | D | H, 2026, 5, 0, 5, 14)},
       kUnset,
       local(2026, 3, 1),
       "2026-05-05 14:00:00.000 Tue",
       1},
      {"date handled",
       {limit(Y | MO | D | H, 2026, 5, 0, 5, 14)},
       local(2026, 5, 5, 14),
       local(2026, 5, 5, 14, 30),
       "never",
       0},
      {"day 31 skips short months",
       {limit(D, 0, 0, 0, 31)},
       local(2026, 3, 31),
       local(2026, 4, 5),
       "2026-05-31 00:00:00.000 Sun",
       1},
      {"February 30 never comes",
       {limit(MO | D, 0, 2, 0, 30)},
       kUnset,
       local(2026, 3, 1),
       "never",
       0},
      {"hour 24 never comes", {limit(H, 0, 0, 0, 0, 24)}, kUnset, local(2026, 3, 1), "never", 0},
      {"no field masked", {limit(0, 0, 0, 0, 0)}, kUnset, local(2026, 3, 1), "never", 0},
      {"minute, handled a few seconds ago",
       {limit(H | MI, 0, 0, 0, 0, 14, 5)},
       local(2026, 3, 20, 14, 5),
       local(2026, 3, 20, 14, 5, 30),
       "2026-03-21 14:05:00.000 Sat",
       1},
      {"month and hour",
       {limit(MO | H, 0, 5, 0, 0, 14)},
       local(2025, 5, 31, 14),
       local(2026, 3, 10, 9),
       "2026-05-01 14:00:00.000 Fri",
       1},
      {"weekday catches up",
       {limit(WD, 0, 0, 5, 0)},
       kUnset,
       local(2026, 3, 18, 10),
       "2026-03-13 00:00:00.000 Fri",
       1},
      {"weekday handled",
       {limit(WD, 0, 0, 5, 0)},
       local(2026, 3, 13),
       local(2026, 3, 18, 10),
       "2026-03-20 00:00:00.000 Fri",
       1},
      {"Friday the 13th",
       {limit(WD | D, 0, 0, 5, 13)},
       local(2026, 3, 13),
       local(2026, 3, 14),
       "2026-11-13 00:00:00.000 Fri",
       1},
      {"milliseconds alone",
       {limit(MS, 0, 0, 0, 0, 0, 0, 0, 500)},
       local(2026, 3, 20, 10, 0, 0, 500),
       local(2026, 3, 20, 10, 0, 0, 700),
       "2026-03-20 10:00:01.500 Fri",
       1},
      // The calendar follows the clock across daylight-saving changes.
      {"daily hour across the spring change",
       {limit(H, 0, 0, 0, 0, 14)},
       local(2026, 3, 28, 14),
       local(2026, 3, 28, 15),
       "2026-03-29 14:00:00.000 Sun",
       1},
      {"skipped hour of the spring change",
       {limit(H | MI, 0, 0, 0, 0, 2, 30)},
       local(2026, 3, 28, 2, 30),
       local(2026, 3, 28, 3),
       "2026-03-29 03:30:00.000 Sun",
       1},
      {"after the skipped hour",
       {limit(H | MI, 0, 0, 0, 0, 2, 30)},
       local(2026, 3, 29, 3, 30),
       local(2026, 3, 29, 4),
       "2026-03-30 02:30:00.000 Mon",
       1},
      {"daily hour across the autumn change",
       {limit(H, 0, 0, 0, 0, 14)},
       local(2026, 10, 24, 14),
       local(2026, 10, 24, 15),
       "2026-10-25 14:00:00.000 Sun",
       1},
      // Several events: the earliest wins, those over are removed.
      {"earliest of several",
       {absolute(local(2026, 3, 20, 9)), repeat(local(2026, 3, 20, 10), 3600),
        limit(H | MI, 0, 0, 0, 0, 10, 40)},
       local(2026, 3, 19, 10, 40),
       local(2026, 3, 20, 10, 30),
       "2026-03-20 10:00:00.000 Fri",
       2},
      {"all over",
       {absolute(local(2026, 3, 20, 9)), limit(Y, 2001, 0, 0, 0)},
       kUnset,
       local(2026, 3, 20, 10),
       "never",
       0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SchedulePtr s = make_schedule(c.events);
    // Set directly, which does not mark the schedule as changed. That is enough here because
    // adding the events has left it dirty, so the first question computes.
    s->tick_time = c.tick;
    EXPECT_EQ(next_text(s.get(), c.now), c.next);
    EXPECT_EQ(event_count(s.get()), c.events_left);
    Time clean;
    // The clean time is the "now" for which the stored result holds. It must be set even when the
    // answer is "never", or each question would compute again.
    Schedule_GetCleanTime(s.get(), &clean);
    EXPECT_EQ(text_of(clean), text_of(c.now));
    EXPECT_EQ(s->dirty, 0);
  }
}

// Whatever the event, handling each occurrence moves the next time strictly
// forward, even when "now" stays the same, and every occurrence of a limit
// matches its target.
TEST(ScheduleNextTime, TickAlwaysMovesForward) {
  // The rounds are chosen to reach the hard places. 24 * 280 hourly rounds cover 280 days and so
  // both daylight-saving changes, and 3 rounds of 29 February span at least eight years.
  struct Case {
    const char *name;
    ScheduleEvent event;
    int rounds;
  } cases[] = {
      {"hourly", repeat(local(2026, 3, 20, 10, 0, 0, 500), 3600), 40},
      {"every second", repeat(local(2026, 3, 20, 10), 1), 40},
      {"day and hour", limit(D | H, 0, 0, 0, 15, 10), 30},
      {"daily at 2:30 through both changes", limit(H | MI, 0, 0, 0, 0, 2, 30), 400},
      {"every hour at :30 through both changes", limit(MI, 0, 0, 0, 0, 0, 30), 24 * 280},
      {"every minute at 15.250 seconds", limit(S | MS, 0, 0, 0, 0, 0, 0, 15, 250), 200},
      {"Fridays", limit(WD, 0, 0, 5, 0), 60},
      {"Friday the 13th", limit(WD | D, 0, 0, 5, 13), 8},
      {"29 February", limit(MO | D, 0, 2, 0, 29), 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SchedulePtr s = make_schedule({c.event});
    // It stays fixed through the rounds, so progress can come from the ticks alone. Most of the
    // later answers lie ahead of it.
    const Time now = local(2026, 2, 1, 12);
    Time previous{0, 0};
    for (int round = 0; round < c.rounds; ++round) {
      Time next;
      Schedule_NextEventTime(s.get(), &now, &next);
      // Fatal, because the further rounds would compare and tick a time that does not exist.
      ASSERT_NE(next.seconds, 0xFFFFFFFFu) << "round " << round;
      if (round > 0) {
        // The comparison is made on the absolute time and not on the clock text. In autumn the
        // clock shows 02:30 twice, and the two must count as different, rising moments.
        ASSERT_LT(Time_Compare(&previous, &next), 0) << text_of(next);
      }
      // The limit part of the union holds valid data for this kind alone.
      if (c.event.kind == ScheduleEventKind_Limit) {
        TimeData d;
        Time_ToData(&next, &d);
        const uint32_t mask = c.event.u.limit.mask;
        const TimeData &t = c.event.u.limit.target;
        // A target of 02:30 gives 03:30 on the day of the spring change, so the hour differs from
        // the target without an error. The field checks are left out for that one occurrence. A
        // mask without the hour bit has no such case.
        const bool in_gap = (mask & H) && d.hour != t.hour;  // the skipped spring hour
        if (!in_gap) {
          // Just the fields in the mask are compared. The others may take whatever value the
          // calendar gives.
          if (mask & WD) {
            EXPECT_EQ(d.weekday, t.weekday) << text_of(next);
          }
          if (mask & D) {
            EXPECT_EQ(d.day, t.day) << text_of(next);
          }
          if (mask & MO) {
            EXPECT_EQ(d.month, t.month) << text_of(next);
          }
          if (mask & MI) {
            EXPECT_EQ(d.minute, t.minute) << text_of(next);
          }
          if (mask & S) {
            EXPECT_EQ(d.second, t.second) << text_of(next);
          }
          if (mask & MS) {
            EXPECT_EQ(d.millisecond, t.millisecond) << text_of(next);
          }
        }
      }
      previous = next;
      // Marks the time last computed as handled, so it has to follow a NextEventTime call. The
      // check after it makes sure the tick took that very time, down to the millisecond.
      Schedule_Tick(s.get());
      EXPECT_EQ(Time_Compare(&s->tick_time, &next), 0);
    }
  }
}

TEST(ScheduleNextTime, CachedUntilNowOrEventsChange) {
  SchedulePtr s = make_schedule({repeat(local(2026, 3, 20, 10), 3600)});
  // Adding an event marks the schedule, so the first question cannot be answered from stored times
  // that were not computed yet.
  EXPECT_EQ(s->dirty, 1);
  const Time now = local(2026, 3, 20, 12, 30);
  EXPECT_EQ(next_text(s.get(), now), "2026-03-20 12:00:00.000 Fri");
  // An override stays while "now" is the clean time.
  const Time later = local(2026, 3, 20, 12, 31);
  // Stores the given time as the answer and leaves the schedule clean. It holds for the present
  // clean time of 12:30, so the next question with that "now" gives 12:31 though no event falls on
  // it.
  Schedule_SetNextEventTime(s.get(), &later);
  EXPECT_EQ(s->dirty, 0);
  EXPECT_EQ(next_text(s.get(), now), "2026-03-20 12:31:00.000 Fri");
  // Another now recomputes.
  EXPECT_EQ(next_text(s.get(), local(2026, 3, 20, 13, 30)), "2026-03-20 13:00:00.000 Fri");
  // So does a change of events at the same now.
  const ScheduleEvent soon = absolute(local(2026, 3, 20, 13, 45));
  ASSERT_EQ(Schedule_AddEvent(s.get(), nullptr, &soon), 0);
  // Without this mark the next question at 13:30 would give the stored 13:00 and miss the new
  // event.
  EXPECT_EQ(s->dirty, 1);
  // With 13:00 handled the repeat's next time is 14:00, so the new event at 13:45 comes first.
  s->tick_time = local(2026, 3, 20, 13);
  EXPECT_EQ(next_text(s.get(), local(2026, 3, 20, 13, 30)), "2026-03-20 13:45:00.000 Fri");
}

TEST(ScheduleNextTime, TickAndReset) {
  SchedulePtr s = make_schedule({repeat(local(2026, 3, 20, 10), 3600)});
  const Time now = local(2026, 3, 20, 12, 30);
  EXPECT_EQ(next_text(s.get(), now), "2026-03-20 12:00:00.000 Fri");
  // The same "now" gives another answer afterwards, so the tick must also make the stored result
  // invalid.
  Schedule_Tick(s.get());
  EXPECT_EQ(text_of(s->tick_time), "2026-03-20 12:00:00.000 Fri");
  EXPECT_EQ(next_text(s.get(), now), "2026-03-20 13:00:00.000 Fri");
  // Forgets what was handled, so at 12:30 the 12:00 occurrence is due again.
  Schedule_Reset(s.get());
  EXPECT_EQ(text_of(s->tick_time), "unset");
  EXPECT_EQ(next_text(s.get(), now), "2026-03-20 12:00:00.000 Fri");
}

TEST(ScheduleNextTime, CompareByNextTimes) {
  SchedulePtr a = make_schedule({absolute(local(2026, 3, 20, 11))});
  SchedulePtr b = make_schedule({repeat(local(2026, 3, 20, 10), 3600)});
  SchedulePtr never = make_schedule({});
  const Time now = local(2026, 3, 20, 10, 30);
  // At 10:30 the schedule a comes next at 11:00, while b still has its missed 10:00. The later one
  // counts as greater, so the result is 1, and -1 with the two exchanged.
  EXPECT_EQ(Schedule_Compare(a.get(), b.get(), &now), 1);
  EXPECT_EQ(Schedule_Compare(b.get(), a.get(), &now), -1);
  EXPECT_EQ(Schedule_Compare(a.get(), a.get(), &now), 0);
  // An empty schedule has "never" as its next time and sorts behind one with a real time.
  EXPECT_EQ(Schedule_Compare(never.get(), a.get(), &now), 1);
}

TEST(ScheduleNextTime, UnhandledKindIsReportedAndRemoved) {
  const ScheduleEvent first = absolute(local(2026, 3, 20, 11));
  const ScheduleEvent second = repeat(local(2026, 3, 20, 10), 60);
  ScheduleEvent pair;
  // A pair can be built and added, but no next time is computed for it. It must not keep the other
  // event from being found.
  ASSERT_EQ(ScheduleEvent_SetExclusion(&first, &second, &pair), 0);
  SchedulePtr s = make_schedule({pair, absolute(local(2026, 3, 20, 12))});
  // Drops what was printed before, so the next check sees the one message alone. The 4 at its end
  // is the kind number of an exclusion.
  fwtest::take_debug_output();
  EXPECT_EQ(next_text(s.get(), local(2026, 3, 20, 10)), "2026-03-20 12:00:00.000 Fri");
  EXPECT_EQ(fwtest::take_debug_output(),
            "#### Error: iScheduleEvent_ComputeNextTime: inEvent->type not handled 4\n");
  EXPECT_EQ(event_count(s.get()), 1);
}

// ---- A period of 0 ----

TEST(ScheduleRepeat, PeriodZeroIsRefused) {
  const Time start = local(2026, 3, 20, 10);
  // Starts as a valid event of another kind, so that a refused call that wrote part of its output
  // would be seen.
  ScheduleEvent e = absolute(start);
  EXPECT_EQ(ScheduleEvent_SetRepeat(&start, 0, &e), 4);
  EXPECT_EQ(e.kind, uint32_t{ScheduleEventKind_Absolute});  // left unchanged

  SchedulePtr s = make_schedule({});
  // Filled by hand, since ScheduleEvent_SetRepeat refuses this period. It shows that adding an
  // event and building a pair check the period again for themselves.
  ScheduleEvent zero{};
  zero.kind = ScheduleEventKind_Repeat;
  zero.u.repeat.start = start;
  EXPECT_EQ(Schedule_AddEvent(s.get(), nullptr, &zero), 4);
  EXPECT_EQ(event_count(s.get()), 0);

  ScheduleEvent pair;
  const ScheduleEvent ok = absolute(start);
  EXPECT_EQ(ScheduleEvent_SetInclusion(&ok, &zero, &pair), 4);

  // A period changed to 0 in place ends the event instead of dividing by 0.
  ScheduleEvent hourly = repeat(start, 3600);
  ASSERT_EQ(Schedule_AddEvent(s.get(), nullptr, &hourly), 0);
  // The iterator gives the schedule's own event and not a copy, so a caller can change it after
  // the checks in AddEvent. The computation therefore has to guard against 0 once more.
  Schedule_IterateEvent(s.get(), nullptr)->u.repeat.period = 0;
  EXPECT_EQ(next_text(s.get(), local(2026, 3, 20, 12)), "never");
  EXPECT_EQ(event_count(s.get()), 0);
}

// ---- The ring ----

TEST(ScheduleRing, AddIterateRemove) {
  SchedulePtr s = make_schedule({});
  EXPECT_EQ(Schedule_IterateEvent(s.get(), nullptr), nullptr);
  const ScheduleEvent r1 = repeat(local(2026, 1, 1), 60);
  const ScheduleEvent r2 = repeat(local(2026, 1, 2), 60);
  const ScheduleEvent r3 = repeat(local(2026, 1, 3), 60);
  ASSERT_EQ(Schedule_AddEvent(s.get(), nullptr, &r1), 0);
  ASSERT_EQ(Schedule_AddEvent(s.get(), nullptr, &r3), 0);
  ScheduleEvent *first = Schedule_IterateEvent(s.get(), nullptr);
  // The new event goes in directly behind the one given, while null puts it at the end.
  ASSERT_EQ(Schedule_AddEvent(s.get(), first, &r2), 0);  // between the two

  std::vector<std::string> starts;
  for (ScheduleEvent *e = Schedule_IterateEvent(s.get(), nullptr); e != nullptr;
       e = Schedule_IterateEvent(s.get(), e))
    starts.push_back(text_of(e->u.repeat.start).substr(0, 10));
  EXPECT_EQ(starts, (std::vector<std::string>{"2026-01-01", "2026-01-02", "2026-01-03"}));

  // One moment per schedule: a second absolute event moves the first.
  const ScheduleEvent a1 = absolute(local(2026, 5, 1));
  const ScheduleEvent a2 = absolute(local(2026, 6, 1));
  ASSERT_EQ(Schedule_AddEvent(s.get(), nullptr, &a1), 0);
  ASSERT_EQ(Schedule_AddEvent(s.get(), nullptr, &a2), 0);
  // Three repeats and one absolute event: the second absolute time has replaced the first and has
  // not been added to it.
  EXPECT_EQ(event_count(s.get()), 4);
  // Four steps from null lead to the fourth event. The innermost call gives the first.
  ScheduleEvent *last = Schedule_IterateEvent(
      s.get(),
      Schedule_IterateEvent(
          s.get(), Schedule_IterateEvent(s.get(), Schedule_IterateEvent(s.get(), nullptr))));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(text_of(last->u.absolute).substr(0, 10), "2026-06-01");

  // Foreign events are not found.
  ScheduleEvent stranger = r1;
  // An event is found by its address. This one has the same content as the first event of the
  // schedule but is not a part of it, so it must not be accepted.
  EXPECT_EQ(Schedule_AddEvent(s.get(), &stranger, &r2), 8);
  EXPECT_EQ(Schedule_RemoveEvent(s.get(), &stranger), 8);
  EXPECT_EQ(Schedule_IterateEvent(s.get(), &stranger), nullptr);

  // Cleared by hand, so that the mark seen after the removal can have come from the removal alone.
  s->dirty = 0;
  ASSERT_EQ(Schedule_RemoveEvent(s.get(), last), 0);
  EXPECT_EQ(s->dirty, 1);
  // Removing the first event must move the start of the ring to the next one, or later walks would
  // begin at freed memory.
  ASSERT_EQ(Schedule_RemoveEvent(s.get(), Schedule_IterateEvent(s.get(), nullptr)), 0);
  EXPECT_EQ(event_count(s.get()), 2);
  EXPECT_EQ(text_of(Schedule_IterateEvent(s.get(), nullptr)->u.repeat.start).substr(0, 10),
            "2026-01-02");

  // Empty keeps the tick time only.
  s->tick_time = local(2026, 1, 1);
  // Fills the clean and the next time, so that Schedule_Empty has something to reset. Neither
  // repeat left has started on 1 December, so the earlier start, 2 January, is the answer.
  EXPECT_EQ(next_text(s.get(), local(2025, 12, 1)), "2026-01-02 00:00:00.000 Fri");
  Schedule_Empty(s.get());
  EXPECT_EQ(event_count(s.get()), 0);
  EXPECT_EQ(s->dirty, 1);
  EXPECT_EQ(text_of(s->clean_time), "unset");
  EXPECT_EQ(text_of(s->next_time), "unset");
  // The tick time outlives the events, so occurrences already handled stay handled when new events
  // are put in.
  EXPECT_EQ(text_of(s->tick_time), "2026-01-01 00:00:00.000 Thu");
}

TEST(ScheduleRing, PairEventsCopyTheirSubEvents) {
  ScheduleEvent first = absolute(local(2026, 3, 20, 11));
  ScheduleEvent second = limit(H, 0, 0, 0, 0, 9);
  ScheduleEvent pair;
  ASSERT_EQ(ScheduleEvent_SetInclusion(&first, &second, &pair), 0);
  ScheduleEvent nested;
  // A pair may hold simple events but not another pair, so the nesting ends at one level. Reading
  // a record keeps the same rule.
  EXPECT_EQ(ScheduleEvent_SetExclusion(&pair, &second, &nested), 4);
  SchedulePtr s = make_schedule({pair});
  first.kind = 99;  // the schedule holds its own copies
  SchedulePtr copy(Schedule_Duplicate(s.get()));
  // The original goes before the copy is used. A copy that shared the sub-events would now point
  // to freed memory.
  s.reset();
  ASSERT_NE(copy, nullptr);
  char text[OS_TEXT_BUFFER_SIZE];
  // The call fills text and returns the length before the string is built from that many
  // characters.
  EXPECT_EQ(std::string(text, Schedule_GetDescription(copy.get(), nullptr, text)),
            "(unimplemented)\n");
  EXPECT_EQ(Schedule_IsEquivalent(copy.get(), copy.get()), 0);  // pairs never compare equal
}

TEST(ScheduleCopy, DuplicateAndEquivalence) {
  SchedulePtr s = make_schedule({repeat(local(2026, 3, 20, 10), 3600),
                                 limit(D | H, 0, 0, 0, 15, 10), absolute(local(2026, 4, 1))});
  // The limit gives a missed 15 March, which is earlier than the repeat's 12:00 on 20 March and
  // the absolute time in April.
  EXPECT_EQ(next_text(s.get(), local(2026, 3, 20, 12, 30)), "2026-03-15 10:00:00.000 Sun");
  Schedule_Tick(s.get());
  SchedulePtr copy(Schedule_Duplicate(s.get()));
  ASSERT_NE(copy, nullptr);
  // The computed state is copied along with the events, including the mark, so the copy answers as
  // the original would without a change of its own.
  EXPECT_EQ(copy->dirty, s->dirty);
  EXPECT_EQ(text_of(copy->clean_time), text_of(s->clean_time));
  EXPECT_EQ(text_of(copy->tick_time), text_of(s->tick_time));
  EXPECT_EQ(text_of(copy->next_time), text_of(s->next_time));
  EXPECT_EQ(Schedule_IsEquivalent(s.get(), copy.get()), 1);
  // Two missing schedules count as equal and one missing schedule does not equal a real one. Two
  // empty ones are equal as well.
  EXPECT_EQ(Schedule_IsEquivalent(nullptr, nullptr), 1);
  EXPECT_EQ(Schedule_IsEquivalent(s.get(), nullptr), 0);
  SchedulePtr empty1 = make_schedule({}), empty2 = make_schedule({});
  EXPECT_EQ(Schedule_IsEquivalent(empty1.get(), empty2.get()), 1);

  // Each row differs from the original in one respect, down to a single millisecond in "other
  // time". The order of the events counts too, even where the same events are present.
  struct Change {
    const char *name;
    std::vector<ScheduleEvent> events;
  } changes[] = {
      {"other period",
       {repeat(local(2026, 3, 20, 10), 3601), limit(D | H, 0, 0, 0, 15, 10),
        absolute(local(2026, 4, 1))}},
      {"other start",
       {repeat(local(2026, 3, 20, 11), 3600), limit(D | H, 0, 0, 0, 15, 10),
        absolute(local(2026, 4, 1))}},
      {"other mask",
       {repeat(local(2026, 3, 20, 10), 3600), limit(D | H | MI, 0, 0, 0, 15, 10),
        absolute(local(2026, 4, 1))}},
      {"other target",
       {repeat(local(2026, 3, 20, 10), 3600), limit(D | H, 0, 0, 0, 15, 11),
        absolute(local(2026, 4, 1))}},
      {"other time",
       {repeat(local(2026, 3, 20, 10), 3600), limit(D | H, 0, 0, 0, 15, 10),
        absolute(local(2026, 4, 1, 0, 0, 0, 1))}},
      {"other order",
       {limit(D | H, 0, 0, 0, 15, 10), repeat(local(2026, 3, 20, 10), 3600),
        absolute(local(2026, 4, 1))}},
      {"fewer", {repeat(local(2026, 3, 20, 10), 3600), limit(D | H, 0, 0, 0, 15, 10)}},
  };
  for (const Change &c : changes) {
    SCOPED_TRACE(c.name);
    SchedulePtr other = make_schedule(c.events);
    // Both directions are tried, because a walk that followed just one of the lists would take the
    // shorter one for equal in one of them.
    EXPECT_EQ(Schedule_IsEquivalent(s.get(), other.get()), 0);
    EXPECT_EQ(Schedule_IsEquivalent(other.get(), s.get()), 0);
  }
}

// ---- Descriptions ----

TEST(ScheduleDescription, TableOfEvents) {
  const Time start = local(2026, 3, 20, 14, 5, 9);
  const std::string date = "Friday, March 20th, 2026 2:05:09 PM";
  ScheduleEvent pair;
  const ScheduleEvent sub = absolute(start);
  ASSERT_EQ(ScheduleEvent_SetInclusion(&sub, &sub, &pair), 0);
  // The texts are compared exactly, commas and missing spaces included, so a change in wording
  // shows here.
  struct Case {
    // A period is taken apart from weeks down to seconds: 90061 is 86400 + 3600 + 60 + 1, one of
    // each unit from day to second. A count of 1 is left out and a lone 2 becomes "other", as for
    // 172800. With a second unit beside it the 2 is written, so 180000 gives "Every 2 days, and 2
    // hours".
    ScheduleEvent event;
    // Hour 0 is written as 12 AM and hour 12 as 12 PM. Clock fields are joined while they follow
    // each other without a gap. With hour and second but no minute, the text falls into two parts:
    // "at 2 PM, every minute at 30 seconds past the minute".
    std::string text;
  } cases[] = {
      {absolute(kUnset), "Immediate"},
      {absolute(start), "On " + date},
      {repeat(start, 90061), "Every day,hour,minute, and second, starting " + date},
      {repeat(start, 172800), "Every other day, starting " + date},
      {repeat(start, 180000), "Every 2 days, and 2 hours, starting " + date},
      {repeat(start, 3600), "Every hour, starting " + date},
      {repeat(start, 1209600), "Every other week, starting " + date},
      {repeat(start, 3 * 604800 + 1), "Every 3 weeks, and second, starting " + date},
      {repeat(start, 604800 + 7200 + 120 + 5),
       "Every week,2 hours,2 minutes, and 5 seconds, starting " + date},
      {repeat(start, 45), "Every 45 seconds, starting " + date},
      {limit(MO | D | H, 0, 5, 0, 5, 14), "Every year in May, on the 5th, at 2 PM"},
      {limit(Y | MO | D | H, 2001, 5, 0, 5, 14), "In 2001, in May, on the 5th, at 2 PM"},
      {limit(H | MI, 0, 0, 0, 0, 0, 5), "Every day at 12:05 AM"},
      {limit(H | MI, 0, 0, 0, 0, 12, 0), "Every day at 12:00 PM"},
      {limit(H | MI | S | MS, 0, 0, 0, 0, 13, 5, 9, 7), "Every day at 1:05:09.007 PM"},
      {limit(H | MS, 0, 0, 0, 0, 11, 0, 0, 7),
       "Every day at 11 AM, every second at 7 milliseconds past the second"},
      {limit(H | S, 0, 0, 0, 0, 14, 0, 30),
       "Every day at 2 PM, every minute at 30 seconds past the minute"},
      {limit(MI, 0, 0, 0, 0, 0, 5), "Every hour at :05"},
      {limit(MI | S | MS, 0, 0, 0, 0, 0, 5, 9, 7), "Every hour at :05:09:007"},
      {limit(S | MS, 0, 0, 0, 0, 0, 0, 9, 7), "Every minute at 9.007 seconds past the minute"},
      {limit(S, 0, 0, 0, 0, 0, 0, 9), "Every minute at 9 seconds past the minute"},
      {limit(MS, 0, 0, 0, 0, 0, 0, 0, 250), "Every second at 250 milliseconds past the second"},
      {limit(WD, 0, 0, 2, 0), "Every week on Tuesday"},
      {limit(WD | D, 0, 0, 5, 13), "Every week on Friday when it lands on the 13th"},
      {limit(MO | WD | H, 0, 5, 5, 0, 9), "Every year in May, on Friday, every day at 9 AM"},
      {limit(D, 0, 0, 0, 22), "Every month on the 22nd"},
      {limit(Y | D, 2001, 0, 0, 1), "In 2001, every month on the 1st"},
      {limit(Y, 2001, 0, 0, 0), "In 2001"},
      {limit(D | H | MI, 0, 0, 0, 3, 23, 59), "Every month on the 3rd, at 11:59 PM"},
      {limit(0, 0, 0, 0, 0), ""},
      {pair, "(unimplemented)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    char text[OS_TEXT_BUFFER_SIZE];
    const int length = Schedule_GetEventDescription(&c.event, text);
    EXPECT_EQ(std::string(text), c.text);
    EXPECT_EQ(length, static_cast<int>(c.text.size()));
    // With no buffer the call just measures, and the result must match the real one, since callers
    // size their buffers by it. The length leaves out the NUL.
    EXPECT_EQ(Schedule_GetEventDescription(&c.event, nullptr), length);
  }
}

TEST(ScheduleDescription, InvalidLimitFlag) {
  // The added bit belongs to none of the limit fields, while the day bit beside it is valid. The
  // whole event is refused, so no text for the day may appear.
  ScheduleEvent e = limit(D | 256, 0, 0, 0, 5);
  // The old content shows that the call empties the buffer and does not leave a previous
  // description in it.
  char text[OS_TEXT_BUFFER_SIZE] = "stale";
  fwtest::take_debug_output();
  EXPECT_EQ(Schedule_GetEventDescription(&e, text), 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(fwtest::take_debug_output(), "#### Error: Invalid limit event flag!\n");
}

TEST(ScheduleDescription, WholeScheduleWithSeparators) {
  SchedulePtr s = make_schedule({absolute(kUnset), limit(WD, 0, 0, 0, 0), limit(D, 0, 0, 0, 2)});
  // The bar stands for the separator and is replaced below. It also follows the last event, so
  // each one is ended and not just divided from the next.
  const std::string events = "Immediate|Every week on Sunday|Every month on the 2nd|";
  std::string want = events;
  for (char &c : want)
    if (c == '|') c = '\n';
  // A null separator means a line break. The null buffer asks for the length, which the second
  // call then has to fill exactly.
  const int length = Schedule_GetDescription(s.get(), nullptr, nullptr);
  ASSERT_EQ(length, static_cast<int>(want.size()));
  // One byte more than the length, for the NUL. The x in every place makes a missing NUL visible
  // in the comparison.
  std::vector<char> text(static_cast<size_t>(length) + 1, 'x');
  EXPECT_EQ(Schedule_GetDescription(s.get(), nullptr, text.data()), length);
  EXPECT_EQ(std::string(text.data()), want);

  want = events;
  std::string dashed;
  // A separator of four characters must be counted in full in the returned length, not as one.
  for (char c : want) dashed += c == '|' ? std::string(" -- ") : std::string(1, c);
  char buffer[OS_TEXT_BUFFER_SIZE];
  EXPECT_EQ(Schedule_GetDescription(s.get(), " -- ", buffer), static_cast<int>(dashed.size()));
  EXPECT_EQ(std::string(buffer), dashed);

  SchedulePtr empty = make_schedule({});
  // An empty schedule still has to write a NUL, or the caller would read what was left in the
  // buffer.
  buffer[0] = 'x';
  EXPECT_EQ(Schedule_GetDescription(empty.get(), nullptr, buffer), 0);
  EXPECT_STREQ(buffer, "");
}

}  // namespace

// ---- Serializer record ----

namespace {

// Fits the typed function to the callback form that the Traverse calls take. The data is the
// address of the pointer, so that reading or deleting can change the pointer itself.
int traverse_schedule(Traverse *t, void *data) {
  return Traverse_Schedule(t, static_cast<Schedule **>(data));
}

struct TraverseDeleter {
  void operator()(Traverse *t) const { Traverse_Delete(t); }
};
using TraversePtr = std::unique_ptr<Traverse, TraverseDeleter>;

// A native-order Traverse on a memory stream holding the bytes.
TraversePtr memory_traverse(const std::vector<uint8_t> &bytes = {}) {
  // An empty vector may give a data pointer of any value, so null is passed for it explicitly.
  Stream *stream =
      MemoryStream_New(static_cast<uint32_t>(bytes.size()), bytes.empty() ? nullptr : bytes.data());
  EXPECT_NE(stream, nullptr);
  TraversePtr t(Traverse_New(0, stream));
  EXPECT_NE(t, nullptr);
  return t;
}

std::vector<uint8_t> written_bytes(Schedule *schedule) {
  TraversePtr t = memory_traverse();
  // The address of the parameter is handed over, so a null schedule can be written too and the
  // caller's own pointer is not touched.
  EXPECT_EQ(Traverse_DataWrite(t.get(), traverse_schedule, &schedule), 0);
  uint32_t size = 0;
  void *copy = nullptr;
  // The stream gives out a block of its own, which is copied into the vector and then has to be
  // freed with Memory_Delete.
  EXPECT_EQ(MemoryStream_Get(Traverse_GetStream(t.get()), &size, &copy), 0);
  std::vector<uint8_t> bytes(static_cast<uint8_t *>(copy), static_cast<uint8_t *>(copy) + size);
  Memory_Delete(copy);
  return bytes;
}

// Reads a schedule from the bytes into a NULL pointer: the error and the
// schedule (NULL on failure).
Err read_back(const std::vector<uint8_t> &bytes, SchedulePtr *out) {
  TraversePtr t = memory_traverse(bytes);
  // Starts as null, so the read has to make the schedule. The holder takes whatever stands in the
  // pointer afterwards, also after an error, and a failed read that left one behind would be seen.
  Schedule *schedule = nullptr;
  const Err error = Traverse_DataRead(t.get(), traverse_schedule, &schedule);
  out->reset(schedule);
  return error;
}

void put32(std::vector<uint8_t> &bytes, uint32_t value) {
  // The low byte goes first, which is the native order the records are read and written in here.
  // The value 0x01020304 becomes 04 03 02 01.
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The record's head with no events yet: clean and tick times, tag, version,
// tick again and the count.
std::vector<uint8_t> record_head(uint32_t count, uint32_t version = 1,
                                 uint32_t tag = FWSDK_TAG('s', 'c', 'h', 'd')) {
  std::vector<uint8_t> bytes;
  // Nine numbers of four bytes make a head of 36 bytes. The tick time 200, 2 stands in it twice,
  // once before the tag and once after the version.
  for (uint32_t v : {100u, 1u, 200u, 2u, tag, version, 200u, 2u, count}) put32(bytes, v);
  return bytes;
}

}  // namespace

TEST(ScheduleTraverse, WritesTheRecordLayout) {
  // Fixed numbers and not local times, so the expected bytes do not depend on the time zone.
  const Time start{1000, 5};
  SchedulePtr s = make_schedule({repeat(start, 60)});
  s->clean_time = Time{100, 1};
  s->tick_time = Time{200, 2};
  std::vector<uint8_t> want = record_head(1);
  // A repeat takes four numbers: its kind 1, the seconds and milliseconds of the start, and the
  // period. With the head the record has 52 bytes.
  for (uint32_t v : {1u, 1000u, 5u, 60u}) put32(want, v);
  EXPECT_EQ(written_bytes(s.get()), want);
  // Tag letters last first in native order.
  EXPECT_EQ(std::string(want.begin() + 16, want.begin() + 20), "dhcs");

  // No schedule is written as one without events.
  std::vector<uint8_t> none;
  // The times and the count are 0, but the tag and the version are still written, so that a reader
  // can tell this from a damaged record.
  for (uint32_t v : {0u, 0u, 0u, 0u, uint32_t{FWSDK_TAG('s', 'c', 'h', 'd')}, 1u, 0u, 0u, 0u})
    put32(none, v);
  // Reading such a record gives an empty schedule and not null, as the record with a count of 0 in
  // the next tests shows.
  EXPECT_EQ(written_bytes(nullptr), none);
}

TEST(ScheduleTraverse, RoundTripKeepsOrderAndTimes) {
  const ScheduleEvent first = absolute(local(2026, 3, 20, 11));
  const ScheduleEvent second = limit(H, 0, 0, 0, 0, 9);
  ScheduleEvent pair;
  ASSERT_EQ(ScheduleEvent_SetExclusion(&first, &second, &pair), 0);
  SchedulePtr s =
      make_schedule({limit(Y | MO | WD | D | H | MI | S | MS, 2026, 5, 2, 5, 14, 3, 7, 9),
                     repeat(local(2026, 3, 20, 10, 0, 0, 250), 3600), absolute(local(2026, 4, 1)),
                     pair, absolute(kUnset), limit(D, 0, 0, 0, 15)});
  // Besides finding the time, this removes the events that are over. The comparisons below
  // therefore take s as it stands now and not the list given above.
  EXPECT_EQ(next_text(s.get(), local(2026, 3, 20, 10, 30)), "2026-03-15 00:00:00.000 Sun");
  Schedule_Tick(s.get());
  Time ignored;
  // The tick has made the result invalid, so it is computed again for the same "now". The original
  // is then clean, and the dirty mark of the one read back cannot have come from it.
  Schedule_NextEventTime(s.get(), &s->clean_time, &ignored);  // clean again
  ASSERT_EQ(s->dirty, 0);
  char before[4 * OS_TEXT_BUFFER_SIZE];
  ASSERT_GT(Schedule_GetDescription(s.get(), nullptr, before), 0);

  SchedulePtr back;
  ASSERT_EQ(read_back(written_bytes(s.get()), &back), 0);
  ASSERT_NE(back, nullptr);
  // The stored record has no next time in it, so a schedule that was read must compute one before
  // it can answer.
  EXPECT_EQ(back->dirty, 1);
  EXPECT_EQ(text_of(back->clean_time), text_of(s->clean_time));
  EXPECT_EQ(text_of(back->tick_time), text_of(s->tick_time));
  EXPECT_EQ(event_count(back.get()), event_count(s.get()));
  char after[4 * OS_TEXT_BUFFER_SIZE];
  Schedule_GetDescription(back.get(), nullptr, after);
  EXPECT_STREQ(after, before);
  // Field by field, in order; the pair's sub-events live in the read node.
  ScheduleEvent *a = Schedule_IterateEvent(s.get(), nullptr);
  ScheduleEvent *b = Schedule_IterateEvent(back.get(), nullptr);
  for (; a != nullptr && b != nullptr;
       a = Schedule_IterateEvent(s.get(), a), b = Schedule_IterateEvent(back.get(), b)) {
    ASSERT_EQ(a->kind, b->kind);
    if (a->kind == ScheduleEventKind_Exclusion) {
      const ScheduleEvent *sub_a[2], *sub_b[2];
      // For a pair the data holds the addresses of the two sub-events. Comparing the pair as a
      // whole would compare these addresses, which have to differ, so each sub-event is compared
      // by content instead.
      std::memcpy(sub_a, a->u.data, sizeof sub_a);
      std::memcpy(sub_b, b->u.data, sizeof sub_b);
      for (int i = 0; i < 2; ++i) {
        EXPECT_NE(sub_a[i], sub_b[i]);
        EXPECT_EQ(std::memcmp(sub_a[i], sub_b[i], sizeof(ScheduleEvent)), 0);
      }
    } else {
      // This compares the unused bytes of the union as well, so events that are made and events
      // that are read must both have them filled in the same way.
      EXPECT_EQ(std::memcmp(a, b, sizeof(ScheduleEvent)), 0);
    }
  }
  // The loop ends with the shorter of the two lists, so both walks have to be at their end here.
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
  // The next time is computed afresh, past the stored tick.
  EXPECT_EQ(next_text(back.get(), local(2026, 3, 20, 10, 30)), "2026-03-20 10:00:00.250 Fri");
}

TEST(ScheduleTraverse, BadRecordsAreRefused) {
  // The first rows break a rule inside an event, the next two end before the count is reached, and
  // the last two have a head that is not accepted. Each group has its own error.
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    Err error;
  } cases[] = {
      {"period 0",
       [] {
         auto b = record_head(1);
         // The kind is 1, the start 1000 seconds and 0 milliseconds, and the period 0. AddEvent
         // refuses the same event when it is made in code.
         for (uint32_t v : {1u, 1000u, 0u, 0u}) put32(b, v);
         return b;
       }(),
       Err_Invalid},
      {"unknown kind",
       [] {
         auto b = record_head(1);
         put32(b, 5);
         return b;
       }(),
       Err_Invalid},
      {"pair inside a pair",
       [] {
         auto b = record_head(1);
         // The first 3 is the kind of the pair and the second the kind of its first sub-event. The
         // refusal comes at that number, before more data is needed, so the error is Err_Invalid
         // and not Err_Ended.
         for (uint32_t v : {3u, 3u}) put32(b, v);
         return b;
       }(),
       Err_Invalid},
      {"period 0 in a sub-event",
       [] {
         auto b = record_head(1);
         // The pair of kind 4 holds an absolute event at 7 seconds and then a repeat from 7
         // seconds with period 0. The first sub-event is good, so it has already been read when
         // the second one fails.
         for (uint32_t v : {4u, 0u, 7u, 0u, 1u, 7u, 0u, 0u}) put32(b, v);
         return b;
       }(),
       Err_Invalid},
      {"cut short after a good event",
       [] {
         auto b = record_head(3);
         // The first event is complete. The second begins with kind 2 and mask 8 and then the data
         // ends, without its target.
         for (uint32_t v : {0u, 7u, 0u, 2u, 8u}) put32(b, v);
         return b;
       }(),
       Err_Ended},
      {"huge count",
       [] {
         // The count promises far more events than there is data for. Reading has to stop at the
         // end of the data and must not reserve memory by this number.
         auto b = record_head(0xFFFFFFFFu);
         for (uint32_t v : {0u, 7u, 0u}) put32(b, v);
         return b;
       }(),
       Err_Ended},
      {"other tag", record_head(0, 1, FWSDK_TAG('p', 'x', 'd', 't')), Err_NotFound},
      {"newer version", record_head(0, 2), Err_NotFound},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SchedulePtr back;
    EXPECT_EQ(read_back(c.bytes, &back), c.error);
    // No part of the record may come through, not even the good events that were read before the
    // error.
    EXPECT_EQ(back, nullptr);
  }
  SchedulePtr empty;
  // The same head with the expected tag and version is accepted, so the two rows before were
  // refused for these fields alone.
  ASSERT_EQ(read_back(record_head(0), &empty), 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(event_count(empty.get()), 0);
  EXPECT_EQ(text_of(empty->tick_time), text_of(Time{200, 2}));
}

TEST(ScheduleTraverse, InitNewDeleteModes) {
  // An address that is not valid. Init must overwrite it without looking at it, since the pointer
  // of a new owner holds anything at all.
  Schedule *s = reinterpret_cast<Schedule *>(uintptr_t{1});
  // These modes move no data, so they work without a Traverse object.
  EXPECT_EQ(Traverse_DataInit(nullptr, traverse_schedule, &s), 0);
  EXPECT_EQ(s, nullptr);
  // Gives a usable empty schedule, marked dirty so that its first question is computed.
  EXPECT_EQ(Traverse_DataNew(nullptr, traverse_schedule, &s), 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(event_count(s), 0);
  EXPECT_EQ(s->dirty, 1);
  const ScheduleEvent e = repeat(local(2026, 1, 1), 60);
  ASSERT_EQ(Schedule_AddEvent(s, nullptr, &e), 0);
  // Frees the schedule while it holds an event and sets the pointer to null, so the owner cannot
  // use it by mistake afterwards.
  EXPECT_EQ(Traverse_DataDelete(nullptr, traverse_schedule, &s), 0);
  EXPECT_EQ(s, nullptr);
}
