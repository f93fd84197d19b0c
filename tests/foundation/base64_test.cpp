/*
 * Checks the Base64 and Base16 conversions against fixed tables and by round trips. The Base64
 * helpers encode and decode wrap each call in a buffer prefilled with a guard character and check
 * that the first position behind the result is untouched; the Base16 tests do the same with
 * buffers of their own. Encoding to Base64 ends the text with a NUL that the returned length
 * leaves out, while Base16 text and decoded data get none. Decoding does not reject input:
 * characters outside the alphabet are given a fixed value instead, and the tables pin down the
 * resulting bytes.
 */
#include <fwsdk/Base64.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// '#' is neither a Base64 nor a Base16 character, so encoded text cannot be mistaken for an
// untouched position.
constexpr char kGuard = '#';

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string &text) { return Bytes(text.begin(), text.end()); }

// A pad of 0 means no padding. Twice the data size plus 8 leaves room for the text, its NUL and a
// guard: one byte gives at most 4 characters in a buffer of 10.
std::string encode(const Bytes &data, int pad) {
  std::vector<char> out(data.size() * 2 + 8, kGuard);
  size_t length = Base64_FromData(data.size(), data.data(), pad, out.data());
  EXPECT_EQ(out[length], '\0');
  EXPECT_EQ(out[length + 1], kGuard) << "written past the NUL";
  return std::string(out.data(), length);
}

// No input gives more bytes than it has characters, even a single "Y" giving one, so a guard is
// left behind the data.
Bytes decode(const std::string &text) {
  Bytes out(text.size() + 8, static_cast<uint8_t>(kGuard));
  size_t count = Base64_ToData(text.size(), text.data(), out.data());
  EXPECT_EQ(out[count], static_cast<uint8_t>(kGuard)) << "written past the data";
  out.resize(count);
  return out;
}

struct EncodeCase {
  Bytes data;
  const char *plain;
  const char *padded;
};

// The single byte 'a' is 0x61, bits 01100001: the first six, 011000, are 24 or 'Y', and the other
// two filled with zeros, 010000, are 16 or 'Q'.
TEST(Base64Encode, TailsOfEveryLengthWithAndWithoutPadding) {
  const EncodeCase cases[] = {
      {bytes_of(""), "", ""},
      {bytes_of("a"), "YQ", "YQ=="},
      {bytes_of("ab"), "YWI", "YWI="},
      {bytes_of("abc"), "YWJj", "YWJj"},
      {bytes_of("abcd"), "YWJjZA", "YWJjZA=="},
      {bytes_of("abcde"), "YWJjZGU", "YWJjZGU="},
      {{0xFB, 0xFF}, "+/8", "+/8="},
      {{0x00, 0x00, 0x00}, "AAAA", "AAAA"},
      {{0xFF, 0xFF, 0xFF, 0xFF}, "/////w", "/////w=="},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.padded);
    EXPECT_EQ(encode(c.data, 0), c.plain);
    EXPECT_EQ(encode(c.data, '='), c.padded);
  }
  // The pad is whatever character is passed, not just '='.
  EXPECT_EQ(encode(bytes_of("a"), '.'), "YQ..");
}

struct DecodeCase {
  const char *text;
  Bytes data;
};

// The 255 is not cut to six bits. In "A*" the second byte-half comes from 255 >> 4, giving 0x0F,
// and in "AAA*" it fills the whole third byte with 0xFF.
TEST(Base64Decode, TailsPaddingAndCharactersOutsideTheAlphabet) {
  const DecodeCase cases[] = {
      {"", {}},
      {"====", {}},
      {"YQ==", bytes_of("a")},
      {"YQ=", bytes_of("a")},
      {"YQ", bytes_of("a")},
      {"YWI=", bytes_of("ab")},
      {"YWI", bytes_of("ab")},
      {"YWJj", bytes_of("abc")},
      {"YWJjZA", bytes_of("abcd")},
      {"YWJjZGU", bytes_of("abcde")},
      // A 3-character tail whose last character has bits beyond two bytes
      // gives a third byte (J = 9: its low bits 01 become 0x40).
      {"YWJ", {'a', 'b', 0x40}},
      // A single character still gives one byte.
      {"Y", {0x60}},
      {"YWJjZ", {'a', 'b', 'c', 0x64}},
      // The URL-safe forms decode like '+' and '/'.
      {"+/8", {0xFB, 0xFF}},
      {"-_8", {0xFB, 0xFF}},
      {"-/8=", {0xFB, 0xFF}},
      // Outside the alphabet a character counts as 255.
      {"*A==", {0xFC}},
      {"A*", {0x0F}},
      {"AA*A", {0x00, 0x3F, 0xC0}},
      {"AAA*", {0x00, 0x00, 0xFF}},
      // Only trailing '=' are dropped; one inside counts as 255.
      {"YQ==YQ", {0x61, 0x3F, 0xFF, 0x61}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decode(c.text), c.data);
  }
}

