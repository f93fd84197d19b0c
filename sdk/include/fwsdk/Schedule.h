/* Schedules: when something is due.
 *
 * A schedule is a ring of events (one moment, a repeating period or a
 * calendar pattern). It never reads the clock: every computation takes "now"
 * from the caller, and the next event time is cached until the events, the
 * handled occurrence or "now" change. Schedules have no lock; their users
 * guard them. */
#ifndef FWSDK_SCHEDULE_H
#define FWSDK_SCHEDULE_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

/* Kinds of ScheduleEvent. */
enum {
  ScheduleEventKind_Absolute = 0,  /* one moment; the zero Time means immediately */
  ScheduleEventKind_Repeat = 1,    /* a start and a period in seconds (at least 1) */
  ScheduleEventKind_Limit = 2,     /* the times whose masked fields equal a target */
  ScheduleEventKind_Inclusion = 3, /* two sub-events of kinds 0-2 */
  ScheduleEventKind_Exclusion = 4  /* two sub-events of kinds 0-2 */
};

/* Field bits of a limit event's mask, one per TimeData field. */
enum {
  ScheduleLimit_Year = 1,
  ScheduleLimit_Month = 2,
  ScheduleLimit_Weekday = 4,
  ScheduleLimit_Day = 8,
  ScheduleLimit_Hour = 16,
  ScheduleLimit_Minute = 32,
  ScheduleLimit_Second = 64,
  ScheduleLimit_Millisecond = 128
};

/* One event, copied in and out whole: 40 bytes, the kind and then the data
 * of the largest kind. Inclusion and exclusion events hold references to
 * their two sub-events in data; a schedule copies the sub-events into the
 * event's own node when the event is added. */
typedef struct ScheduleEvent {
  uint32_t kind;
  union {
    Time absolute; /* kind 0 */
    struct {
      Time start;
      uint32_t period; /* seconds */
    } repeat;          /* kind 1 */
    struct {
      uint32_t mask;   /* ScheduleLimit_* bits */
      TimeData target; /* fields outside the mask are 0 */
    } limit;           /* kind 2 */
    unsigned char data[36];
  } u;
} ScheduleEvent;

typedef struct ScheduleNode ScheduleNode;

typedef struct Schedule {
  ScheduleNode *last; /* the last event of the ring (it links to the first) */
  int dirty;          /* 1 after creation and after any change of events */
  Time clean_time;    /* the "now" of the last computation */
  Time tick_time;     /* the last occurrence the caller has handled; 0 = none */
  Time next_time;     /* the cached next event time; infinite when none */
} Schedule;

/* ---- Events (fill a caller's record) ---- */

/* The event at the time; 0. */
FWSDK_API Err ScheduleEvent_SetAbsolute(const Time *time, ScheduleEvent *out);
/* Every period seconds from start: 0, or 4 for a period of 0 (out is then
 * left unchanged). */
FWSDK_API Err ScheduleEvent_SetRepeat(const Time *start, uint32_t period, ScheduleEvent *out);
/* The times whose masked fields equal data's: the masked fields are copied,
 * the others stored as 0; 0. */
FWSDK_API Err ScheduleEvent_SetLimit(uint32_t mask, const TimeData *data, ScheduleEvent *out);
/* Events that refer to two sub-events of kinds 0-2, which must stay valid
 * until the event is added to a schedule: 0, or 4 for another sub-event
 * kind (out is then left unchanged). */
FWSDK_API Err ScheduleEvent_SetInclusion(const ScheduleEvent *first, const ScheduleEvent *second,
                                         ScheduleEvent *out);
FWSDK_API Err ScheduleEvent_SetExclusion(const ScheduleEvent *first, const ScheduleEvent *second,
                                         ScheduleEvent *out);

/* ---- Schedules ---- */

/* An empty schedule (dirty, all times zero) or NULL. */
FWSDK_API Schedule *Schedule_New(void);
/* An absolute event, when the schedule already holds one, only replaces the
 * time of the first one found. Any other event is copied into a new node
 * after the event after (one of this schedule's events) or, for NULL, at the
 * end. Marks the schedule dirty. 0; 3 without memory; 4 for an unknown kind,
 * a repeat period of 0 or a sub-event of another kind than 0-2; 8 when after
 * is not an event of this schedule. */
