// Client of the remote transfer service: one connection, a serializer in
// network byte order on it, requests matched to their replies by id, and a
// queue of the service's events delivered to the caller's callbacks.
#include <fwsdk/Error.h>
#include <fwsdk/Flux.h>
#include <fwsdk/OS.h>
#include <fwsdk/Sock.h>
#include <fwsdk/String.h>
#include <fwsdk/Thread.h>
#include <fwsdk/Traverse.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

namespace {

// Creates and steers transfers that run in a remote service, and mirrors each locally as a Flux
// with cached values. Public calls hand argument and result bodies to iFlux_Request, which holds
// the client's semaphore from sending a request until its reply is read. Events arriving meanwhile
// are queued, and FluxClient_EventLoop later runs their callbacks with the semaphore released. A
// client must be opened before transfers are created, and its event loop called repeatedly for
// events to be delivered. Closing the client detaches its transfers, which the caller still frees
// with Flux_Delete.
constexpr uint16_t kMessageEvent = 0;
constexpr uint16_t kMessageReply = 2;
constexpr uint16_t kMessageOpen = 240;
constexpr uint16_t kMessageClose = 241;
constexpr uint16_t kMessageAnswer = 242;
constexpr uint32_t kProtocolVersion = 1;
constexpr uint32_t kRequestWaitMs = 2000;
// Marks a Flux the service has not numbered yet and, in iFlux_ReadMessages, the absence of a
// message. Message types are 16 bits wide, so none can equal it.
constexpr uint32_t kNoId = 0xFFFFFFFFu;
constexpr uint32_t kUnknown = 0xFFFFFFFFu;

// A received event, naming its transfer by the service's id.
struct QueuedEvent {
  int answer_wanted = 0;
  uint32_t serial = 0;
  uint16_t kind = 0;
  // Held as an id rather than a pointer, so an event still queued when its transfer is deleted
  // finds nothing in the table instead of reaching freed memory.
  uint32_t flux_id = kNoId;
  uint32_t a = 0;
  uint32_t b = 0;
  char text[FLUX_TEXT_SIZE] = {};
};

}  // namespace

// The requests semaphore covers the traverse, request_id and events. The id table has its own lock
// because dispatching looks transfers up while the semaphore is free, and closed is atomic because
// the dispatch sets it holding neither.
struct FluxClient {
  std::atomic<bool> closed{false};
  Traverse *traverse = nullptr;   // holds the socket stream
  Semaphore *requests = nullptr;  // one request or event loop at a time
  uint32_t request_id = 1;
  std::mutex ids_lock;  // guards ids
  std::unordered_map<uint32_t, Flux *> ids;
  std::deque<QueuedEvent> events;  // under the request semaphore
  FluxClientCallbacks callbacks = {};
};

// A cached field counts only while its bit in have is set: size 0 with the bit clear means not
// fetched, with the bit set a real zero. The Flux owns name, schedule and options and releases
// them through iFlux_Drop.
struct Flux {
  // Becomes null when the client is closed. Requests then return Err_NotInited, while values
  // already cached can still be read.
  FluxClient *client = nullptr;
  uint32_t id = kNoId;
  uintptr_t method_data = 0;
  uint32_t have = 0;
  char *name = nullptr;
  uint32_t lock_fields = 0;
  uint32_t size = 0;
  uint32_t flags = 0;
  Schedule *schedule = nullptr;
  Time source_mod_date = {0, 0};
  int state = 0;
  FluxOptions *options = nullptr;
};

