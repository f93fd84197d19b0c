/* The directory synchronizer: keeps a source and a destination folder tree
 * in step. Each side is a file or ftp (qrt) URL; an http URL serves only as
 * a source that cannot be listed.
 *
 * Per folder the synchronizer remembers what it last saw on both sides in a
 * table file of the cache folder, compares fresh listings of both sides
 * with it, decides per entry which way to copy (or that the two sides
 * conflict), copies or deletes files and, when asked, descends into
 * subfolders. Every step is reported as a text line to the status method.
 * One run is one worker thread; the caller polls its state and counters.
 *
 * Files in the cache folder: "<name>.sync", one line per folder "<folder
 * key>:<entry file>" (key "/" for the top folder); "syncentry<N>", one line
 * per entry "name:flags:exists:folder:size:seconds.ms" followed by the same
 * four fields of the destination; "synclist<N>", a listing being read.
 *
 * Safety of a run: listing names that are empty, ".", "..", or hold '/',
 * '\\' or NUL are refused; a side whose listing failed, or whose folder has
 * vanished while its table still records entries there, fails that folder
 * instead of being read as empty, so nothing is deleted because of it;
 * files are written under a temporary name (".xfer<N>.part" in the target
 * folder, never listed) and renamed into place. */
#ifndef FWSDK_SYNCHRO_H
#define FWSDK_SYNCHRO_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

typedef struct Synchro Synchro;

typedef uint32_t SynchroFlags;
enum {
  /* copy toward the destination; create the destination folder when missing */
  SynchroFlag_ToDestination = 0x1,
  /* copy toward the source; create the source folder when missing */
  SynchroFlag_ToSource = 0x2,
  /* on conflict take the destination's version */
  SynchroFlag_PreferDestination = 0x4,
  /* on conflict take the source's version (wins over 0x4) */
  SynchroFlag_PreferSource = 0x8
};
#define SynchroFlag_Recursive 0x80000000u

typedef int SynchroState;
enum {
  SynchroState_Idle = 0,
  SynchroState_Running = 1,
  SynchroState_Failed = 2,
  SynchroState_StopRequested = 3,
  SynchroState_Done = 4
};

typedef struct SynchroCounters {
  uint32_t error; /* the run's first error, 0 when none */
  uint32_t copied_to_source;
  uint32_t deleted_on_source;
  uint32_t copied_to_destination;
  uint32_t deleted_on_destination;
} SynchroCounters;

/* Receives every report line (at most 4,095 characters); called on the
 * worker thread. */
typedef void (*SynchroStatusMethod)(void *user_data, const char *text);

/* A synchronizer of the two URLs under a name (a bare file name: not empty,
 * no '/', '\\', ':' or NUL, not "." or ".."; 4 otherwise). 8 when neither
 * 0x1 nor 0x2 is set; the parse error of either URL; 3 when out of memory;
 * reads "<name>.sync" when it exists (another read error is returned). */
FWSDK_API Err Synchro_New(const char *name, SynchroFlags flags, const char *source,
                          const char *destination, Synchro **synchro);
/* Set before Synchro_Go; method may be NULL. */
FWSDK_API void Synchro_SetStatusMethod(Synchro *synchro, SynchroStatusMethod method,
                                       void *user_data);
/* Starts a run on a worker thread: 0 ("Go: Already running!" reported
 * when one runs); 3 when the thread cannot be started (state failed). */
FWSDK_API Err Synchro_Go(Synchro *synchro);
/* The state; copies the counters when counters is not NULL. */
FWSDK_API SynchroState Synchro_Status(Synchro *synchro, SynchroCounters *counters);
/* Stops a running worker (its connections are closed under it) and waits
 * for it to end, then saves the tables and frees everything. NULL does
 * nothing. */
FWSDK_API void Synchro_Delete(Synchro *synchro);

FWSDK_EXTERN_C_END

#endif /* FWSDK_SYNCHRO_H */
