// %-escaping of URL texts and file URLs.
#include <fwsdk/String.h>
#include <fwsdk/URL.h>

#include <cstring>

#include "foundation/url_internal.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

bool iURL_NeedsEscape(unsigned char c, const char *keep, bool escape_percent) {
  bool escaped = Char_IsEscaped(c) != 0 || (escape_percent && c == '%');
  return escaped && (keep == nullptr || c == '\0' || std::strchr(keep, c) == nullptr);
}

}  // namespace

namespace fwsdk {

bool url_escape_append(const char *text, const char *keep, bool escape_percent, char *out,
                       size_t size, size_t *length) {
  size_t at = *length;
  for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c != '\0'; ++c) {
    bool escape = iURL_NeedsEscape(*c, keep, escape_percent);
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
