/* Scrambled URLs: the scheme and "://" stay readable, the rest is replaced
 * by '$' and its scrambled text (see Crypt.h), so scrambled and plain URLs
 * can be told apart and mixed in one file. A text without "://" is
 * scrambled whole behind the '$'. */
#ifndef FWSDK_URLCRYPT_H
#define FWSDK_URLCRYPT_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

/* 1 when the character right after the first "://" (without "://": the
 * first character) is '$', else 0. */
FWSDK_API int URL_IsCrypt(const char *url);

/* Toggles the scrambling of the URL's tail into out, a buffer of 1,024
 * bytes (FWSDK_STANDARD_KEY_BUFFER), NUL-terminated: the part up to and
 * including the first "://" is copied unchanged, a tail starting with '$'
 * is unscrambled (the '$' dropped), any other tail becomes '$' and its
 * scrambled text. The length written after the kept part (the '$'
 * included); -Err_Exceed when the result would not fit, or the negated Err
 * of a failure to get the standard key, out then holding "". out may be
 * url's own buffer. */
FWSDK_API int URL_Crypt(const char *url, char *out);

FWSDK_EXTERN_C_END

#endif /* FWSDK_URLCRYPT_H */
