// The standard-key scrambler: RC4 under a fresh key schedule of the user's
// standard key, then Base64 without padding (and back). The key is read from
// its file at every call, so every process sees the one key on disk and
// nothing is cached that could go stale.
#include <fwsdk/Base64.h>
#include <fwsdk/Crypt.h>
#include <fwsdk/Error.h>

#include <cstring>
#include <string>

#include "foundation/scramble_internal.h"
#include "platform/standard_key.h"

static_assert(fwsdk::kStandardKeyLength == fwplat::kStandardKeySize, "one key size");

namespace fwsdk {
namespace {

// Bytes scrambled per round: a multiple of 3, so the Base64 of the rounds
// joins into the Base64 of the whole text.
constexpr size_t kRoundBytes = 768;

int failed(char *out, size_t out_size, Err error) {
  if (out_size > 0) out[0] = '\0';
  return -error;
}

// A fresh RC4 state under the standard key; the key copy is wiped at once.
Err start_state(RC4State *state) {
  uint8_t key[kStandardKeyLength];
  Err error = iStandardKey_Get(key);
  if (error == Err_None) RC4_SetKey(sizeof key, key, state);
  explicit_bzero(key, sizeof key);
  return error;
}

}  // namespace

Err iStandardKey_Get(uint8_t key[kStandardKeyLength]) {
  std::string path;
  std::string problem;
  int error = fwplat::standard_key(key, &path, &problem);
  if (error != 0) {
    Error("standard key file \"%s\" %s (error %d)", path.c_str(), problem.c_str(), error);
    explicit_bzero(key, kStandardKeyLength);
  }
  return error;
}

int standard_key_crypt(const char *text, size_t length, char *out, size_t out_size) {
  size_t scrambled = base64_unpadded_length(length);
  if (scrambled >= out_size) return failed(out, out_size, Err_Exceed);
  RC4State state;
  Err error = start_state(&state);
  if (error != Err_None) return failed(out, out_size, error);
  uint8_t round[kRoundBytes];
  size_t written = 0;
  for (size_t done = 0; done < length; done += kRoundBytes) {
    size_t count = length - done < kRoundBytes ? length - done : kRoundBytes;
    RC4_Crypt(count, text + done, &state, round);
    written += Base64_FromData(count, round, 0, out + written);
  }
  out[written] = '\0';
  explicit_bzero(round, sizeof round);
  explicit_bzero(&state, sizeof state);
  return static_cast<int>(written);
}

int standard_key_decrypt(const char *scrambled, size_t count, char *out, size_t out_size) {
  size_t length = base64_decoded_size(count, scrambled);
  if (length >= out_size) return failed(out, out_size, Err_Exceed);
  RC4State state;
  Err error = start_state(&state);
  if (error != Err_None) return failed(out, out_size, error);
  Base64_ToData(count, scrambled, out);
  RC4_Crypt(length, out, &state, out);
  out[length] = '\0';
  explicit_bzero(&state, sizeof state);
  return static_cast<int>(length);
}

}  // namespace fwsdk

extern "C" {

FWSDK_API int StandardKey_Crypt(const char *text, char *out) {
  return fwsdk::standard_key_crypt(text, std::strlen(text), out, FWSDK_STANDARD_KEY_BUFFER);
}

FWSDK_API int StandardKey_Decrypt(const char *scrambled, char *out) {
  return fwsdk::standard_key_decrypt(scrambled, std::strlen(scrambled), out,
                                     FWSDK_STANDARD_KEY_BUFFER);
}

}  // extern "C"
