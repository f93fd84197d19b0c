// Folder browser sessions: one connection, one worker thread and one
// request queue per server, shared by every browser of that server; the
// pool that finds them; the notification queue; and the listing cache.
//
// The pool, the cache index and the tables are changed only by the
// caller's thread. A session's mutex guards its queue, its connection
// pointer and the texts the worker leaves for the caller; a request's
// result word is written last by the worker (release) and read by the
// caller (acquire), so the texts written before it are seen whole.
#pragma once

#include <fwsdk/FluxBrowser.h>
#include <fwsdk/FluxOptions.h>
#include <fwsdk/Thread.h>
#include <fwsdk/URL.h>

#include <atomic>
#include <string>

namespace fwsdk {

enum FluxRequestKind {
  kFluxListFolder = 3,
  kFluxDeleteFile = 4,
  kFluxRename = 5,
  kFluxMakeFolder = 6,
  kFluxChangeFolder = 7,
  kFluxRemoveFolder = 8,
  kFluxIsSecured = 9,
  kFluxInitialFolder = 10,
  kFluxChangePassword = 11,
  kFluxSendCommand = 12
};

// Stage words besides the running kind.
inline constexpr int kFluxStageQueued = 0;
inline constexpr int kFluxStageConnecting = 1;
inline constexpr int kFluxStageLoggingIn = 2;
inline constexpr int kFluxStageDone = 13;

struct FluxSession;

struct FluxRequest {
  std::atomic<int> references{1};
  FluxSession *session = nullptr;  // counted reference
  std::atomic<int> stage{kFluxStageQueued};
  int kind = 0;
  std::string reply_text;  // the connection's error text when the request failed
  bool has_change_texts = false;
  std::string user, old_password, new_password;  // password change
  FluxBrowser *browser = nullptr;                // weak; guarded by the notification lock
  std::atomic<Err> result{Err_Block};
  std::atomic<bool> cancelled{false};
  std::string first_path;   // the URL's path or "/"
  std::string second_path;  // rename target
  std::string third_text;   // cache file of a listing, command line of a command
};

// ---- Pool ----

// Starts the pool with references to proxy and options. 5 when started.
Err flux_pool_start(Proxy *proxy, FluxOptions *options);
// Stops every session and ends the pool.
void flux_pool_stop();
bool flux_pool_started();

// Queues a request for the URL's server (first path: the URL's path or
// "/"); the returned request holds a reference for the caller. NULL when
// the session's connection is held by a transfer or memory is short.
FluxRequest *iFluxBrowser_QueueRequest(FluxBrowser *browser, int kind, const URLData *url,
                                       const char *second_path, const char *third_text,
                                       const char *change_texts);
// Drops one reference of a request.
void flux_release_request(FluxRequest *request);
// The caller's release: the browser is forgotten and a request not yet run
// is skipped.
void flux_cancel_request(FluxRequest *request);

// Whether a session of the URL's server exists and whether its thread runs.
bool flux_session_exists(const URLData *url);
bool flux_session_running(const URLData *url);
// Texts of the URL's session, copied under its mutex; false without one.
// The message is moved out (the session forgets it).
bool flux_session_take_message(const URLData *url, std::string *message);
bool flux_session_greeting(const URLData *url, std::string *greeting);
bool flux_session_folder_message(const URLData *url, std::string *message);
bool flux_session_initial_folder(const URLData *url, std::string *folder);
int flux_session_secured(const URLData *url);
int flux_session_command_supported(const URLData *url, int command);
// Ends the URL's session (stop rounds of at most 2,000 ms each): 8 when
// there is none.
Err iFluxSession_Stop(const URLData *url);

// ---- Notifications ----

void flux_notify_set_callback(FluxBrowserNotifyMethod callback);
// Calls the callback for every queued notification and drops them.
void flux_notify_run();
// Drops every queued notification.
void flux_notify_clear();
// The two words a browser hands its notifications (flux_browser.cpp).
void flux_browser_notify_words(FluxBrowser *browser, uintptr_t *data1, uintptr_t *data2);

// ---- Cache ----

// Loads the index from the cache folder (made when missing; 4 when a file
// stands there).
Err flux_cache_start();
// Writes the index and the changed server tables, frees them.
void flux_cache_stop();
// The listing file of a folder, assigned when missing and create is set
// (else 8): its path and date ({0, 0} when the file does not exist).
Err iFluxBrowser_GetCacheFile(const URLData *url, bool create, std::string *path, Time *date);
// Whether a file is at most the refresh time-out old.
bool flux_cache_fresh(const Time &date);
void flux_cache_set_timeout(uint32_t seconds);
// The discard list of servers whose cache goes at exit.
Err flux_cache_keep_server(const URLData *url, bool keep);
bool flux_cache_server_discarded(const URLData *url);
// Deletes the listing files, the table and the index line of one server
// (and unlists it), of the listed servers, or of every loaded server.
void flux_cache_delete_server(const URLData *url);
void flux_cache_delete_discarded();
void flux_cache_delete_loaded();
// The cache folder (per-user cache folder / "FluxBrowser").
Err flux_cache_folder(std::string *folder);

}  // namespace fwsdk
