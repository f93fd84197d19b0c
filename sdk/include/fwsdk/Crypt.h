/* RC4 and the standard-key scrambler of stored passwords.
 *
 * Passwords and password-carrying URLs are not kept readable in the SDK's
 * files: they are scrambled with RC4 under the standard key and written in
 * Base64 without padding, so a scrambled text is printable again and its
 * length is ceil(4n / 3) for n text bytes. Every scrambling starts from a
 * fresh key schedule, so equal texts scramble alike and each text can be
 * unscrambled alone. This keeps casual readers out; it is no protection
 * against anyone who holds the key.
 *
 * The standard key is 256 random bytes made once per user at first use and
 * kept in $XDG_CONFIG_HOME/<company>/standard.key (mode 0600), shared by
 * every program of the user. A key file that is present but unusable (wrong
 * size, owner or permissions, unreadable) makes the scrambling calls fail
 * with a report through Error; it is never replaced. */
#ifndef FWSDK_CRYPT_H
#define FWSDK_CRYPT_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

/* The RC4 permutation and its two indexes. */
typedef struct RC4State {
  uint32_t i;
  uint32_t j;
  int32_t S[256];
} RC4State;

/* The RC4 key schedule over key_length key bytes (repeated to 256);
 * i = j = 0 afterwards. A key of length 0 leaves the identity permutation. */
FWSDK_API void RC4_SetKey(size_t key_length, const void *key, RC4State *state);

/* XORs the next count keystream bytes onto input into output (which may be
 * input itself) and advances the state. A count of 0 does nothing. */
FWSDK_API void RC4_Crypt(size_t count, const void *input, RC4State *state, void *output);

/* The size of the buffers the scrambler writes: the SDK's text buffer. */
#define FWSDK_STANDARD_KEY_BUFFER 1024

/* Scrambles the text into out, a buffer of FWSDK_STANDARD_KEY_BUFFER
 * (1,024) bytes, NUL-terminated; the scrambled length. So texts of at most
 * 767 bytes fit; a longer one gives -Err_Exceed. A failure to get the
 * standard key gives its negated Err. On failure out holds "". An empty text
 * gives "". */
FWSDK_API int StandardKey_Crypt(const char *text, char *out);

/* Unscrambles a scrambled text into out, a buffer of
 * FWSDK_STANDARD_KEY_BUFFER (1,024) bytes, NUL-terminated; the plain length.
 * -Err_Exceed when the plain text and its NUL would not fit (more than 1,364
 * scrambled characters), or the negated Err of a failure to get the standard
 * key; out then holds "". Invalid Base64 or another key give garbage of the
 * same length, not an error. out may be the scrambled text's own buffer. */
FWSDK_API int StandardKey_Decrypt(const char *scrambled, char *out);

FWSDK_EXTERN_C_END

#endif /* FWSDK_CRYPT_H */