FWSDK_API Err Schedule_AddEvent(Schedule *schedule, const ScheduleEvent *after,
                                const ScheduleEvent *event);
/* The event after event (NULL gives the first); NULL after the last or for
 * an event not in the schedule. */
FWSDK_API ScheduleEvent *Schedule_IterateEvent(Schedule *schedule, const ScheduleEvent *event);
/* Unlinks and frees the event and marks the schedule dirty: 0, or 8 when it
 * is not an event of this schedule. */
FWSDK_API Err Schedule_RemoveEvent(Schedule *schedule, const ScheduleEvent *event);
/* The next time any event occurs after the handled occurrence, as seen from
 * now. Recomputes when the schedule is dirty or now differs from the clean
 * time; events that can no longer occur are removed then. The infinite Time
 * when nothing can occur again. Returns out. */
FWSDK_API Time *Schedule_NextEventTime(Schedule *schedule, const Time *now, Time *out);
/* The caller has handled the current next event time: it becomes the tick
 * time, and the next computation looks past it. */
FWSDK_API void Schedule_Tick(Schedule *schedule);
/* Forgets the handled occurrence (tick time 0). */
FWSDK_API void Schedule_Reset(Schedule *schedule);
/* Overrides the cached next event time; the dirty flag is unchanged. */
FWSDK_API void Schedule_SetNextEventTime(Schedule *schedule, const Time *time);
/* The "now" of the last computation. Returns out. */
FWSDK_API Time *Schedule_GetCleanTime(const Schedule *schedule, Time *out);
/* -1, 0 or 1 by the next event times of a and b at now. */
FWSDK_API int Schedule_Compare(Schedule *a, Schedule *b, const Time *now);
/* A copy with all events, the dirty flag and the three times; NULL on
 * failure. */
FWSDK_API Schedule *Schedule_Duplicate(const Schedule *schedule);
/* 1 when both are NULL, or both hold the same number of events with equal
 * kinds and fields in the same order (inclusion and exclusion events never
 * compare equal); else 0. */
FWSDK_API int Schedule_IsEquivalent(const Schedule *a, const Schedule *b);
/* Frees all events, zeroes the clean and next times (the tick time stays)
 * and marks the schedule dirty. */
FWSDK_API void Schedule_Empty(Schedule *schedule);
/* Empties and frees the schedule; NULL is allowed. */
FWSDK_API void Schedule_Delete(Schedule *schedule);

/* ---- English descriptions ---- */

/* The description of one event into out (OS_TEXT_BUFFER_SIZE bytes) or, for
 * NULL, only its length. Returns the length, 0 for a limit mask with bits
 * above 128, or -Err_Exceed when the text would not fit (out then holds it
 * cut). */
FWSDK_API int Schedule_GetEventDescription(const ScheduleEvent *event, char *out);
/* Each event's description followed by the separator (NULL: "\n"). Returns
 * the total length; with a NULL out it only counts, and out must hold that
 * length plus one byte. -Err_Exceed when an event's description would not
 * fit its buffer or the total passes INT_MAX. */
FWSDK_API int Schedule_GetDescription(const Schedule *schedule, const char *separator, char *out);

/* ---- Serializer ---- */

struct Traverse;
/* The schedule's record 'schd' (version 1): clean time, tick time, tag,
 * version, tick time again, the number of events and each event from its
 * kind on. Init sets the pointer to NULL; New makes an empty schedule (3
 * when that fails); Delete frees it and sets NULL; Write writes a NULL
 * schedule as one without events; Read makes a schedule when the pointer is
 * NULL, appends the events read and leaves it dirty, and on any error frees
 * a schedule it made and leaves NULL. An unknown kind, a sub-event that is
 * a pair or a period of 0 gives 4. Returns the Traverse's error. */
FWSDK_API Err Traverse_Schedule(struct Traverse *traverse, Schedule **schedule);

FWSDK_EXTERN_C_END

#endif /* FWSDK_SCHEDULE_H */
