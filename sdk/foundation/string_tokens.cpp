// Tokens, splitting, replacement and integer scanning.
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

#include <climits>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

inline bool is_delimiter(char c, const char *delimiters) {
  return c != '\0' && std::strchr(delimiters, c) != nullptr;
}

inline int length_of(const char *text) { return static_cast<int>(std::strlen(text)); }

// Puts the replacement in place of the pattern_length characters at `at` of
// a text of *length characters, which has room for the result.
void replace_at(char *text, int *length, int at, int pattern_length, const char *replacement,
                int replacement_length) {
  const int tail = at + pattern_length;
  std::memmove(text + at + replacement_length, text + tail,
               static_cast<size_t>(*length - tail) + 1);
  std::memcpy(text + at, replacement, static_cast<size_t>(replacement_length));
  *length += replacement_length - pattern_length;
}

// Next occurrence of the pattern at or after `from`, -1 when none.
inline int find_from(const char *text, int length, int from, const char *pattern,
                     int pattern_length) {
  int found = String_FindString(length - from, text + from, pattern_length, pattern, 0);
  return found < 0 ? -1 : from + found;
}

// Ends the text at `at` and returns what follows; NULL when at is -1.
inline char *cut_at(char *text, int at) {
  if (at < 0) return nullptr;
  text[at] = '\0';
  return text + at + 1;
}

// Scans the first run of digits of text, negative when a '-' stands right
// before it. Values beyond the range of T saturate at its limits; the digits
// are accumulated in unsigned arithmetic so that nothing overflows. Returns
// the index just after the last digit, -1 when there is no digit.
template <typename T> int scan_integer(const char *text, T *value) {
  using U = typename std::make_unsigned<T>::type;
  int i = 0;
  while (text[i] != '\0' && !Char_IsDigit(text[i])) ++i;
  if (text[i] == '\0') {
    *value = 0;
    return -1;
  }
  const bool negative = i > 0 && text[i - 1] == '-';
  const U limit = negative ? static_cast<U>(std::numeric_limits<T>::max()) + 1u
                           : static_cast<U>(std::numeric_limits<T>::max());
  U magnitude = 0;
  for (; Char_IsDigit(text[i]); ++i) {
    const U digit = static_cast<U>(text[i] - '0');
    if (magnitude > (limit - digit) / 10u)
      magnitude = limit;  // saturated
    else
      magnitude = magnitude * 10u + digit;
  }
  if (!negative)
    *value = static_cast<T>(magnitude);
  else if (magnitude == limit)
    *value = std::numeric_limits<T>::min();
  else
    *value = -static_cast<T>(magnitude);
  return i;
}

}  // namespace

