/* Texts, string lookup tables, character classes, PStrings and StringBuffs.
 * Texts are NUL-terminated bytes; case-insensitive operations fold ASCII
 * letters only. Routines that write take the destination last and assume it
 * is large enough unless a size is given. Results are lengths without the
 * NUL unless said otherwise; positions are 0-based, -1 when absent. */
#ifndef FWSDK_STRING_H
#define FWSDK_STRING_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

/* ---- Character classes (only the low byte of the argument counts) ---- */
enum {
  CharClass_White = 1,
  CharClass_Digit = 2,
  CharClass_Alpha = 4,
  CharClass_Lower = 8,
  CharClass_Hex = 16,
  CharClass_Punct = 32,  /* URL special */
  CharClass_Escaped = 64 /* must be escaped in URLs */
};

/* Builds the four character tables; a second call does nothing. */
FWSDK_API void Types_Init(void);

FWSDK_API int Char_IsWhite(int c);
FWSDK_API int Char_IsDigit(int c);
FWSDK_API int Char_IsAlpha(int c);
FWSDK_API int Char_IsLower(int c);
FWSDK_API int Char_IsUpper(int c);
FWSDK_API int Char_IsHex(int c);
FWSDK_API int Char_IsPunct(int c);
FWSDK_API int Char_IsEscaped(int c);
FWSDK_API int Char_ToLower(int c);
FWSDK_API int Char_ToUpper(int c);
FWSDK_API int Char_ToHexVal(int c);
FWSDK_API int HexVal_ToChar(int value);

/* ---- Copy and build ---- */
FWSDK_API int String_Length(const char *text);
FWSDK_API int String_Copy(const char *source, char *destination);
/* Copies at most size - 1 characters and a NUL; returns the SOURCE length,
 * so a result of size or more means the text was cut. */
FWSDK_API int String_CopyMax(const char *source, int size, char *destination);
FWSDK_API int String_CopyLength(int n, const char *source, char *destination);
FWSDK_API int String_Cat(char *text, const char *addition);
FWSDK_API int String_Insert(const char *addition, char *text);
FWSDK_API char *String_Duplicate(const char *text);
FWSDK_API char *String_DuplicateLength(int n, const char *text);
FWSDK_API char *String_DuplicateCat(const char *first, const char *second);
FWSDK_API char *String_CatDel(char *first, const char *second);
/* count -1: the array ends with NULL. NULL for count 0. */
FWSDK_API char *String_ArrayCat(const char *separator, int count, const char *const *array);
FWSDK_API Err String_Set(const char *text, char **allocated);
FWSDK_API int String_ToLower(const char *source, char *destination);
FWSDK_API int String_Quote(const char *text, const char *quote_pair, char *destination);
FWSDK_API int String_Unquote(const char *text, const char *quote_pairs, char *destination);
FWSDK_API int String_StripLeft(const char *text, const char *set, char *destination);
FWSDK_API int String_StripRight(const char *text, const char *set, char *destination);
FWSDK_API int String_StripEnds(const char *text, const char *set, char *destination);
FWSDK_API int String_Convert(const char *text, const char *from_set, const char *to_set,
                             char *destination);
FWSDK_API int String_DelimCat(const char *first, const char *second, int delimiter,
                              char *destination);
FWSDK_API int String_FromInteger(int value, char *destination);
FWSDK_API int iString_FromOrdinal(int value, char *destination);
FWSDK_API int String_PrintTime(const Time *time, char *destination);

/* ---- Search and compare ----
 * Length arguments take -1 for NUL-terminated texts.
 * Flags: bit 1 finds the last occurrence, bit 2 ignores case. */
enum { String_FindLast = 1, String_IgnoreCase = 2 };

FWSDK_API int String_Compare(const char *a, const char *b);
FWSDK_API int String_CompareLength(int n, const char *a, const char *b);
FWSDK_API int String_CompareInsensitive(const char *a, const char *b);
FWSDK_API int String_CompareLengthInsensitive(int n, const char *a, const char *b);
FWSDK_API int String_FindChar(int length, const char *text, int c, int flags);
FWSDK_API int String_FindString(int text_length, const char *text, int pattern_length,
                                const char *pattern, int flags);
/* An open character of the pair text (even index) jumps to its close
 * character; the searched character itself is matched before quotes are
 * looked at. -1 also when a quote is not closed. */
FWSDK_API int String_FindUnquotedChar(int length, const char *text, const char *quote_pairs, int c,
                                      int flags);
FWSDK_API int String_FindFirstNotChar(const char *text, const char *set);
FWSDK_API int String_FindLastNotChar(const char *text, const char *set);
FWSDK_API int String_FindStart(const char *text, const char *prefix);
FWSDK_API int String_FindStartInsensitive(const char *text, const char *prefix);
FWSDK_API int String_FindEnd(const char *text, const char *suffix);
FWSDK_API int String_FindEndInsensitive(const char *text, const char *suffix);
/* Marked spans: the text is read left to right as tokens, the open marker
 * tried before the close marker (and the pattern last); a matched token is
 * taken whole, so occurrences never overlap and the earlier one wins. Equal
 * open and close markers open at depth 0 and close otherwise. Spans include
 * both markers; String_FindLast gives the last of the spans found one after
 * the other. */
