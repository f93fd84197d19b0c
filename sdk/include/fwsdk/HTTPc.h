/* The HTTP/1.1 client: one persistent connection per handle, requests built
 * from a table of header attributes and responses parsed into the same
 * table, chunked bodies decoded by a stream layer, redirects on the same
 * server followed, logins repeated on 401, a broken connection reopened
 * once, proxies used through a CONNECT tunnel or, when the proxy refuses
 * the tunnel with a 5xx answer, with absolute URLs. Also the commands of
 * the maker's own servers (login, junctions, digests, listings).
 *
 * Bodies are Streams: HTTPc_Get returns the connection stream positioned at
 * the body, which ends (9) at the end of the body when its length is known
 * or it is chunked; a connection that ends before that (inside a chunk,
 * before the closing chunk, short of the Content-length) gives 6 instead,
 * so a cut body is never taken for a whole one. POST and PUT return it for
 * the caller to write the body into. The connection owns that stream:
 * callers never delete it.
 *
 * There is no security layer: https and httpsu URLs, and connections to
 * port 443, are refused with 17 (Unsupported).
 *
 * Header values and request targets that hold CR, LF or NUL are refused
 * with 4. Response header values are kept in fields of 256 bytes: longer
 * Location, Content-MD5, Sync-Request and Set-Cookie values make the
 * response fail with 10 (Exceed); other values are cut.
 *
 * Threads: a connection is used by one thread at a time unless it is shared
 * through HTTPc_OpenSingle; its calls then run under its mutex.
 * HTTPc_StoppingConnection may be called from any thread: it wakes the
 * socket the connection waits on, so a call blocked there (a connect, a
 * request, a response or a HEAD probe awaited) returns 14 at once. */
#ifndef FWSDK_HTTPC_H
#define FWSDK_HTTPC_H

#include <fwsdk/Base.h>
#include <fwsdk/HTTPFormData.h>
#include <fwsdk/Proxy.h>
#include <fwsdk/ServerReply.h>
#include <fwsdk/Stream.h>

FWSDK_EXTERN_C_BEGIN

typedef struct HTTPc HTTPc;

/* A header id: a number from 1 to 30, or-ed with the kind bits. */
typedef uint32_t HTTPAttribute;
#define HTTPAttribute_Request 0x40000000u
#define HTTPAttribute_Response 0x80000000u
enum {
  HTTPAttribute_Referer = 1,
  HTTPAttribute_UserAgent = 2,
  HTTPAttribute_Host = 3,
  HTTPAttribute_Accept = 4,
  HTTPAttribute_Range = 5,
  HTTPAttribute_RangeIf = 6,
  HTTPAttribute_Cookie = 7,
  HTTPAttribute_Authorization = 8,
  HTTPAttribute_AcceptEncoding = 9,
  HTTPAttribute_PasswdChange = 10,
  HTTPAttribute_ContentLength = 12,
  HTTPAttribute_Connection = 13,
  HTTPAttribute_ProxyConnection = 14,
  HTTPAttribute_ContentMD5 = 15,
  HTTPAttribute_SyncRequest = 16,
  HTTPAttribute_AccountStatus = 18,
  HTTPAttribute_ContentDisposition = 19,
  HTTPAttribute_Server = 20,
  HTTPAttribute_Date = 21,
  HTTPAttribute_ContentType = 22,
  HTTPAttribute_AcceptRanges = 23,
  HTTPAttribute_LastModified = 24,
  HTTPAttribute_ContentRange = 25,
  HTTPAttribute_Location = 26,
  HTTPAttribute_TransferEncoding = 27,
  HTTPAttribute_HTTPVersion = 28,
  HTTPAttribute_SetCookie = 29,
  HTTPAttribute_Features = 30,
  HTTPAttribute_ETag = 31
};

/* Transfer encodings. */
enum { HTTPTransferEncoding_Chunked = 1 };

/* A byte range {start, end}; end UINT64_MAX (-1) is open. */
typedef struct HTTPRange {
  uint64_t start;
  uint64_t end;
} HTTPRange;

/* Size of the text fields of a connection, the NUL included. */
#define HTTP_FIELD_SIZE 256
/* Size of the process-wide user agent text, the NUL included. */
#define HTTP_USER_AGENT_SIZE 128

/* ---- Vocabulary ---- */

/* The id of a header name (ASCII case ignored) with its kind bits; -1 (all
 * ones) when unknown. */
FWSDK_API HTTPAttribute HTTPAttribute_ToType(const char *name);
/* The name of an id, the kind bits ignored; NULL when unknown. */
FWSDK_API const char *HTTPAttribute_ToString(HTTPAttribute id);
/* 1 for "chunked" (any case), else -1. */
FWSDK_API int HTTPTransferEncoding_ToType(const char *text);
/* "chunked" for 1, else NULL. */
FWSDK_API const char *HTTPTransferEncoding_FromType(int type);
/* "kHTTPReply_<Name>: <text>" of a status code; NULL for other codes. */
FWSDK_API const char *HTTPReply_ToString(int code);

