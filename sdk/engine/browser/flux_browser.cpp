// The folder browser interface: the system start and end, browsers of one
// folder URL with their listing loaded from the cache file, the operations
// they queue to the server's session, and the polling of their results.
#include <fwsdk/Config.h>
#include <fwsdk/File.h>
#include <fwsdk/FluxBrowser.h>
#include <fwsdk/FluxOptions.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>
#include <fwsdk/Thread.h>
#include <fwsdk/URL.h>

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "engine/browser/flux_connection.h"
#include "engine/browser/flux_listing.h"
#include "engine/browser/flux_session.h"
#include "net/url_internal.h"

// Lets a client browse one server folder per browser without waiting for the network. An operation
// queues a request to the server's session, and FluxBrowser_Sync polls it; a listing request is
// given the path of the cache file, which Sync then reads into the listing. A browser has at most
// one pending request, and queuing another cancels it. The objects handed out are lines of the
// listing and lead back to their browser through the listing's user data. FluxBrowserSystem_Init
// must have succeeded before a browser can be made.
struct FluxBrowser {
  // Starts at 1 for the creator; the FluxBrowser_Delete that takes it to 0 frees the browser.
  std::atomic<int> references{1};
  // Owned by the browser; FluxBrowser_ChangePassword replaces the whole block.
  URLData *url = nullptr;
  std::string cache_path;
  Config *listing = nullptr;  // user data: the browser
  bool refreshing = false;
  // A failed request stays here, so that its error and reply can still be read, until another is
  // queued or the browser is freed.
  fwsdk::FluxRequest *pending = nullptr;
  // True while Sync reads the cache file, so that a progress method calling back into the browser
  // does not start a second read.
  bool reading = false;
  uintptr_t notify_data1 = 0;
  uintptr_t notify_data2 = 0;
  uintptr_t user_data = 0;
  // The type in effect, which for a file URL may differ from the one the caller gave.
  FluxBrowserOpenType open_type = FluxBrowserOpen_CacheOrRefresh;
  FluxBrowserLoadStatus load_status = FluxBrowserLoad_NotLoaded;
  bool has_message = false;
  std::string message;  // the last server message moved in at sync
  // This copy and the next keep session texts alive for the pointers returned to the caller.
  std::string greeting_copy;
  std::string folder_message_copy;
  ConfigProgressMethod progress = nullptr;
  void *progress_data = nullptr;
};

