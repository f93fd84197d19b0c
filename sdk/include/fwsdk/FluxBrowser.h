/* The folder browser: local folders and folders of FTP and HTTP servers
 * shown like local ones without blocking the caller's thread.
 *
 * A FluxBrowser stands for one folder URL. Its listing is kept in a cache
 * file (folder "FluxBrowser" in the per-user cache folder) and loaded into
 * memory, one FluxObject per listing line. Everything that needs the server
 * is queued as a request to the server's session thread (one connection,
 * one thread and one queue per server, shared by every browser of that
 * server); the caller polls FluxBrowser_Sync until it no longer answers 11
 * (Block), or takes completion notifications with FluxBrowserSystem_EventLoop
 * when it gave a callback.
 *
 * Threads: every call here comes from one caller thread. */
#ifndef FWSDK_FLUXBROWSER_H
#define FWSDK_FLUXBROWSER_H

#include <fwsdk/Base.h>
#include <fwsdk/Config.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/URL.h>

FWSDK_EXTERN_C_BEGIN

typedef struct FluxBrowser FluxBrowser;
/* A line of a browser's listing; valid while the listing is loaded. */
typedef struct FluxObject FluxObject;

typedef int FluxObjectType;
enum {
  FluxObjectType_File = 0,
  FluxObjectType_Folder = 1,
  FluxObjectType_Link = 2,
  FluxObjectType_Server = 3
};

typedef int FluxBrowserOpenType;
enum {
  FluxBrowserOpen_CacheOrRefresh = 0, /* the cached listing while fresh, else refresh */
  FluxBrowserOpen_Refresh = 1,        /* always list again */
  FluxBrowserOpen_CacheOnly = 2,      /* the cache only */
  FluxBrowserOpen_InitialFolder = 3,  /* connect and learn the initial folder */
  FluxBrowserOpen_ChangePassword = 4, /* connect and change the password: data holds user,
                                         old and new password, NUL-separated */
  FluxBrowserOpen_Nothing = 5
};

typedef int FluxBrowserLoadStatus;
enum {
  FluxBrowserLoad_NotLoaded = 0,
  FluxBrowserLoad_FromCache = 1,
  FluxBrowserLoad_Cancelled = 2 /* the progress method cancelled the read */
};

/* Command numbers of FluxBrowser_IsCommandSupported. */
enum { FluxBrowserCommand_ChangePassword = 5 };

/* Completion of a request, with the browser's notify words. */
typedef void (*FluxBrowserNotifyMethod)(FluxBrowser *browser, uintptr_t data1, uintptr_t data2);
/* Progress of FluxBrowser_Disconnect: (data, 1, host) first for FTP
 * servers, (data, 0, NULL) at the end. */
typedef void (*FluxBrowserDisconnectMethod)(void *data, int phase, const char *host);

/* ---- System ---- */

/* 5 when started. Starts the default browse options, the refresh time-out
 * (3,600 s), the session pool with proxy (a reference is held) and the
 * cache index. On failure what was made is freed and the error returned. */
FWSDK_API Err FluxBrowserSystem_Init(Proxy *proxy, FluxBrowserNotifyMethod callback);
/* Deletes the cache of the servers listed for discarding, frees queued
 * notifications, writes the cache index and tables, stops every session
 * and ends the default options. */
FWSDK_API void FluxBrowserSystem_Exit(void);
/* With a callback: calls it for each queued notification. */
FWSDK_API void FluxBrowserSystem_EventLoop(void);

/* ---- Browsers ---- */

/* 1 for a NULL URL, 4 for one that does not parse; the error of finding
 * the cache file; 3 with the browser when a request could not be queued;
 * otherwise the result of the first refresh (0 when it was queued). */
FWSDK_API Err FluxBrowser_New(const char *url, FluxBrowserOpenType type, const void *data,
                              FluxBrowser **out);
FWSDK_API Err FluxBrowser_NewData(const URLData *url, FluxBrowserOpenType type, const void *data,
                                  FluxBrowser **out);
FWSDK_API FluxBrowser *FluxBrowser_Reference(FluxBrowser *browser);
FWSDK_API void FluxBrowser_Delete(FluxBrowser *browser);

/* Empties the listing and queues a new listing into the cache file
 * (nothing after a cancelled read). 3 when it could not be queued. */
FWSDK_API Err FluxBrowser_Refresh(FluxBrowser *browser);
/* 11 while the pending request runs; 8 when it failed while connecting, 9
 * while listing, else its error; then loads the cache file when the
 * listing is empty (14 when the progress method cancelled). */
FWSDK_API Err FluxBrowser_Sync(FluxBrowser *browser);
FWSDK_API FluxBrowserLoadStatus FluxBrowser_GetLoadStatus(FluxBrowser *browser);
/* Syncs; the number of listing lines, 0 unless the sync gave 0. */
FWSDK_API int FluxBrowser_CountObjects(FluxBrowser *browser);
/* Syncs; the first line (previous NULL) or the next one; NULL at the end or
 * unless the sync gave 0. */
FWSDK_API FluxObject *FluxBrowser_NextObject(FluxBrowser *browser, FluxObject *previous);

/* out: URL_TEXT_SIZE bytes; "" without a URL. The hidden form leaves the
 * password out. */
FWSDK_API Err FluxBrowser_GetURL(FluxBrowser *browser, char *out);
FWSDK_API Err FluxBrowser_GetHiddenURL(FluxBrowser *browser, char *out);

