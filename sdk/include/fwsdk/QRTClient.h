/* The guaranteed-transfer client and the process-wide transfer engine.
 *
 * A QRTClient moves one file between a local path and a remote URL (with
 * mirror URLs) over FTP or HTTP. The caller creates it, gives it a table of
 * callbacks (QRTClientMethods), steps it with QRTClient_Idle on a worker
 * thread until a step reports completion (5) or an ended attempt, writes its
 * record (tag "qrtc") whenever a step returns 1, and closes or deletes it.
 * Each step does at most one state's work, so a stop request is seen between
 * steps; an interrupted transfer resumes where it stopped, after the server
 * has confirmed by digest that both sides hold the same prefix.
 *
 * QRTClientSystem_Init starts everything the clients share (preferences,
 * server statistics, upgrade check, agents, the shared proxy settings) and
 * must run before any other call here; QRTClientSystem_Exit ends it after
 * every client was closed.
 *
 * Unless said otherwise functions return an Err, and text results are copied
 * into caller buffers of QRTCLIENT_TEXT_SIZE (1,024) bytes. */
#ifndef FWSDK_QRTCLIENT_H
#define FWSDK_QRTCLIENT_H

#include <fwsdk/Agent.h>
#include <fwsdk/Base.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/Traverse.h>

FWSDK_EXTERN_C_BEGIN

/* Size of every text buffer a client call fills (the NUL included). */
#define QRTCLIENT_TEXT_SIZE 1024
/* The record version written by QRTClient_Write; versions 1 and up are read. */
#define QRTCLIENT_RECORD_VERSION 17
/* The release number of this SDK (QRTUpgrade_GetVersion). */
#define QRTUPGRADE_VERSION 30

typedef struct QRTClient QRTClient;

/* ---- Callbacks ----
 * Each slot is optional (NULL skips it) and gets the caller's context first.
 * They are called on the thread that steps the client (the setters that
 * report call them on the caller's thread) and must not call back into the
 * same client. */
typedef struct QRTClientMethods {
  /* A status message, at most 1,023 characters. */
  void (*message)(void *context, const char *text);
  /* Progress of the transfer or of local digest and size work; done is
   * never above total. */
  void (*progress)(void *context, uint64_t done, uint64_t total);
  /* The total size; all ones when unknown. */
  void (*size)(void *context, uint64_t total);
  /* Seconds remaining; -1 when unknown. */
  void (*seconds_remaining)(void *context, int32_t seconds);
  /* Expected (at start) or measured throughput in bytes per second. */
  void (*throughput)(void *context, float bytes_per_second);
  /* The information log grew (QRTClient_GetInfo reads it). */
  void (*info_changed)(void *context);
  /* Polled during long local work; nonzero asks to cancel it. */
  int (*stop_requested)(void *context);
} QRTClientMethods;

/* Result of QRTClient_Idle and QRTClient_Poll. */
typedef int QRTClientIdleResult;
enum {
  QRTClientIdleResult_Nothing = 0, /* nothing to save */
  QRTClientIdleResult_Changed = 1, /* the record changed: write it */
  QRTClientIdleResult_Failed = 2,  /* the attempt failed, a message was given */
  QRTClientIdleResult_Stopped = 3, /* stopped on request */
  QRTClientIdleResult_Ended = 4,   /* the attempt ended: see QRTClient_GetError */
  QRTClientIdleResult_Complete = 5 /* done (also every later call) */
};

/* The run-time word of a client. */
typedef int QRTClientRunState;
enum {
  QRTClientRunState_Idle = 0,
  QRTClientRunState_Stepping = 1,
  QRTClientRunState_StopRequested = 2,
  QRTClientRunState_ReviveServers = 3 /* no untried mirror was left */
};

