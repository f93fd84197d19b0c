// %-escaping of URL texts and file URLs.
#include <fwsdk/String.h>
#include <fwsdk/URL.h>

#include <cstring>

#include "net/url_internal.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool iURL_NeedsEscape(unsigned char c, const char *keep, bool escape_percent) {
  bool escaped = Char_IsEscaped(c) != 0 || (escape_percent && c == '%');
  return escaped && (keep == nullptr || c == '\0' || std::strchr(keep, c) == nullptr);
}

// Bytes RFC 3986 allows raw in a path and a query: unreserved, sub-delims,
// ':', '@', '/' and '?'.
bool iURL_TargetRaw(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != '\0' && std::strchr("-._~!$&'()*+,;=:@/?", c) != nullptr;
}

bool iURL_TargetNeedsEscape(const unsigned char *c, bool escaped) {
  if (escaped) {
    if (*c == '%') return Char_IsHex(c[1]) == 0 || Char_IsHex(c[2]) == 0;
    // '[' and ']' stand raw around an address in the authority of a URL.
    return !iURL_TargetRaw(*c) && *c != '[' && *c != ']';
  }
  return iURL_NeedsEscape(*c, "@:/&?~", false) || !iURL_TargetRaw(*c);
}

// Appends text at out[*length], each byte that needs_escape(pointer to it)
// marks as '%' and two lower-case hex digits, up to the end or the first
// byte stop marks.
template <typename NeedsEscape, typename Stop>
bool iURL_Append(const char *text, NeedsEscape needs_escape, Stop stop, char *out, size_t size,
                 size_t *length) {
  size_t at = *length;
  for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text);
       *c != '\0' && !stop(*c); ++c) {
    bool escape = needs_escape(c);
    size_t needed = escape ? 3 : 1;
    if (at + needed >= size) return false;
    if (escape) {
      out[at++] = '%';
      out[at++] = kHexDigits[*c >> 4];
      out[at++] = kHexDigits[*c & 0x0F];
    } else {
      out[at++] = static_cast<char>(*c);
    }
  }
  if (at >= size) return false;
  out[at] = '\0';
  *length = at;
  return true;
}

}  // namespace

namespace fwsdk {

bool url_escape_append(const char *text, const char *keep, bool escape_percent, char *out,
                       size_t size, size_t *length) {
  return iURL_Append(
      text, [&](const unsigned char *c) { return iURL_NeedsEscape(*c, keep, escape_percent); },
      [](unsigned char) { return false; }, out, size, length);
}

bool url_target_append(const char *text, bool escaped, char *out, size_t size, size_t *length) {
  return iURL_Append(
      text, [&](const unsigned char *c) { return iURL_TargetNeedsEscape(c, escaped); },
      [&](unsigned char c) { return escaped && c == '#'; }, out, size, length);
}

bool url_escape_unsafe_append(const char *text, char *out, size_t size, size_t *length) {
  return iURL_Append(
      text, [](const unsigned char *c) { return *c == '#' || iURL_TargetNeedsEscape(c, true); },
      [](unsigned char) { return false; }, out, size, length);
}

}  // namespace fwsdk

extern "C" {

FWSDK_API int URL_Escape(const char *text, const char *keep, char *out) {
  // Copied first, so that out may be the input itself.
  char source[URL_TEXT_SIZE];
  if (String_CopyMax(text, sizeof source, source) >= static_cast<int>(sizeof source)) {
    out[0] = '\0';
    return -Err_Exceed;
  }
  size_t length = 0;
  if (!fwsdk::url_escape_append(source, keep, false, out, URL_TEXT_SIZE, &length)) {
    out[0] = '\0';
    return -Err_Exceed;
  }
  return static_cast<int>(length);
}

FWSDK_API int URL_Unescape(const char *text, char *out) {
  // The output never runs ahead of the input, so out may be text.
  size_t to = 0;
  for (size_t from = 0; text[from] != '\0';) {
    if (text[from] == '%' && Char_IsHex(text[from + 1]) && Char_IsHex(text[from + 2])) {
      int value = Char_ToHexVal(text[from + 1]) * 16 + Char_ToHexVal(text[from + 2]);
      from += 3;
      if (value != 0) out[to++] = static_cast<char>(value);
    } else {
      out[to++] = text[from++];
    }
  }
  out[to] = '\0';
  return static_cast<int>(to + 1);
}

FWSDK_API Err URL_FileToURL(const char *path, char *out) {
  char result[URL_TEXT_SIZE];
  static constexpr char kPrefix[] = "file://";
  std::memcpy(result, kPrefix, sizeof kPrefix);
  size_t length = sizeof kPrefix - 1;
  if (!fwsdk::url_escape_append(path, fwsdk::kURLPathKept, true, result, sizeof result, &length)) {
    out[0] = '\0';
    return Err_Exceed;
  }
  std::memcpy(out, result, length + 1);
  return Err_None;
}

}  // extern "C"
