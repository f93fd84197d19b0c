// Scrambling of URL tails: everything after the first "://" is toggled
// between plain and '$' followed by its scrambled text. The readable part
// in front ends where the URL module finds the authority.
#include <fwsdk/Crypt.h>
#include <fwsdk/URL.h>

#include <cstring>

#include "foundation/scramble_internal.h"
#include "net/url_internal.h"

extern "C" {

FWSDK_API int URL_IsCrypt(const char *url) {
  return url[fwsdk::url_authority_offset(url)] == '$' ? 1 : 0;
}

FWSDK_API int URL_Crypt(const char *url, char *out) {
  constexpr size_t kSize = FWSDK_STANDARD_KEY_BUFFER;
  // Built apart so that out may be url's own buffer.
  char result[kSize];
  size_t kept = fwsdk::url_authority_offset(url);
  const char *tail = url + kept;
  int length;
  if (kept + 1 >= kSize) {
    length = -Err_Exceed;
  } else if (tail[0] == '$') {
    length =
        fwsdk::standard_key_decrypt(tail + 1, std::strlen(tail + 1), result + kept, kSize - kept);
  } else {
    result[kept] = '$';
    length =
        fwsdk::standard_key_crypt(tail, std::strlen(tail), result + kept + 1, kSize - kept - 1);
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
