/* Client of a remote transfer service: a FluxClient holds one TCP
 * connection to the service, a Flux stands for one transfer running inside
 * it. Transfers are created, read, changed, scheduled, stopped and killed
 * by requests; the service's events are queued as they arrive and handed to
 * the caller's callbacks by FluxClient_EventLoop.
 *
 * Wire format, every number in network byte order: a message is an Uns16
 * type and one size frame (uint32 byte count, then the body).
 *   240 open      Version 1, BString user, BString password
 *   (no type)     open answer: Version, Err
 *   241 close     empty
 *   128-166       request: Uns32 request id, Uns32 Flux id (0xFFFFFFFF for
 *                 a new one), the arguments
 *   2 reply       Uns32 request id, Uns32 Flux id, Err, the results
 *   0 event       Bool answer wanted, Uns32 serial, Uns16 kind, Uns32 Flux
 *                 id, Uns32 a, Uns32 b, String(1,024) text
 *   242 answer    Uns32 serial, Uns32 answer
 * Request ids start at 1 and grow by one with every request, whatever its
 * outcome. A message of a type that is not expected is read and skipped
 * whole, so the stream stays in step.
 *
 * Queued events name their transfer by its service id; the Flux is looked
 * up when the event is delivered, so an event for a deleted Flux is dropped
 * (answered 0 when it asks for an answer) and never reaches freed memory.
 *
 * Ownership: the caller ends every Flux it got from Flux_New with
 * Flux_Delete, also after Flux_Kill; a Flux outlives neither its client's
 * FluxClient_Close (its requests then give 6) nor its Flux_Delete.
 *
 * Threads: requests and event loops of one client are serialised (a wait
 * of 2,000 ms at most, then 15); callbacks run on the thread of
 * FluxClient_EventLoop, outside that lock, so they may make requests. */
#ifndef FWSDK_FLUX_H
#define FWSDK_FLUX_H

#include <fwsdk/Agent.h>
#include <fwsdk/Base.h>
#include <fwsdk/FluxOptions.h>
#include <fwsdk/Schedule.h>
#include <fwsdk/URL.h>

FWSDK_EXTERN_C_BEGIN

typedef struct FluxClient FluxClient;
typedef struct Flux Flux;

#define FLUX_TEXT_SIZE 1024
#define FLUX_USER_SIZE 64

/* Values a Flux caches, by bit. */
enum {
  FluxHave_Name = 0x1,
  FluxHave_State = 0x2,
  FluxHave_Flags = 0x4,
  FluxHave_LockFields = 0x8,
  FluxHave_Options = 0x10,
  FluxHave_Size = 0x100,
  FluxHave_SourceModDate = 0x200,
  FluxHave_Schedule = 0x2000
};

/* An event as the service sent it, with its transfer looked up. */
typedef struct FluxClientEvent {
  uint32_t serial;
  uint16_t kind;
  Flux *flux; /* NULL when the event names no known transfer */
  uint32_t a;
  uint32_t b;
  char text[FLUX_TEXT_SIZE]; /* kind 0: two texts, each ended by a NUL */
} FluxClientEvent;

/* The callbacks by slot; each may be NULL. */
typedef struct FluxClientCallbacks {
  /* event 0: the answer */
  uint32_t (*question)(const char *first, const char *second);
  /* event 1, a new transfer: the result becomes the Flux's method data */
  uintptr_t (*added)(Flux *flux);
  /* event 2 */
  void (*changed)(Flux *flux, uintptr_t method_data);
  /* event 3: the cached values named by mask are dropped before the call */
  void (*invalidated)(Flux *flux, uintptr_t method_data, uint32_t mask);
  /* event 5 */
  void (*message)(Flux *flux, uintptr_t method_data, const char *text);
  /* event 6 */
  void (*progress)(Flux *flux, uintptr_t method_data, uint32_t a, uint32_t b);
  /* event 4: the answer */
  uint32_t (*ask)(Flux *flux, uintptr_t method_data, uint32_t a, const char *text);
  /* event 7: the service closes; the client is closed afterwards */
  void (*closed)(const FluxClientEvent *event);
} FluxClientCallbacks;

/* Connects to server's host and port and logs in with its user and
 * password. callbacks_size bytes at most of callbacks are copied (the rest
 * NULL). The connection's or serializer's error, or the Err the service
 * answered; 4 for a server without host or port. *client is NULL on
 * failure. */
FWSDK_API Err FluxClient_Open(const URLData *server, uint32_t callbacks_size,
                              const FluxClientCallbacks *callbacks, FluxClient **client);