namespace {

using Fields = std::function<void(Traverse *)>;

// Err_Exceed does not count as a stop: it reports a text cut to its buffer, after which the
// traversal goes on.
bool iFlux_Stopped(Traverse *t) {
  Err error = Traverse_GetError(t);
  return error != Err_None && error != Err_Exceed;
}

// Drops the cached values named by mask.
void iFlux_Drop(Flux *flux, uint32_t mask) {
  // Limits the releases below to values that are held, so the ~0u from Flux_Delete is harmless on
  // a Flux that has cached nothing.
  mask &= flux->have;
  if (mask & FluxHave_Name) {
    Memory_Delete(flux->name);
    flux->name = nullptr;
  }
  if (mask & FluxHave_Schedule) {
    Schedule_Delete(flux->schedule);
    flux->schedule = nullptr;
  }
  if (mask & FluxHave_Options) {
    FluxOptions_Dispose(flux->options);
    flux->options = nullptr;
  }
  flux->have &= ~mask;
}

Flux *iFlux_Find(FluxClient *client, uint32_t id) {
  std::lock_guard<std::mutex> hold(client->ids_lock);
  auto found = client->ids.find(id);
  return found != client->ids.end() ? found->second : nullptr;
}

// Writes one message: the type and a size frame around the body.
Err iFlux_WriteMessage(Traverse *t, uint16_t type, const Fields &body) {
  // An error left by the previous message would otherwise be returned as this one's.
  Traverse_SetError(t, Err_None);
  Traverse_SetMode(t, TraverseMode_Write);
  Traverse_Uns16(t, &type);
  uint32_t size = 0;
  // The body runs again on each pass that Traverse_EndSize asks for, so it must write the same
  // fields each time and have no lasting side effects.
  do {
    Traverse_BeginSize(t, &size);
    if (body) body(t);
  } while (Traverse_EndSize(t));
  return Traverse_GetError(t);
}

// Reads a size frame's body; what the body leaves unread is skipped, so
// the next message starts where it should.
Err iFlux_ReadFrame(Traverse *t, const Fields &body) {
  // One traversal: what the body allocates is handed over when it ends
  // well and freed (its pointers cleared) when it fails.
  Traverse_SetMode(t, TraverseMode_Read);
  Traverse_Start(t);
  uint32_t size = 0;
  Traverse_BeginSize(t, &size);
  if (body && !iFlux_Stopped(t)) body(t);
  Err error = Traverse_GetError(t);
  if (error == Err_Exceed) error = Err_None;
  // The rest of the frame is skipped also after a refusal or a mismatch:
  // a stored error would stop the skipping.
  Traverse_SetError(t, Err_None);
  Traverse_EndSize(t);
  Err skipped = Traverse_GetError(t);
  // The body's own error takes precedence over one met while skipping.
  if (error == Err_None && skipped != Err_Exceed) error = skipped;
  Traverse_SetError(t, error);
  Traverse_End(t);
  return error;
}

// The caller must hold the request semaphore. A text longer than the buffer is cut and the event
// still kept. If the queue cannot grow, the frame has already been read, so this event is lost but
// the next message starts at the right place.
Err iFlux_ReadEvent(FluxClient *client) {
  QueuedEvent event;
  Err error = iFlux_ReadFrame(client->traverse, [&](Traverse *t) {
    Traverse_Bool(t, &event.answer_wanted);
    Traverse_Uns32(t, &event.serial);
    Traverse_Uns16(t, &event.kind);
    Traverse_Uns32(t, &event.flux_id);
    Traverse_Uns32(t, &event.a);
    Traverse_Uns32(t, &event.b);
    Traverse_String(t, sizeof event.text, event.text);
  });
  if (error != Err_None) return error;
  try {
    client->events.push_back(event);
  } catch (const std::bad_alloc &) {
    return Err_Memory;
  }
  return Err_None;
}

// Reads messages while bytes wait (or, when a reply is awaited, until a
// message other than an event comes), queueing events. *type gets that
// other message's type, its frame still unread; kNoId when none came.
Err iFlux_ReadMessages(FluxClient *client, bool wait, uint32_t *type) {
  Traverse *t = client->traverse;
  *type = kNoId;
  for (;;) {
    // Without wait, the loop ends when no byte is ready. Once one is, the message is read in full,
    // even if the rest has yet to arrive.
    if (!wait && Stream_ReadAvail(Traverse_GetStream(t)) <= 0) return Err_None;
    Traverse_SetError(t, Err_None);
    Traverse_SetMode(t, TraverseMode_Read);
    uint16_t message = 0;
    Err error = Traverse_Uns16(t, &message);
    if (error != Err_None) return error;
    if (message != kMessageEvent) {
      *type = message;
      return Err_None;
    }
    error = iFlux_ReadEvent(client);
    if (error != Err_None) return error;
  }
}

// One request of flux's client: type, arguments and results (Algorithms of
// the protocol). The counter moves on whatever the outcome.
Err iFlux_Request(Flux *flux, uint16_t type, const Fields &arguments, const Fields &results) {
  FluxClient *client = flux->client;
  if (client == nullptr) return Err_NotInited;
  // The 2000 ms limit applies to getting the semaphore from another request or event loop, not to
  // the wait for the reply.
  if (Semaphore_Wait(client->requests, kRequestWaitMs) != Err_None) return Err_Timeout;
  Traverse *t = client->traverse;
  uint32_t id = client->request_id;
  uint32_t flux_id = flux->id;
  Err error = iFlux_WriteMessage(t, type, [&](Traverse *w) {
    Traverse_Uns32(w, &id);
    Traverse_Uns32(w, &flux_id);
    if (arguments) arguments(w);
  });
  // Replies to earlier requests that failed before their reply was read
  // are stale: they are skipped, so the stream stays in step.
  bool stale = true;
  while (error == Err_None && stale) {
    uint32_t message = kNoId;
    error = iFlux_ReadMessages(client, true, &message);
    if (error != Err_None) break;
    if (message != kMessageReply) {
      iFlux_ReadFrame(t, nullptr);  // skipped whole
      error = Err_System;
      break;
    }
    stale = false;
    error = iFlux_ReadFrame(t, [&](Traverse *r) {
      uint32_t reply_id = 0;
      uint32_t reply_flux = 0;
      Err answered = Err_None;
      Traverse_Uns32(r, &reply_id);
      Traverse_Uns32(r, &reply_flux);
      Traverse_Err(r, &answered);
      if (iFlux_Stopped(r)) return;
      // Ids rise by one per request, so a smaller id belongs to an earlier one: if request 7 gave
      // up before its reply was read, request 8 meets reply 7 first, marks it stale and reads on.
      // This comes before the error check because an error in a stale reply concerns the old
      // request.
      if (reply_id < id) {
        stale = true;
        return;
      }
      if (answered != Err_None) {
        Traverse_SetError(r, answered);
        return;
      }
      // A Flux being created still has kNoId and adopts the transfer id in the reply; afterwards
      // replies must name that id. A reply id above the current one also fails here.
      bool matches = reply_id == id && (flux->id == kNoId || reply_flux == flux->id);
      if (!matches) {
        Traverse_SetError(r, Err_System);
        return;
      }
      if (flux->id == kNoId) flux->id = reply_flux;
      if (results) results(r);
    });
  }
  // Moved on before the semaphore is released, so the next request cannot share its id with a late
  // reply to this one.
  ++client->request_id;
  Semaphore_Signal(client->requests);
  return error;
}

Err iFlux_Simple(Flux *flux, uint16_t type) { return iFlux_Request(flux, type, nullptr, nullptr); }

// On success the cached value named by have is dropped rather than replaced, so the next getter
// fetches what the service holds.
Err iFlux_SetNumber(Flux *flux, uint16_t type, uint32_t value, uint32_t have) {
  Err error = iFlux_Request(
      flux, type, [&](Traverse *t) { Traverse_Uns32(t, &value); }, nullptr);
  if (error == Err_None) iFlux_Drop(flux, have);
  return error;
}

// Answers from the cache while the have bit is set. A failed request returns kUnknown and leaves
// the bit clear, so the next call asks again.
uint32_t iFlux_GetNumber(Flux *flux, uint16_t type, uint32_t have, uint32_t *cache) {
  if (flux->have & have) return *cache;
  uint32_t value = 0;
  if (iFlux_Request(flux, type, nullptr, [&](Traverse *t) { Traverse_Uns32(t, &value); }) !=
      Err_None)
    return kUnknown;
  *cache = value;
  flux->have |= have;
  return value;
}

Err iFlux_SetText(Flux *flux, uint16_t type, uint32_t size, const char *text) {
  if (text == nullptr) return Err_Invalid;
  // size counts the terminator: with the 256 used for class names, 255 characters pass and 256
  // give Err_Exceed before anything is sent.
  if (std::strlen(text) >= size) return Err_Exceed;
  // Traverse_String serves reading as well and takes a writable buffer, hence the copy.
  std::string copy(text);
  return iFlux_Request(
      flux, type, [&](Traverse *t) { Traverse_String(t, size, copy.data()); }, nullptr);
}

// out must hold size bytes. A longer text is cut to fit and still reported as success, because
// iFlux_ReadFrame clears Err_Exceed.
Err iFlux_GetText(Flux *flux, uint16_t type, uint32_t size, char *out) {
  out[0] = '\0';
  return iFlux_Request(flux, type, nullptr, [&](Traverse *t) { Traverse_String(t, size, out); });
}

// A null user or password is sent as an empty text. Both lengths are checked before the request,
// so an overlong password does not leave a new user name set without it.
Err iFlux_SetUser(Flux *flux, uint16_t type, const char *user, const char *password) {
  const char *texts[2] = {user != nullptr ? user : "", password != nullptr ? password : ""};
  for (const char *text : texts)
    if (std::strlen(text) >= FLUX_USER_SIZE) return Err_Exceed;
  std::string copies[2] = {texts[0], texts[1]};
  return iFlux_Request(
      flux, type,
      [&](Traverse *t) {
        for (std::string &text : copies) Traverse_String(t, FLUX_USER_SIZE, text.data());
      },
      nullptr);
}

Err iFlux_GetTime(Flux *flux, uint16_t type, Time *time) {
  *time = {0, 0};
  return iFlux_Request(flux, type, nullptr, [&](Traverse *t) { Traverse_Time(t, time); });
}

// Makes a Flux, sends the creation request and enters it in the id table.
Err iFlux_Create(FluxClient *client, uint16_t type, const Fields &arguments, Flux **out) {
  *out = nullptr;
  if (client == nullptr) return Err_Invalid;
  auto *flux = new (std::nothrow) Flux;
  if (flux == nullptr) return Err_Memory;
  flux->client = client;
  // The new Flux has no id until this reply supplies one, so it can enter the table only
  // afterwards.
  Err error = iFlux_Request(flux, type, arguments, nullptr);
  if (error == Err_None) {
    try {
      std::lock_guard<std::mutex> hold(client->ids_lock);
      client->ids[flux->id] = flux;
    } catch (const std::bad_alloc &) {
      error = Err_Memory;
    }
    // A transfer the client cannot track must not run unseen.
    if (error != Err_None) Flux_Kill(flux);
  }
  if (error != Err_None) {
    delete flux;
    return error;
  }
  *out = flux;
  return Err_None;
}

// Takes no semaphore itself: the caller must hold client->requests, or the answer could land
// inside another message.
Err iFlux_SendAnswer(FluxClient *client, uint32_t serial, uint32_t answer) {
  return iFlux_WriteMessage(client->traverse, kMessageAnswer, [&](Traverse *t) {
    Traverse_Uns32(t, &serial);
    Traverse_Uns32(t, &answer);
  });
}

// Hands one event to its callback. *reached: a callback ran. Events of a
// transfer that is not known (never made here, or deleted since) are
// dropped.
uint32_t iFlux_Dispatch(FluxClient *client, QueuedEvent &event, bool *reached) {
  const FluxClientCallbacks &c = client->callbacks;
  *reached = false;
  uint32_t answer = 0;
  if (event.kind == 0) {
    if (c.question == nullptr) return 0;
    // The text can carry two strings, the second behind the terminator of the first: after
    // "Replace?" (8 characters) it starts at offset 9. A first string that fills the buffer leaves
    // no second, and an empty second is passed as null.
    const char *first = event.text;
    size_t length = strnlen(first, sizeof event.text - 1);
    const char *second = length + 1 < sizeof event.text ? first + length + 1 : "";
    *reached = true;
    return c.question(first, second[0] != '\0' ? second : nullptr);
  }
  if (event.kind == 7) {
    // Set even without a closed callback: later FluxClient_EventLoop calls then return Err_Cancel,
    // and FluxClient_Close leaves out the close message.
    client->closed = true;
    if (c.closed == nullptr) return 0;
    // The transfer shown may be null, since this event is delivered even when its id is not in the
    // table.
    FluxClientEvent shown{event.serial, event.kind, iFlux_Find(client, event.flux_id),
                          event.a,      event.b,    {}};
    std::memcpy(shown.text, event.text, sizeof shown.text);
    *reached = true;
    c.closed(&shown);
    return 0;
  }
  if (event.kind > 7) return 0;
  Flux *flux = iFlux_Find(client, event.flux_id);
  if (flux == nullptr) return 0;
  switch (event.kind) {
    case 1:
      if (c.added == nullptr) return 0;
      *reached = true;
      // The callback's result replaces the method data and is passed to later callbacks. It is
      // stored after the callback returns, so the callback must not delete flux.
      flux->method_data = c.added(flux);
      return 0;
    case 2:
      if (c.changed == nullptr) return 0;
      *reached = true;
      c.changed(flux, flux->method_data);
      return 0;
    case 3:
      // For this kind, a is a mask of FluxHave_ bits. The values are dropped before the callback,
      // so a getter called from it asks the service, and they are dropped even when no callback is
      // set.
      iFlux_Drop(flux, event.a);
      if (c.invalidated == nullptr) return 0;
      *reached = true;
      c.invalidated(flux, flux->method_data, event.a);
      return 0;
    case 4:
      if (c.ask == nullptr) return 0;
      *reached = true;
      answer = c.ask(flux, flux->method_data, event.a, event.text);
      return answer;
    case 5:
      if (c.message == nullptr) return 0;
      *reached = true;
      c.message(flux, flux->method_data, event.text);
      return 0;
    case 6:
      if (c.progress == nullptr) return 0;
      *reached = true;
      c.progress(flux, flux->method_data, event.a, event.b);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

extern "C" {

FWSDK_API Err FluxClient_Open(const URLData *server, uint32_t callbacks_size,
                              const FluxClientCallbacks *callbacks, FluxClient **client) {
  *client = nullptr;
  if (server == nullptr || server->host == nullptr || server->port <= 0) return Err_Invalid;
  auto *made = new (std::nothrow) FluxClient;
  if (made == nullptr) return Err_Memory;
  // A caller may pass a shorter structure: at most the size known here is copied, and callbacks
  // beyond callbacks_size stay null, which iFlux_Dispatch tests for.
  if (callbacks != nullptr)
    std::memcpy(&made->callbacks, callbacks,
                callbacks_size < sizeof made->callbacks ? callbacks_size : sizeof made->callbacks);
  made->requests = Semaphore_New(1, 1);
  Sock *sock = nullptr;
  Err error = made->requests != nullptr ? Err_None : Err_Memory;
  if (error == Err_None) error = Sock_OpenConnectBuffer(2, server->host, server->port, &sock);
  if (error == Err_None) {
    made->traverse = Traverse_New(TraverseOrder_Network, Sock_GetStream(sock));
    if (made->traverse == nullptr) {
      // A traverse that was made holds the stream and takes it along when deleted. Here there is
      // none, so the stream is deleted directly.
      Stream_Delete(Sock_GetStream(sock));
      error = Err_Memory;
    }
  }
  if (error == Err_None) {
    char empty[1] = "";
    char *user = server->user != nullptr ? server->user : empty;
    char *password = server->password != nullptr ? server->password : empty;
    error = iFlux_WriteMessage(made->traverse, kMessageOpen, [&](Traverse *t) {
      uint32_t version = kProtocolVersion;
      Traverse_Version(t, kProtocolVersion, &version);
      Traverse_BString(t, &user);
      Traverse_BString(t, &password);
    });
  }
  if (error == Err_None) {
    Err answered = Err_None;
    Traverse_SetError(made->traverse, Err_None);
    // Unlike later replies, the answer to the opening message is a bare size frame with no message
    // type before it.
    error = iFlux_ReadFrame(made->traverse, [&](Traverse *t) {
      uint32_t version = 0;
      Traverse_Version(t, kProtocolVersion, &version);
      Traverse_Err(t, &answered);
    });
    if (error == Err_None) error = answered;
  }
  if (error != Err_None) {
    Traverse_Delete(made->traverse);
    Semaphore_Delete(made->requests);
    delete made;
    return error;
  }
  Traverse_SetMode(made->traverse, TraverseMode_Write);
  *client = made;
  return Err_None;
}

// No other thread may still be using the client. If the semaphore does not come free in time, the
// close message is left out and the client is deleted all the same.
FWSDK_API void FluxClient_Close(FluxClient *client) {
  if (client == nullptr) return;
  if (Semaphore_Wait(client->requests, kRequestWaitMs) == Err_None) {
    if (!client->closed) iFlux_WriteMessage(client->traverse, kMessageClose, nullptr);
    Semaphore_Signal(client->requests);
  }
  {
    // Transfers the caller still holds no longer reach the connection.
    std::lock_guard<std::mutex> hold(client->ids_lock);
    for (auto &[id, flux] : client->ids) flux->client = nullptr;
    client->ids.clear();
  }
  Traverse_Delete(client->traverse);
  Semaphore_Delete(client->requests);
  delete client;
}

// Reads what has arrived, then delivers queued events up to the first that reaches a callback. A
// callback must not call FluxClient_Close, because the loop goes on using client after it returns.
FWSDK_API Err FluxClient_EventLoop(FluxClient *client) {
  if (client->closed) return Err_Cancel;
  if (Semaphore_Wait(client->requests, kRequestWaitMs) != Err_None) return Err_Timeout;
  uint32_t other = kNoId;
  Err error = iFlux_ReadMessages(client, false, &other);
  if (error == Err_None && other != kNoId) {
    iFlux_ReadFrame(client->traverse, nullptr);  // skipped whole
    error = Err_System;
  }
  while (error == Err_None && !client->events.empty()) {
    QueuedEvent event = client->events.front();
    client->events.pop_front();
    // Callbacks run outside the lock so that they can make requests.
    Semaphore_Signal(client->requests);
    bool reached = false;
    uint32_t answer = iFlux_Dispatch(client, event, &reached);
    // Needed again for the answer and the queue. After a timeout the semaphore is not held, so
    // this return must not signal it.
    if (Semaphore_Wait(client->requests, kRequestWaitMs) != Err_None) return Err_Timeout;
    // An event that was dropped or has no callback is still answered when the service wants it,
    // with 0.
    if (event.answer_wanted) error = iFlux_SendAnswer(client, event.serial, answer);
    // With three events queued and no callback for the first, one call discards the first,
    // delivers the second and leaves the third for the next call.
    if (reached) break;
  }
  Semaphore_Signal(client->requests);
  if (client->closed) return Err_Cancel;
  return error;
}

FWSDK_API Err Flux_New(FluxClient *client, const char *source, const char *destination,
                       uint32_t flags, Flux **flux) {
  *flux = nullptr;
  if (source == nullptr || destination == nullptr) return Err_Invalid;
  if (std::strlen(source) >= FLUX_TEXT_SIZE || std::strlen(destination) >= FLUX_TEXT_SIZE)
    return Err_Exceed;
  std::string texts[2] = {source, destination};
  return iFlux_Create(
      client, 128,
      [&](Traverse *t) {
        for (std::string &text : texts) Traverse_String(t, FLUX_TEXT_SIZE, text.data());
        Traverse_Uns32(t, &flags);
      },
      flux);
}

FWSDK_API Err Flux_NewData(FluxClient *client, const URLData *source, const URLData *destination,
                           uint32_t flags, Flux **flux) {
  *flux = nullptr;
  if (source == nullptr || destination == nullptr) return Err_Invalid;
  // Shallow copies give the serializer writable structures; the pointers inside still lead to the
  // caller's texts.
  URLData copies[2] = {*source, *destination};
  return iFlux_Create(
      client, 129,
      [&](Traverse *t) {
        for (URLData &url : copies) Traverse_URLDataStruct(t, nullptr, &url);
        Traverse_Uns32(t, &flags);
      },
      flux);
}

// These three act on the transfer in the service and leave the local Flux in place; Flux_Delete
// must still free it.
FWSDK_API Err Flux_Schedule(Flux *flux) { return iFlux_Simple(flux, 130); }
FWSDK_API Err Flux_Stop(Flux *flux) { return iFlux_Simple(flux, 131); }
FWSDK_API Err Flux_Kill(Flux *flux) { return iFlux_Simple(flux, 132); }

// Frees the local object and tells the service nothing, so later events of the transfer are
// dropped. After the client is closed there is no table left to update.
FWSDK_API void Flux_Delete(Flux *flux) {
  if (flux == nullptr) return;
  if (flux->client != nullptr) {
    std::lock_guard<std::mutex> hold(flux->client->ids_lock);
    auto found = flux->client->ids.find(flux->id);
    // The entry may belong to a later Flux that was given the same id, and must then stay.
    if (found != flux->client->ids.end() && found->second == flux) flux->client->ids.erase(found);
  }
  iFlux_Drop(flux, ~0u);
  delete flux;
}

// The returned text belongs to the Flux and lasts until Flux_SetName, an invalidation event or
// Flux_Delete drops it. On failure the error's text is returned instead and not cached.
FWSDK_API const char *Flux_GetName(Flux *flux) {
  if (flux->have & FluxHave_Name) return flux->name != nullptr ? flux->name : "";
  char *name = nullptr;
  Err error = iFlux_Request(flux, 140, nullptr, [&](Traverse *t) { Traverse_BString(t, &name); });
  if (error != Err_None) {
    Memory_Delete(name);
    return Error_ToString(error);
  }
  flux->name = name;
  flux->have |= FluxHave_Name;
  return name != nullptr ? name : "";
}

// The setter's code is one above the getter's, here 143 and 142. The options are the other way
// round: 135 reads them and 134 sets them.
FWSDK_API uint32_t Flux_GetLockFields(Flux *flux) {
  return iFlux_GetNumber(flux, 142, FluxHave_LockFields, &flux->lock_fields);
}
FWSDK_API uint32_t Flux_GetFlags(Flux *flux) {
  return iFlux_GetNumber(flux, 144, FluxHave_Flags, &flux->flags);
}
FWSDK_API uint32_t Flux_GetSize(Flux *flux) {
  return iFlux_GetNumber(flux, 152, FluxHave_Size, &flux->size);
}
// Returns -1 when the request fails. No setter drops this value: it stays cached until an
// invalidation event names FluxHave_State.
FWSDK_API int Flux_GetState(Flux *flux) {
  if (flux->have & FluxHave_State) return flux->state;
  uint32_t state = 0;
  if (iFlux_Request(flux, 166, nullptr, [&](Traverse *t) { Traverse_Uns32(t, &state); }) !=
      Err_None)
    return -1;
  flux->state = static_cast<int>(state);
  flux->have |= FluxHave_State;
  return flux->state;
}

FWSDK_API Err Flux_GetSourceModDate(Flux *flux, Time *time) {
  if (flux->have & FluxHave_SourceModDate) {
    *time = flux->source_mod_date;
    return Err_None;
  }
  Err error = iFlux_GetTime(flux, 154, time);
  if (error == Err_None) {
    flux->source_mod_date = *time;
    flux->have |= FluxHave_SourceModDate;
  }
  return error;
}

// Not cached, unlike the source date, so each call asks the service.
FWSDK_API Err Flux_GetDestModDate(Flux *flux, Time *time) { return iFlux_GetTime(flux, 156, time); }

// Only Flux_SetOptions fills this cache. Fetched options go straight to the caller and are not
// kept, so the next call asks again.
FWSDK_API Err Flux_GetOptions(Flux *flux, FluxOptions **options) {
  *options = nullptr;
  if (flux->have & FluxHave_Options) {
    *options = FluxOptions_Reference(flux->options);
    return Err_None;
  }
  FluxOptions *fetched = nullptr;
  Err error =
      iFlux_Request(flux, 135, nullptr, [&](Traverse *t) { Traverse_FluxOptions(t, &fetched); });
  if (error != Err_None) {
    FluxOptions_Dispose(fetched);
    return error;
  }
  *options = fetched;
  return Err_None;
}

// The caller gets a duplicate, so dropping the cached schedule later does not take it away.
FWSDK_API Err Flux_GetSchedule(Flux *flux, Schedule **schedule) {
  *schedule = nullptr;
  if (!(flux->have & FluxHave_Schedule)) {
    Schedule *fetched = nullptr;
    Err error =
        iFlux_Request(flux, 150, nullptr, [&](Traverse *t) { Traverse_Schedule(t, &fetched); });
    if (error != Err_None) {
      Schedule_Delete(fetched);
      return error;
    }
    flux->schedule = fetched;
    flux->have |= FluxHave_Schedule;
  }
  // Null with the bit set means the service reported no schedule. That answer is cached too, and
  // returned as success with *schedule null.
  if (flux->schedule == nullptr) return Err_None;
  *schedule = Schedule_Duplicate(flux->schedule);
  return *schedule != nullptr ? Err_None : Err_Memory;
}

FWSDK_API Err Flux_GetSourceURL(Flux *flux, char *url) {
  return iFlux_GetText(flux, 146, FLUX_TEXT_SIZE, url);
}
FWSDK_API Err Flux_GetDestURL(Flux *flux, char *url) {
  return iFlux_GetText(flux, 148, FLUX_TEXT_SIZE, url);
}
FWSDK_API Err Flux_GetSourceUser(Flux *flux, char *user) {
  return iFlux_GetText(flux, 158, FLUX_USER_SIZE, user);
}
FWSDK_API Err Flux_GetDestUser(Flux *flux, char *user) {
  return iFlux_GetText(flux, 160, FLUX_USER_SIZE, user);
}

// Agents are not cached: on success the fetched one passes to the caller, and on failure anything
// read is deleted and *agent stays null.
FWSDK_API Err Flux_GetAgent(Flux *flux, const char *class_name, Agent **agent) {
  *agent = nullptr;
  if (class_name == nullptr) return Err_Invalid;
  if (std::strlen(class_name) >= 256) return Err_Exceed;
  std::string name(class_name);
  Agent *fetched = nullptr;
  Err error = iFlux_Request(
      flux, 137, [&](Traverse *t) { Traverse_String(t, 256, name.data()); },
      [&](Traverse *t) { Agent_Traverse(t, &fetched); });
  if (error == Err_None)
    *agent = fetched;
  else if (fetched != nullptr)
    Agent_Delete(fetched, nullptr);
  return error;
}

FWSDK_API Err Flux_SetName(Flux *flux, const char *name) {
  char *text = const_cast<char *>(name);
  Err error = iFlux_Request(
      flux, 141, [&](Traverse *t) { Traverse_BString(t, &text); }, nullptr);
  if (error == Err_None) iFlux_Drop(flux, FluxHave_Name);
  return error;
}

FWSDK_API Err Flux_SetLockFields(Flux *flux, uint32_t fields) {
  return iFlux_SetNumber(flux, 143, fields, FluxHave_LockFields);
}
FWSDK_API Err Flux_SetFlags(Flux *flux, uint32_t flags) {
  return iFlux_SetNumber(flux, 145, flags, FluxHave_Flags);
}
FWSDK_API Err Flux_SetSize(Flux *flux, uint32_t size) {
  return iFlux_SetNumber(flux, 153, size, FluxHave_Size);
}

FWSDK_API Err Flux_SetSchedule(Flux *flux, Schedule *schedule) {
  Err error = iFlux_Request(
      flux, 151, [&](Traverse *t) { Traverse_Schedule(t, &schedule); }, nullptr);
  if (error == Err_None) iFlux_Drop(flux, FluxHave_Schedule);
  return error;
}

FWSDK_API Err Flux_SetOptions(Flux *flux, FluxOptions *options) {
  Err error = iFlux_Request(
      flux, 134, [&](Traverse *t) { Traverse_FluxOptions(t, &options); }, nullptr);
  if (error != Err_None) return error;
  // Done only after the service has accepted the options, so a refused request leaves the cached
  // ones as they were.
  iFlux_Drop(flux, FluxHave_Options);
  flux->options = FluxOptions_Reference(options);
  // With null options the bit stays clear, and the next Flux_GetOptions asks the service.
  if (flux->options != nullptr) flux->have |= FluxHave_Options;
  return Err_None;
}

FWSDK_API Err Flux_SetSourceURL(Flux *flux, const char *url) {
  return iFlux_SetText(flux, 147, FLUX_TEXT_SIZE, url);
}
FWSDK_API Err Flux_SetDestURL(Flux *flux, const char *url) {
  return iFlux_SetText(flux, 149, FLUX_TEXT_SIZE, url);
}
FWSDK_API Err Flux_SetSourceUser(Flux *flux, const char *user, const char *password) {
  return iFlux_SetUser(flux, 159, user, password);
}
FWSDK_API Err Flux_SetDestUser(Flux *flux, const char *user, const char *password) {
  return iFlux_SetUser(flux, 161, user, password);
}

FWSDK_API Err Flux_AddAgent(Flux *flux, Agent *agent) {
  return iFlux_Request(
      flux, 136, [&](Traverse *t) { Agent_Traverse(t, &agent); }, nullptr);
}

FWSDK_API Err Flux_RemoveAgent(Flux *flux, const char *class_name) {
  return iFlux_SetText(flux, 138, 256, class_name);
}

FWSDK_API Err Flux_GetLog(Flux *, char **log) {
  *log = nullptr;
  return Err_None;
}

// Kept locally without a request, so it also works after the client is closed. The value is handed
// to the transfer's callbacks.
FWSDK_API void Flux_SetMethodData(Flux *flux, uintptr_t data) { flux->method_data = data; }
FWSDK_API uintptr_t Flux_GetMethodData(Flux *flux) { return flux->method_data; }

}  // extern "C"