FWSDK_API int String_FindInnerQuotedString(int length, const char *text, const char *open_marker,
                                           const char *close_marker, int flags, int *span_length);
FWSDK_API int String_FindOuterQuotedString(int length, const char *text, const char *open_marker,
                                           const char *close_marker, int flags, int *span_length);
FWSDK_API int String_FindUnquotedString(int length, const char *text, int pattern_length,
                                        const char *pattern, const char *open_marker,
                                        const char *close_marker, int flags);

/* ---- Tokens, splitting and numbers ---- */
/* Skips leading delimiters and copies the token to `token` and the rest (from
 * the delimiter after the token) to `rest`, which may be the text itself;
 * either may be NULL. Returns the index just after the token, -1 (both
 * outputs emptied) when only delimiters remain. */
FWSDK_API int String_GrabToken(const char *text, const char *delimiters, char *token, char *rest);
/* The last token, trailing delimiters skipped; returns the text length minus
 * the token's start plus one, -1 when there is no token. `work` may be NULL;
 * no scratch space is needed, so it is left untouched. */
FWSDK_API int String_GrabLastToken(const char *text, const char *delimiters, char *token,
                                   char *work);
FWSDK_API char *String_SplitFirstChar(char *text, int c);
FWSDK_API char *String_SplitLastChar(char *text, int c);
FWSDK_API char *String_SplitFirstUnquotedChar(char *text, const char *quote_pairs, int c);
FWSDK_API int String_ReplaceFirst(const char *text, const char *pattern, const char *replacement,
                                  char *out);
/* In place, in a buffer of `capacity` bytes: before each replacement its room
 * (and the NUL) is checked; -1 with the text unchanged when the first does
 * not fit, the negated count made when a later one does not, else the count. */
FWSDK_API int String_ReplaceAll(const char *pattern, const char *replacement, int capacity,
                                char *text);
FWSDK_API char *String_ReplaceAllDynamic(const char *pattern, const char *replacement,
                                         char *allocated_text);
/* The value of the first run of digits, negative when '-' stands right before
 * it, 0 when there is none. Values beyond the result type saturate at its
 * limits (INT_MAX, INT_MIN; INT64_MAX, INT64_MIN). iString_ScanInteger
 * returns the index just after the digits, -1 (value 0) when there are none. */
FWSDK_API int String_ToInteger(const char *text);
FWSDK_API int64_t String_ToInteger64(const char *text);
FWSDK_API int iString_ScanInteger(const char *text, int *value);
/* Seconds then milliseconds, scanned as two such integers and held to the
 * range of their fields; characters consumed, -1 when either is missing. */
FWSDK_API int String_ScanTime(const char *text, Time *time);

/* ---- Lookup tables: rows {code, text}, searched from the first ---- */
typedef struct StringLookup {
  int code;
  const char *text;
} StringLookup;

FWSDK_API const char *StringLookup_ByIndex(const StringLookup *table, int count, int code);
FWSDK_API int StringLookup_ByString(const StringLookup *table, int count, const char *text);
FWSDK_API int StringLookup_ByStringInsensitive(const StringLookup *table, int count,
                                               const char *text);

/* ---- PString: one length byte, then that many characters, no NUL ---- */
typedef unsigned char PString;

FWSDK_API int String_ToPString(const char *text, PString *out);
FWSDK_API int PString_ToString(const PString *pstring, char *out);
FWSDK_API int String_CatPString(char *text, const PString *pstring);
FWSDK_API int PString_Copy(const PString *source, PString *destination);
FWSDK_API PString *PString_Duplicate(const PString *pstring);
/* Append unless the total would pass 255: the new length, or -Err_Exceed with
 * the PString unchanged. */
FWSDK_API int PString_Cat(PString *pstring, const PString *addition);
FWSDK_API int PString_CatString(PString *pstring, const char *text);
FWSDK_API int PString_Compare(const PString *a, const PString *b);

/* ---- StringBuff: a growable text owned by its record ---- */
typedef struct StringBuff {
  int length;
  int capacity;
  int user_value;
  char *text;
} StringBuff;

/* Changes reallocate the text to exactly the capacity it needs; a memory
 * failure returns Err_Memory and leaves the buffer as it was. A NULL buff
 * gives Err_Invalid; a NULL text or source buff changes nothing (Err_None). */
FWSDK_API StringBuff *StringBuff_New(const char *text, int extra_capacity, int user_value);
FWSDK_API Err StringBuff_Delete(StringBuff *buff);
FWSDK_API char *StringBuff_ToString(StringBuff *buff);
FWSDK_API const char *StringBuff_String(const StringBuff *buff);
FWSDK_API int StringBuff_Length(const StringBuff *buff);
FWSDK_API char *StringBuff_DupString(const StringBuff *buff);
FWSDK_API StringBuff *StringBuff_Duplicate(const StringBuff *buff);
FWSDK_API Err StringBuff_Copy(const StringBuff *source, StringBuff *buff);
FWSDK_API Err StringBuff_CopyString(const char *text, StringBuff *buff);
FWSDK_API Err StringBuff_Append(const StringBuff *source, StringBuff *buff);
FWSDK_API Err StringBuff_AppendString(const char *text, StringBuff *buff);
FWSDK_API Err StringBuff_AppendChar(int c, StringBuff *buff);

FWSDK_EXTERN_C_END

#endif /* FWSDK_STRING_H */
