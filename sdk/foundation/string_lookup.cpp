// StringLookup tables: constant rows {code, text} searched from the first.
#include <fwsdk/String.h>

extern "C" {

// Linear scans map a code to its text and a text back to its code; among duplicates the earliest
// row wins, and a count of zero or less finds nothing.
FWSDK_API const char *StringLookup_ByIndex(const StringLookup *table, int count, int code) {
  if (table == nullptr) return nullptr;
  for (int i = 0; i < count; ++i)
    if (table[i].code == code) return table[i].text;
  // A matching row whose text is null gives this same result.
  return nullptr;
}

FWSDK_API int StringLookup_ByString(const StringLookup *table, int count, const char *text) {
  if (table == nullptr || text == nullptr) return -1;
  for (int i = 0; i < count; ++i)
    if (table[i].text != nullptr && String_Compare(table[i].text, text) == 0) return table[i].code;
  return -1;
}

FWSDK_API int StringLookup_ByStringInsensitive(const StringLookup *table, int count,
                                               const char *text) {
  if (table == nullptr || text == nullptr) return -1;
  for (int i = 0; i < count; ++i)
    if (table[i].text != nullptr && String_CompareInsensitive(table[i].text, text) == 0)
      return table[i].code;
  // Callers cannot tell this from a matching row whose code is -1.
  return -1;
}

}  // extern "C"
