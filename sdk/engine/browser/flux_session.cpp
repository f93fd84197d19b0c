// Folder browser sessions: the pool keyed by server, the worker thread of
// each session with its connect, login, request loop and reconnects, the
// stop rounds, and the notification queue.
#include "engine/browser/flux_session.h"

#include <fwsdk/OS.h>
#include <fwsdk/String.h>
#include <fwsdk/Time.h>

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "engine/browser/flux_connection.h"
#include "engine/browser/flux_listing.h"
#include "net/ftp_note.h"
#include "net/ftp_open_watch.h"

namespace fwsdk {

// Runs folder requests for each server on a worker thread of its own and lets the caller poll or
// be notified of results. iFluxBrowser_QueueRequest finds or creates the session, starts its
// worker if needed and queues the request; the worker connects, logs in, executes and publishes
// the result through finish(). Texts the caller may ask for are copied into the session under its
// mutex. The pool must be started first, and the pool and its lookups belong to the caller's
// thread. Pool, thread and requests each hold a counted reference to the session.
struct FluxSession {
  std::atomic<int> references{1};
  FluxOptions *options = nullptr;  // counted reference
  Proxy *proxy = nullptr;          // counted reference
  std::string key;
  Thread *thread = nullptr;              // guarded by mutex
  URLData *url = nullptr;                // copy without path and password
  char password[64] = {};                // guarded by mutex
  // A shallow copy: its texts belong to url and its password points into the array above, so the
  // session must stay at one address and url must live as long as it does.
  URLData connect_url{};                 // url with the password, what the connection sees
  std::string message;                   // guarded by mutex
  std::string greeting;                  // guarded by mutex
  std::string folder_message;            // guarded by mutex
  // Only the worker changes this pointer, so it may read it without the mutex; any other thread
  // needs the mutex for as long as it uses the connection.
  FluxConnection *connection = nullptr;  // guarded by mutex
  // The FTP session being opened, for a stop while its greeting is awaited.
  fwsdk::FtpOpenWatch opening;
  Time created{0, 0};
  Semaphore *queue_signal = nullptr;
  Mutex *mutex = nullptr;
  std::deque<FluxRequest *> queue;  // guarded by mutex
  std::atomic<bool> quit{false};
  std::atomic<bool> running{false};
  std::atomic<bool> disconnecting{false};
  uint32_t commands = 0;          // guarded by mutex: bit n, command n is supported
  char initial_folder[256] = {};  // guarded by mutex
  bool initial_known = false;     // guarded by mutex
  std::atomic<int> secured{0};
  Semaphore *stop_signal = nullptr;
};

namespace {

constexpr uint32_t kStopRoundMs = 2000;
// A thread that does not end after this many rounds is left to finish on
// its own; it holds its own reference, so nothing is freed under it.
constexpr int kStopRounds = 3;
// Command numbers whose support a session keeps for the caller.
constexpr int kCommandBits = 32;

// Keeps the mutex for the object's lifetime. The session must outlive it, so whoever locks needs a
// reference, or the pool's, to last past the end of the scope.
class SessionLock {
 public:
  explicit SessionLock(FluxSession *s) : mutex_(s->mutex) { Mutex_Enter(mutex_); }
  ~SessionLock() { Mutex_Exit(mutex_); }
  SessionLock(const SessionLock &) = delete;
  SessionLock &operator=(const SessionLock &) = delete;

