/* Form data of a web server's CGI request: form decoding and encoding of
 * texts, and name/value lists from a POST body, a query string or cookies.
 *
 * Lists are NameValue lists (see NameValue.h), freed with one Memory_Delete;
 * names and values are form-decoded and lose one level of surrounding
 * double quotes. */
#ifndef FWSDK_CGI_H
#define FWSDK_CGI_H

#include <fwsdk/Base.h>
#include <fwsdk/NameValue.h>
#include <fwsdk/Stream.h>

FWSDK_EXTERN_C_BEGIN

/* Largest POST body read: a longer one (by CONTENT_LENGTH or by the stream's
 * data when there is none) gives 10. */
#define CGI_POST_LIMIT 1048576u

/* '+' becomes a blank, then %XX escapes are decoded (URL_Unescape). out needs
 * no more room than text and may be text itself. The URL_Unescape result:
 * the decoded length including its NUL. */
FWSDK_API int CGI_StringUnescape(const char *text, char *out);
/* URL_Escape leaving the characters of keep (may be NULL) alone, then every
 * remaining blank becomes '+'; a '+' of the text is written "%2b" unless
 * keep holds it, so that decoding gives it back. out holds URL_TEXT_SIZE
 * bytes. The result's length, or -10 (out then "") when it does not fit. */
FWSDK_API int CGI_StringEscape(const char *text, const char *keep, char *out);

/* Reads the body of a POST request from the stream into a list:
 * REQUEST_METHOD must be exactly "POST" (else 4, nothing read), CONTENT_TYPE
 * exactly "application/x-www-form-urlencoded" (else 17). CONTENT_LENGTH
 * gives the bytes to read (4 when it is not a number, 10 above
 * CGI_POST_LIMIT); without it (or empty) the stream is read to its end, at
 * most CGI_POST_LIMIT bytes (10 beyond). Pairs are split at '&' and '=',
 * double quotes quote, " \t\r\n" is stripped from both ends of names and
 * values. Stream errors are returned as they come (9 when the stream ends
 * before CONTENT_LENGTH bytes); 3 out of memory. The list is NULL when the
 * body holds no pair and after any error. */
FWSDK_API Err CGI_ParsePOST(Stream *input, NameValue **list);
/* The same split of a query string ("a=1&b=x+y%21"); NULL text gives a NULL
 * list. 0 or the split's error. */
FWSDK_API Err CGI_ParseQueryString(const char *text, NameValue **list);
/* The same split of a Cookie header's text, with ';' between pairs. */
FWSDK_API Err CGI_ParseCookies(const char *text, NameValue **list);

FWSDK_EXTERN_C_END

#endif /* FWSDK_CGI_H */