/* Sends close and frees the client and its queued events; NULL does
 * nothing. */
FWSDK_API void FluxClient_Close(FluxClient *client);
/* Reads the waiting messages and delivers queued events up to and with the
 * first that reaches a callback. 14 when the client is closed (also when
 * it became closed here); 15 when a request holds the connection for
 * 2,000 ms; 2 when a message other than an event was waiting (skipped). */
FWSDK_API Err FluxClient_EventLoop(FluxClient *client);

/* A new transfer in the service; *flux gets its Flux. */
FWSDK_API Err Flux_New(FluxClient *client, const char *source, const char *destination,
                       uint32_t flags, Flux **flux);
FWSDK_API Err Flux_NewData(FluxClient *client, const URLData *source, const URLData *destination,
                           uint32_t flags, Flux **flux);
FWSDK_API Err Flux_Schedule(Flux *flux);
FWSDK_API Err Flux_Stop(Flux *flux);
/* Kills the transfer in the service; the Flux stays the caller's. */
FWSDK_API Err Flux_Kill(Flux *flux);
/* Frees the local object; the service is not told. NULL does nothing. */
FWSDK_API void Flux_Delete(Flux *flux);

/* The cached name, else fetched and cached; on failure the short text of
 * the error. Valid until the name is dropped or the Flux deleted. */
FWSDK_API const char *Flux_GetName(Flux *flux);
/* Cached, else fetched and cached; 0xFFFFFFFF on failure. */
FWSDK_API uint32_t Flux_GetLockFields(Flux *flux);
FWSDK_API uint32_t Flux_GetFlags(Flux *flux);
FWSDK_API uint32_t Flux_GetSize(Flux *flux);
/* Cached, else fetched and kept; -1 on failure. */
FWSDK_API int Flux_GetState(Flux *flux);
/* Cached, else fetched and cached. */
FWSDK_API Err Flux_GetSourceModDate(Flux *flux, Time *time);
/* Always fetched. */
FWSDK_API Err Flux_GetDestModDate(Flux *flux, Time *time);
/* A new reference to the cached options, else fetched (not cached). */
FWSDK_API Err Flux_GetOptions(Flux *flux, FluxOptions **options);
/* A copy of the cached schedule, else fetched and a copy cached. */
FWSDK_API Err Flux_GetSchedule(Flux *flux, Schedule **schedule);
/* Always fetched, into FLUX_TEXT_SIZE and FLUX_USER_SIZE bytes. */
FWSDK_API Err Flux_GetSourceURL(Flux *flux, char *url);
FWSDK_API Err Flux_GetDestURL(Flux *flux, char *url);
FWSDK_API Err Flux_GetSourceUser(Flux *flux, char *user);
FWSDK_API Err Flux_GetDestUser(Flux *flux, char *user);
FWSDK_API Err Flux_GetAgent(Flux *flux, const char *class_name, Agent **agent);

/* After a successful request the cached value is dropped. */
FWSDK_API Err Flux_SetName(Flux *flux, const char *name);
FWSDK_API Err Flux_SetLockFields(Flux *flux, uint32_t fields);
FWSDK_API Err Flux_SetFlags(Flux *flux, uint32_t flags);
FWSDK_API Err Flux_SetSize(Flux *flux, uint32_t size);
FWSDK_API Err Flux_SetSchedule(Flux *flux, Schedule *schedule);
/* Caches a reference to the options sent. */
FWSDK_API Err Flux_SetOptions(Flux *flux, FluxOptions *options);
FWSDK_API Err Flux_SetSourceURL(Flux *flux, const char *url);
FWSDK_API Err Flux_SetDestURL(Flux *flux, const char *url);
/* NULL user or password are sent as empty texts. */
FWSDK_API Err Flux_SetSourceUser(Flux *flux, const char *user, const char *password);
FWSDK_API Err Flux_SetDestUser(Flux *flux, const char *user, const char *password);
FWSDK_API Err Flux_AddAgent(Flux *flux, Agent *agent);
FWSDK_API Err Flux_RemoveAgent(Flux *flux, const char *class_name);

/* Sets *log to NULL: the service keeps no log for clients. 0. */
FWSDK_API Err Flux_GetLog(Flux *flux, char **log);
FWSDK_API void Flux_SetMethodData(Flux *flux, uintptr_t data);
FWSDK_API uintptr_t Flux_GetMethodData(Flux *flux);

FWSDK_EXTERN_C_END

#endif /* FWSDK_FLUX_H */
