// PStrings: one length byte (0-255), then that many characters, no NUL.
#include <fwsdk/OS.h>
#include <fwsdk/String.h>

#include <cstring>

namespace {

// Converts between length-prefixed and C strings, and copies, joins and compares the former. Byte
// 0 holds the length, so characters start at index 1. Both joins onto a PString go through append,
// which refuses an oversized result, while String_ToPString cuts its input instead.
constexpr int kPStringMax = 255;

// Appends n bytes to the PString unless the total would pass 255, in which
// case it is left unchanged and the result is -Err_Exceed.
int append(PString *pstring, const char *bytes, size_t n) {
  size_t length = pstring[0];
  // With 250 characters present, 5 more fit exactly and 6 are refused.
  if (length + n > kPStringMax) return -Err_Exceed;
  std::memmove(pstring + 1 + length, bytes, n);
  pstring[0] = static_cast<unsigned char>(length + n);
  return pstring[0];
}

inline const char *chars_of(const PString *pstring) {
  return reinterpret_cast<const char *>(pstring + 1);
}

}  // namespace

extern "C" {

FWSDK_API int String_ToPString(const char *text, PString *out) {
  size_t n = strnlen(text, kPStringMax);
  // The characters move before the length byte is written, so text and out may be the same buffer;
  // the reverse order would overwrite the first character.
  std::memmove(out + 1, text, n);
  out[0] = static_cast<unsigned char>(n);
  return static_cast<int>(n);
}

FWSDK_API int PString_ToString(const PString *pstring, char *out) {
  return String_CopyLength(pstring[0], chars_of(pstring), out);
}

FWSDK_API int String_CatPString(char *text, const PString *pstring) {
  size_t n = std::strlen(text);
  return static_cast<int>(n) + String_CopyLength(pstring[0], chars_of(pstring), text + n);
}

FWSDK_API int PString_Copy(const PString *source, PString *destination) {
  // The extra byte is the length itself: 3 characters move 4 bytes.
  std::memmove(destination, source, static_cast<size_t>(source[0]) + 1);
  return destination[0];
}

FWSDK_API PString *PString_Duplicate(const PString *pstring) {
  if (pstring == nullptr) return nullptr;
  auto *copy = static_cast<PString *>(Memory_New(static_cast<size_t>(pstring[0]) + 1));
  if (copy != nullptr) std::memcpy(copy, pstring, static_cast<size_t>(pstring[0]) + 1);
  return copy;
}

FWSDK_API int PString_Cat(PString *pstring, const PString *addition) {
  return append(pstring, chars_of(addition), addition[0]);
}

FWSDK_API int PString_CatString(PString *pstring, const char *text) {
  return append(pstring, text, std::strlen(text));
}

// Bytes compare as unsigned values, and a shared prefix leaves the decision to the lengths: "ab"
// against "abc" gives 2 - 3 = -1.
FWSDK_API int PString_Compare(const PString *a, const PString *b) {
  int common = a[0] < b[0] ? a[0] : b[0];
  for (int i = 1; i <= common; ++i)
    if (a[i] != b[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  return static_cast<int>(a[0]) - static_cast<int>(b[0]);
}

}  // extern "C"
