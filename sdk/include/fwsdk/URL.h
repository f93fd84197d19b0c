/* URL texts and their parsed records.
 *
 * A URL text "scheme://user:password@host:port/path" is parsed into a
 * URLData whose texts are %-decoded; a record is formatted back with
 * %-escaping. URL texts are at most 1,023 characters: every call that
 * writes a text takes a buffer of URL_TEXT_SIZE (1,024) bytes and fails with
 * 10 (Exceed) when the result would not fit (escaping can make a text up to
 * three times longer); the buffer then holds "".
 *
 * Schemes (compared without case), their ProtocolType and default port:
 *   file 0 (0), http 1 (80), httpu 2 (80), https 3 (443), httpsu 4 (443),
 *   ftp 5 (21), ftpu 6 (21), mailto 7 (25), zvx 8 (0), ldap 9 (389),
 *   qrt 5 (21), qrtu 6 (21); any other scheme is -1. The schemes ending in
 *   u name uploads to the same kind of server. */
#ifndef FWSDK_URL_H
#define FWSDK_URL_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

/* Declared with its modes in Traverse.h. */
typedef struct Traverse Traverse;

#define URL_TEXT_SIZE 1024

typedef int ProtocolType;
enum {
  ProtocolType_Unknown = -1,
  ProtocolType_File = 0,
  ProtocolType_HTTP = 1,
  ProtocolType_HTTPUpload = 2,
  ProtocolType_HTTPS = 3,
  ProtocolType_HTTPSUpload = 4,
  ProtocolType_FTP = 5,
  ProtocolType_FTPUpload = 6,
  ProtocolType_Mail = 7,
  ProtocolType_ZVX = 8,
  ProtocolType_LDAP = 9
};

/* A parsed URL; all texts %-decoded. */
typedef struct URLData {
  char *scheme;   /* the text before the first ':' */
  char *user;     /* NULL when none */
  char *password; /* NULL when none */
  char *host;     /* NULL for file URLs */
  int32_t port;   /* -1 unset; the scheme's default when the text names none; 0 for file */
  char *path;     /* NULL when none; keeps its leading '/' */
} URLData;

/* ProtocolType of the text's scheme (the text before its first ':', the
 * whole text without one); -1 when unknown or longer than 1,023 characters. */
FWSDK_API ProtocolType URL_GetProtocolType(const char *text);
/* Default port of the text's scheme (file and zvx 0); -1 when unknown. */
FWSDK_API int URL_GetProtocolPort(const char *text);
/* Default port of a type: 80, 443, 21, 25 or 389; -1 for file, zvx and
 * unknown types. */
FWSDK_API int URL_GetProtocolTypePort(ProtocolType type);

/* Parses text in place: the text is changed and the record's fields point
 * into it. 4 for a malformed URL (no ':', empty or unknown scheme, no "//"
 * after the ':' except for mailto) or a port number outside 1-65535; port
 * text that is not a number means the default port. */
FWSDK_API Err URL_ToData(char *text, URLData *urldata);
/* Parses a copy of text held with the record in one block (one
 * Memory_Delete frees both). On failure *urldata is NULL and the parse
 * error (3 when out of memory) is returned. */
FWSDK_API Err URL_NewData(const char *text, URLData **urldata);

/* Formats the record into out (URL_TEXT_SIZE bytes): scheme, "://" (":"
 * for mailto), user[:password]@ when a host is set, host, ":port" when it
 * is set and differs from the scheme's default, and the path, each escaped.
 * 10 when the text would not fit, 4 for a port outside 1-65535 that is
 * written; out then holds "". */
FWSDK_API Err URL_FromData(const URLData *urldata, char *out);
/* As URL_FromData (password and path included). */
FWSDK_API Err URL_ServerFromData(const URLData *urldata, char *out);
FWSDK_API Err URL_HiddenFromData(const URLData *urldata, char *out);

/* Bytes the record's texts need: the sum of length + 1 over its non-NULL
 * texts. */