/* Why an attempt ended (QRTClient_GetError); 0 none. */
typedef int QRTClientReason;
enum {
  QRTClientReason_None = 0,
  QRTClientReason_Memory = 1,               /* memory short, try again */
  QRTClientReason_LocalFileCheck = 2,       /* local file could not be opened or checked */
  QRTClientReason_LocalFileAccess = 3,      /* local or working file inaccessible */
  QRTClientReason_LoginRefusedAgain = 5,    /* refused again after new credentials */
  QRTClientReason_UploadFileMissing = 6,    /* the file to upload is missing */
  QRTClientReason_NoServer = 8,             /* no server or mirror left */
  QRTClientReason_TurnedAway = 9,           /* turned away by the server */
  QRTClientReason_BadAddress = 10,          /* bad address, protocol or URL */
  QRTClientReason_Timeout = 11,             /* connection timed out */
  QRTClientReason_IsFolder = 12,            /* the URL names a folder */
  QRTClientReason_Failed = 13,              /* failed without another reason */
  QRTClientReason_NoRemoteFolder = 14,      /* the remote folder does not exist */
  QRTClientReason_ConnectionEnded = 15,     /* connection ended by the server */
  QRTClientReason_AgentCompleted = 17,      /* an agent's "completed" failed */
  QRTClientReason_Agent18 = 18,             /* set only by agents */
  QRTClientReason_Agent19 = 19,             /* set only by agents */
  QRTClientReason_DiskFull = 20,            /* not enough disk space */
  QRTClientReason_Redirected = 21,          /* new URL added to the mirrors */
  QRTClientReason_Agent22 = 22,             /* the destination folder is missing */
  QRTClientReason_NoDestinationFolder = 22, /* (the engine's name of 22) */
  QRTClientReason_NeedCredentials = 23,     /* user name and password needed */
  QRTClientReason_PasswordExpired = 24,     /* password change needed */
  QRTClientReason_FTPUploadViaHTTP = 25,    /* FTP upload through an HTTP proxy */
  QRTClientReason_Server550 = 26,           /* 550 to the transfer command */
  QRTClientReason_LocalWrite = 28           /* the local file could not be written */
};

/* The sixteen persisted states. */
typedef int QRTClientState;
enum {
  QRTClientState_ChooseServer = 0,
  QRTClientState_PrepareLocal = 1,
  QRTClientState_Connect = 2,
  QRTClientState_Identify = 3,
  QRTClientState_Login = 4,
  QRTClientState_Locate = 5,
  QRTClientState_Mirrors = 6,
  QRTClientState_RestartCheck = 7,
  QRTClientState_TransferMode = 8,
  QRTClientState_Size = 9,
  QRTClientState_StartTransfer = 10,
  QRTClientState_MoveData = 11,
  QRTClientState_Verify = 12,
  QRTClientState_Finish = 13,
  QRTClientState_Agents = 14,
  QRTClientState_Done = 15
};

/* Features a transfer server of the maker announces. */
typedef uint32_t QRTServerFeature;
enum {
  QRTServerFeature_CHMOD = 0x1,
  QRTServerFeature_IDLE = 0x2,
  QRTServerFeature_UMASK = 0x4,
  QRTServerFeature_HELP = 0x8,
  QRTServerFeature_AUTH = 0x10,
  QRTServerFeature_MIRR = 0x20,
  QRTServerFeature_RTCK = 0x40,
  QRTServerFeature_STCK = 0x80,
  QRTServerFeature_VERS = 0x100,
  QRTServerFeature_CERT = 0x200,
  QRTServerFeature_BIND = 0x400,
  QRTServerFeature_CHPWD = 0x800
};

/* Edit flags (QRTClient_GetEditFlags). */
enum {
  QRTClientEdit_LocalPath = 0x2,        /* the local path may be changed */
  QRTClientEdit_ServerNameLocked = 0x4, /* the upload's server file name is fixed */
  QRTClientEdit_User = 0x10             /* user and password may be set */
};

/* ---- Creation and persistence ---- */

/* A download of url to local (a file or folder; NULL: the download folder
 * of the preferences). 4 for a NULL URL; with refuse_duplicate, 7 when an
 * unfinished client already holds the URL among its mirrors. */