/* ---- Connections ---- */

/* A new connection to host:port (through slot 0 of proxy when it names one):
 * user and password kept for logins, path kept as the sync text. On failure
 * everything is freed and *connection is NULL. 17 for port 443. */
FWSDK_API Err HTTPc_Open(Proxy *proxy, const char *host, int port, const char *user,
                         const char *password, const char *path, HTTPc **connection);
/* An existing connection for the same host (any case), port, user and
 * password (exact) with one more owner, else HTTPc_Open. */
FWSDK_API Err HTTPc_OpenSingle(Proxy *proxy, const char *host, int port, const char *user,
                               const char *password, const char *path, HTTPc **connection);
/* Connects again; on failure the connection stays closed. */
FWSDK_API Err HTTPc_ReOpen(HTTPc *connection);
/* Shuts the socket down and deletes the connection stream; the next
 * request reconnects. */
FWSDK_API Err HTTPc_CloseStream(HTTPc *connection);
/* Adds an owner; returns connection. */
FWSDK_API HTTPc *HTTPc_Reference(HTTPc *connection);
/* Drops an owner; the last one logs out of the maker's server when logged
 * in with a cookie, disconnects and frees everything. 20 for NULL. */
FWSDK_API Err HTTPc_Close(HTTPc *connection);
/* Address and port (network order) of the peer; 4 when disconnected. */
FWSDK_API Err HTTPc_GetPeerName(HTTPc *connection, uint32_t *address, uint16_t *port);
FWSDK_API void HTTPc_SetUseByExplore(HTTPc *connection, int flag);
/* The explore-use flag; 0 for NULL. */
FWSDK_API int HTTPc_IsBeingUsedByExplore(HTTPc *connection);
/* 1 unless NULL, or used by the explorer with fewer than two owners. */
FWSDK_API int HTTPc_IsBeingUsedByTransfer(HTTPc *connection);
/* 1 (nothing changed) when the connection is used by the explorer and a
 * transfer at once; else sets the stop flag and wakes the connection's
 * socket (its waits, now and later, end with 14), 0. */
FWSDK_API int HTTPc_StoppingConnection(HTTPc *connection);

/* ---- Attributes ---- */

/* Stores a request value and marks it for the next request: texts of
 * length bytes (at most 255), Host (the text, ':' and the connection's
 * port), User-Agent (the mark only), Range and Content-Range (an HTTPRange
 * of 16 bytes), Content-length (8 bytes), HTTP version (id 28, a text).
 * 4 for other ids, for texts holding CR, LF or NUL and for wrong sizes; 10
 * for texts that do not fit. */
FWSDK_API Err HTTPc_SetAttribute(HTTPc *connection, HTTPAttribute id, uint32_t length,
                                 const void *value);
FWSDK_API Err HTTPc_SetStringAttribute(HTTPc *connection, HTTPAttribute id, const char *text);
/* A value of the last response: 8 when it did not carry it. Texts: *length
 * = text length, 10 unless size is greater; Date and Last-Modified: a Time
 * (8 bytes); Content-Range: an HTTPRange (16 bytes); Content-length: 8
 * bytes; Transfer-Encoding: 4 bytes (10 for other sizes); other ids 4. */
FWSDK_API Err HTTPc_GetAttribute(HTTPc *connection, HTTPAttribute id, uint32_t size,
                                 uint32_t *length, void *buffer);
/* The response Content-length; -1 when absent. */
FWSDK_API int64_t HTTPc_GetContentLength(HTTPc *connection);
FWSDK_API Err HTTPc_SetContentLength(HTTPc *connection, uint64_t length);
FWSDK_API Err HTTPc_SetHTTPVersion(HTTPc *connection, const char *version);
/* Replaces the process-wide user agent (at most 127 characters kept; NULL
 * ignored; 4 for CR, LF). Initially "FerrowynSDK/Win32". */
FWSDK_API Err HTTPc_SetUserAgent(const char *text);
/* Process-wide transcript switches; the setters return their argument. */
FWSDK_API int HTTPc_EnableLog(int on);
FWSDK_API int HTTPc_UseThreadIDInLogName(int on);
FWSDK_API int HTTPc_IsLogEnabled(void);
FWSDK_API int HTTPc_IsThreadIDInLogNameEnabled(void);

/* ---- Requests ---- */

/* GET of a URL (its host becomes the Host unless set) or a path; *body is
 * the connection stream at the body. At most 5 redirects are followed (8
 * after that) and one login is repeated after a 401 (13 after that). */
FWSDK_API Err HTTPc_Get(HTTPc *connection, const char *url, ServerReply *reply, Stream **body);
/* Sends the POST request head and returns the stream for the body. */
FWSDK_API Err HTTPc_StartPost(HTTPc *connection, const char *url, Stream **stream);
FWSDK_API Err HTTPc_StartPostWithHTTPVersion(HTTPc *connection, const char *url,
                                             const char *version, Stream **stream);