namespace {

using fwsdk::FluxRequest;

bool g_started = false;
ConfigSpec *g_listing_spec = nullptr;

bool is_file_url(const URLData *url) {
  return url != nullptr && URL_GetProtocolType(url->scheme) == ProtocolType_File;
}

// A copy of the browser's URL with another path and, when given, another
// password; NULL when out of memory.
URLData *url_with(const URLData *url, const char *path, const char *password = nullptr) {
  // Only this shallow copy gets the borrowed pointers, so the browser's URL is not touched. The
  // caller frees the duplicate with Memory_Delete.
  URLData changed = *url;
  changed.path = const_cast<char *>(path);
  if (password != nullptr) changed.password = const_cast<char *>(password);
  return URL_DuplicateData(&changed);
}

// The browser's path joined with a name: 0 or 10 when it does not fit.
Err join_path(const URLData *url, const char *name, char *out) {
  // An empty path counts as the root. A name that starts with '/' replaces the path instead of
  // being joined to it: with "/pub", the name "/etc" gives "/etc".
  const char *path = url->path != nullptr && url->path[0] != '\0' ? url->path : "/";
  if (name[0] == '/')
    return String_CopyMax(name, OS_TEXT_BUFFER_SIZE, out) < OS_TEXT_BUFFER_SIZE ? Err_None
                                                                                : Err_Exceed;
  return File_CatDir(path, name, out);
}

void drop_pending(FluxBrowser *b) {
  if (b->pending == nullptr) return;
  // Finished requests are let go through this call too, since Sync uses drop_pending after a
  // success.
  fwsdk::flux_cancel_request(b->pending);
  b->pending = nullptr;
}

// Cancels the pending request and queues a new one for url.
Err queue(FluxBrowser *b, int kind, const URLData *url, const char *second, const char *third,
          const char *change_texts = nullptr) {
  drop_pending(b);
  b->pending = fwsdk::iFluxBrowser_QueueRequest(b, kind, url, second, third, change_texts);
  return b->pending != nullptr ? Err_None : Err_Memory;
}

// Queues kind for the browser's path joined with name (NULL: the browser's
// own URL).
Err queue_for_name(FluxBrowser *b, int kind, const char *name, const char *second = nullptr) {
  if (b == nullptr || b->url == nullptr) return Err_Fail;
  // Callers that must not act on the browser's own folder have to refuse a NULL name themselves,
  // as FluxBrowser_Rename and FluxBrowser_CreateNewFolder do.
  if (name == nullptr) return queue(b, kind, b->url, second, nullptr);
  char path[OS_TEXT_BUFFER_SIZE];
  Err result = join_path(b->url, name, path);
  if (result != Err_None) return result;
  URLData *target = url_with(b->url, path);
  if (target == nullptr) return Err_Memory;
  result = queue(b, kind, target, second, nullptr);
  // The target is freed as soon as the request is queued, so the request must not depend on it
  // afterwards.
  Memory_Delete(target);
  return result;
}

Err parse_url(const char *text, URLData **url) {
  *url = nullptr;
  if (text == nullptr || text[0] == '\0') return Err_Fail;
  return URL_NewData(text, url);
}

// A FluxObject is really a ConfigLine. The way back goes from the line to its section, to the
// config, to the user data that FluxBrowser_NewData set there.
FluxBrowser *browser_of(FluxObject *object) {
  if (object == nullptr) return nullptr;
  auto *line = reinterpret_cast<ConfigLine *>(object);
  ConfigSection *section = ConfigLine_GetSection(line);
  if (section == nullptr) return nullptr;
  return reinterpret_cast<FluxBrowser *>(Config_GetUserData(ConfigSection_GetConfig(section)));
}

fwsdk::FluxListedEntry entry_of(FluxObject *object) {
  auto *line = reinterpret_cast<ConfigLine *>(object);
  // A missing object gives an entry with default values.
  if (line == nullptr) return {};
  return fwsdk::flux_parse_listing_fields(ConfigLine_CountFields(line), ConfigLine_GetFields(line));
}

Err copy_text(const std::string &text, char *out) {
  if (out == nullptr) return Err_Parameter;
  // A text of exactly OS_TEXT_BUFFER_SIZE bytes is refused as well, because the terminator needs a
  // place. The caller then gets an empty text, not a shortened one.
  if (text.size() >= OS_TEXT_BUFFER_SIZE) {
    out[0] = '\0';
    return Err_Exceed;
  }
  String_Copy(text.c_str(), out);
  return Err_None;
}

// A formatted URL keeps '#' (and a few other bytes) raw in its path; in an
// object's URL, read by other programs too, such a name byte would end the
// path there, so the path is escaped further (url, URL_TEXT_SIZE bytes).
Err escape_unsafe_path(char *url) {
  // The search starts at the authority, past the slashes of "://", so the first '/' found begins
  // the path.
  char *path = std::strchr(url + fwsdk::url_authority_offset(url), '/');
  if (path == nullptr) return Err_None;
  char formatted[URL_TEXT_SIZE];
  // The path is copied out because the escaped form is written over it in the same buffer.
  String_CopyMax(path, sizeof formatted, formatted);
  // Appending starts at this offset, which keeps the scheme and host as they are.
  size_t length = static_cast<size_t>(path - url);
  if (fwsdk::url_escape_unsafe_append(formatted, url, URL_TEXT_SIZE, &length)) return Err_None;
  // A URL that no longer fits is emptied, so that no cut-off address is used by mistake.
  url[0] = '\0';
  return Err_Exceed;
}

// The object's URL in plain or hidden form.
Err object_url(FluxObject *object, char *out, bool hidden) {
  if (out == nullptr) return Err_Parameter;
  out[0] = '\0';
  FluxBrowser *b = browser_of(object);
  if (b == nullptr || b->url == nullptr) return Err_Fail;
  const fwsdk::FluxListedEntry entry = entry_of(object);
  // The name comes from the listing and is checked before it becomes part of a path.
  if (!fwsdk::flux_safe_name(entry.name.data(), entry.name.size())) return Err_Invalid;
  std::string name = entry.name;
  // Folder URLs end in a slash: "docs" becomes "docs/".
  if (entry.type == fwsdk::kFluxTypeFolder) name += '/';
  char path[OS_TEXT_BUFFER_SIZE];
  Err result = join_path(b->url, name.c_str(), path);
  if (result != Err_None) return result;
  URLData *target = url_with(b->url, path);
  if (target == nullptr) return Err_Memory;
  result = hidden ? URL_HiddenFromData(target, out) : URL_FromData(target, out);
  Memory_Delete(target);
  // File URLs are left as formatted; the further escaping is for the other protocols.
  if (result == Err_None && URL_GetProtocolType(out) != ProtocolType_File)
    result = escape_unsafe_path(out);
  return result;
}

}  // namespace

