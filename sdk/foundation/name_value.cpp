// Name/value lists: the pairs and the split copy of the text share one block.
#include <fwsdk/NameValue.h>
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

#include <cstring>

namespace {

// Cuts text at its first unquoted c; the rest after it, or NULL.
char *iCutUnquoted(char *text, const char *quote_pairs, int c) {
  int at = String_FindUnquotedChar(-1, text, quote_pairs, c, 0);
  if (at < 0) return nullptr;
  text[at] = '\0';
  // When c is the last character this points at the terminating zero, so "a=" yields an empty
  // value, not NULL.
  return text + at + 1;
}

void iStrip(char *text, const char *strip_set) {
  if (strip_set != nullptr && strip_set[0] != '\0') String_StripEnds(text, strip_set, text);
}

typedef int (*NameCompare)(const char *a, const char *b);

// The array ends at the entry whose name is NULL. With duplicate names the first one wins.
const NameValue *iFindPair(const NameValue *list, const char *name, NameCompare compare) {
  if (list == nullptr || name == nullptr) return nullptr;
  for (; list->name != nullptr; ++list)
    if (compare(list->name, name) == 0) return list;
  return nullptr;
}

char *iValueOf(const NameValue *pair) { return pair != nullptr ? pair->value : nullptr; }

}  // namespace

extern "C" {

FWSDK_API Err NameValue_ParseString(const char *text, int separator, int pair_separator,
                                    const char *quote_pairs, const char *strip_set, int *count,
                                    NameValue **list) {
  // Both outputs are reset before anything can fail, so callers see zero and NULL on every early
  // return that follows.
  if (count != nullptr) *count = 0;
  if (list == nullptr) return Err_Invalid;
  *list = nullptr;
  if (text == nullptr || text[0] == '\0') return Err_None;

  // Room for one pair per piece; empty pieces are skipped below.
  size_t pieces = 1;
  // Counts separators plus one as an upper bound: "a=1;b=2;" split at ';' reserves three pairs,
  // though only two are found.
  for (const char *rest = text;;) {
    int at = String_FindUnquotedChar(-1, rest, quote_pairs, pair_separator, 0);
    if (at < 0) break;
    ++pieces;
    rest += at + 1;
  }
  const size_t text_size = std::strlen(text) + 1;
  // The extra entry holds the terminator that iFindPair stops at.
  const size_t pairs_size = sizeof(NameValue) * (pieces + 1);
  auto *pairs = static_cast<NameValue *>(Memory_New(pairs_size + text_size));
  if (pairs == nullptr) return Err_Memory;
  // Names and values point into this copy behind the pairs, so they live exactly as long as the
  // block and must not be freed singly.
  char *copy = reinterpret_cast<char *>(pairs) + pairs_size;
  Memory_Copy(text_size, text, copy);

  int found = 0;
  for (char *piece = copy; piece != nullptr && *piece != '\0';) {
    if (*piece == static_cast<char>(pair_separator)) {
      ++piece;  // an empty piece
      continue;
    }
    // The piece has to be closed off before its name is split: searching "a;b=2" for '=' first
    // would make "a;b" the name.
    char *next = iCutUnquoted(piece, quote_pairs, pair_separator);
    char *value = iCutUnquoted(piece, quote_pairs, separator);
    iStrip(piece, strip_set);
    // A piece without the separator keeps a NULL value, which differs from an empty one.
    if (value != nullptr) iStrip(value, strip_set);
    pairs[found].name = piece;
    pairs[found].value = value;
    ++found;
    piece = next;
  }
  // Text made only of pair separators succeeds with a NULL list and a count of zero.
  if (found == 0) {
    Memory_Delete(pairs);
    return Err_None;
  }
  pairs[found].name = nullptr;
  pairs[found].value = nullptr;
  if (count != nullptr) *count = found;
  *list = pairs;
  return Err_None;
}

// NULL means either no such name or a pair without a value; NameValue_FindPair tells the two
// apart.
FWSDK_API char *NameValue_FindValue(const NameValue *list, const char *name) {
  return iValueOf(iFindPair(list, name, String_Compare));
}

FWSDK_API char *NameValue_FindValueInsensitive(const NameValue *list, const char *name) {
  return iValueOf(iFindPair(list, name, String_CompareInsensitive));
}

FWSDK_API const NameValue *NameValue_FindPair(const NameValue *list, const char *name) {
  return iFindPair(list, name, String_Compare);
}

FWSDK_API const NameValue *NameValue_FindPairInsensitive(const NameValue *list, const char *name) {
  return iFindPair(list, name, String_CompareInsensitive);
}

}  // extern "C"