 private:
  Mutex *mutex_;
};

// The map owns one reference to each session in it, and the pool one each to the proxy and the
// options that new sessions take over.
struct Pool {
  Proxy *proxy = nullptr;
  FluxOptions *options = nullptr;
  std::map<std::string, FluxSession *> sessions;
};
Pool *g_pool = nullptr;  // changed by the caller's thread only

std::mutex g_notify_lock;  // guards the queue, the callback and requests' browser pointers
FluxBrowserNotifyMethod g_notify_callback = nullptr;
// Every entry carries its own counted browser reference, dropped once the callback has run or the
// queue is cleared.
std::deque<FluxBrowser *> g_notifications;

std::string lower(const char *text) {
  std::string out = text != nullptr ? text : "";
  for (char &c : out) c = static_cast<char>(Char_ToLower(static_cast<unsigned char>(c)));
  return out;
}

// Sessions are told apart by scheme and host (without case), user and
// port; path and password play no part.
std::string session_key(const URLData *url) {
  // For example, scheme "FTP", user "Bob", host "HostA" and port 21 give a key ending in
  // "Bob@hosta:21". Another user or port therefore means another session, with its own thread and
  // login.
  return lower(url->scheme) + "://" + (url->user != nullptr ? url->user : "") + "@" +
         lower(url->host) + ":" + std::to_string(url->port);
}

// Also cleans up after session_new when only some of the parts could be made, hence the checks for
// a missing thread and mutex. The connection is not handled here: the worker drops it before
// giving up its own reference.
void session_release(FluxSession *s) {
  if (s == nullptr || s->references.fetch_sub(1) != 1) return;
  FluxOptions_Dispose(s->options);
  Proxy_Delete(s->proxy);
  Semaphore_Delete(s->queue_signal);
  Semaphore_Delete(s->stop_signal);
  if (s->thread != nullptr) Thread_Delete(s->thread);
  Memory_Delete(s->url);
  if (s->mutex != nullptr) Mutex_Delete(s->mutex);
  Memory_Set(0, sizeof s->password, s->password);
  delete s;
}

FluxSession *session_new(const URLData *url) {
  auto *s = new (std::nothrow) FluxSession;
  if (s == nullptr) return nullptr;
  URLData stripped = *url;
  // Path and password are removed before the copy is made, so the long-lived url never contains
  // the password; that is kept only in the array that session_release wipes.
  stripped.path = nullptr;
  stripped.password = nullptr;
  s->url = URL_DuplicateData(&stripped);
  s->mutex = Mutex_New();
  s->queue_signal = Semaphore_New(0, 1);
  s->stop_signal = Semaphore_New(0, 1);
  if (s->url == nullptr || s->mutex == nullptr || s->queue_signal == nullptr ||
      s->stop_signal == nullptr) {
    session_release(s);
    return nullptr;
  }
  s->connect_url = *s->url;
  s->connect_url.password = s->password;
  s->options = FluxOptions_Reference(g_pool->options);
  s->proxy = Proxy_Reference(g_pool->proxy);
  s->key = session_key(url);
  Time_Get(&s->created);
  return s;
}

// Returns a borrowed pointer without adding a reference; it is valid as long as the pool keeps the
// session. The map takes over the first reference of a newly made one.
FluxSession *iFluxBrowser_FindSession(const URLData *url, bool create) {
  if (g_pool == nullptr || url == nullptr || url->scheme == nullptr) return nullptr;
  const std::string key = session_key(url);
  auto found = g_pool->sessions.find(key);
  if (found != g_pool->sessions.end()) return found->second;
  if (!create) return nullptr;
  FluxSession *s = session_new(url);
  if (s != nullptr) g_pool->sessions[key] = s;
  return s;
}

void iFluxBrowser_Notify(FluxRequest *request) {
  // The check and the new reference happen under one lock, so flux_cancel_request cannot clear the
  // browser pointer in between.
  std::lock_guard<std::mutex> hold(g_notify_lock);
  if (g_notify_callback == nullptr || request->browser == nullptr) return;
  g_notifications.push_back(FluxBrowser_Reference(request->browser));
}

// The end of a request: its texts first, then the result the caller polls.
void finish(FluxRequest *request, Err result, int stage, const char *reply_text) {
  if (result != Err_None && reply_text != nullptr) request->reply_text = reply_text;
  request->stage.store(stage);
  // Stored last and with release order: a thread that reads this result with acquire order also
  // sees the reply text and the stage written before it.
  request->result.store(result, std::memory_order_release);
  if (stage == kFluxStageDone) iFluxBrowser_Notify(request);
}

// ---- The worker ----

class Worker {
 public:
  explicit Worker(FluxSession *s) : s_(s) {}

