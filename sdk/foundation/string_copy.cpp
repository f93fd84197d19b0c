// Copying and building texts. Lengths are returned without the NUL; where a
// routine may write over its own input (String_Copy, String_DelimCat, the
// strip routines ...) the bytes are moved with memmove.
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

inline int length_of(const char *text) { return static_cast<int>(std::strlen(text)); }

inline bool in_set(char c, const char *set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// New allocation holding the first n bytes of text and a NUL.
char *duplicate_bytes(size_t n, const char *text) {
  auto *copy = static_cast<char *>(Memory_New(n + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  return copy;
}

// Copies text[start, end) and a NUL to destination; returns end - start.
int copy_range(const char *text, int start, int end, char *destination) {
  int n = end > start ? end - start : 0;
  std::memmove(destination, text + start, static_cast<size_t>(n));
  destination[n] = '\0';
  return n;
}

int first_outside_set(const char *text, int length, const char *set) {
  int start = 0;
  while (start < length && in_set(text[start], set)) ++start;
  return start;
}

int end_outside_set(const char *text, int start, int length, const char *set) {
  int end = length;
  while (end > start && in_set(text[end - 1], set)) --end;
  return end;
}

// Index of c among the quote pair text's open characters (even indexes),
// -1 when it is not one.
int open_index(const char *pairs, char c) {
  for (int i = 0; pairs[i] != '\0' && pairs[i + 1] != '\0'; i += 2)
    if (pairs[i] == c) return i;
  return -1;
}

// Formats into a local buffer first, so that the destination receives
// exactly the text and its NUL.
int print_integer(int value, const char *suffix, char *destination) {
  char local[32];
  int n = std::snprintf(local, sizeof local, "%d%s", value, suffix);
  std::memcpy(destination, local, static_cast<size_t>(n) + 1);
  return n;
}

}  // namespace

extern "C" {

FWSDK_API int String_Length(const char *text) { return text == nullptr ? 0 : length_of(text); }

FWSDK_API int String_Copy(const char *source, char *destination) {
  int n = length_of(source);
  std::memmove(destination, source, static_cast<size_t>(n) + 1);
  return n;
}

FWSDK_API int String_CopyMax(const char *source, int size, char *destination) {
  int n = length_of(source);
  if (size <= 0) return n;
  int copied = n < size - 1 ? n : size - 1;
  std::memmove(destination, source, static_cast<size_t>(copied));
  destination[copied] = '\0';
  return n;
}

FWSDK_API int String_CopyLength(int n, const char *source, char *destination) {
  if (n < 0) n = 0;
  return copy_range(source, 0, n, destination);
}

FWSDK_API int String_Cat(char *text, const char *addition) {
  int n = length_of(text);
  int added = length_of(addition);
  std::memmove(text + n, addition, static_cast<size_t>(added) + 1);
  return n + added;
}

FWSDK_API int String_Insert(const char *addition, char *text) {
  int n = length_of(text);
  int added = length_of(addition);
  std::memmove(text + added, text, static_cast<size_t>(n) + 1);
  std::memmove(text, addition, static_cast<size_t>(added));
  return n + added;
}

FWSDK_API char *String_Duplicate(const char *text) {
  if (text == nullptr) return nullptr;
  return duplicate_bytes(std::strlen(text), text);
}

FWSDK_API char *String_DuplicateLength(int n, const char *text) {
  if (text == nullptr) return nullptr;
  // A text shorter than n is copied whole.
  return duplicate_bytes(n > 0 ? strnlen(text, static_cast<size_t>(n)) : 0, text);
}

FWSDK_API char *String_DuplicateCat(const char *first, const char *second) {
  const char *parts[] = {first != nullptr ? first : "", second != nullptr ? second : ""};
  return String_ArrayCat(nullptr, 2, parts);
}

FWSDK_API char *String_CatDel(char *first, const char *second) {
  size_t n = first != nullptr ? std::strlen(first) : 0;
  size_t added = second != nullptr ? std::strlen(second) : 0;
  auto *joined = static_cast<char *>(Memory_Realloc(first, n + added + 1));
  if (joined == nullptr) {
    Memory_Delete(first);
    return nullptr;
  }
  if (first == nullptr) joined[0] = '\0';
  std::memcpy(joined + n, second != nullptr ? second : "", added + 1);
  return joined;
}

FWSDK_API char *String_ArrayCat(const char *separator, int count, const char *const *array) {
  if (array == nullptr) return nullptr;
  if (count < 0) {
    count = 0;
    while (array[count] != nullptr) ++count;
  }
  if (count == 0) return nullptr;
  size_t separator_length = separator != nullptr ? std::strlen(separator) : 0;
  size_t total = separator_length * static_cast<size_t>(count - 1);
  for (int i = 0; i < count; ++i)
    if (array[i] != nullptr) total += std::strlen(array[i]);
  auto *joined = static_cast<char *>(Memory_New(total + 1));
  if (joined == nullptr) return nullptr;
  char *at = joined;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && separator_length > 0) {
      std::memcpy(at, separator, separator_length);
      at += separator_length;
    }
    if (array[i] != nullptr) {
      size_t n = std::strlen(array[i]);
      std::memcpy(at, array[i], n);
      at += n;
    }
  }
  *at = '\0';
  return joined;
}

FWSDK_API Err String_Set(const char *text, char **allocated) {
  if (allocated == nullptr) return Err_Invalid;
  char *copy = nullptr;
  if (text != nullptr && text[0] != '\0') {
    // The copy is made first: text may be the old allocation itself, and on
    // failure the old text stays in place.
    copy = String_Duplicate(text);
    if (copy == nullptr) return Err_Memory;
  }
  Memory_Delete(*allocated);
  *allocated = copy;
  return Err_None;
}

FWSDK_API int String_ToLower(const char *source, char *destination) {
  int i = 0;
  for (; source[i] != '\0'; ++i) destination[i] = static_cast<char>(Char_ToLower(source[i]));
  destination[i] = '\0';
  return i;
}

FWSDK_API int String_Quote(const char *text, const char *quote_pair, char *destination) {
  int n = length_of(text);
  std::memmove(destination + 1, text, static_cast<size_t>(n));
  destination[0] = quote_pair[0];
  destination[n + 1] = quote_pair[1];
  destination[n + 2] = '\0';
  return n + 2;
}

FWSDK_API int String_Unquote(const char *text, const char *quote_pairs, char *destination) {
  int start = 0;
  int end = length_of(text);
  while (end - start >= 2) {
    int open = open_index(quote_pairs, text[start]);
    if (open < 0 || text[end - 1] != quote_pairs[open + 1]) break;
    // The pair stays when the characters just inside it are not quotes but a
    // quote stands further inside: "a" b "c" is a quoted part, text and
    // another quoted part, not one quoted text.
    if (end - start > 2 && !in_set(text[start + 1], quote_pairs) &&
        !in_set(text[end - 2], quote_pairs)) {
      bool inner_quote = false;
      for (int i = start + 1; i < end - 1 && !inner_quote; ++i)
        inner_quote = in_set(text[i], quote_pairs);
      if (inner_quote) break;
    }
    ++start;
    --end;
  }
  return copy_range(text, start, end, destination);
}

FWSDK_API int String_StripLeft(const char *text, const char *set, char *destination) {
  int n = length_of(text);
  return copy_range(text, first_outside_set(text, n, set), n, destination);
}

FWSDK_API int String_StripRight(const char *text, const char *set, char *destination) {
  int n = length_of(text);
  return copy_range(text, 0, end_outside_set(text, 0, n, set), destination);
}

FWSDK_API int String_StripEnds(const char *text, const char *set, char *destination) {
  int n = length_of(text);
  int start = first_outside_set(text, n, set);
  return copy_range(text, start, end_outside_set(text, start, n, set), destination);
}

FWSDK_API int String_Convert(const char *text, const char *from_set, const char *to_set,
                             char *destination) {
  int changed = 0;
  size_t to_length = std::strlen(to_set);
  int i = 0;
  for (; text[i] != '\0'; ++i) {
    char c = text[i];
    const char *found = std::strchr(from_set, c);
    // A from-set character without a counterpart in the to-set stays.
    if (found != nullptr && static_cast<size_t>(found - from_set) < to_length) {
      c = to_set[found - from_set];
      ++changed;
    }
    destination[i] = c;
  }
  destination[i] = '\0';
  return changed;
}

FWSDK_API int String_DelimCat(const char *first, const char *second, int delimiter,
                              char *destination) {
  const char delim = static_cast<char>(delimiter);
  int n1 = length_of(first);
  int n2 = length_of(second);
  int add_delim = (n1 > 0 && first[n1 - 1] != delim) ? 1 : 0;
  // The second text is moved into place before the first is copied, so that
  // the destination may be either input.
  std::memmove(destination + n1 + add_delim, second, static_cast<size_t>(n2) + 1);
  std::memmove(destination, first, static_cast<size_t>(n1));
  if (add_delim) destination[n1] = delim;
  return n1 + add_delim + n2;
}

FWSDK_API int String_FromInteger(int value, char *destination) {
  return print_integer(value, "", destination);
}

FWSDK_API int iString_FromOrdinal(int value, char *destination) {
  // The suffix follows the magnitude: -1st, -12th. Unsigned arithmetic keeps
  // the smallest int well defined.
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  const char *suffix = "th";
  unsigned last_two = magnitude % 100;
  if (last_two < 11 || last_two > 19) {
    switch (magnitude % 10) {
      case 1:
        suffix = "st";
        break;
      case 2:
        suffix = "nd";
        break;
      case 3:
        suffix = "rd";
        break;
      default:
        break;
    }
  }
  return print_integer(value, suffix, destination);
}

FWSDK_API int String_PrintTime(const Time *time, char *destination) {
  char local[32];
  int n =
      std::snprintf(local, sizeof local, "%" PRIu32 ".%" PRIu32, time->seconds, time->milliseconds);
  std::memcpy(destination, local, static_cast<size_t>(n) + 1);
  return n;
}

}  // extern "C"
