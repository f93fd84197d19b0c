// Character tables: class bits, to-lower, to-upper and hexadecimal value, each
// indexed by the unsigned byte value. The tables are built at compile time, so
// they are valid before start-up and never written afterwards; Types_Init is
// kept as the start-up entry point and has nothing left to do.
#include <fwsdk/String.h>

#include <array>

namespace {

using Table = std::array<unsigned char, 256>;

constexpr bool in_set(int c, const char *set) {
  for (; *set != '\0'; ++set)
    if (static_cast<unsigned char>(*set) == c) return true;
  return false;
}

constexpr bool is_upper_ascii(int c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower_ascii(int c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_digit_ascii(int c) { return c >= '0' && c <= '9'; }

constexpr Table build_classes() {
  Table t{};
  for (int c = 0; c < 256; ++c) {
    // Only the white characters and the URL-reserved ones stand apart: the
    // white ones carry exactly White and Escaped, the reserved ones exactly
    // Escaped.
    int bits = 0;
    if (in_set(c, " \t\r\n")) bits |= CharClass_White | CharClass_Escaped;
    if (is_digit_ascii(c)) bits |= CharClass_Digit | CharClass_Hex;
    if (is_upper_ascii(c) || is_lower_ascii(c)) bits |= CharClass_Alpha;
    if (is_lower_ascii(c)) bits |= CharClass_Lower;
    if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) bits |= CharClass_Hex;
    if (in_set(c, "$-_.+!*'(),<>#%\"\\")) bits |= CharClass_Punct;
    if (c < 32 || c >= 128 || in_set(c, ";/?:@&=")) bits |= CharClass_Escaped;
    t[c] = static_cast<unsigned char>(bits);
  }
  return t;
}

constexpr Table build_lower() {
  Table t{};
  for (int c = 0; c < 256; ++c)
    t[c] = static_cast<unsigned char>(is_upper_ascii(c) ? c + ('a' - 'A') : c);
  return t;
}

constexpr Table build_upper() {
  Table t{};
  for (int c = 0; c < 256; ++c)
    t[c] = static_cast<unsigned char>(is_lower_ascii(c) ? c - ('a' - 'A') : c);
  return t;
}

constexpr Table build_hex_values() {
  Table t{};
  for (int c = 0; c < 256; ++c) {
    if (is_digit_ascii(c))
      t[c] = static_cast<unsigned char>(c - '0');
    else if (c >= 'a' && c <= 'f')
      t[c] = static_cast<unsigned char>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      t[c] = static_cast<unsigned char>(c - 'A' + 10);
  }
  return t;
}

constexpr Table char_classes = build_classes();
constexpr Table char_lower = build_lower();
constexpr Table char_upper = build_upper();
constexpr Table char_hex_values = build_hex_values();

static_assert(char_classes[' '] == (CharClass_White | CharClass_Escaped), "white bits");
static_assert(char_classes[';'] == CharClass_Escaped, "reserved bits");

inline int byte_of(int c) { return c & 0xFF; }
inline int has_class(int c, int bits) { return (char_classes[byte_of(c)] & bits) != 0 ? 1 : 0; }

}  // namespace

extern "C" {

FWSDK_API void Types_Init(void) {}

FWSDK_API int Char_IsWhite(int c) { return has_class(c, CharClass_White); }
FWSDK_API int Char_IsDigit(int c) { return has_class(c, CharClass_Digit); }
FWSDK_API int Char_IsAlpha(int c) { return has_class(c, CharClass_Alpha); }
FWSDK_API int Char_IsLower(int c) { return has_class(c, CharClass_Lower); }
FWSDK_API int Char_IsUpper(int c) {
  int bits = char_classes[byte_of(c)];
  return (bits & CharClass_Alpha) != 0 && (bits & CharClass_Lower) == 0 ? 1 : 0;
}
FWSDK_API int Char_IsHex(int c) { return has_class(c, CharClass_Hex); }
FWSDK_API int Char_IsPunct(int c) { return has_class(c, CharClass_Punct); }
FWSDK_API int Char_IsEscaped(int c) { return has_class(c, CharClass_Escaped); }
FWSDK_API int Char_ToLower(int c) { return char_lower[byte_of(c)]; }
FWSDK_API int Char_ToUpper(int c) { return char_upper[byte_of(c)]; }
FWSDK_API int Char_ToHexVal(int c) { return char_hex_values[byte_of(c)]; }
FWSDK_API int HexVal_ToChar(int value) { return "0123456789abcdef"[value & 0x0F]; }

}  // extern "C"
