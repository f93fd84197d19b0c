/*
 * Checks the byte classification and conversion functions against fixed expectations. The class
 * queries are folded into one bit mask per byte, so a single comparison also catches a class that
 * should not be set. Case and hex conversions are then run over whole ranges, and start-up is
 * repeated to show that it leaves the results alone.
 */
#include <fwsdk/String.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// The class bits of a byte as the Char_Is* functions report them.
int class_bits(int c) {
  return (Char_IsWhite(c) ? CharClass_White : 0) | (Char_IsDigit(c) ? CharClass_Digit : 0) |
         (Char_IsAlpha(c) ? CharClass_Alpha : 0) | (Char_IsLower(c) ? CharClass_Lower : 0) |
         (Char_IsHex(c) ? CharClass_Hex : 0) | (Char_IsPunct(c) ? CharClass_Punct : 0) |
         (Char_IsEscaped(c) ? CharClass_Escaped : 0);
}

// Deliberately run without Types_Init first: the tables serve before start-up.
TEST(CharTypes, ClassBitsOfChosenBytes) {
  const int W = CharClass_White, D = CharClass_Digit, A = CharClass_Alpha, L = CharClass_Lower,
            H = CharClass_Hex, P = CharClass_Punct, E = CharClass_Escaped;
  // Letters carry several bits: 'a' is alpha, lower and hex, 'g' loses hex, 'A' loses lower.
  struct Case {
    int c;
    int bits;
  } cases[] = {
      {' ', W | E}, {'\t', W | E},    {'\r', W | E},    {'\n', W | E}, {';', E},     {'/', E},
      {'?', E},     {':', E},         {'@', E},         {'&', E},      {'=', E},     {'%', P},
      {'$', P},     {'"', P},         {'\\', P},        {'<', P},      {'_', P},     {'0', D | H},
      {'9', D | H}, {'a', A | L | H}, {'f', A | L | H}, {'g', A | L},  {'A', A | H}, {'Z', A},
      {0xE9, E},    {0xC9, E},        {0x80, E},        {0xFF, E},     {0, E},       {0x1F, E},
      {0x7F, 0},    {'~', 0},         {'[', 0},
  };
  for (const Case &c : cases) EXPECT_EQ(class_bits(c.c), c.bits) << "byte " << c.c;
}

TEST(CharTypes, OnlyTheLowByteCounts) {
  EXPECT_EQ(Char_IsDigit('5' + 256), 1);
  EXPECT_EQ(Char_IsEscaped(static_cast<signed char>('\xE9')), 1);
  // As a signed char this is -55, whose low byte is 0xC9; being outside ASCII it keeps its case.
  EXPECT_EQ(Char_ToLower(static_cast<signed char>('\xC9')), 0xC9);
}

TEST(CharTypes, CaseAndHexMapsCoverAsciiOnly) {
  for (int c = 0; c < 256; ++c) {
    bool upper = c >= 'A' && c <= 'Z';
    bool lower = c >= 'a' && c <= 'z';
    EXPECT_EQ(Char_ToLower(c), upper ? c + 32 : c) << c;
    EXPECT_EQ(Char_ToUpper(c), lower ? c - 32 : c) << c;
    EXPECT_EQ(Char_IsUpper(c), upper ? 1 : 0) << c;
  }
  const char *digits = "0123456789abcdef";
  for (int v = 0; v < 16; ++v) {
    EXPECT_EQ(HexVal_ToChar(v), digits[v]);
    EXPECT_EQ(Char_ToHexVal(digits[v]), v);
    EXPECT_EQ(Char_ToHexVal(Char_ToUpper(digits[v])), v);
  }
  // A character that is no hex digit gives 0, the same as '0', so the result alone cannot tell
  // them apart.
  EXPECT_EQ(Char_ToHexVal('g'), 0);
  EXPECT_EQ(Char_ToHexVal(0xE9), 0);
}

TEST(CharTypes, InitTwiceChangesNothing) {
  Types_Init();
  Types_Init();
  EXPECT_EQ(class_bits(' '), CharClass_White | CharClass_Escaped);
  EXPECT_EQ(Char_ToUpper('q'), 'Q');
}

}  // namespace