FWSDK_API void FluxBrowser_SetUserData(FluxBrowser *browser, uintptr_t word);
FWSDK_API uintptr_t FluxBrowser_GetUserData(FluxBrowser *browser);
FWSDK_API void FluxBrowser_SetNotifyUserData(FluxBrowser *browser, uintptr_t word1,
                                             uintptr_t word2);
/* Called with (data, lines read so far) while the listing loads; 0 cancels. */
FWSDK_API void FluxBrowser_SetObjectProgressMethod(FluxBrowser *browser,
                                                   ConfigProgressMethod method, void *data);
FWSDK_API ConfigProgressMethod FluxBrowser_GetObjectProgressMethod(FluxBrowser *browser);

/* Texts owned by the browser or its session; NULL when none. */
FWSDK_API const char *FluxBrowser_GetMessageText(FluxBrowser *browser);
FWSDK_API const char *FluxBrowser_GetReplyMessage(FluxBrowser *browser);
FWSDK_API const char *FluxBrowser_GetGreetingMessage(FluxBrowser *browser);
FWSDK_API const char *FluxBrowser_GetFolderMessage(FluxBrowser *browser);
/* "/" unless the session learned the initial folder; 8 without a session,
 * 1 without a URL. out: OS_TEXT_BUFFER_SIZE bytes. */
FWSDK_API Err FluxBrowser_GetInitialDirectory(FluxBrowser *browser, char *out);

FWSDK_API int FluxBrowser_IsSecured(FluxBrowser *browser);
FWSDK_API Err FluxBrowser_CheckSecured(FluxBrowser *browser);
FWSDK_API int FluxBrowser_IsCommandSupported(const char *url, int command);

/* Queued operations: each cancels the browser's pending request first; 1
 * without a URL; 3 when it could not be queued. Names are joined to the
 * browser's URL. */
FWSDK_API Err FluxBrowser_RemoveFile(FluxBrowser *browser, const char *name, int folder);
FWSDK_API Err FluxBrowser_Rename(FluxBrowser *browser, const char *old_name,
                                 const char *new_name);
FWSDK_API Err FluxBrowser_CreateNewFolder(FluxBrowser *browser, const char *name);
FWSDK_API Err FluxBrowser_ChangeFolder(FluxBrowser *browser, const char *path);
FWSDK_API Err FluxBrowser_SendCommand(FluxBrowser *browser, const char *command);
/* Replaces the password in the browser's URL; 20 without browser or URL. */
FWSDK_API Err FluxBrowser_ChangePassword(FluxBrowser *browser, const char *new_password);
/* Ends the server's session (each stop round waits at most 2,000 ms): 1
 * for an empty text, 6 when not started, 8 when there is no session. */
FWSDK_API Err FluxBrowser_Disconnect(const char *url, FluxBrowserDisconnectMethod progress,
                                     void *data);
/* No effect; 0. */
FWSDK_API Err FluxBrowser_SetUser(FluxBrowser *browser, const char *user, const char *password);

/* ---- Cache ---- */

/* The per-user cache folder joined with "FluxBrowser" (OS_TEXT_BUFFER_SIZE
 * bytes). */
FWSDK_API Err FluxBrowser_GetCachePath(char *out);
FWSDK_API Err FluxBrowser_DeleteCacheFile(FluxBrowser *browser);
FWSDK_API Err FluxBrowser_DeleteAllServerCacheFiles(void);
/* keep 0 lists the server for discarding its cache at exit; 1 unlists it. */
FWSDK_API Err FluxBrowser_SaveServerCacheData(const char *url, int keep);
/* 1 when the listing holds lines. */
FWSDK_API int FluxBrowser_CacheInMemory(FluxBrowser *browser);
/* 1 when the folder's cache file exists and is at most the refresh
 * time-out old. */
FWSDK_API int FluxBrowser_CacheFileExist(FluxBrowser *browser);
FWSDK_API int FluxBrowser_CacheFileExistURL(const char *url);
FWSDK_API int FluxBrowser_CacheFileExistURLData(const URLData *url);
FWSDK_API void FluxBrowser_SetFolderRefreshTimeout(uint32_t seconds);

/* ---- Listed objects ---- */

/* out: OS_TEXT_BUFFER_SIZE (URL_TEXT_SIZE for URLs) bytes. A name that is
 * empty, "." or "..", or holds '/', '\\' or NUL gives 4 with out "" from
 * GetName and the URL getters, so that it never becomes part of a path. */
FWSDK_API Err FluxObject_GetName(FluxObject *object, char *out);
FWSDK_API Err FluxObject_GetURL(FluxObject *object, char *out);
FWSDK_API Err FluxObject_GetHiddenURL(FluxObject *object, char *out);
FWSDK_API FluxObjectType FluxObject_GetType(FluxObject *object);
FWSDK_API uint64_t FluxObject_GetSize(FluxObject *object);
/* {0, 0} when the date does not read. */
FWSDK_API Err FluxObject_GetModTime(FluxObject *object, Time *out);
FWSDK_API Err FluxObject_GetPermissions(FluxObject *object, char *out);
FWSDK_API Err FluxObject_Owner(FluxObject *object, char *out);
FWSDK_API Err FluxObject_Group(FluxObject *object, char *out);

FWSDK_EXTERN_C_END

#endif /* FWSDK_FLUXBROWSER_H */