TEST(Base64Decode, CountBoundsTheTextAndOutMayBeTheText) {
  // Only count characters are read: the rest of the text is not looked at.
  uint8_t out[8];
  EXPECT_EQ(Base64_ToData(2, "YQ==YWJj", out), 1u);
  EXPECT_EQ(out[0], 'a');
  // Decoding in place works because each group of four characters becomes three bytes, so writing
  // does not overtake reading. No NUL is added, hence the comparison by length.
  char text[] = "YWJjZGVm";
  EXPECT_EQ(Base64_ToData(8, text, text), 6u);
  EXPECT_EQ(std::memcmp(text, "abcdef", 6), 0);
}

TEST(Base64, EveryByteValueRoundTripsAtEveryTailLength) {
  Bytes all(256);
  for (int n = 0; n < 256; ++n) all[static_cast<size_t>(n)] = static_cast<uint8_t>(255 - n);
  // 254, 255 and 256 leave remainders 2, 0 and 1 when divided by 3, so long data meets each kind
  // of tail too.
  for (size_t length : {0u, 1u, 2u, 3u, 4u, 5u, 254u, 255u, 256u}) {
    SCOPED_TRACE(length);
    Bytes data(all.begin(), all.begin() + static_cast<long>(length));
    std::string plain = encode(data, 0);
    // This is 4 * length / 3 rounded up: 1 byte gives 2 characters, 2 give 3 and 3 give 4.
    EXPECT_EQ(plain.size(), (4 * length + 2) / 3);
    EXPECT_EQ(decode(plain), data);
    std::string padded = encode(data, '=');
    EXPECT_EQ(padded.size() % 4, 0u);
    EXPECT_EQ(decode(padded), data);
  }
}

TEST(Base16, EncodesLowerCaseWithoutNul) {
  const uint8_t data[] = {0x0A, 0xFF, 0x00, 0x9C};
  char out[12];
  std::memset(out, kGuard, sizeof out);
  EXPECT_EQ(Base16_FromData(2, data, out), 4u);
  // The fifth character is still the guard, which shows that no NUL follows the digits.
  EXPECT_EQ(std::string(out, 5), std::string("0aff") + kGuard);
  EXPECT_EQ(Base16_FromData(4, data, out), 8u);
  EXPECT_EQ(std::string(out, 8), "0aff009c");
  EXPECT_EQ(Base16_FromData(0, data, out), 0u);
}

// The count is half the text length rounded down. Each digit is converted on its own, so in "g1"
// only the high half becomes 0 and the byte is 0x01.
TEST(Base16, DecodesPairsOfEitherCase) {
  const struct {
    const char *text;
    Bytes data;
  } cases[] = {
      {"0AfF", {0x0A, 0xFF}},
      {"0aff", {0x0A, 0xFF}},
      {"0Af", {0x0A}},  // an odd last character is ignored
      {"", {}},
      {"7", {}},
      {"zz", {0x00}},  // other characters count as 0
      {"g1", {0x01}},
      {"1 ", {0x10}},
      {"DEADbeef", {0xDE, 0xAD, 0xBE, 0xEF}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    Bytes out(8, static_cast<uint8_t>(kGuard));
    size_t count = Base16_ToData(std::strlen(c.text), c.text, out.data());
    EXPECT_EQ(count, c.data.size());
    EXPECT_EQ(out[count], static_cast<uint8_t>(kGuard));
    out.resize(count);
    EXPECT_EQ(out, c.data);
  }
}

}  // namespace
