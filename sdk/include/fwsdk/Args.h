/* Command arguments: reading option letters from an argument list (ArgIn)
 * and building an argument vector (ArgOut).
 *
 * An option specification is a text of option letters (ASCII letters and
 * digits); the characters after a letter up to the next letter belong to it:
 * '_' means the option's value is attached to it in the same argument
 * ("-cXYZ"), ':' means the value is the next argument ("-b value"). */
#ifndef FWSDK_ARGS_H
#define FWSDK_ARGS_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

typedef struct ArgIn ArgIn;
typedef struct ArgOut ArgOut;

/* Codes ArgIn_Parse returns when the prefix character changes. */
#define ArgIn_PrefixMinus 255
#define ArgIn_PrefixPlus 254
#define ArgIn_PrefixSlash 253

/* ---- Reading options ---- */

/* A reader over count arguments (without the program name) and a copy of
 * the option letters (NULL is empty); the array must outlive the reader.
 * NULL for a negative count, a NULL array with arguments, or no memory. */
FWSDK_API ArgIn *ArgIn_New(int count, char **array, const char *specification);
/* The next option letter; 255, 254 or 253 when the prefix character changes
 * to '-', '+' or '/' (the same argument is then read again by the next
 * call); 0 at the first argument without a prefix or when the arguments are
 * used up. Several letters may follow one prefix ("-ab"); an argument that
 * is only a prefix is skipped. */
FWSDK_API int ArgIn_Parse(ArgIn *argin);
/* The value of the current option: for '_' options the rest of its argument
 * (handed out once); for ':' options the next argument unless it starts
 * with '+', '-' or '/' (that argument is then consumed and the next
 * ArgIn_Parse starts after it); else NULL. */
FWSDK_API char *ArgIn_GetArg(ArgIn *argin);
/* Frees the reader and hands back the arguments not consumed (either out
 * may be NULL). An argument whose letters were being read counts as
 * consumed. */
FWSDK_API void ArgIn_Delete(ArgIn *argin, int *remaining_count, char ***remaining_array);

/* ---- Building an argument vector ---- */

/* Longest argument ArgOut_AddArg formats. */
#define ArgOut_ArgumentMax 2047

/* An empty vector with room for slot_count pointers (at least 16) and string
 * blocks of block_size bytes (at least 2,048); NULL when out of memory. */
FWSDK_API ArgOut *ArgOut_New(int slot_count, int block_size);
/* Formats one argument and appends it: 0; 1 when memory runs out; 10 when
 * the formatted text is longer than ArgOut_ArgumentMax (nothing added). */
FWSDK_API Err ArgOut_AddArg(ArgOut *argout, const char *format, ...) FWSDK_PRINTF(2, 3);
/* Adds every word of text (separated by blanks, tabs and line ends) as one
 * argument, in order; stops at the first failure and returns it. */
FWSDK_API Err ArgOut_Parse(ArgOut *argout, const char *text);
/* The argument array, with NULL after the last argument; count (may be
 * NULL) receives the number of arguments. Valid until the next change. */
FWSDK_API char **ArgOut_GetArg(ArgOut *argout, int *count);
/* Empties the vector: the newest string block is kept and reused from its
 * start, all others are freed. */
FWSDK_API void ArgOut_Reset(ArgOut *argout);
FWSDK_API void ArgOut_Delete(ArgOut *argout);

FWSDK_EXTERN_C_END

#endif /* FWSDK_ARGS_H */
