/* Lists of name/value pairs split from a text such as "a=1; b; c=\"x;y\"".
 * A list is an array of pairs ended by {NULL, NULL}, allocated in one block
 * together with the split text: free it with one Memory_Delete. */
#ifndef FWSDK_NAMEVALUE_H
#define FWSDK_NAMEVALUE_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

typedef struct NameValue {
  char *name;
  char *value; /* NULL when the pair had no name/value separator */
} NameValue;

/* Splits text at every pair separator outside quotes (quote_pairs: open and
 * close characters in pairs, or NULL), skipping empty pieces; each piece is
 * cut at its first unquoted name/value separator, and name and value are
 * stripped of the characters of strip_set (or NULL) at both ends. 0 with
 * the list (NULL when no pair was found) and its count in *count (when not
 * NULL); Err_Memory. */
FWSDK_API Err NameValue_ParseString(const char *text, int separator, int pair_separator,
                                    const char *quote_pairs, const char *strip_set, int *count,
                                    NameValue **list);
/* The value of the first pair with that name (case-sensitive or ignoring
 * ASCII case); NULL when there is none or the list is NULL. */
FWSDK_API char *NameValue_FindValue(const NameValue *list, const char *name);
FWSDK_API char *NameValue_FindValueInsensitive(const NameValue *list, const char *name);
/* The first pair with that name, or NULL. */
FWSDK_API const NameValue *NameValue_FindPair(const NameValue *list, const char *name);
FWSDK_API const NameValue *NameValue_FindPairInsensitive(const NameValue *list, const char *name);

FWSDK_EXTERN_C_END

#endif /* FWSDK_NAMEVALUE_H */