extern "C" {

FWSDK_API int String_GrabToken(const char *text, const char *delimiters, char *token, char *rest) {
  int start = 0;
  while (is_delimiter(text[start], delimiters)) ++start;
  if (text[start] == '\0') {
    if (token != nullptr) token[0] = '\0';
    if (rest != nullptr) rest[0] = '\0';
    return -1;
  }
  int end = start;
  while (text[end] != '\0' && !is_delimiter(text[end], delimiters)) ++end;
  // The token is taken before the rest is moved: the rest may be the text.
  if (token != nullptr) String_CopyLength(end - start, text + start, token);
  if (rest != nullptr) String_Copy(text + end, rest);
  return end;
}

// The work buffer is accepted for callers that pass one; the token is found
// without scratch space, so neither it nor the output serves as one.
FWSDK_API int String_GrabLastToken(const char *text, const char *delimiters, char *token,
                                   char *work) {
  (void)work;
  const int length = length_of(text);
  int end = length;
  while (end > 0 && is_delimiter(text[end - 1], delimiters)) --end;
  if (end == 0) {
    if (token != nullptr) token[0] = '\0';
    return -1;
  }
  int start = end;
  while (start > 0 && !is_delimiter(text[start - 1], delimiters)) --start;
  if (token != nullptr) String_CopyLength(end - start, text + start, token);
  return length - start + 1;
}

FWSDK_API char *String_SplitFirstChar(char *text, int c) {
  return text == nullptr ? nullptr : cut_at(text, String_FindChar(-1, text, c, 0));
}

FWSDK_API char *String_SplitLastChar(char *text, int c) {
  return text == nullptr ? nullptr : cut_at(text, String_FindChar(-1, text, c, String_FindLast));
}

FWSDK_API char *String_SplitFirstUnquotedChar(char *text, const char *quote_pairs, int c) {
  return text == nullptr ? nullptr
                         : cut_at(text, String_FindUnquotedChar(-1, text, quote_pairs, c, 0));
}

FWSDK_API int String_ReplaceFirst(const char *text, const char *pattern, const char *replacement,
                                  char *out) {
  int length = length_of(text);
  int at = String_FindString(length, text, -1, pattern, 0);
  if (out != text) std::memmove(out, text, static_cast<size_t>(length) + 1);
  if (at < 0) return -1;
  replace_at(out, &length, at, length_of(pattern), replacement, length_of(replacement));
  return at;
}

FWSDK_API int String_ReplaceAll(const char *pattern, const char *replacement, int capacity,
                                char *text) {
  const int pattern_length = length_of(pattern);
  const int replacement_length = length_of(replacement);
  int length = length_of(text);
  int made = 0;
  for (int at = find_from(text, length, 0, pattern, pattern_length); at >= 0;
       at = find_from(text, length, at + replacement_length, pattern, pattern_length)) {
    // Room for this replacement and the NUL, before it is made.
    if (static_cast<long long>(length) + replacement_length - pattern_length + 1 > capacity)
      return made == 0 ? -1 : -made;
    replace_at(text, &length, at, pattern_length, replacement, replacement_length);
    ++made;
  }
  return made;
}

FWSDK_API char *String_ReplaceAllDynamic(const char *pattern, const char *replacement,
                                         char *allocated_text) {
  if (allocated_text == nullptr) return nullptr;
  const int pattern_length = length_of(pattern);
  const int replacement_length = length_of(replacement);
  int length = length_of(allocated_text);
  if (replacement_length <= pattern_length) {
    String_ReplaceAll(pattern, replacement, length + 1, allocated_text);
    return allocated_text;
  }
  const size_t difference = static_cast<size_t>(replacement_length - pattern_length);
  const size_t step = 2 * difference > 1024 ? 2 * difference : 1024;
  char *text = allocated_text;
  size_t capacity = static_cast<size_t>(length) + 1;  // as far as is known
  bool moved = false;
  for (int at = find_from(text, length, 0, pattern, pattern_length); at >= 0;
       at = find_from(text, length, at + replacement_length, pattern, pattern_length)) {
    if (static_cast<size_t>(length) + difference + 1 > capacity) {
      // The first growth moves the text to an allocation of its own size and
      // a step; later ones add a step. A step always covers one replacement.
      size_t grown = moved ? capacity + step : static_cast<size_t>(length) + 1 + step;
      auto *bigger = static_cast<char *>(Memory_Realloc(text, grown));
      if (bigger == nullptr) break;  // out of memory: keep what was replaced
      text = bigger;
      capacity = grown;
      moved = true;
    }
    replace_at(text, &length, at, pattern_length, replacement, replacement_length);
  }
  return text;
}

FWSDK_API int String_ToInteger(const char *text) {
  int value = 0;
  scan_integer(text, &value);
  return value;
}

FWSDK_API int64_t String_ToInteger64(const char *text) {
  int64_t value = 0;
  scan_integer(text, &value);
  return value;
}

FWSDK_API int iString_ScanInteger(const char *text, int *value) {
  int local = 0;
  int consumed = scan_integer(text, &local);
  if (value != nullptr) *value = local;
  return consumed;
}

FWSDK_API int String_ScanTime(const char *text, Time *time) {
  // Seconds reach 4294967295 (the infinite time), so both are scanned in 64
  // bits and held to the range of their fields.
  int64_t seconds = 0;
  int64_t milliseconds = 0;
  int first = scan_integer(text, &seconds);
  if (first < 0) return -1;
  int second = scan_integer(text + first, &milliseconds);
  if (second < 0) return -1;
  auto to_field = [](int64_t v) {
    return v < 0 ? 0u : v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v);
  };
  if (time != nullptr) {
    time->seconds = to_field(seconds);
    time->milliseconds = to_field(milliseconds);
  }
  return first + second;
}

}  // extern "C"
