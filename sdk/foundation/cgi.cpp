// Form data of CGI requests: form encoding of texts and the name/value lists
// of POST bodies, query strings and cookies.
#include <fwsdk/CGI.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>
#include <fwsdk/URL.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

constexpr char kQuotePair[] = "\"\"";
constexpr char kStripSet[] = " \t\r\n";
constexpr char kFormType[] = "application/x-www-form-urlencoded";

// Decodes a list's names and values in place; both only shrink.
void iCGI_DecodeList(NameValue *list) {
  if (list == nullptr) return;
  for (NameValue *pair = list; pair->name != nullptr; ++pair) {
    for (char *text : {pair->name, pair->value}) {
      if (text == nullptr) continue;
      CGI_StringUnescape(text, text);
      String_Unquote(text, kQuotePair, text);
    }
  }
}

Err iCGI_ParsePairs(const char *text, int pair_separator, NameValue **list) {
  Err result =
      NameValue_ParseString(text, '=', pair_separator, kQuotePair, kStripSet, nullptr, list);
  if (result != Err_None) {
    *list = nullptr;
    return result;
  }
  iCGI_DecodeList(*list);
  return Err_None;
}

bool iCGI_EnvironmentIs(const char *name, const char *expected) {
  const char *value = std::getenv(name);
  return value != nullptr && std::strcmp(value, expected) == 0;
}

// CONTENT_LENGTH: *limited false when it is missing or empty (read to the
// end), else the byte count. 4 when it is not a plain decimal number, 10
// when it is above the body limit.
Err iCGI_ContentLength(bool *limited, uint32_t *length) {
  *limited = false;
  *length = 0;
  const char *text = std::getenv("CONTENT_LENGTH");
  if (text == nullptr || *text == '\0') return Err_None;
  uint64_t value = 0;
  for (const char *at = text; *at != '\0'; ++at) {
    if (*at < '0' || *at > '9') return Err_Invalid;
    value = value * 10 + static_cast<uint64_t>(*at - '0');
    if (value > CGI_POST_LIMIT) return Err_Exceed;
  }
  *limited = true;
  *length = static_cast<uint32_t>(value);
  return Err_None;
}

// Copies the body into a memory stream and returns it as one NUL-ended text
// (Memory_Delete).
Err iCGI_ReadBody(Stream *input, bool limited, uint32_t length, char **body) {
  *body = nullptr;
  Stream *memory = MemoryStream_New(0, nullptr);
  if (memory == nullptr) return Err_Memory;
  Pipe pipe = {input, memory};
  uint32_t copied = 0;
  Err result;
  if (limited) {
    result = Pipe_Pump(&pipe, length, &copied);
  } else {
    // One byte past the limit tells a body at the limit from a longer one;
    // the end of the stream before that is the normal end.
    result = Pipe_Pump(&pipe, CGI_POST_LIMIT + 1, &copied);
    if (result == Err_None)
      result = Err_Exceed;
    else if (result == Err_Ended)
      result = Err_None;
  }
  if (result == Err_None) {
    static const char kNul = '\0';
    uint32_t written = 0;
    result = Stream_WriteSync(memory, 1, &kNul, &written);
  }
  if (result == Err_None) {
    void *copy = nullptr;
    result = MemoryStream_Get(memory, nullptr, &copy);
    if (result == Err_None && copy == nullptr) result = Err_Memory;
    *body = static_cast<char *>(copy);
  }
  Stream_Delete(memory);
  return result;
}

}  // namespace

extern "C" {

FWSDK_API int CGI_StringUnescape(const char *text, char *out) {
  size_t i = 0;
  for (; text[i] != '\0'; ++i) out[i] = text[i] == '+' ? ' ' : text[i];
  out[i] = '\0';
  return URL_Unescape(out, out);
}

FWSDK_API int CGI_StringEscape(const char *text, const char *keep, char *out) {
  char escaped[URL_TEXT_SIZE];
  int length = URL_Escape(text, keep, escaped);
  if (length < 0) {
    out[0] = '\0';
    return length;
  }
  // URL escaping leaves '+' alone, but form decoding reads it as a blank.
  bool escape_plus = keep == nullptr || std::strchr(keep, '+') == nullptr;
  size_t to = 0;
  for (const char *at = escaped; *at != '\0'; ++at) {
    const char *piece = *at == ' ' ? "+" : (*at == '+' && escape_plus) ? "%2b" : nullptr;
    size_t n = piece != nullptr ? std::strlen(piece) : 1;
    if (to + n >= URL_TEXT_SIZE) {
      out[0] = '\0';
      return -Err_Exceed;
    }
    if (piece != nullptr) {
      Memory_Copy(n, piece, out + to);
    } else {
      out[to] = *at;
    }
    to += n;
  }
  out[to] = '\0';
  return static_cast<int>(to);
}

FWSDK_API Err CGI_ParsePOST(Stream *input, NameValue **list) {
  if (list == nullptr) return Err_Invalid;
  *list = nullptr;
  bool limited = false;
  uint32_t length = 0;
  Err length_result = iCGI_ContentLength(&limited, &length);
  if (!iCGI_EnvironmentIs("REQUEST_METHOD", "POST")) return Err_Invalid;
  if (!iCGI_EnvironmentIs("CONTENT_TYPE", kFormType)) return Err_Unsupported;
  if (length_result != Err_None) return length_result;
  if (input == nullptr) return Err_Invalid;
  char *body = nullptr;
  Err result = iCGI_ReadBody(input, limited, length, &body);
  if (result == Err_None) result = iCGI_ParsePairs(body, '&', list);
  Memory_Delete(body);
  return result;
}

FWSDK_API Err CGI_ParseQueryString(const char *text, NameValue **list) {
  if (list == nullptr) return Err_Invalid;
  *list = nullptr;
  if (text == nullptr) return Err_None;
  return iCGI_ParsePairs(text, '&', list);
}

FWSDK_API Err CGI_ParseCookies(const char *text, NameValue **list) {
  if (list == nullptr) return Err_Invalid;
  *list = nullptr;
  if (text == nullptr) return Err_None;
  return iCGI_ParsePairs(text, ';', list);
}

}  // extern "C"
