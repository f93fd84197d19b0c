// Pieces of the URL module shared with other SDK modules.
#pragma once

#include <cstddef>

namespace fwsdk {

// Offset just past the first "://" of url, 0 when it has none: the part a
// URL keeps readable in front of its authority.
size_t url_authority_offset(const char *url);

// Characters a URL path keeps unescaped.
constexpr char kURLPathKept[] = "/&#";

// Appends text %-escaped at out[*length] (out holds size bytes): every
// character Char_IsEscaped marks, and '%' itself when escape_percent is
// set, unless keep (may be NULL) holds it, becomes '%' and two lower-case
// hex digits. false when the result and its NUL would not fit (what follows
// out[*length] is then undefined); else *length moves past the escaped
// text, NUL-ended.
bool url_escape_append(const char *text, const char *keep, bool escape_percent, char *out,
                       size_t size, size_t *length);

// Appends text as a request target (or a part of one) at out[*length], as
// url_escape_append does. A decoded text (escaped false: the path of a
// parsed URL, raw bytes) is escaped as URL_Escape escapes with "@:/&?~"
// kept, and so are '%', '#' and every other byte a request target may not
// hold raw, so that the server reads back the same bytes; '?' stays the
// start of the query. An escaped text (a Location from the server, a
// junction prefix, a URL text) keeps its %XX escapes and every byte a
// target may hold raw, is cut at a '#' (the fragment is never sent), and
// has only the bytes a URL may not hold raw escaped.
bool url_target_append(const char *text, bool escaped, char *out, size_t size, size_t *length);

// Appends an escaped URL text (a formatted path) at out[*length], as
// url_escape_append does: its %XX escapes kept, and '#' (a name byte there,
// which any reader of the URL would take for the start of a fragment) and
// every byte a URL may not hold raw escaped.
bool url_escape_unsafe_append(const char *text, char *out, size_t size, size_t *length);

}  // namespace fwsdk
