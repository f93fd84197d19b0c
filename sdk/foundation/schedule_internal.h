// Schedule services shared inside the SDK: the event ring's node and the
// sub-event references of inclusion and exclusion events.
#pragma once

#include <fwsdk/Schedule.h>

// A node of the ring. Inclusion and exclusion nodes are allocated with room
// for their two sub-events; the other nodes end before sub.
struct ScheduleNode {
  ScheduleEvent event;
  ScheduleNode *next;
  ScheduleEvent sub[2];
};

namespace fwsdk {

// The first node of the ring and the one after node, NULL at the end: walks
// the events from the first to the last.
inline ScheduleNode *schedule_first(const Schedule *schedule) {
  return schedule->last != nullptr ? schedule->last->next : nullptr;
}
inline ScheduleNode *schedule_after(const Schedule *schedule, const ScheduleNode *node) {
  return node == schedule->last ? nullptr : node->next;
}

// True for the kinds that hold two sub-events.
inline bool schedule_is_pair_kind(uint32_t kind) {
  return kind == ScheduleEventKind_Inclusion || kind == ScheduleEventKind_Exclusion;
}

// The two sub-events an inclusion or exclusion event refers to. The
// references sit unaligned in the event's data, so they are copied out.
void schedule_pair_get(const ScheduleEvent &event, const ScheduleEvent *subs[2]);
// Fills a pair event of the kind referring to the two sub-events.
void schedule_pair_set(uint32_t kind, const ScheduleEvent *first, const ScheduleEvent *second,
                       ScheduleEvent *event);

}  // namespace fwsdk