  // The first request causes the connection and is then executed by the loop like any other. The
  // loop ends on a stop or when a connection cannot be made or restored, and end() settles what is
  // left.
  void run() {
    FluxRequest *request = wait_first();
    Err result = request != nullptr ? connect(request) : Err_None;
    bool thread_failed = result != Err_None;
    while (!thread_failed && !s_->quit.load()) {
      if (request == nullptr) {
        request = next_or_wait();
        continue;
      }
      // Checked only before execution, so a request already under way runs to its end. Nobody
      // polls a cancelled one, so it is released without a result.
      if (request->cancelled.load()) {
        flux_release_request(request);
        request = nullptr;
        continue;
      }
      request->stage.store(request->kind);
      result = execute(request);
      // A stop leaves the request in hand, and end() reports it as cancelled rather than with the
      // error the interruption caused.
      if (s_->quit.load()) break;
      if ((result == Err_Ended || result == Err_NotInited) && !reconnected_) {
        // The server dropped the connection: once per request, connect
        // again with the kept cookie and run the same request.
        reconnected_ = true;
        result = reconnect();
        if (result != Err_None) {
          thread_failed = true;
          break;
        }
        continue;
      }
      reconnected_ = false;
      // The texts are stored before the result is published, so a caller that sees the request
      // done finds the message and greeting that belong to it.
      keep_message();
      finish(request, result, kFluxStageDone, error_text());
      flux_release_request(request);
      request = nullptr;
    }
    end(request, result, thread_failed);
  }

 private:
  // The connection's own text comes first; connect_error_ serves when no connection came about.
  // The pointer may belong to the connection, so it must be used or copied before
  // drop_connection().
  const char *error_text() {
    const char *text = iFluxConnection_GetErrorText(s_->connection);
    return text != nullptr ? text : (connect_error_[0] != '\0' ? connect_error_ : "");
  }

  // The queue's reference to the request passes to the worker, which must release it.
  FluxRequest *take() {
    SessionLock hold(s_);
    if (s_->queue.empty()) return nullptr;
    FluxRequest *request = s_->queue.front();
    s_->queue.pop_front();
    return request;
  }

  // Looks at the queue and the quit flag again after each wake-up, since a signal alone does not
  // say which of the two changed.
  FluxRequest *wait_first() {
    for (;;) {
      if (FluxRequest *request = take()) return request;
      if (s_->quit.load()) return nullptr;
      Semaphore_Wait(s_->queue_signal, UINT32_MAX);
    }
  }

  FluxRequest *next_or_wait() {
    if (FluxRequest *request = take()) return request;
    Semaphore_Wait(s_->queue_signal, UINT32_MAX);
    // Returns without a request after one wake-up so that run() checks the quit flag before
    // looking at the queue again.
    return nullptr;
  }

  // Copies what the caller may ask for, so the caller's thread never reads the connection for it.
  // A missing message or greeting leaves the earlier one in place, while a missing folder message
  // clears it, because that text belongs to the latest folder only.
  void keep_message() {
    const char *text = iFluxConnection_GetMessageText(s_->connection);
    SessionLock hold(s_);
    if (text != nullptr) s_->message = text;
    const char *greeting = iFluxConnection_GetGreeting(s_->connection);
    if (greeting != nullptr) s_->greeting = greeting;
    const char *folder = iFluxConnection_GetFolderMessage(s_->connection);
    s_->folder_message = folder != nullptr ? folder : "";
    // The answers the caller's thread asks for, taken here on the thread
    // that changes what they depend on (the server's feature text).
    s_->commands = 0;
    for (int command = 0; command < kCommandBits; ++command)
      if (iFluxConnection_IsCommandSupported(s_->connection, command))
        s_->commands |= 1u << command;
  }

  // Connects, prepares and logs in for the first request.
  Err connect(FluxRequest *request) {
    // The stage is set ahead of each step, so if the step fails end() can report where it
    // happened.
    request->stage.store(kFluxStageConnecting);
    Err result = open_connection();
    if (result != Err_None) return result;
    request->stage.store(kFluxStageLoggingIn);
    result = login();
    keep_message();
    // An expired account may still change its password.
    if (result == Err_AccountExpired && request->kind == kFluxChangePassword) return Err_None;
    return result;
  }

  Err open_connection() {
    FluxConnection *made = nullptr;
    Err result;
    {
      // Lets stop_sessions interrupt a connect that is still waiting, at a time when
      // s_->connection is not yet set.
      fwsdk::FtpOpenWatchScope watch(&s_->opening);
      result =
          iFluxConnection_Connect(s_->proxy, s_->options, &s_->connect_url, &made, connect_error_);
    }
    // Opened, the session is reached through the connection's own stop.
    s_->opening.set(nullptr);
    if (result != Err_None) return result;
    {
      SessionLock hold(s_);
      s_->connection = made;
    }
    // If preparing fails, the connection stays in the session, where its error text can still be
    // read; end() drops it.
    return iFluxConnection_Prepare(made);
  }

