// Text comparison. Differences are taken between signed characters, and the
// case-insensitive forms fold ASCII letters only, whatever the locale.
#include <fwsdk/String.h>

namespace {

inline int fold_ascii(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

inline int signed_char(char c) { return static_cast<signed char>(c); }

// Compares at most n characters (n < 0: no limit).
int compare(int n, const char *a, const char *b, bool fold) {
  for (int i = 0; n < 0 || i < n; ++i) {
    int ca = signed_char(a[i]);
    int cb = signed_char(b[i]);
    if (fold) {
      ca = fold_ascii(ca);
      cb = fold_ascii(cb);
    }
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
  return 0;
}

}  // namespace

extern "C" {

FWSDK_API int String_Compare(const char *a, const char *b) { return compare(-1, a, b, false); }

FWSDK_API int String_CompareLength(int n, const char *a, const char *b) {
  return n <= 0 ? 0 : compare(n, a, b, false);
}

FWSDK_API int String_CompareInsensitive(const char *a, const char *b) {
  return compare(-1, a, b, true);
}

FWSDK_API int String_CompareLengthInsensitive(int n, const char *a, const char *b) {
  return n <= 0 ? 0 : compare(n, a, b, true);
}

}  // extern "C"
