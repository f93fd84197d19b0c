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

}  // namespace fwsdk
