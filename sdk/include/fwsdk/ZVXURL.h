/* zvx URLs: a URL of scheme zvx wraps another URL with options and form
 * post data. Its path reads "<real path>##<options>?<post data>": the
 * options are comma-separated name=value pairs (values may be in double
 * quotes) where "protocol" names the real scheme and "action=up" asks for an
 * upload; the post data is a comma-separated list of items
 * "<name=value>+<name=value>...#<data>". A '#', '?' or ',' inside double
 * quotes does not count. */
#ifndef FWSDK_ZVXURL_H
#define FWSDK_ZVXURL_H

#include <fwsdk/Base.h>
#include <fwsdk/HTTPFormData.h>
#include <fwsdk/URL.h>

FWSDK_EXTERN_C_BEGIN

/* Post data is handled in copies of at most this many characters. */
#define ZVXURL_POST_DATA_MAX 1023

/* 1 when the record's scheme is zvx, else 0. */
FWSDK_API int ZVXURL_IsZVX(const URLData *urldata);

/* Resolves a URL: for a zvx URL the real URL (the scheme its "protocol"
 * option names, ftp and qrt becoming ftpu for an upload, the path up to the
 * first unquoted "##", a port of 0 replaced by the scheme's default), for
 * any other scheme a copy. upload: 1 for an upload (a scheme ending in u, or
 * the option action=up), else 0. resolved (may be NULL): a new single-block
 * record (one Memory_Delete frees it). post_data (may be NULL): a new text
 * with what follows the last unquoted '?' of the options, NULL when nothing
 * does or for other schemes. 4 for an unknown scheme or "protocol" value, 3
 * when out of memory; the outputs are then NULL. */
FWSDK_API Err ZVXURL_Parse(const URLData *urldata, int *upload, URLData **resolved,
                           char **post_data);

/* Splits post data into text form items: pieces at unquoted ','; a piece
 * without an unquoted '#' is skipped; the text after the '#' is the item's
 * data, the '+'-separated name=value pairs before it (blanks, tabs, double
 * quotes and '+' trimmed) its parameters. With items NULL only counts,
 * otherwise fills items[0..count-1] (the caller's array, room for the count
 * a counting call gave; free each with HTTPFormData_Empty). 10 for post data
 * longer than ZVXURL_POST_DATA_MAX characters, 3 when out of memory (the
 * items made are freed); *count is then 0. */
FWSDK_API Err ZVXURL_ParseList(const char *post_data, int *count, HTTPFormData *items);

FWSDK_EXTERN_C_END

#endif /* FWSDK_ZVXURL_H */
