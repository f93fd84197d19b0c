// Internal pieces of the scrambler and the Base64 codec shared between the
// foundation modules, with explicit output sizes for callers whose buffers
// differ from the 1,024 bytes the exported calls assume.
#pragma once

#include <cstddef>
#include <cstdint>

#include <fwsdk/Base.h>

namespace fwsdk {

constexpr size_t kStandardKeyLength = 256;

// Base64 length of count bytes without padding: ceil(4 * count / 3).
constexpr size_t base64_unpadded_length(size_t count) {
  return count / 3 * 4 + (count % 3 != 0 ? count % 3 + 1 : 0);
}

// Bytes Base64_ToData would write for these characters.
size_t base64_decoded_size(size_t count, const char *text);

// The standard key (256 bytes); 0, or the Err of the key file's failure,
// already reported through Error.
Err iStandardKey_Get(uint8_t key[kStandardKeyLength]);

// Scrambles length bytes of text into out (out_size bytes with the NUL):
// the scrambled length, or -Err. out holds "" on failure when out_size > 0.
int standard_key_crypt(const char *text, size_t length, char *out, size_t out_size);

// Unscrambles count characters into out (out_size bytes with the NUL): the
// plain length, or -Err; out holds "" on failure when out_size > 0. out may
// be the scrambled text's own buffer.
int standard_key_decrypt(const char *scrambled, size_t count, char *out, size_t out_size);

}  // namespace fwsdk