FWSDK_API int URL_SizeData(const URLData *urldata);
/* Copies the non-NULL texts one after another into buffer (at least
 * URL_SizeData bytes) and points copy's fields at them; the port is copied. */
FWSDK_API void URL_CopyData(const URLData *urldata, char *buffer, URLData *copy);
/* A new single-block copy (one Memory_Delete frees it); NULL when out of
 * memory. */
FWSDK_API URLData *URL_DuplicateData(const URLData *urldata);

/* Orders records: scheme (without case), user, password, host (without
 * case), path (without case for file URLs), then port; a set text sorts
 * before a NULL one. 0 when equal. */
FWSDK_API int URL_CompareData(const URLData *a, const URLData *b);
/* Parses copies of both texts: -1 when a does not parse, else 1 when b does
 * not, else URL_CompareData. */
FWSDK_API int URL_Compare(const char *a, const char *b);
/* The text by which URLs are compared and keyed: the record formatted with
 * scheme and host (and a file URL's path) lower-cased. 10 or 4 as
 * URL_FromData. */
FWSDK_API Err URL_DataToCompareURL(const URLData *urldata, char *out);

/* "file://" followed by the %-escaped SDK path ('/', '&' and '#' kept):
 * /C|/dir gives file:///C|/dir. 10 when it would not fit. */
FWSDK_API Err URL_FileToURL(const char *path, char *out);

/* Escapes every character that Char_IsEscaped marks and keep (may be NULL)
 * does not hold as '%' and two lower-case hex digits. out (URL_TEXT_SIZE
 * bytes) may be text itself. The result's length, or -10 (out then "") when
 * the text or the result is longer than 1,023 characters. */
FWSDK_API int URL_Escape(const char *text, const char *keep, char *out);
/* '%' and two hex digits become that byte (an escaped NUL is dropped); any
 * other character is copied. out may be text itself and needs no more room
 * than text. The length of the result including its NUL. */
FWSDK_API int URL_Unescape(const char *text, char *out);

/* Scrambled URLs: the scheme and "://" stay readable, the rest is replaced
 * by '$' and its scrambled text (see Crypt.h), so scrambled and plain URLs
 * can be told apart and mixed in one file. A text without "://" is
 * scrambled whole behind the '$'. The parser above does not read scrambled
 * URLs: test with URL_IsCrypt and restore with URL_Crypt first. */

/* 1 when the character right after the first "://" (without "://": the
 * first character) is '$', else 0. */
FWSDK_API int URL_IsCrypt(const char *url);

/* Toggles the scrambling of the URL's tail into out, a buffer of 1,024
 * bytes (FWSDK_STANDARD_KEY_BUFFER), NUL-terminated: the part up to and
 * including the first "://" is copied unchanged, a tail starting with '$'
 * is unscrambled (the '$' dropped), any other tail becomes '$' and its
 * scrambled text. The length written after the kept part (the '$'
 * included); -Err_Exceed when the result would not fit, or the negated Err
 * of a failure to get the standard key, out then holding "". out may be
 * url's own buffer. */
FWSDK_API int URL_Crypt(const char *url, char *out);

/* Serializes a record: String(1,024) scheme, user, password and host,
 * Uns32 port, String(1,024) path; NULL texts are written empty. In Read
 * mode the texts are read into the caller's buffer at *cursor (room for
 * 5 x 1,024 bytes), an empty text leaves its field NULL, and *cursor moves
 * past what was kept; a record without scheme, or with neither host nor
 * path, gives 4. */
FWSDK_API Err Traverse_URLDataStruct(Traverse *traverse, char **cursor, URLData *urldata);
/* Read mode: *urldata receives a new single-block record (3 when out of
 * memory); Write mode writes *urldata. */
FWSDK_API Err Traverse_URLData(Traverse *traverse, URLData **urldata);

FWSDK_EXTERN_C_END

#endif /* FWSDK_URL_H */
