// RC4: the key schedule over the key bytes repeated to 256, then the
// keystream generator, with the permutation held in 32-bit words.
#include <fwsdk/Crypt.h>

#include <cstdint>

extern "C" {

FWSDK_API void RC4_SetKey(size_t key_length, const void *key, RC4State *state) {
  for (int n = 0; n < 256; ++n) state->S[n] = n;
  state->i = 0;
  state->j = 0;
  // Without key bytes there is nothing to mix in (and nothing to repeat).
  if (key_length == 0) return;
  const uint8_t *bytes = static_cast<const uint8_t *>(key);
  uint32_t j = 0;
  for (uint32_t n = 0; n < 256; ++n) {
    j = (j + static_cast<uint32_t>(state->S[n]) + bytes[n % key_length]) & 0xFF;
    int32_t swap = state->S[n];
    state->S[n] = state->S[j];
    state->S[j] = swap;
  }
}

FWSDK_API void RC4_Crypt(size_t count, const void *input, RC4State *state, void *output) {
  const uint8_t *in = static_cast<const uint8_t *>(input);
  uint8_t *out = static_cast<uint8_t *>(output);
  uint32_t i = state->i;
  uint32_t j = state->j;
  int32_t *S = state->S;
  for (size_t n = 0; n < count; ++n) {
    i = (i + 1) & 0xFF;
    j = (j + static_cast<uint32_t>(S[i])) & 0xFF;
    int32_t swap = S[i];
    S[i] = S[j];
    S[j] = swap;
    out[n] = static_cast<uint8_t>(in[n] ^ static_cast<uint8_t>(S[(S[i] + S[j]) & 0xFF]));
  }
  state->i = i;
  state->j = j;
}

}  // extern "C"