  Err login() {
    // A local copy, because iFluxBrowser_QueueRequest may replace the password at any time. The
    // mutex is not held during the login itself: stop_sessions needs it to interrupt a server that
    // does not answer.
    char password[sizeof s_->password];
    {
      SessionLock hold(s_);
      String_Copy(s_->password, password);
    }
    Err result = iFluxConnection_Login(s_->connection, s_->url->user,
                                       password[0] != '\0' ? password : nullptr);
    Memory_Set(0, sizeof password, password);
    return result;
  }

  void drop_connection() {
    FluxConnection *old = nullptr;
    {
      SessionLock hold(s_);
      old = s_->connection;
      // Unlinked under the mutex and deleted after it, so a stop on another thread finds either a
      // live connection or none, never one being deleted.
      s_->connection = nullptr;
    }
    iFluxConnection_Delete(old);
  }

  Err reconnect() {
    // Copied into a string because the text belongs to the connection that is dropped next. It is
    // set on the new connection before the login.
    const std::string cookie = iFluxConnection_GetCookie(s_->connection) != nullptr
                                   ? iFluxConnection_GetCookie(s_->connection)
                                   : "";
    drop_connection();
    Err result = open_connection();
    if (result != Err_None) return result;
    iFluxConnection_SetCookie(s_->connection, cookie.c_str());
    return login();
  }

  void learn_initial_folder() {
    char folder[OS_TEXT_BUFFER_SIZE] = {};
    if (iFluxConnection_GetCurrentFolder(s_->connection, folder) != Err_None) return;
    SessionLock hold(s_);
    String_CopyMax(folder, sizeof s_->initial_folder, s_->initial_folder);
    s_->initial_known = true;
  }

  Err execute(FluxRequest *r) {
    FluxConnection *c = s_->connection;
    const char *first = r->first_path.empty() ? "/" : r->first_path.c_str();
    switch (r->kind) {
      case kFluxListFolder: {
        Err result = list_to_cache(c, first, r->third_text);
        // Called after a failed listing as well, so the connection's listing state is closed
        // before the next request.
        iFluxConnection_EndList(c);
        return result;
      }
      case kFluxDeleteFile:
        return iFluxConnection_DeleteFile(c, first);
      case kFluxRename:
        return iFluxConnection_Rename(c, first, r->second_path.c_str());
      case kFluxMakeFolder:
        return iFluxConnection_MakeFolder(c, first);
      case kFluxChangeFolder:
        return iFluxConnection_ChangeFolder(c, first);
      case kFluxRemoveFolder:
        return iFluxConnection_RemoveFolder(c, first);
      case kFluxIsSecured:
        // The answer goes through the session, not the request's result, and flux_session_secured
        // reads it later; until then it is 0.
        s_->secured.store(iFluxConnection_IsSecured(c));
        return Err_None;
      case kFluxInitialFolder: {
        char folder[OS_TEXT_BUFFER_SIZE] = {};
        Err result = iFluxConnection_GetCurrentFolder(c, folder);
        if (result == Err_None) {
          SessionLock hold(s_);
          String_CopyMax(folder, sizeof s_->initial_folder, s_->initial_folder);
          s_->initial_known = true;
        }
        return result;
      }
      case kFluxChangePassword:
        return change_password(c, r);
      case kFluxSendCommand:
        return iFluxConnection_SendCommand(c, nullptr, r->third_text.c_str());
      default:
        return Err_Invalid;
    }
  }

  // Lists into a file beside the cache file and renames it into place, so
  // that a listing cut short (a failure, a crash) is never taken for one.
  // The listing as the connection writes it, then the lines the browser
  // may offer copied into the cache file; the transcript names the others.
  Err list_to_cache(FluxConnection *c, const char *folder, const std::string &cache_path) {
    const std::string raw = cache_path + ".raw.part";
    const std::string partial = cache_path + ".part";
    // Leftovers of an earlier run that was cut short are removed before anything new is written.
    File_Unlink(raw.c_str());
    File_Unlink(partial.c_str());
    Err result = iFluxConnection_ListToFile(c, folder, 0, raw.c_str());
    if (result == Err_None) {
      std::vector<std::string> left_out;
      result = flux_copy_offered_lines(raw.c_str(), partial.c_str(), &left_out);
      for (const std::string &line : left_out)
        ftp_transcript_note(
            c->ftp_session(),
            ("Left out of the listing, its name is refused: " + flux_printable_line(line)).c_str());
    }
    File_Unlink(raw.c_str());
    if (result != Err_None) {
      File_Unlink(partial.c_str());
      return result;
    }
    // The old listing goes only once its replacement is complete. Between the two calls a reader
    // finds no cache file, not a partial one.
    File_Unlink(cache_path.c_str());
    result = File_Move(partial.c_str(), cache_path.c_str());
    if (result != Err_None) File_Unlink(partial.c_str());
    return result;
  }

