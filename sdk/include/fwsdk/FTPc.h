/* The FTP client (RFC 959): sessions over a control connection (directly or
 * through the FTP proxy or firewall of Proxy slot 1), login with the
 * firewall login types, a process-wide cache of shareable logged-in
 * sessions, single commands, the maker's SITE extensions, data transfers in
 * passive or active mode with restart, listings, range digests and copies
 * from one server to another.
 *
 * Every call returns an Err unless said otherwise; a NULL session gives 20
 * (Parameter). `reply` (may be NULL) is filled with the last reply read.
 * Arguments that would put a CR or LF into a command line are refused with
 * 4 before anything is sent; a line longer than the command buffer gives
 * 10.
 *
 * Threads: a session is used by one thread at a time unless it is shared
 * through FTPc_OpenSingle; a shared session's calls are serialised by its
 * mutex. A transfer started with one of the FTPc_Start... calls holds the
 * session from its start until FTPc_EndTransfer (or FTPc_AbortTransfer)
 * has read its end reply, on the thread that started it, so no other owner
 * can read that reply. FTPc_CloseSocket may be called from any thread to end
 * a call blocked in a wait. */
#ifndef FWSDK_FTPC_H
#define FWSDK_FTPC_H

#include <fwsdk/Base.h>
#include <fwsdk/File.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/ServerReply.h>
#include <fwsdk/Stream.h>

FWSDK_EXTERN_C_BEGIN

typedef struct FTPc FTPc;

/* Session flags. */
enum {
  FTPc_FlagPassive = 1,     /* try PASV first */
  FTPc_FlagCapture = 2,     /* capture the greeting and login replies in a welcome file */
  FTPc_FlagCapturing = 8,   /* capturing now */
  FTPc_FlagTransfer = 0x10, /* a data transfer is running */
  FTPc_FlagFirewall = 0x20  /* the control connection goes through Proxy slot 1 */
};

/* Results outside the Err table. */
#define FTPC_ERR_FIREWALL_LOGIN 0x66747000 /* firewall user or password missing */
#define FTPC_ERR_CONTROL_CLOSED 25         /* the control socket is no longer valid */

/* Transfer size when the 1xx reply names none. */
#define FTPC_SIZE_UNKNOWN (-1)

/* Bytes a digest buffer of FTPc_RetrieveDigest64 must hold. */
#define FTPC_DIGEST_SIZE 512

/* User and password of a login: at most 79 characters each (10 beyond). */
#define FTPC_LOGIN_FIELD_SIZE 80

/* ---- Sessions ---- */

/* Opens a new session: connects, reads the greeting (13 when it is
 * refused). proxy may be NULL. A host of 1,024 characters or more gives 10.
 * On failure *session is NULL. */
FWSDK_API Err FTPc_Open(Proxy *proxy, const char *host, int port, uint32_t flags, FTPc **session,
                        ServerReply *greeting);
/* Returns a ready session for the same host (ASCII case ignored), port,
 * user and password (exact; NULL never matches) with one more owner and its
 * saved greeting; otherwise opens a new one as FTPc_Open. A user or
 * password of 80 characters or more gives 10. */
FWSDK_API Err FTPc_OpenSingle(Proxy *proxy, const char *host, int port, const char *user,
                              const char *password, uint32_t flags, FTPc **session,
                              ServerReply *greeting);
/* Logs in with the login type of the session (none, or the firewall type of
 * Proxy slot 1). A logged-in session gives the first login's reply and sends
 * nothing. USER refused: 17 on 530, 18 on 504 naming SSL, 21 on 538, 22 on
 * 537, else 13; PASS refused: 21 on 538, 22 on 537, else 13. */
FWSDK_API Err FTPc_Login(FTPc *session, const char *user, const char *password, ServerReply *reply);
/* Adds an owner; returns session. */
FWSDK_API FTPc *FTPc_Reference(FTPc *session);
/* Drops an owner; the last one sends QUIT, reads its reply and frees the
 * session. 0 while owners remain. */
FWSDK_API Err FTPc_Close(FTPc *session, ServerReply *reply);

/* The flags without the capture bits 2 and 4; 0 for NULL. */
FWSDK_API uint32_t FTPc_GetFlags(FTPc *session);
/* Stores flags (passive mode, bit 1, switched on or off as given) keeping
 * the session's own capture bits 2 and 4; closes and forgets the capture
 * file when bit 2 is absent from flags. */
