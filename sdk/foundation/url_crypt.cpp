// Scrambling of URL tails: everything after the first "://" is toggled
// between plain and '$' followed by its scrambled text.
#include <fwsdk/Crypt.h>
#include <fwsdk/URLCrypt.h>

#include <cstring>

#include "foundation/scramble_internal.h"

namespace {

// Length of the part kept readable: up to and including the first "://",
// 0 when there is none.
size_t iURL_KeptLength(const char *url) {
  const char *mark = std::strstr(url, "://");
  return mark == nullptr ? 0 : static_cast<size_t>(mark - url) + 3;
}

}  // namespace

extern "C" {

FWSDK_API int URL_IsCrypt(const char *url) { return url[iURL_KeptLength(url)] == '$' ? 1 : 0; }

FWSDK_API int URL_Crypt(const char *url, char *out) {
  constexpr size_t kSize = FWSDK_STANDARD_KEY_BUFFER;
  // Built apart so that out may be url's own buffer.
  char result[kSize];
  size_t kept = iURL_KeptLength(url);
  const char *tail = url + kept;
  int length;
  if (kept + 1 >= kSize) {
    length = -Err_Exceed;
  } else if (tail[0] == '$') {
    length = fwsdk::standard_key_decrypt(tail + 1, std::strlen(tail + 1), result + kept,
                                         kSize - kept);
  } else {
    result[kept] = '$';
    length = fwsdk::standard_key_crypt(tail, std::strlen(tail), result + kept + 1,
                                       kSize - kept - 1);
    if (length >= 0) ++length;
  }
  if (length < 0) {
    out[0] = '\0';
  } else {
    std::memcpy(result, url, kept);
    std::memcpy(out, result, kept + static_cast<size_t>(length) + 1);
  }
  explicit_bzero(result, sizeof result);
  return length;
}

}  // extern "C"