FWSDK_API Err QRTClient_NewDownload(const char *url, const char *local, void *context,
                                    const QRTClientMethods *methods, int refuse_duplicate,
                                    QRTClient **out);
/* An upload of the local file to url. */
FWSDK_API Err QRTClient_NewUpload(const char *local, const char *url, void *context,
                                  const QRTClientMethods *methods, QRTClient **out);
/* A file: first URL uploads its path to the second; a file: second URL
 * downloads the first to its path; any other pair gives 4. */
FWSDK_API Err QRTClient_New(const char *first, const char *second, QRTClient **out);
/* An empty client outside the client list (used to hold a day log). */
FWSDK_API Err QRTClient_NewDummy(QRTClient **out);
/* A client from the next "qrtc" record of the traversal (read mode). */
FWSDK_API Err QRTClient_Read(Traverse *traverse, void *context, const QRTClientMethods *methods,
                             QRTClient **out);
/* Writes the record (write mode); the traversal's error. */
FWSDK_API Err QRTClient_Write(Traverse *traverse, QRTClient *client);
/* Replaces context and callbacks (NULL: none), then reports the size and
 * the seconds remaining. */
FWSDK_API Err QRTClient_SetMethods(QRTClient *client, void *context,
                                   const QRTClientMethods *methods);

/* ---- Stepping and ending ---- */

FWSDK_API QRTClientIdleResult QRTClient_Idle(QRTClient *client);
/* One step in polling mode: connects, logs in, gathers mirrors and the size
 * and then returns 5 without transferring. */
FWSDK_API QRTClientIdleResult QRTClient_Poll(QRTClient *client);
/* Disconnects at once, aborting a running data transfer. */
FWSDK_API Err QRTClient_Stop(QRTClient *client);
/* Marks the client as stopping and interrupts a blocking HTTP call. */
FWSDK_API Err QRTClient_StoppingConnection(QRTClient *client);
/* Disconnects with abort, leaves the client list and frees the client
 * (its files stay); NULL is ignored. */
FWSDK_API Err QRTClient_Close(QRTClient *client);
/* Removes the working file, the info log and the attached file, deletes the
 * agents for good and closes the client. */
FWSDK_API Err QRTClient_Delete(QRTClient *client);
/* Prepares the client for the next file of a repeating transfer: a URL for
 * downloads (NULL: the first untried mirror), a local path for uploads. */
FWSDK_API Err QRTClient_ResetForNextTransfer(QRTClient *client, const char *text);
FWSDK_API Err QRTClient_MarkTransferAsDone(QRTClient *client);
FWSDK_API int QRTClient_IsCompleted(QRTClient *client);

/* ---- Placement left to the caller ----
 * A repeating download can sync and name several finished files at once.
 * With on, a download with nothing to do after its data (no move, no
 * agents) completes without syncing its working file or giving it its
 * name; until the client moves on to another file, its saved record says
 * only that the data is to be checked. The caller takes the file over with
 * QRTClient_TakeParkedFile, syncs its data, saves a record that says it is
 * checked, and names it with QRTClient_PlaceWorkingFile. */
FWSDK_API Err QRTClient_SetDeferredPlacement(QRTClient *client, int on);
/* 1 while the finished data of the client's current attempt is left to the
 * caller, else 0. */
FWSDK_API int QRTClient_PlacementDeferred(QRTClient *client);
/* After a completed download: the working file's and the destination's SDK
 * paths (size bytes each) when the client left its file unplaced, and the
 * client lets go of the file; Err_NotFound when it placed it itself. */
FWSDK_API Err QRTClient_TakeParkedFile(QRTClient *client, char *working, char *destination,
                                       uint32_t size);
/* Names a finished working file as a download's finish does: in overwrite
 * mode the destination itself, otherwise its first free numbered variant,
 * never replacing a file. placed: the SDK path taken (size bytes). client
 * (may be NULL): its information log tells of a numbered name. */