FWSDK_API Err FTPc_SetFlags(FTPc *session, uint32_t flags);
/* When a capture file exists and capturing has ended: with path_out (1,024
 * bytes), the file is kept, its path copied out and the session forgets it;
 * 0 (also without path_out, which leaves the file in place). Otherwise 8. */
FWSDK_API Err FTPc_InfoFile(FTPc *session, char *path_out);
/* The peer of the control connection (network order). */
FWSDK_API Err FTPc_GetPeerName(FTPc *session, uint32_t *address, uint16_t *port);
/* Copies the host given at open into out (1,024 bytes); out, or NULL for a
 * NULL session. */
FWSDK_API char *FTPc_GetAddress(FTPc *session, char *out);
/* The port given at open; 0 for NULL. */
FWSDK_API int FTPc_GetPort(FTPc *session);
FWSDK_API Stream *FTPc_GetControlStream(FTPc *session);
/* The continuation lines of the last multi-line reply joined with CR LF, or
 * NULL. */
FWSDK_API const char *FTPc_GetMessageText(FTPc *session);
FWSDK_API Err FTPc_ResetMessageText(FTPc *session);
FWSDK_API Err FTPc_SetUseByExplore(FTPc *session, int flag);
FWSDK_API int FTPc_IsBeingUsedByExplore(FTPc *session);
/* True unless the session is NULL, or is used by the explorer and has fewer
 * than two owners. */
FWSDK_API int FTPc_IsBeingUsedByTransfer(FTPc *session);

/* Process-wide transcript switches: each session opened while logging is on
 * keeps a transcript "<host>-<port>[-<thread id>].log" in the cache folder.
 * The setters return their argument. */
FWSDK_API int FTPc_EnableLog(int on);
FWSDK_API int FTPc_UseThreadIDInLogName(int on);
FWSDK_API int FTPc_IsLogEnabled(void);
FWSDK_API int FTPc_IsThreadIDInLogNameEnabled(void);

/* Stores a data-port range first to first + count - 1; the active-mode data
 * socket binds to any free port whatever the range. */
FWSDK_API Err FTPc_SetPortRange(int first, int count);
/* Always 0: a session never has to be shared. */
FWSDK_API int FTPc_MustBeSingleSession(const char *host, int port, const char *user,
                                       const char *password);
/* Does nothing. */
FWSDK_API Err FTPc_StoppingConnection(FTPc *session);

/* ---- Commands ---- */

/* CWD: 0 on 2xx, 9 on 421, else 13. */
FWSDK_API Err FTPc_ChangeDirectory(FTPc *session, const char *path, ServerReply *reply);
/* PWD: the text between the first and the last double quote of the reply
 * into out (1,024 bytes); 19 without two quotes, 17 unless 2xx. */
FWSDK_API Err FTPc_CurrentDirectory(FTPc *session, char *out, ServerReply *reply);
/* MKD and RMD: 13 unless 2xx. */
FWSDK_API Err FTPc_MakeDirectory(FTPc *session, const char *path, ServerReply *reply);
FWSDK_API Err FTPc_RemoveDirectory(FTPc *session, const char *path, ServerReply *reply);
/* DELE: 17 unless 2xx. */
FWSDK_API Err FTPc_DeleteFile(FTPc *session, const char *path, ServerReply *reply);
/* RNFR then RNTO: 8 when either is refused. */
FWSDK_API Err FTPc_MoveFile(FTPc *session, const char *old_path, const char *new_path,
                            ServerReply *reply);
/* TYPE: type and form are RFC 959 letters; for 'L' the form argument is the
 * byte size ('N' standing for 8). 13 unless 2xx. */
FWSDK_API Err FTPc_FileType(FTPc *session, int type, int form_or_size, ServerReply *reply);
/* SIZE: 17 unless 2xx with a decimal number. */
FWSDK_API Err FTPc_FileSize64(FTPc *session, const char *path, uint64_t *size, ServerReply *reply);
/* The low 32 bits of the size. */
FWSDK_API Err FTPc_FileSize(FTPc *session, const char *path, uint32_t *size, ServerReply *reply);
/* MDTM: the UTC time YYYYMMDDhhmmss of the reply; 19 when it does not read
 * as one, 17 unless 2xx. */
FWSDK_API Err FTPc_ModTime(FTPc *session, const char *path, Time *time, ServerReply *reply);
/* NOOP: the transport result; 4 for a NULL session. */
FWSDK_API Err FTPc_Ping(FTPc *session);
/* Sends a command line (verb up to 127 characters, then the argument up to
 * 511, trimmed) and reads one reply: the transport result only. */