namespace fwsdk {

void flux_browser_notify_words(FluxBrowser *browser, uintptr_t *data1, uintptr_t *data2) {
  *data1 = browser->notify_data1;
  *data2 = browser->notify_data2;
}

}  // namespace fwsdk

extern "C" {

// ---- System ----

FWSDK_API Err FluxBrowserSystem_Init(Proxy *proxy, FluxBrowserNotifyMethod callback) {
  if (g_started) return Err_Inited;
  Err result = FluxOptions_Init();
  if (result != Err_None) {
    // The exit call is made even though the start failed.
    FluxOptions_Exit();
    return result;
  }
  // Set at each start, so a timeout given earlier through FluxBrowser_SetFolderRefreshTimeout has
  // to be given again afterwards.
  fwsdk::flux_cache_set_timeout(3600);
  g_listing_spec = fwsdk::flux_new_listing_spec();
  FluxOptions *options = FluxOptions_Default();
  // The pool is started only when the listing spec exists. The options are needed just for this
  // call and are disposed of whatever its result.
  result = g_listing_spec != nullptr ? fwsdk::flux_pool_start(proxy, options) : Err_Memory;
  FluxOptions_Dispose(options);
  if (result == Err_None) result = fwsdk::flux_cache_start();
  if (result != Err_None) {
    // One path undoes every failure, so flux_pool_stop is also called when the pool did not start.
    fwsdk::flux_pool_stop();
    if (g_listing_spec != nullptr) ConfigSpec_Delete(g_listing_spec);
    g_listing_spec = nullptr;
    FluxOptions_Exit();
    return result;
  }
  fwsdk::flux_notify_set_callback(callback);
  // Set last, so a failed start leaves the system stopped and Init can be tried again.
  g_started = true;
  return Err_None;
}

FWSDK_API void FluxBrowserSystem_Exit(void) {
  if (!g_started) return;
  // Cleared before anything is taken down, so that FluxBrowser_NewData refuses new browsers from
  // here on.
  g_started = false;
  // The sessions stop first, so that no listing is written while the
  // cache is discarded or its index saved.
  fwsdk::flux_pool_stop();
  fwsdk::flux_cache_delete_discarded();
  fwsdk::flux_notify_clear();
  fwsdk::flux_notify_set_callback(nullptr);
  fwsdk::flux_cache_stop();
  ConfigSpec_Delete(g_listing_spec);
  g_listing_spec = nullptr;
  FluxOptions_Exit();
}

FWSDK_API void FluxBrowserSystem_EventLoop(void) { fwsdk::flux_notify_run(); }

// ---- Browsers ----

FWSDK_API Err FluxBrowser_NewData(const URLData *url, FluxBrowserOpenType type, const void *data,
                                  FluxBrowser **out) {
  if (out == nullptr) return Err_Parameter;
  *out = nullptr;
  if (url == nullptr) return Err_Fail;
  // The listing spec and the session pool exist only after a successful start.
  if (!g_started) return Err_NotInited;
  std::string cache_path;
  Time date{0, 0};
  Err result = fwsdk::iFluxBrowser_GetCacheFile(url, true, &cache_path, &date);
  if (result != Err_None) return result;

  auto *b = new (std::nothrow) FluxBrowser;
  if (b == nullptr) return Err_Memory;
  b->url = URL_DuplicateData(url);
  b->listing = Config_New(g_listing_spec);
  // If either half is missing, FluxBrowser_Delete frees the other; the count is still 1, so this
  // call really deletes.
  if (b->url == nullptr || b->listing == nullptr) {
    FluxBrowser_Delete(b);
    return Err_Memory;
  }
  // browser_of depends on this link to find the browser of a listed object.
  Config_SetUserData(b->listing, reinterpret_cast<uintptr_t>(b));
  b->cache_path = cache_path;
  const bool local = is_file_url(url);
  // The two session types do not apply to a local folder, which is opened from the cache or
  // refreshed instead.
  if (local && (type == FluxBrowserOpen_InitialFolder || type == FluxBrowserOpen_ChangePassword))
    type = FluxBrowserOpen_CacheOrRefresh;
  b->open_type = type;
  *out = b;

  // The caller already has the browser at this point. An error returned below, such as
  // Err_Parameter for a missing password, still leaves it with a browser to delete.
  switch (type) {
    case FluxBrowserOpen_InitialFolder:
    case FluxBrowserOpen_ChangePassword: {
      bool queued = false;
      if (type == FluxBrowserOpen_ChangePassword) {
        if (data == nullptr) return Err_Parameter;
        if (queue(b, fwsdk::kFluxChangePassword, url, nullptr, nullptr,
                  static_cast<const char *>(data)) != Err_None)
          return Err_Memory;
        // Without this flag the initial folder request below could be queued too, and queue would
        // cancel the password change.
        queued = true;
      }
      // With a session already running for this URL, no request is queued and the browser is ready
      // at once.
      if (!queued && !fwsdk::flux_session_running(url))
        return queue(b, fwsdk::kFluxInitialFolder, url, nullptr, nullptr);
      return Err_None;
    }
    case FluxBrowserOpen_CacheOnly:
    case FluxBrowserOpen_Nothing:
      return Err_None;
    default:
      // Fresh cache contents need no request; the first Sync reads them. Otherwise, and for the
      // remaining types, the folder is listed anew.
      if (type == FluxBrowserOpen_CacheOrRefresh && fwsdk::flux_cache_fresh(date)) return Err_None;
      return FluxBrowser_Refresh(b);
  }
}

FWSDK_API Err FluxBrowser_New(const char *url, FluxBrowserOpenType type, const void *data,
                              FluxBrowser **out) {
  // Cleared before the URL is parsed, so a bad URL also leaves NULL. A NULL out is reported by
  // FluxBrowser_NewData.
  if (out != nullptr) *out = nullptr;
  if (url == nullptr) return Err_Fail;
  URLData *parsed = nullptr;
  Err result = URL_NewData(url, &parsed);
  if (result != Err_None) return result;
  result = FluxBrowser_NewData(parsed, type, data, out);
  // The browser has its own duplicate, so the parsed URL is freed on success and failure alike.
  Memory_Delete(parsed);
  return result;
}

// Returns the same browser, not a copy; each reference needs its own FluxBrowser_Delete.
FWSDK_API FluxBrowser *FluxBrowser_Reference(FluxBrowser *browser) {
  if (browser != nullptr) browser->references.fetch_add(1);
  return browser;
}

FWSDK_API void FluxBrowser_Delete(FluxBrowser *browser) {
  // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
  // With two holders the first call sees 2 and only counts down.
  if (browser == nullptr || browser->references.fetch_sub(1) != 1) return;
  // The request was queued with a pointer to this browser, so it is cancelled before the memory
  // goes.
  drop_pending(browser);
  if (browser->listing != nullptr) Config_Delete(browser->listing);
  Memory_Delete(browser->url);
  delete browser;
}

FWSDK_API Err FluxBrowser_Refresh(FluxBrowser *b) {
  if (b == nullptr || b->url == nullptr) return Err_Fail;
  // An empty listing is what makes Sync read the cache file again. Objects handed out earlier must
  // not be used after this.
  Config_Empty(b->listing);
  // After a cancelled read the listing is only emptied: no request is queued, although Err_None is
  // returned.
  if (b->load_status == FluxBrowserLoad_Cancelled) return Err_None;
  b->load_status = FluxBrowserLoad_NotLoaded;
  // The old file goes first, so that Sync cannot take it for the new listing.
  if (File_Exists(b->cache_path.c_str(), nullptr)) File_Unlink(b->cache_path.c_str());
  b->refreshing = true;
  // The cache path travels as the third text and tells the request where the listing belongs.
  return queue(b, fwsdk::kFluxListFolder, b->url, nullptr, b->cache_path.c_str());
}

// Err_Block means the request is still running and the caller should poll again. Err_None means
// there is no unfinished or failed request and the listing, if this open type has one, is loaded
// or being read.
FWSDK_API Err FluxBrowser_Sync(FluxBrowser *b) {
  if (b == nullptr) return Err_Parameter;
  if (FluxRequest *r = b->pending) {
    // The acquire load makes what the session wrote before publishing the result visible here,
    // such as the reply text.
    const Err result = r->result.load(std::memory_order_acquire);
    if (result == Err_Block) {
      // Gives up the processor for a moment, so that a caller polling in a loop does not starve
      // the session's thread.
      Thread_Yield();
      return Err_Block;
    }
    std::string message;
    // Messages are taken after failures too, since the server's text may explain them. An empty
    // one leaves the previous message in place.
    if (fwsdk::flux_session_take_message(b->url, &message) && !message.empty()) {
      b->message = message;
      b->has_message = true;
    }
    if (result != Err_None) {
      const int stage = r->stage.load();
      // A web server that answered but lists no folders is no failed
      // connection: the caller tells the user what it is.
      if (result == fwsdk::kFluxErrPlainWebServer) return result;
      // Failures before the login is complete become Err_NotFound, and a failed listing becomes
      // Err_Ended; other operations return their own error. The request is not dropped, so further
      // calls repeat the same answer.
      if (stage == fwsdk::kFluxStageConnecting || stage == fwsdk::kFluxStageLoggingIn)
        return Err_NotFound;
      if (r->kind == fwsdk::kFluxListFolder) return Err_Ended;
      return result;
    }
    drop_pending(b);
    b->refreshing = false;
  }
  // The order of the enumeration matters: FluxBrowserOpen_InitialFolder and the values above it
  // never load a listing.
  if (b->open_type >= FluxBrowserOpen_InitialFolder) return Err_None;
  if (b->reading) return Err_None;
  // Only an empty listing is read, so a loaded one is used as it is. A folder without entries has
  // no lines and is read again at each call.
  if (ConfigSection_CountLines(b->listing, nullptr) == 0) {
    b->reading = true;
    Config_SetProgressMethod(b->listing, b->progress, b->progress_data);
    const Err result = Config_Read(b->listing, b->cache_path.c_str());
    b->reading = false;
    if (result == Err_Cancel) {
      // This status also stops later calls of FluxBrowser_Refresh from queuing a listing.
      b->load_status = FluxBrowserLoad_Cancelled;
      return result;
    }
    if (result != Err_None) return result;
    // Also set after a refresh, because new listings arrive through the cache file as well.
    b->load_status = FluxBrowserLoad_FromCache;
  }
  return Err_None;
}

FWSDK_API FluxBrowserLoadStatus FluxBrowser_GetLoadStatus(FluxBrowser *b) {
  return b != nullptr ? b->load_status : FluxBrowserLoad_NotLoaded;
}

FWSDK_API int FluxBrowser_CountObjects(FluxBrowser *b) {
  // The answer 0 can mean an empty folder, a running request or an error; FluxBrowser_Sync tells
  // them apart.
  if (FluxBrowser_Sync(b) != Err_None) return 0;
  return ConfigSection_CountLines(b->listing, nullptr);
}

// Pass NULL for the first object and then the one last returned. NULL comes back at the end, but
// also when Sync reports an error or a running request.
FWSDK_API FluxObject *FluxBrowser_NextObject(FluxBrowser *b, FluxObject *previous) {
  if (FluxBrowser_Sync(b) != Err_None) return nullptr;
  ConfigLine *line = previous == nullptr
                         ? ConfigLine_First(b->listing, nullptr)
                         : ConfigLine_Next(b->listing, reinterpret_cast<ConfigLine *>(previous));
  return reinterpret_cast<FluxObject *>(line);
}

FWSDK_API Err FluxBrowser_GetURL(FluxBrowser *b, char *out) {
  if (out == nullptr) return Err_Parameter;
  out[0] = '\0';
  // Without a browser the text is empty and the result is still Err_None.
  return b != nullptr && b->url != nullptr ? URL_FromData(b->url, out) : Err_None;
}

FWSDK_API Err FluxBrowser_GetHiddenURL(FluxBrowser *b, char *out) {
  if (out == nullptr) return Err_Parameter;
  out[0] = '\0';
  return b != nullptr && b->url != nullptr ? URL_HiddenFromData(b->url, out) : Err_None;
}

FWSDK_API void FluxBrowser_SetUserData(FluxBrowser *b, uintptr_t word) {
  if (b != nullptr) b->user_data = word;
}

FWSDK_API uintptr_t FluxBrowser_GetUserData(FluxBrowser *b) {
  return b != nullptr ? b->user_data : 0;
}

FWSDK_API void FluxBrowser_SetNotifyUserData(FluxBrowser *b, uintptr_t word1, uintptr_t word2) {
  if (b == nullptr) return;
  b->notify_data1 = word1;
  b->notify_data2 = word2;
}

// Takes effect at the next read of the cache file, because Sync hands the method to the listing
// just before reading.
FWSDK_API void FluxBrowser_SetObjectProgressMethod(FluxBrowser *b, ConfigProgressMethod method,
                                                   void *data) {
  if (b == nullptr) return;
  b->progress = method;
  b->progress_data = data;
}

FWSDK_API ConfigProgressMethod FluxBrowser_GetObjectProgressMethod(FluxBrowser *b) {
  return b != nullptr ? b->progress : nullptr;
}

// The pointer is into the browser's own string: it lasts until Sync takes another message or the
// browser is freed.
FWSDK_API const char *FluxBrowser_GetMessageText(FluxBrowser *b) {
  return b != nullptr && b->has_message ? b->message.c_str() : nullptr;
}

// Available once the request has finished and before a successful Sync drops it. After a failure
// it stays until the next operation is queued.
FWSDK_API const char *FluxBrowser_GetReplyMessage(FluxBrowser *b) {
  if (b == nullptr || b->pending == nullptr) return nullptr;
  if (b->pending->result.load(std::memory_order_acquire) == Err_Block) return nullptr;
  return b->pending->reply_text.empty() ? nullptr : b->pending->reply_text.c_str();
}

FWSDK_API const char *FluxBrowser_GetGreetingMessage(FluxBrowser *b) {
  if (b == nullptr || b->url == nullptr) return nullptr;
  // The text is copied into the browser, so the pointer stays good until the next call for this
  // browser, whatever the session does.
  return fwsdk::flux_session_greeting(b->url, &b->greeting_copy) ? b->greeting_copy.c_str()
                                                                 : nullptr;
}

FWSDK_API const char *FluxBrowser_GetFolderMessage(FluxBrowser *b) {
  if (b == nullptr || b->url == nullptr) return nullptr;
  return fwsdk::flux_session_folder_message(b->url, &b->folder_message_copy)
             ? b->folder_message_copy.c_str()
             : nullptr;
}

FWSDK_API Err FluxBrowser_GetInitialDirectory(FluxBrowser *b, char *out) {
  if (out == nullptr) return Err_Parameter;
  if (b == nullptr || b->url == nullptr) return Err_Fail;
  std::string folder;
  // Err_NotFound means that the session has no initial folder to report.
  if (!fwsdk::flux_session_initial_folder(b->url, &folder)) return Err_NotFound;
  return copy_text(folder, out);
}

// Reads what the session knows now; FluxBrowser_CheckSecured queues a request to ask.
FWSDK_API int FluxBrowser_IsSecured(FluxBrowser *b) {
  return b != nullptr && b->url != nullptr ? fwsdk::flux_session_secured(b->url) : 0;
}

FWSDK_API Err FluxBrowser_CheckSecured(FluxBrowser *b) {
  if (b == nullptr || b->url == nullptr) return Err_Fail;
  return queue(b, fwsdk::kFluxIsSecured, b->url, nullptr, nullptr);
}

FWSDK_API int FluxBrowser_IsCommandSupported(const char *url, int command) {
  URLData *parsed = nullptr;
  if (parse_url(url, &parsed) != Err_None) return 0;
  const int supported = fwsdk::flux_session_command_supported(parsed, command);
  Memory_Delete(parsed);
  return supported;
}

// A NULL name means the folder of the browser itself, so callers should check the name before
// passing it on.
FWSDK_API Err FluxBrowser_RemoveFile(FluxBrowser *b, const char *name, int folder) {
  return queue_for_name(b, folder ? fwsdk::kFluxRemoveFolder : fwsdk::kFluxDeleteFile, name);
}

FWSDK_API Err FluxBrowser_Rename(FluxBrowser *b, const char *old_name, const char *new_name) {
  if (b == nullptr || b->url == nullptr) return Err_Fail;
  // queue_for_name would take a NULL old name for the browser's own folder, which would then be
  // renamed.
  if (old_name == nullptr || new_name == nullptr) return Err_Parameter;
  char target[OS_TEXT_BUFFER_SIZE];
  // The new name is joined to the same path as the old one: in "/pub", "b.txt" becomes
  // "/pub/b.txt". A leading '/' moves the file to that absolute path.
  Err result = join_path(b->url, new_name, target);
  if (result != Err_None) return result;
  return queue_for_name(b, fwsdk::kFluxRename, old_name, target);
}

FWSDK_API Err FluxBrowser_CreateNewFolder(FluxBrowser *b, const char *name) {
  if (name == nullptr) return Err_Parameter;
  return queue_for_name(b, fwsdk::kFluxMakeFolder, name);
}

FWSDK_API Err FluxBrowser_ChangeFolder(FluxBrowser *b, const char *path) {
  if (b == nullptr || b->url == nullptr) return Err_Fail;
  if (path == nullptr) return Err_Parameter;
  // The path is used as given, not joined to the current one, and the browser's own URL stays
  // unchanged.
  URLData *target = url_with(b->url, path);
  if (target == nullptr) return Err_Memory;
  Err result = queue(b, fwsdk::kFluxChangeFolder, target, nullptr, nullptr);
  Memory_Delete(target);
  return result;
}

FWSDK_API Err FluxBrowser_SendCommand(FluxBrowser *b, const char *command) {
  if (b == nullptr || b->url == nullptr) return Err_Fail;
  if (command == nullptr) return Err_Parameter;
  return queue(b, fwsdk::kFluxSendCommand, b->url, nullptr, command);
}

FWSDK_API Err FluxBrowser_ChangePassword(FluxBrowser *b, const char *new_password) {
  if (b == nullptr || b->url == nullptr) return Err_Parameter;
  // Nothing is sent to the server; only the password in the browser's URL changes. NULL becomes ""
  // because url_with takes NULL as "keep the old password".
  URLData *changed = url_with(b->url, b->url->path, new_password != nullptr ? new_password : "");
  if (changed == nullptr) return Err_Memory;
  // The old URL goes only after the copy exists, since the copy is made from it and has to survive
  // a lack of memory.
  Memory_Delete(b->url);
  b->url = changed;
  return Err_None;
}

FWSDK_API Err FluxBrowser_Disconnect(const char *url, FluxBrowserDisconnectMethod progress,
                                     void *data) {
  if (url == nullptr || url[0] == '\0') return Err_Fail;
  if (!g_started) return Err_NotInited;
  URLData *parsed = nullptr;
  Err result = URL_NewData(url, &parsed);
  if (result != Err_None) return result;
  // The opening call with 1 and the host is made for FTP only, while the closing call with 0 is
  // made for every protocol.
  if (progress != nullptr && URL_GetProtocolType(parsed->scheme) == ProtocolType_FTP)
    progress(data, 1, parsed->host);
  if (fwsdk::flux_cache_server_discarded(parsed)) fwsdk::flux_cache_delete_server(parsed);
  result = fwsdk::iFluxSession_Stop(parsed);
  if (progress != nullptr) progress(data, 0, nullptr);
  Memory_Delete(parsed);
  return result;
}

FWSDK_API Err FluxBrowser_SetUser(FluxBrowser *, const char *, const char *) { return Err_None; }

// ---- Cache ----

FWSDK_API Err FluxBrowser_GetCachePath(char *out) {
  if (out == nullptr) return Err_Parameter;
  std::string folder;
  Err result = fwsdk::flux_cache_folder(&folder);
  if (result != Err_None) {
    out[0] = '\0';
    return result;
  }
  return copy_text(folder, out);
}

FWSDK_API Err FluxBrowser_DeleteCacheFile(FluxBrowser *b) {
  if (b == nullptr) return Err_Parameter;
  // Removes the file only; a listing already in memory stays.
  return File_Unlink(b->cache_path.c_str());
}

FWSDK_API Err FluxBrowser_DeleteAllServerCacheFiles(void) {
  fwsdk::flux_cache_delete_loaded();
  return Err_None;
}

FWSDK_API Err FluxBrowser_SaveServerCacheData(const char *url, int keep) {
  URLData *parsed = nullptr;
  Err result = parse_url(url, &parsed);
  if (result != Err_None) return result;
  result = fwsdk::flux_cache_keep_server(parsed, keep != 0);
  Memory_Delete(parsed);
  return result;
}

// Does not sync, so asking starts no read and reports no error.
FWSDK_API int FluxBrowser_CacheInMemory(FluxBrowser *b) {
  return b != nullptr && ConfigSection_CountLines(b->listing, nullptr) > 0;
}

FWSDK_API int FluxBrowser_CacheFileExist(FluxBrowser *b) {
  if (b == nullptr) return 0;
  FileState64 state;
  // The file's present date is asked for, not the one seen when the browser was made, so a refresh
  // since then counts.
  return File_GetState64(b->cache_path.c_str(), &state) == Err_None && state.exists &&
         fwsdk::flux_cache_fresh(state.modified);
}

FWSDK_API int FluxBrowser_CacheFileExistURLData(const URLData *url) {
  if (url == nullptr || !g_started) return 0;
  std::string path;
  Time date{0, 0};
  return fwsdk::iFluxBrowser_GetCacheFile(url, false, &path, &date) == Err_None &&
         fwsdk::flux_cache_fresh(date);
}

FWSDK_API int FluxBrowser_CacheFileExistURL(const char *url) {
  URLData *parsed = nullptr;
  if (parse_url(url, &parsed) != Err_None) return 0;
  const int exists = FluxBrowser_CacheFileExistURLData(parsed);
  Memory_Delete(parsed);
  return exists;
}

FWSDK_API void FluxBrowser_SetFolderRefreshTimeout(uint32_t seconds) {
  fwsdk::flux_cache_set_timeout(seconds);
}

// ---- Listed objects ----

FWSDK_API Err FluxObject_GetName(FluxObject *object, char *out) {
  if (object == nullptr || out == nullptr) return Err_Parameter;
  const fwsdk::FluxListedEntry entry = entry_of(object);
  // A refused name gives an empty text and Err_Invalid, so a caller can skip this object and go on
  // with the next.
  if (!fwsdk::flux_safe_name(entry.name.data(), entry.name.size())) {
    out[0] = '\0';
    return Err_Invalid;
  }
  return copy_text(entry.name, out);
}

FWSDK_API Err FluxObject_GetURL(FluxObject *object, char *out) {
  return object_url(object, out, false);
}

FWSDK_API Err FluxObject_GetHiddenURL(FluxObject *object, char *out) {
  return object_url(object, out, true);
}

FWSDK_API FluxObjectType FluxObject_GetType(FluxObject *object) {
  // Nothing is remembered between calls: each of these getters parses the line's fields again.
  return object != nullptr ? entry_of(object).type : FluxObjectType_File;
}

FWSDK_API uint64_t FluxObject_GetSize(FluxObject *object) {
  return object != nullptr ? entry_of(object).size : 0;
}

FWSDK_API Err FluxObject_GetModTime(FluxObject *object, Time *out) {
  if (object == nullptr || out == nullptr) return Err_Parameter;
  *out = fwsdk::flux_entry_time(entry_of(object));
  return Err_None;
}

FWSDK_API Err FluxObject_GetPermissions(FluxObject *object, char *out) {
  if (object == nullptr) return Err_Parameter;
  // A NULL out is caught in copy_text.
  return copy_text(entry_of(object).permissions, out);
}

FWSDK_API Err FluxObject_Owner(FluxObject *object, char *out) {
  if (object == nullptr) return Err_Parameter;
  return copy_text(entry_of(object).owner, out);
}

FWSDK_API Err FluxObject_Group(FluxObject *object, char *out) {
  if (object == nullptr) return Err_Parameter;
  return copy_text(entry_of(object).group, out);
}

}  // extern "C"