/* Reads the response to a POST. */
FWSDK_API Err HTTPc_EndPost(HTTPc *connection, ServerReply *reply, Stream **body);
/* Start, count bytes from source, end. A source that ends early gives 9. */
FWSDK_API Err HTTPc_Post(HTTPc *connection, const char *url, uint64_t count, Stream *source,
                         uint64_t *sent, ServerReply *reply, Stream **body);
/* Sends the PUT request head (Content-type text/plain) and returns the
 * stream for the body; the caller sets the Content-length first. */
FWSDK_API Err HTTPc_StartPut(HTTPc *connection, const char *url, Stream **stream);
/* Reads the response to a PUT, its body as message text; 1 unless 2xx. */
FWSDK_API Err HTTPc_EndPut(HTTPc *connection, ServerReply *reply);
/* Multipart form posts. With progress, the start stops after the part
 * header of the first stream item (*progress = its index, or count when
 * there is none) and the caller writes that item's data itself; the end
 * goes on after item *progress, stops at the next stream item in the same
 * way, and reads the response once every item is written. Without
 * progress the start writes the whole form. */
FWSDK_API Err HTTPc_StartPostForm(HTTPc *connection, const char *url, int count,
                                  HTTPFormData *items, int *progress, Stream **stream);
FWSDK_API Err HTTPc_EndPostForm(HTTPc *connection, int count, HTTPFormData *items, int *progress,
                                ServerReply *reply, Stream **body);
FWSDK_API Err HTTPc_PostForm(HTTPc *connection, const char *url, int count, HTTPFormData *items,
                             ServerReply *reply, Stream **body);
/* One line from the connection (transcribed); 10 when it does not fit. */
FWSDK_API Err HTTPc_ReadOneLine(HTTPc *connection, uint32_t size, char *buffer);
/* The lines of the last short response body, or NULL. */
FWSDK_API const char *HTTPc_GetMessageText(HTTPc *connection);

/* ---- The maker's servers ---- */

/* Probes with HEAD of "/~/" while the server kind is unknown; 1 for the
 * maker's server. */
FWSDK_API int HTTPc_IsZelvaneServer(HTTPc *connection);
FWSDK_API Err HTTPc_Login(HTTPc *connection, const char *user, const char *password,
                          ServerReply *reply);
FWSDK_API Err HTTPc_ChangePassword(HTTPc *connection, const char *user, const char *old_password,
                                   const char *new_password, ServerReply *reply);
/* HEAD of "/~/"; 4 when disconnected. */
FWSDK_API Err HTTPc_Ping(HTTPc *connection);
/* out holds HTTP_FIELD_SIZE bytes. */
FWSDK_API Err HTTPc_GetCookie(HTTPc *connection, char *out);
/* 10 for more than 255 characters, 4 for CR, LF. */
FWSDK_API Err HTTPc_SetCookie(HTTPc *connection, const char *text);
/* mode 1 text, else binary; 17 unless the server offers it. */
FWSDK_API Err HTTPc_FileType(HTTPc *connection, int mode, ServerReply *reply);
/* The MD5 digest (16 bytes into digest) the server computes over the range
 * from offset to offset + length. */
FWSDK_API Err HTTPc_RetrieveDigest(HTTPc *connection, uint64_t offset, uint64_t length,
                                   const char *path, uint32_t *digest_length, void *digest,
                                   ServerReply *reply);
/* The size of a file (-1 and 17 when the server gives none; the HEAD's
 * error, 8 for a status other than 200, with -1). */
FWSDK_API Err HTTPc_FileSize(HTTPc *connection, const char *path, int64_t *size,
                             ServerReply *reply);
FWSDK_API Err HTTPc_IsDirectory(HTTPc *connection, const char *path, int *is_folder,
                                ServerReply *reply);
FWSDK_API Err HTTPc_ChangeDirectory(HTTPc *connection, const char *path, ServerReply *reply);
/* out holds 1,024 bytes. */
FWSDK_API Err HTTPc_CurrentDirectory(HTTPc *connection, char *out, ServerReply *reply);
/* Listing lines in the ls -l form, each followed by CR LF. kind is not
 * used. */
FWSDK_API Err HTTPc_GetDirectoryListStream(HTTPc *connection, const char *path, int kind,
                                           Stream *stream, ServerReply *reply);
FWSDK_API Err HTTPc_GetDirectoryList(HTTPc *connection, const char *path, int kind,
                                     const char *file_path, ServerReply *reply);
/* HEAD, then DELETE of the final path; the reply tells the outcome. */
FWSDK_API Err HTTPc_DeleteFile(HTTPc *connection, const char *path, ServerReply *reply);

FWSDK_EXTERN_C_END

#endif /* FWSDK_HTTPC_H */