FWSDK_API Err FTPc_SendCommand(FTPc *session, const char *line, ServerReply *reply);
/* MAGC: 17 unless 2xx. */
FWSDK_API Err FTPc_Magic(FTPc *session, const char *argument, ServerReply *reply);
/* SITE MIRR [path]: 17 unless 2xx; the reply text holds the mirror URLs
 * separated by ';'. */
FWSDK_API Err FTPc_Mirrors(FTPc *session, const char *path, ServerReply *reply);
/* SITE VERS: 17 unless 2xx; the reply text holds the server's version. */
FWSDK_API Err FTPc_Vers(FTPc *session, ServerReply *reply);
/* SITE CHPWD with user, old and new password in Base64: 20 when old or new
 * is NULL or empty; 0 on 200 or 230, 22 on 537, 21 on 538, else 1. */
FWSDK_API Err FTPc_ChangePassword(FTPc *session, const char *user, const char *old_password,
                                  const char *new_password, ServerReply *reply);

/* ---- Data transfers ----
 * The Start calls return the data stream; the caller pumps it, deletes it
 * (Stream_Delete) and ends the transfer with FTPc_EndTransfer. A transfer
 * command refused with 550 or 553 gives 8 in passive mode and 13 in active
 * mode, other refusals 4. */

/* RETR; *size: the size the 1xx reply announced, FTPC_SIZE_UNKNOWN when
 * none. */
FWSDK_API Err FTPc_StartRetrieve64(FTPc *session, const char *path, int64_t *size, Stream **data,
                                   ServerReply *reply);
FWSDK_API Err FTPc_StartRetrieve(FTPc *session, const char *path, uint32_t *size, Stream **data,
                                 ServerReply *reply);
/* REST, then RETR; a refused REST sets *offset to 0 and retrieves from the
 * start. */
FWSDK_API Err FTPc_StartRetrieveRestart64(FTPc *session, const char *path, uint64_t *offset,
                                          int64_t *size, Stream **data, ServerReply *reply);
FWSDK_API Err FTPc_StartRetrieveRestart(FTPc *session, const char *path, uint32_t *offset,
                                        uint32_t *size, Stream **data, ServerReply *reply);
/* STOR. */
FWSDK_API Err FTPc_StartStore(FTPc *session, const char *path, Stream **data, ServerReply *reply);
/* STOU with an optional name. */
FWSDK_API Err FTPc_StartStoreUnique(FTPc *session, const char *name, Stream **data,
                                    ServerReply *reply);
/* REST, then STOR; a REST refused with 17 is returned, a reader failure 4
 * sets *offset to 0 and stores from the start. */
FWSDK_API Err FTPc_StartStoreRestart64(FTPc *session, const char *path, uint64_t *offset,
                                       Stream **data, ServerReply *reply);
FWSDK_API Err FTPc_StartStoreRestart(FTPc *session, const char *path, uint32_t *offset,
                                     Stream **data, ServerReply *reply);

/* Whole transfers: start, pump, end. A download reads to the end of the
 * data connection; fewer bytes than a binary-mode 1xx reply announced, or a
 * missing or refused end reply, is a failure. *count: the bytes moved. */
FWSDK_API Err FTPc_Retrieve64(FTPc *session, const char *path, Stream *destination, uint64_t *count,
                              ServerReply *reply);
/* When the server refuses the offset, the file under destination is
 * rewound and emptied, and the whole file is fetched. */
FWSDK_API Err FTPc_RetrieveRestart64(FTPc *session, const char *path, Stream *destination,
                                     uint64_t offset, uint64_t *count, ServerReply *reply);
/* count: bytes to send, UINT64_MAX to the end of the source. */
FWSDK_API Err FTPc_Store64(FTPc *session, const char *path, Stream *source, uint64_t count,
                           uint64_t *done, ServerReply *reply);
FWSDK_API Err FTPc_StoreUnique64(FTPc *session, const char *name, Stream *source, uint64_t count,
                                 uint64_t *done, ServerReply *reply);
/* source stands at offset; when the server cannot restart there, the file
 * under source is rewound and sent from its start. */
FWSDK_API Err FTPc_StoreRestart64(FTPc *session, const char *path, Stream *source, uint64_t offset,
                                  uint64_t count, uint64_t *done, ServerReply *reply);
