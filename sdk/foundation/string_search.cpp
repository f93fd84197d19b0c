// Searching texts. Positions are 0-based and -1 when absent; a length of -1
// means the text runs to its NUL. Flags: String_FindLast finds the last
// occurrence, String_IgnoreCase folds ASCII letters.
#include <fwsdk/String.h>

#include <cstring>

namespace {

inline int resolve_length(int length, const char *text) {
  return length < 0 ? static_cast<int>(std::strlen(text)) : length;
}

inline bool same_char(char a, char b, bool fold) {
  return a == b || (fold && Char_ToLower(a) == Char_ToLower(b));
}

// Whether pattern[0, n) stands at text + at, which has room for it.
bool matches_at(const char *text, int at, const char *pattern, int n, bool fold) {
  for (int i = 0; i < n; ++i)
    if (!same_char(text[at + i], pattern[i], fold)) return false;
  return true;
}

int find_char(int length, const char *text, char c, int flags) {
  const bool fold = (flags & String_IgnoreCase) != 0;
  if ((flags & String_FindLast) != 0) {
    for (int i = length - 1; i >= 0; --i)
      if (same_char(text[i], c, fold)) return i;
  } else {
    for (int i = 0; i < length; ++i)
      if (same_char(text[i], c, fold)) return i;
  }
  return -1;
}

bool in_set(char c, const char *set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// ---- Marked spans ----
// The three marked-span finders read the text as a sequence of tokens, left
// to right: at each position the open marker is tried first, then the close
// marker, then (for String_FindUnquotedString) the pattern; a token that
// matches is taken whole and scanning goes on after it, otherwise scanning
// moves on by one character. So occurrences never overlap, and a partial
// match that overlaps the start of another occurrence loses to the token
// that started first. When the open and close markers are the same text, the
// marker opens at depth 0 and closes otherwise.
struct MarkerScan {
  const char *text;
  int length;
  const char *open;
  int open_length;
  const char *close;
  int close_length;
  bool fold;
  bool same_markers;

  enum Kind { Other, Open, Close };

  // Kind of the token at `at` given the current depth; its length in *n.
  Kind token_at(int at, int depth, int *n) const {
    if (at + open_length <= length && matches_at(text, at, open, open_length, fold)) {
      *n = open_length;
      return (same_markers && depth > 0) ? Close : Open;
    }
    if (at + close_length <= length && matches_at(text, at, close, close_length, fold)) {
      *n = close_length;
      return Close;
    }
    *n = 1;
    return Other;
  }

  // First innermost span at or after `from`: the first close marker after an
  // open marker, and the last open marker before it. Its end in *end.
  int inner_span(int from, int *end) const {
    int last_open = -1;
    int depth = 0;
    for (int at = from, n = 1; at < length; at += n) {
      Kind kind = token_at(at, depth, &n);
      if (kind == Open) {
        last_open = at;
        depth = 1;
      } else if (kind == Close && last_open >= 0) {
        *end = at + n;
        return last_open;
      }
    }
    return -1;
  }

  // End of the span opened by the open marker at `start` (nesting counted),
  // -1 when it is not closed.
  int matching_close(int start) const {
    int depth = 0;
    for (int at = start, n = 1; at < length; at += n) {
      Kind kind = token_at(at, depth, &n);
      if (kind == Open) {
        ++depth;
      } else if (kind == Close && depth > 0) {
        if (--depth == 0) return at + n;
      }
    }
    return -1;
  }

  // First open marker at or after `from` whose matching close follows.
  int outer_span(int from, int *end) const {
    int depth = 0;
    for (int at = from, n = 1; at < length; at += n) {
      Kind kind = token_at(at, depth, &n);
      if (kind == Open) {
        int close_end = matching_close(at);
        if (close_end >= 0) {
          *end = close_end;
          return at;
        }
        ++depth;
      } else if (kind == Close && depth > 0) {
        --depth;
      }
    }
    return -1;
  }
};

bool make_scan(int length, const char *text, const char *open_marker, const char *close_marker,
               int flags, MarkerScan *scan) {
  scan->text = text;
  scan->length = resolve_length(length, text);
  scan->open = open_marker;
  scan->open_length = static_cast<int>(std::strlen(open_marker));
  scan->close = close_marker;
  scan->close_length = static_cast<int>(std::strlen(close_marker));
  scan->fold = (flags & String_IgnoreCase) != 0;
  scan->same_markers = scan->open_length == scan->close_length &&
                       matches_at(open_marker, 0, close_marker, scan->close_length, scan->fold);
  return scan->open_length > 0 && scan->close_length > 0;
}

using SpanFinder = int (MarkerScan::*)(int, int *) const;

// The first span, or with String_FindLast the last of the spans found one
// after the other.
int find_span(const MarkerScan &scan, SpanFinder finder, int flags, int *span_length) {
  int found = -1;
  int found_end = 0;
  for (int from = 0, end = 0;;) {
    int start = (scan.*finder)(from, &end);
    if (start < 0) break;
    found = start;
    found_end = end;
    if ((flags & String_FindLast) == 0) break;
    from = end;
  }
  if (span_length != nullptr) *span_length = found >= 0 ? found_end - found : 0;
  return found;
}

int find_marked_span(int length, const char *text, const char *open_marker,
                     const char *close_marker, int flags, int *span_length, SpanFinder finder) {
  MarkerScan scan;
  if (!make_scan(length, text, open_marker, close_marker, flags, &scan)) {
    if (span_length != nullptr) *span_length = 0;
    return -1;
  }
  return find_span(scan, finder, flags, span_length);
}

int find_end(const char *text, const char *suffix, bool fold) {
  int n = static_cast<int>(std::strlen(text));
  int m = static_cast<int>(std::strlen(suffix));
  if (m > n) return -1;
  return matches_at(text, n - m, suffix, m, fold) ? n - m : -1;
}

}  // namespace

extern "C" {

FWSDK_API int String_FindChar(int length, const char *text, int c, int flags) {
  return find_char(resolve_length(length, text), text, static_cast<char>(c), flags);
}

FWSDK_API int String_FindString(int text_length, const char *text, int pattern_length,
                                const char *pattern, int flags) {
  text_length = resolve_length(text_length, text);
  pattern_length = resolve_length(pattern_length, pattern);
  if (pattern_length == 0 || text_length < pattern_length) return -1;
  const bool fold = (flags & String_IgnoreCase) != 0;
  const int last_start = text_length - pattern_length;
  if ((flags & String_FindLast) != 0) {
    for (int i = last_start; i >= 0; --i)
      if (matches_at(text, i, pattern, pattern_length, fold)) return i;
  } else {
    for (int i = 0; i <= last_start; ++i)
      if (matches_at(text, i, pattern, pattern_length, fold)) return i;
  }
  return -1;
}

FWSDK_API int String_FindUnquotedChar(int length, const char *text, const char *quote_pairs, int c,
                                      int flags) {
  length = resolve_length(length, text);
  if (quote_pairs == nullptr) return find_char(length, text, static_cast<char>(c), flags);
  const bool fold = (flags & String_IgnoreCase) != 0;
  const char wanted = static_cast<char>(c);
  int found = -1;
  for (int i = 0; i < length; ++i) {
    // The searched character is matched before the quotes are looked at, so
    // that a quote character itself can be searched for.
    if (same_char(text[i], wanted, fold)) {
      found = i;
      if ((flags & String_FindLast) == 0) return found;
      continue;
    }
    for (int q = 0; quote_pairs[q] != '\0' && quote_pairs[q + 1] != '\0'; q += 2) {
      if (text[i] != quote_pairs[q]) continue;
      int close = find_char(length - i - 1, text + i + 1, quote_pairs[q + 1], 0);
      if (close < 0) return -1;  // an unclosed quote
      i += close + 1;
      break;
    }
  }
  return found;
}

FWSDK_API int String_FindFirstNotChar(const char *text, const char *set) {
  for (int i = 0; text[i] != '\0'; ++i)
    if (!in_set(text[i], set)) return i;
  return -1;
}

FWSDK_API int String_FindLastNotChar(const char *text, const char *set) {
  for (int i = static_cast<int>(std::strlen(text)) - 1; i >= 0; --i)
    if (!in_set(text[i], set)) return i;
  return -1;
}

// A text shorter than the prefix differs at its NUL, so matches_at never reads
// past it.
FWSDK_API int String_FindStart(const char *text, const char *prefix) {
  int n = static_cast<int>(std::strlen(prefix));
  return matches_at(text, 0, prefix, n, false) ? n : -1;
}

FWSDK_API int String_FindStartInsensitive(const char *text, const char *prefix) {
  int n = static_cast<int>(std::strlen(prefix));
  return matches_at(text, 0, prefix, n, true) ? n : -1;
}

FWSDK_API int String_FindEnd(const char *text, const char *suffix) {
  return find_end(text, suffix, false);
}

FWSDK_API int String_FindEndInsensitive(const char *text, const char *suffix) {
  return find_end(text, suffix, true);
}

FWSDK_API int String_FindInnerQuotedString(int length, const char *text, const char *open_marker,
                                           const char *close_marker, int flags, int *span_length) {
  return find_marked_span(length, text, open_marker, close_marker, flags, span_length,
                          &MarkerScan::inner_span);
}

FWSDK_API int String_FindOuterQuotedString(int length, const char *text, const char *open_marker,
                                           const char *close_marker, int flags, int *span_length) {
  return find_marked_span(length, text, open_marker, close_marker, flags, span_length,
                          &MarkerScan::outer_span);
}

FWSDK_API int String_FindUnquotedString(int length, const char *text, int pattern_length,
                                        const char *pattern, const char *open_marker,
                                        const char *close_marker, int flags) {
  MarkerScan scan;
  if (!make_scan(length, text, open_marker, close_marker, flags, &scan)) return -1;
  pattern_length = resolve_length(pattern_length, pattern);
  if (pattern_length == 0) return -1;
  int found = -1;
  int depth = 0;
  for (int at = 0, n = 1; at < scan.length; at += n) {
    MarkerScan::Kind kind = scan.token_at(at, depth, &n);
    if (kind == MarkerScan::Open) {
      ++depth;
    } else if (kind == MarkerScan::Close) {
      if (depth > 0) --depth;
    } else if (depth == 0 && at + pattern_length <= scan.length &&
               matches_at(text, at, pattern, pattern_length, scan.fold)) {
      found = at;
      if ((flags & String_FindLast) == 0) break;
      n = pattern_length;
    }
  }
  return found;
}

}  // extern "C"