FWSDK_API Err QRTClient_PlaceWorkingFile(QRTClient *client, const char *working,
                                         const char *destination, char *placed, uint32_t size);
/* The destination and working file (SDK paths, size bytes each) a reset of
 * the download client to url would use: the URL's file name in the folder
 * of the client's destination. */
FWSDK_API Err QRTClient_WorkingFileFor(QRTClient *client, const char *url, char *working,
                                       char *destination, uint32_t size);

/* ---- Getters and setters ---- */

/* The local size (uploads) or remote size (downloads) when known, else the
 * caller's size when set, else all ones. */
FWSDK_API uint64_t QRTClient_GetSize(QRTClient *client);
FWSDK_API uint64_t QRTClient_GetSize64(QRTClient *client);
/* 13 once the transfer has started (state above 8). */
FWSDK_API Err QRTClient_SetSize(QRTClient *client, uint32_t size);
/* Adds the ';'-separated URLs the mirror list lacks; 6 without a mirror
 * list or a URL in use. */
FWSDK_API Err QRTClient_AddMirrors(QRTClient *client, const char *text);
FWSDK_API int QRTClient_IsUpload(QRTClient *client);
FWSDK_API int QRTClient_IsQRTServer(QRTClient *client);
FWSDK_API int QRTClient_ServerSupportsResume(QRTClient *client);
/* Clears *out (may be NULL); 1 while an https or httpsu connection is open. */
FWSDK_API int QRTClient_IsSecure(QRTClient *client, unsigned char *out);
FWSDK_API Err QRTClient_GetUser(QRTClient *client, char *out);
FWSDK_API Err QRTClient_GetPassword(QRTClient *client, char *out);
/* 13 without edit flag 0x10; 5 once logged in (state above 4); NULL clears. */
FWSDK_API Err QRTClient_SetUser(QRTClient *client, const char *user, const char *password);
/* A password change sent with the next login; 20 for a NULL argument. */
FWSDK_API Err QRTClient_ChangePassword(QRTClient *client, const char *user,
                                       const char *old_password, const char *new_password);
FWSDK_API Err QRTClient_GetSourceURL(QRTClient *client, char *out);
FWSDK_API Err QRTClient_GetServerName(QRTClient *client, char *out);
FWSDK_API Err QRTClient_GetRemoteFilePath(QRTClient *client, char *out);
FWSDK_API Err QRTClient_GetLocalFilePath(QRTClient *client, char *out);
FWSDK_API Err QRTClient_SetLocalFilePath(QRTClient *client, const char *path);
FWSDK_API Err QRTClient_GetTransferName(QRTClient *client, char *out);
FWSDK_API Err QRTClient_SetTransferName(QRTClient *client, const char *name);
FWSDK_API Err QRTClient_SetUploadFileName(QRTClient *client, const char *name);
FWSDK_API Err QRTClient_GetServerFileName(QRTClient *client, char *out);
FWSDK_API Err QRTClient_GetFileName(QRTClient *client, char *out);
FWSDK_API uint32_t QRTClient_GetEditFlags(QRTClient *client);
FWSDK_API Err QRTClient_SetEditFlags(QRTClient *client, uint32_t flags);
FWSDK_API Err QRTClient_SetMove(QRTClient *client, int move, int remove_parent);
FWSDK_API int QRTClient_IsMove(QRTClient *client);
FWSDK_API int QRTClient_RemoveParentFolderAfterMove(QRTClient *client);
/* The client owns the agents of its list. */
FWSDK_API Err QRTClient_AddAgent(QRTClient *client, Agent *agent);
FWSDK_API Agent *QRTClient_GetAgent(QRTClient *client, const char *class_name);
FWSDK_API Err QRTClient_RemoveAgent(QRTClient *client, const char *class_name);
FWSDK_API Err QRTClient_AgentError(QRTClient *client, QRTClientReason reason);
FWSDK_API QRTClientReason QRTClient_GetError(QRTClient *client);
/* The last greeting or reply text kept from the server (NULL for none). */
FWSDK_API const char *QRTClient_GetMessageText(QRTClient *client);