  Err change_password(FluxConnection *c, FluxRequest *r) {
    Err result = iFluxConnection_ChangePassword(c, r->user.c_str(), r->old_password.c_str(),
                                                r->new_password.c_str());
    if (result == Err_None) {
      SessionLock hold(s_);
      // Kept for the session, so that a later reconnect logs in with the new password.
      String_CopyMax(r->new_password.c_str(), sizeof s_->password, s_->password);
    }
    Memory_Set(0, r->old_password.size(), r->old_password.data());
    Memory_Set(0, r->new_password.size(), r->new_password.data());
    const char *greeting = iFluxConnection_GetGreeting(c);
    if (greeting != nullptr) {
      SessionLock hold(s_);
      s_->greeting = greeting;
    }
    if (result == Err_None) {
      bool known = false;
      {
        SessionLock hold(s_);
        known = s_->initial_known;
      }
      // A login let through with an expired account may have left the initial folder unknown; it
      // is asked for once the new password is accepted.
      if (!known) learn_initial_folder();
    }
    return result;
  }

  // The end of the thread: the held request gets the result, the
  // connection goes, and requests still queued fail with the same result
  // instead of waiting for a thread that no longer runs.
  void end(FluxRequest *request, Err result, bool thread_failed) {
    // Copied first, since the text may live in the connection dropped on the next line.
    const std::string text = error_text();
    drop_connection();
    if (request != nullptr) {
      const int stage = request->stage.load();
      // A failure while connecting or logging in keeps that stage, and finish() then sends no
      // notification: the caller learns of it by polling. A failure at a later stage, or a stop,
      // is reported as done and does notify.
      finish(request, thread_failed ? result : Err_Cancel,
             thread_failed && stage <= kFluxStageLoggingIn ? stage : kFluxStageDone, text.c_str());
      flux_release_request(request);
    }
    std::deque<FluxRequest *> left;
    {
      SessionLock hold(s_);
      // Emptying the queue and clearing running under one hold closes a gap:
      // iFluxBrowser_QueueRequest, which holds the same mutex, either gets its request into this
      // batch or sees no worker and starts another. Split up, a request could be left waiting for
      // good.
      left.swap(s_->queue);
      s_->running.store(false);
    }
    for (FluxRequest *r : left) {
      finish(r, thread_failed ? result : Err_Cancel,
             thread_failed ? kFluxStageConnecting : kFluxStageDone, text.c_str());
      flux_release_request(r);
    }
    // Comes last, so that stop_sessions wakes when the requests are settled and the connection is
    // gone.
    Semaphore_Signal(s_->stop_signal);
  }