/* 32-bit forms: a count of 0xFFFFFFFF means to the end; the low 32 bits of
 * the count moved. */
FWSDK_API Err FTPc_Retrieve(FTPc *session, const char *path, Stream *destination, uint32_t *count,
                            ServerReply *reply);
FWSDK_API Err FTPc_RetrieveRestart(FTPc *session, const char *path, Stream *destination,
                                   uint32_t offset, uint32_t *count, ServerReply *reply);
FWSDK_API Err FTPc_Store(FTPc *session, const char *path, Stream *source, uint32_t count,
                         uint32_t *done, ServerReply *reply);
FWSDK_API Err FTPc_StoreUnique(FTPc *session, const char *name, Stream *source, uint32_t count,
                               uint32_t *done, ServerReply *reply);
FWSDK_API Err FTPc_StoreRestart(FTPc *session, const char *path, Stream *source, uint32_t offset,
                                uint32_t count, uint32_t *done, ServerReply *reply);

/* Reads the end reply of the running transfer: 25 when the control socket
 * is no longer valid, 11 while nothing is readable yet; a read time-out also
 * closes the control socket; a reply other than 2xx gives 4. */
FWSDK_API Err FTPc_EndTransfer(FTPc *session, ServerReply *reply);
/* FTPc_EndTransfer until it no longer answers 11, waiting for the control
 * connection in between; 15 after the given milliseconds. */
FWSDK_API Err FTPc_EndTransferSync(FTPc *session, uint32_t milliseconds, ServerReply *reply);
/* Closes the control socket without taking the session, and the data
 * connection of a whole transfer or listing being pumped: a thread blocked
 * on the session then ends with an error. */
FWSDK_API Err FTPc_CloseSocket(FTPc *session);
/* Telnet interrupt and sync, then ABOR; a 426 is followed by the ABOR
 * reply. The result of the last reply read. */
FWSDK_API Err FTPc_AbortTransfer(FTPc *session, ServerReply *reply);
/* Probes once per session with REST 100 (and REST 0 to take it back). */
FWSDK_API Err FTPc_RestartSupported(FTPc *session, int *supported);

/* SITE RTCK: the digest (algorithm "MD5") of length bytes from offset of a
 * file, decoded from the hexadecimal reply into digest (FTPC_DIGEST_SIZE
 * bytes); 17 unless 2xx. */
FWSDK_API Err FTPc_RetrieveDigest64(FTPc *session, const char *algorithm, uint64_t offset,
                                    uint64_t length, const char *path, uint32_t *digest_length,
                                    void *digest, ServerReply *reply);
FWSDK_API Err FTPc_RetrieveDigest(FTPc *session, const char *algorithm, uint32_t offset,
                                  uint32_t length, const char *path, uint32_t *digest_length,
                                  void *digest, ServerReply *reply);

/* ---- Listings ----
 * kind 0 and 1: NLST, 2: LIST (all with "-la" until the server refuses it
 * with 550); 3 gives 1, others 20. With change_folder and a path, CWD to it
 * first. */
FWSDK_API Err FTPc_GetDirectoryListStream(FTPc *session, const char *path, int kind, Stream *stream,
                                          int change_folder, ServerReply *reply);
/* Into a file; a failed listing leaves no file. */
FWSDK_API Err FTPc_GetDirectoryList(FTPc *session, const char *path, int kind,
                                    const char *file_path, int change_folder, ServerReply *reply);
/* Lists path into a temporary file and starts an iteration over it with
 * kind as the list mode; the file goes when the iteration ends. */
FWSDK_API Err FTPc_StartDirectoryList(FTPc *session, const char *path, int kind,
                                      DirectoryList **list, ServerReply *reply);

/* ---- Server to server ---- */

/* PASV on the source, PORT on the target, STOR on the target, RETR on the
 * source. */
FWSDK_API Err FTPc_StartMoveServerFile(FTPc *source, FTPc *target, const char *source_path,
                                       const char *target_path, ServerReply *reply);
/* 11 while either side still transfers; aborts the target when a side
 * failed and returns the failing side's result. */
FWSDK_API Err FTPc_EndMoveServerFile(FTPc *source, FTPc *target, ServerReply *reply);
FWSDK_API Err FTPc_CancelMoveServerFile(FTPc *source, FTPc *target, ServerReply *reply);

FWSDK_EXTERN_C_END

#endif /* FWSDK_FTPC_H */
