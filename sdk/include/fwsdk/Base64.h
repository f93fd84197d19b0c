/* Base16 (hexadecimal) and Base64 codecs. None of them fails: characters
 * outside an alphabet decode to fixed values. The caller sizes the output
 * from the count (Base16: 2 characters a byte; Base64: ceil(4n / 3)
 * characters, up to a multiple of 4 when padded, plus a NUL). */
#ifndef FWSDK_BASE64_H
#define FWSDK_BASE64_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

/* Lower-case hexadecimal digits, high nibble first; 2 * count. No NUL. */
FWSDK_API size_t Base16_FromData(size_t count, const void *data, char *out);

/* One byte from each pair of characters; upper and lower case digits are
 * accepted and any other character counts as 0; an odd last character is
 * ignored. The byte count, count / 2. */
FWSDK_API size_t Base16_ToData(size_t count, const char *text, void *out);

/* Standard Base64 ("A-Za-z0-9+/"); a final group of 1 or 2 bytes gives 2 or
 * 3 characters, filled with pad to a multiple of 4 when pad is not 0. The
 * text is NUL-terminated; its length. */
FWSDK_API size_t Base64_FromData(size_t count, const void *data, int pad, char *out);

/* Decodes count characters: trailing '=' are dropped first, every 4
 * characters give 3 bytes, a tail of 3 gives 2 bytes (and a third when the
 * last character carries bits beyond them), a tail of 2 or 1 gives 1 byte.
 * '-' counts as 62 and '_' as 63 beside '+' and '/'; any other character
 * outside the alphabet counts as 255. The byte count. out may be text. */
FWSDK_API size_t Base64_ToData(size_t count, const char *text, void *out);

FWSDK_EXTERN_C_END

#endif /* FWSDK_BASE64_H */