  FluxSession *s_;
  bool reconnected_ = false;
  char connect_error_[kFluxTextSize] = {};
};

int session_main(void *argument) {
  auto *s = static_cast<FluxSession *>(argument);
  // The worker object is a temporary destroyed at the end of this statement, before the reference
  // that keeps its session alive is given up.
  Worker(s).run();
  session_release(s);  // the thread's own reference
  return 0;
}

// Starts the worker when none runs; the caller holds the session mutex.
bool start_worker(FluxSession *s) {
  if (s->running.load()) return true;
  if (s->thread != nullptr) Thread_Delete(s->thread);
  s->thread = nullptr;
  s->quit.store(false);
  // Set before the thread exists, so a request queued right after this one does not start a second
  // worker.
  s->running.store(true);
  // Taken before the thread starts, since a quick thread could finish and release its reference
  // before Thread_New returns.
  s->references.fetch_add(1);
  s->thread = Thread_New(session_main, s);
  if (s->thread == nullptr) {
    s->running.store(false);
    // A plain decrement is enough: the pool's reference is still held, so the count cannot reach
    // zero here.
    s->references.fetch_sub(1);
    return false;
  }
  return true;
}

// Stop rounds over the given sessions until no worker runs.
void stop_sessions(const std::vector<FluxSession *> &sessions) {
  for (int round = 0; round < kStopRounds; ++round) {
    bool any = false;
    for (FluxSession *s : sessions) {
      // The exchange makes sure the worker is woken for the stop only once, even though later
      // rounds pass here again.
      if (!s->quit.exchange(true)) Semaphore_Signal(s->queue_signal);
      if (!s->running.load()) continue;
      any = true;
      {
        // The mutex keeps the worker from deleting the connection while it is being stopped. The
        // interrupt covers the other case, a connection still being opened.
        SessionLock hold(s);
        iFluxConnection_Stop(s->connection);
        s->opening.interrupt();
      }
      // The outcome of the wait is not used; running decides whether another round follows. One
      // worker that never reacts costs three waits of 2000 ms, about 6 seconds.
      Semaphore_Wait(s->stop_signal, kStopRoundMs);
    }
    if (!any) break;
    bool still = false;
    for (FluxSession *s : sessions) still = still || s->running.load();
    if (!still) break;
  }
}

}  // namespace

Err flux_pool_start(Proxy *proxy, FluxOptions *options) {
  if (g_pool != nullptr) return Err_Inited;
  g_pool = new (std::nothrow) Pool;
  if (g_pool == nullptr) return Err_Memory;
  g_pool->proxy = Proxy_Reference(proxy);
  g_pool->options = FluxOptions_Reference(options);
  return Err_None;
}

void flux_pool_stop() {
  if (g_pool == nullptr) return;
  std::vector<FluxSession *> all;
  for (auto &entry : g_pool->sessions) all.push_back(entry.second);
  stop_sessions(all);
  // Drops the pool's reference only. A session whose worker has not ended, or whose requests are
  // still held by a browser, lives on until the last of those is released.
  for (FluxSession *s : all) session_release(s);
  g_pool->sessions.clear();
  Proxy_Delete(g_pool->proxy);
  FluxOptions_Dispose(g_pool->options);
  delete g_pool;
  g_pool = nullptr;
}

bool flux_pool_started() { return g_pool != nullptr; }

// Returns a request that the browser holds by one reference and gives up through
// flux_cancel_request or flux_release_request. NULL means that nothing was queued: no URL, no
// memory, no worker thread, or a connection that a transfer is using.
FluxRequest *iFluxBrowser_QueueRequest(FluxBrowser *browser, int kind, const URLData *url,
                                       const char *second_path, const char *third_text,
                                       const char *change_texts) {
  if (url == nullptr) return nullptr;
  auto *r = new (std::nothrow) FluxRequest;
  if (r == nullptr) return nullptr;
  r->kind = kind;
  // Not counted. flux_cancel_request clears it, which the browser must have done before it goes
  // away.
  r->browser = browser;
  r->first_path = url->path != nullptr && url->path[0] != '\0' ? url->path : "/";
  if (second_path != nullptr) r->second_path = second_path;
  if (third_text != nullptr) r->third_text = third_text;
  if (change_texts != nullptr) {
    r->has_change_texts = true;
    r->user = change_texts;
    // change_texts holds three NUL-ended texts in a row: user, old password, new password. With
    // "ann", "old" and "new" the user has 3 characters, so the old password starts at offset 4 and
    // the new one at offset 8.
    const char *old_password = change_texts + r->user.size() + 1;
    r->old_password = old_password;
    r->new_password = old_password + r->old_password.size() + 1;
  }
  FluxSession *s = iFluxBrowser_FindSession(url, true);
  if (s == nullptr) {
    delete r;
    return nullptr;
  }
  SessionLock hold(s);
  // A URL without password leaves the one given earlier in force.
  if (url->password != nullptr) String_CopyMax(url->password, sizeof s->password, s->password);
  if (iFluxConnection_IsUsedByTransfer(s->connection) || !start_worker(s)) {
    delete r;
    return nullptr;
  }
  // The request holds its session through this reference, so a request polled after the session
  // left the pool still points at a live one.
  s->references.fetch_add(1);
  r->session = s;
  r->references.store(2);  // the queue's and the browser's
  s->queue.push_back(r);
  Semaphore_Signal(s->queue_signal);
  return r;
}

void flux_release_request(FluxRequest *request) {
  if (request == nullptr || request->references.fetch_sub(1) != 1) return;
  session_release(request->session);
  delete request;
}

// Takes the place of flux_release_request for a browser that no longer wants the result. Clearing
// the pointer under the notify lock means no further notification is queued for it; one already
// queued keeps its own browser reference.
void flux_cancel_request(FluxRequest *request) {
  if (request == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(g_notify_lock);
    request->browser = nullptr;
  }
  request->cancelled.store(true);
  flux_release_request(request);
}

bool flux_session_exists(const URLData *url) {
  return iFluxBrowser_FindSession(url, false) != nullptr;
}

bool flux_session_running(const URLData *url) {
  FluxSession *s = iFluxBrowser_FindSession(url, false);
  return s != nullptr && s->running.load();
}

bool flux_session_take_message(const URLData *url, std::string *message) {
  FluxSession *s = iFluxBrowser_FindSession(url, false);
  if (s == nullptr) return false;
  SessionLock hold(s);
  // Hands the message out once. The swap puts the caller's old text into the session, so that is
  // cleared straight away.
  message->swap(s->message);
  s->message.clear();
  return true;
}

bool flux_session_greeting(const URLData *url, std::string *greeting) {
  FluxSession *s = iFluxBrowser_FindSession(url, false);
  if (s == nullptr) return false;
  SessionLock hold(s);
  if (s->connection == nullptr && s->greeting.empty()) return false;
  *greeting = s->greeting;
  return !greeting->empty();
}

bool flux_session_folder_message(const URLData *url, std::string *message) {
  FluxSession *s = iFluxBrowser_FindSession(url, false);
  if (s == nullptr) return false;
  SessionLock hold(s);
  *message = s->folder_message;
  return !message->empty();
}

bool flux_session_initial_folder(const URLData *url, std::string *folder) {
  FluxSession *s = iFluxBrowser_FindSession(url, false);
  if (s == nullptr) return false;
  SessionLock hold(s);
  *folder = s->initial_known ? s->initial_folder : "/";
  return true;
}

int flux_session_secured(const URLData *url) {
  FluxSession *s = iFluxBrowser_FindSession(url, false);
  return s != nullptr ? s->secured.load() : 0;
}

int flux_session_command_supported(const URLData *url, int command) {
  FluxSession *s = iFluxBrowser_FindSession(url, false);
  if (s == nullptr) return 0;
  // Checked before the shift, because shifting a 32-bit value by 32 or more is undefined. With
  // commands equal to 9, command 3 gives 1 and command 1 gives 0.
  if (command < 0 || command >= kCommandBits) return 0;
  SessionLock hold(s);
  return (s->commands >> command) & 1u;
}

Err iFluxSession_Stop(const URLData *url) {
  FluxSession *s = iFluxBrowser_FindSession(url, false);
  if (s == nullptr) return Err_NotFound;
  // A second call while the first is still at work returns at once, so the session is erased and
  // released only once.
  if (s->disconnecting.exchange(true)) return Err_None;
  stop_sessions({s});
  // Erased before the release, since the key used for the lookup is stored in the session itself.
  g_pool->sessions.erase(s->key);
  session_release(s);
  return Err_None;
}

void flux_notify_set_callback(FluxBrowserNotifyMethod callback) {
  std::lock_guard<std::mutex> hold(g_notify_lock);
  g_notify_callback = callback;
}

void flux_notify_run() {
  for (;;) {
    FluxBrowser *browser = nullptr;
    FluxBrowserNotifyMethod callback = nullptr;
    {
      std::lock_guard<std::mutex> hold(g_notify_lock);
      if (g_notify_callback == nullptr || g_notifications.empty()) return;
      browser = g_notifications.front();
      g_notifications.pop_front();
      callback = g_notify_callback;
    }
    uintptr_t data1 = 0, data2 = 0;
    flux_browser_notify_words(browser, &data1, &data2);
    // Called without the lock, so the callback may queue, cancel or change the callback without
    // blocking on it. The reference taken when the notification was queued keeps the browser alive
    // until after the call.
    callback(browser, data1, data2);
    FluxBrowser_Delete(browser);
  }
}

void flux_notify_clear() {
  std::deque<FluxBrowser *> queued;
  {
    std::lock_guard<std::mutex> hold(g_notify_lock);
    // Only the swap needs the lock. The browsers are released after it, so whatever the last
    // release sets off may take the lock again.
    queued.swap(g_notifications);
  }
  for (FluxBrowser *browser : queued) FluxBrowser_Delete(browser);
}

}  // namespace fwsdk
