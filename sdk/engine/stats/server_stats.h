// Server statistics (addresses and throughputs remembered across runs) and
// the mirror lists of transfer clients. Internal to the SDK.
#pragma once

#include <fwsdk/Base.h>
#include <fwsdk/Traverse.h>
#include <fwsdk/URL.h>

#include <cstddef>
#include <cstdint>

// ---- Mirror lists ----

// The URLs of one file on several servers, each marked tried once an
// attempt on it failed. One node per URL; the first node holds the
// reference count of the whole list. The URL record points into the text
// that follows the node in the same allocation.
struct MirrorList {
  int32_t ref_count;  // meaningful in the first node
  URLData url;
  int32_t tried;
  MirrorList *next;
  char text[];
};

// Longest URL a list keeps: its text with the tried mark, scrambled, must
// fit the 1,024-byte string of the saved record.
inline constexpr size_t kMirrorURLMaxLength = 766;

// One untried node with reference count 1. The URL's parse error, 10 when
// its text is longer than kMirrorURLMaxLength, 3 when out of memory.
Err iMirrorList_New(const char *text, MirrorList **out);
// A copy of the first untried node's URL (one Memory_Delete frees it); 8
// when every node is tried, 3 when out of memory.
Err iMirrorList_NextUntried(MirrorList *list, URLData **out);
// Appends the ';'-separated URLs of the text that the list does not hold
// yet, in their order; pieces that are not URLs (4) are skipped, any other
// error of a piece ends the addition with it (pieces before it stay
// added). *added (may be NULL) is 1 when at least one URL was appended.
Err iMirrorList_Add(MirrorList *list, const char *text, int *added);
// The first node whose URL equals url, else NULL.
MirrorList *iMirrorList_Find(MirrorList *list, const URLData *url);
void iMirrorList_ClearTried(MirrorList *list);
int iMirrorList_CountUntried(const MirrorList *list);
// Drops one reference; the last one flushes the statistics and frees every
// node. NULL is ignored.
void iMirrorList_Release(MirrorList *list);
// Marks the node of url tried and records a failure for its server, both
// under the statistics lock (the node is marked even when the statistics
// cannot be reached).
void iMirrorList_MarkFailed(MirrorList *list, const URLData *url);
// The list's record 'qrts' (version 2): count, then per node the tried
// mark ('!' or ' ') and the URL, scrambled. Version 1 records, stored
// plain, are read too. Init and New set the pointer to NULL, Delete
// releases the list. Returns the traversal's error.
Err iMirrorList_Traverse(Traverse *traverse, MirrorList **list);

// ---- Server statistics ----

// Creates the tables and reads "names.ovc" and "through.ovc" from the SDK
// cache folder; missing files are no error. 0 when already started.
Err iServerStats_Init(void);
// A last flush (not held back by the flush interval), then frees all.
void iServerStats_Exit(void);
// Turns writing of the statistics files on (the default) or off.
void iServerStats_EnableSave(int flag);
// The IPv4 address (network byte order, as sockets give it) that the URL's
// host and port connected to.
void iServerStats_RecordAddress(const URLData *url, uint32_t address);
// One throughput sample of a finished transfer.
void iServerStats_RecordThroughput(const URLData *url, float bytes_per_second);
// The expected throughput of the URL's server, else the mean over all
// servers, else -1.0.
float iServerStats_GetThroughput(const URLData *url);
// Writes what changed, at most once a minute.
void iServerStats_Flush(void);
// The clock of the flush interval; NULL restores the system clock.
void iServerStats_SetClock(Time (*now)(void));

namespace fwsdk {

// The statistics lock, for callers that change their own data under it
// (marking a mirror tried): true when taken; false when the statistics are
// not started or the wait timed out.
bool server_stats_lock();
void server_stats_unlock();
// Records a failed attempt on the URL's server; the caller holds the lock.
void server_stats_record_failure_locked(const URLData *url);

}  // namespace fwsdk