/* ---- Information log ---- */

FWSDK_API Err QRTClient_AddInfo(QRTClient *client, const char *text);
FWSDK_API Err QRTClient_SetInfoFileName(QRTClient *client, const char *path);
FWSDK_API Err QRTClient_GetInfoFileName(QRTClient *client, uint32_t size, char *buffer);
/* The log's text, read anew when it changed; the client keeps the buffer. */
FWSDK_API Err QRTClient_GetInfo(QRTClient *client, char **text);
FWSDK_API uint32_t QRTClient_GetInfoSize(QRTClient *client);
FWSDK_API void QRTClient_FreeInfoMem(QRTClient *client);
FWSDK_API void QRTClient_InfoChanged(QRTClient *client);

/* ---- Protocol transcripts of the FTP and HTTP clients ---- */

FWSDK_API int QRTClient_EnableLog(int on);
FWSDK_API int QRTClient_IsLogEnabled(void);
FWSDK_API int QRTClient_UseThreadIDInLogName(int on);
FWSDK_API int QRTClient_IsThreadIDInLogNameEnabled(void);

/* ---- Digital receipts: not provided ---- */

/* 17 (Unsupported); out (may be NULL) gets "". */
FWSDK_API Err QRTClient_GetXMLFile(QRTClient *client, char *out);
FWSDK_API int QRTClient_IsUseDigitalReceipt(QRTClient *client);
FWSDK_API void QRTClient_UseDigitalReceipt(QRTClient *client, int on);

/* ---- URLs ---- */

/* Checks a (possibly scrambled) URL: 0 when the engine can transfer it,
 * *upload set for upload schemes; else the parse error or 4. */
FWSDK_API Err QRTClient_CheckURL(const char *url, int *upload);

/* ---- The client system ---- */

/* The application's add-transfer callback: source or destination may be
 * NULL; out receives what the application made (may be left NULL). */
typedef Err (*QRTClientAddTransferMethod)(const char *source, const char *destination, int flags,
                                          void **out);

typedef struct QRTClientSystemParams {
  QRTClientAddTransferMethod add_transfer;
} QRTClientSystemParams;

/* size: the caller's sizeof(QRTClientSystemParams); at most that many
 * bytes of params (NULL: none) are copied. */
FWSDK_API Err QRTClientSystem_Init(unsigned size, const QRTClientSystemParams *params);
FWSDK_API void QRTClientSystem_Exit(void);
/* Calls the add-transfer callback; 17 when none was given. */
FWSDK_API Err QRTClientSystem_AddTransfer(const char *source, const char *destination, int flags,
                                          void **out);
/* Offers a URL from outside to the agent classes, else to the add-transfer
 * callback (as destination for upload schemes, else as source). */
FWSDK_API Err QRTClientSystem_HandleURL(const char *url);
/* A new reference to the shared proxy settings (release with Proxy_Delete);
 * NULL while the system is not started. */
FWSDK_API Proxy *QRTClientSystem_GetProxyData(void);
/* Closes the FTP connection kept for reuse, if any. */
FWSDK_API void QRTClient_CloseAllPreservedConnections(void);

/* ---- Upgrade check ---- */

FWSDK_API int QRTUpgrade_GetVersion(void);
/* 1 when the interval since the last check has passed, no back-off is in
 * force and a transfer connection is open. */
FWSDK_API int QRTUpgrade_IsCheckTime(void);
/* 1 and the release's URL in url (QRTCLIENT_TEXT_SIZE bytes) when a newer
 * release waits on an upgrade site; else 0 and "". */
FWSDK_API int QRTUpgrade_Check(char *url);

FWSDK_EXTERN_C_END

#endif /* FWSDK_QRTCLIENT_H */
