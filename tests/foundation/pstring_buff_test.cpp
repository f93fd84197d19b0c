/*
 * Checks two kinds of text: PString, whose first byte holds the length, and StringBuff, a buffer
 * that grows on the heap. The PString tests cover conversion, the limit of 255 characters and the
 * ordering. The StringBuff tests follow length and capacity through appends and copies, including
 * sources that lie inside the buffer's own text, and fix what null arguments do. Texts handed out
 * as copies belong to the caller and are released with Memory_Delete.
 */
#include <fwsdk/OS.h>
#include <fwsdk/String.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The characters start after the length byte and need no terminator, so the length is passed on
// explicitly.
std::string text_of(const PString *p) {
  return std::string(reinterpret_cast<const char *>(p + 1), p[0]);
}

TEST(PString, ConvertsBothWays) {
  // 256 is the largest size a PString can need: one length byte and 255 characters.
  PString p[256];
  EXPECT_EQ(String_ToPString("hello", p), 5);
  EXPECT_EQ(p[0], 5);
  char out[300];
  EXPECT_EQ(PString_ToString(p, out), 5);
  EXPECT_STREQ(out, "hello");
  char text[300] = "say ";
  // The result is the length of the whole text, 4 + 5 = 9, not the number of characters added.
  EXPECT_EQ(String_CatPString(text, p), 9);
  EXPECT_STREQ(text, "say hello");

  std::string long_text(300, 'x');
  // The length byte cannot hold 300, so the text is cut at 255.
  EXPECT_EQ(String_ToPString(long_text.c_str(), p), 255);
  EXPECT_EQ(text_of(p), std::string(255, 'x'));

  PString copy[256];
  EXPECT_EQ(PString_Copy(p, copy), 255);
  // Comparing all 256 bytes is valid because the text fills the array; after a shorter text the
  // tail would be unset.
  EXPECT_EQ(std::memcmp(copy, p, 256), 0);
  PString *dup = PString_Duplicate(p);
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(std::memcmp(dup, p, 256), 0);
  Memory_Delete(dup);
}

TEST(PString, CatLeavesItUnchangedWhenTooLong) {
  PString a[256], b[256];
  String_ToPString(std::string(200, 'a').c_str(), a);
  String_ToPString(std::string(200, 'b').c_str(), b);
  PString before[256];
  std::memcpy(before, a, sizeof a);
  // 200 + 200 does not fit in 255. The error comes back negated, so it cannot be mistaken for a
  // length.
  EXPECT_EQ(PString_Cat(a, b), -Err_Exceed);
  EXPECT_EQ(std::memcmp(a, before, sizeof a), 0);
  // 56 more would make 256, one too many; the 55 further down reach exactly 255.
  EXPECT_EQ(PString_CatString(a, std::string(56, 'c').c_str()), -Err_Exceed);
  EXPECT_EQ(std::memcmp(a, before, sizeof a), 0);

  EXPECT_EQ(PString_CatString(a, std::string(55, 'c').c_str()), 255);
  EXPECT_EQ(text_of(a), std::string(200, 'a') + std::string(55, 'c'));
  PString small[256], tail[256];
  String_ToPString("ab", small);
  String_ToPString("cd", tail);
  EXPECT_EQ(PString_Cat(small, tail), 4);
  EXPECT_EQ(text_of(small), "abcd");
}

TEST(PString, CompareUsesUnsignedBytesThenLengths) {
  struct Case {
    const char *a;
    const char *b;
    // The difference of the first unequal bytes, or of the lengths when one text starts with the
    // other: "ab" against "abcd" gives 2 - 4 = -2. Bytes are unsigned, so 0xE9 against 'a' gives
    // 233 - 97 = 136, where signed bytes would give a negative result.
    int expected;
  } cases[] = {
      {"abc", "abc", 0}, {"abc", "abd", 'c' - 'd'}, {"abc", "ab", 1},        {"ab", "abcd", -2},
      {"", "", 0},       {"\xE9", "a", 0xE9 - 'a'}, {"b", "abc", 'b' - 'a'},
  };
  for (const Case &c : cases) {
    PString a[256], b[256];
    String_ToPString(c.a, a);
    String_ToPString(c.b, b);
    EXPECT_EQ(PString_Compare(a, b), c.expected) << c.a << " / " << c.b;
  }
}

TEST(StringBuffTest, NewKeepsTextCapacityAndUserValue) {
  StringBuff *b = StringBuff_New("abc", 10, 77);
  ASSERT_NE(b, nullptr);
  // 3 characters, 10 spare and the terminator make 14.
  EXPECT_EQ(b->capacity, 14);
  EXPECT_EQ(StringBuff_Length(b), 3);
  EXPECT_STREQ(StringBuff_String(b), "abc");
  EXPECT_EQ(b->user_value, 77);
  StringBuff *d = StringBuff_Duplicate(b);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(StringBuff_String(d), "abc");
  EXPECT_EQ(d->user_value, 77);
  EXPECT_EQ(StringBuff_Delete(d), Err_None);
  char *dup = StringBuff_DupString(b);
  EXPECT_STREQ(dup, "abc");
  Memory_Delete(dup);
  // The last use of b: from here on the test handles only the returned text and does not delete
  // the buffer.
  char *owned = StringBuff_ToString(b);
  EXPECT_STREQ(owned, "abc");
  Memory_Delete(owned);

  StringBuff *empty = StringBuff_New(nullptr, 0, 0);
  ASSERT_NE(empty, nullptr);
  // Even without text or spare room there is one byte for the terminator.
  EXPECT_EQ(empty->capacity, 1);
  EXPECT_STREQ(StringBuff_String(empty), "");
  StringBuff_Delete(empty);
}

TEST(StringBuffTest, GrowsToExactlyWhatItNeeds) {
  StringBuff *b = StringBuff_New("ab", 0, 0);
  ASSERT_NE(b, nullptr);
  std::string expected = "ab";
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(StringBuff_AppendChar('a' + i % 26, b), Err_None);
    expected += static_cast<char>('a' + i % 26);
    ASSERT_EQ(StringBuff_Length(b), static_cast<int>(expected.size()));
  }
  // 2 + 300 characters and the terminator give 303; growth leaves no spare room.
  EXPECT_EQ(b->capacity, static_cast<int>(expected.size()) + 1);
  EXPECT_EQ(std::string(StringBuff_String(b)), expected);

  EXPECT_EQ(StringBuff_AppendString("-tail", b), Err_None);
  expected += "-tail";
  EXPECT_EQ(std::string(StringBuff_String(b)), expected);
  EXPECT_EQ(b->capacity, b->length + 1);

  EXPECT_EQ(StringBuff_CopyString("short", b), Err_None);
  EXPECT_STREQ(StringBuff_String(b), "short");
  EXPECT_EQ(StringBuff_Length(b), 5);
  // Copying also shrinks the buffer, here from 308 bytes to 6.
  EXPECT_EQ(b->capacity, 6);

  StringBuff *other = StringBuff_New("xyz", 0, 0);
  // The source comes first and the target second, as in the other append and copy calls.
  EXPECT_EQ(StringBuff_Append(other, b), Err_None);
  EXPECT_STREQ(StringBuff_String(b), "shortxyz");
  EXPECT_EQ(StringBuff_Copy(other, b), Err_None);
  EXPECT_STREQ(StringBuff_String(b), "xyz");
  StringBuff_Delete(other);
  StringBuff_Delete(b);
}

TEST(StringBuffTest, SourcesInsideItsOwnText) {
  StringBuff *b = StringBuff_New("abcdef", 0, 0);
  ASSERT_NE(b, nullptr);
  // Source and target share storage here. Growing may move the text, so the old bytes must stay
  // readable until they have been copied.
  EXPECT_EQ(StringBuff_Append(b, b), Err_None);
  EXPECT_STREQ(StringBuff_String(b), "abcdefabcdef");
  EXPECT_EQ(StringBuff_AppendString(StringBuff_String(b) + 9, b), Err_None);
  EXPECT_STREQ(StringBuff_String(b), "abcdefabcdefdef");
  // The source overlaps its destination: the last 12 of 15 characters move to the front.
  EXPECT_EQ(StringBuff_CopyString(StringBuff_String(b) + 3, b), Err_None);
  EXPECT_STREQ(StringBuff_String(b), "defabcdefdef");
  EXPECT_EQ(StringBuff_Length(b), 12);
  StringBuff_Delete(b);
}

TEST(StringBuffTest, NullArgumentsAreLeftAlone) {
  EXPECT_EQ(StringBuff_Delete(nullptr), Err_Invalid);
  EXPECT_EQ(StringBuff_String(nullptr), nullptr);
  EXPECT_EQ(StringBuff_Length(nullptr), 0);
  EXPECT_EQ(StringBuff_DupString(nullptr), nullptr);
  EXPECT_EQ(StringBuff_Duplicate(nullptr), nullptr);
  EXPECT_EQ(StringBuff_ToString(nullptr), nullptr);
  EXPECT_NE(StringBuff_AppendString("x", nullptr), Err_None);
  EXPECT_NE(StringBuff_AppendChar('x', nullptr), Err_None);
  StringBuff *b = StringBuff_New("keep", 0, 0);
  ASSERT_NE(b, nullptr);
  // A null source succeeds and changes nothing, while a null target above is an error.
  EXPECT_EQ(StringBuff_AppendString(nullptr, b), Err_None);
  EXPECT_EQ(StringBuff_CopyString(nullptr, b), Err_None);
  EXPECT_EQ(StringBuff_Append(nullptr, b), Err_None);
  // Appending a zero adds nothing; otherwise the length would count a terminator as text.
  EXPECT_EQ(StringBuff_AppendChar(0, b), Err_None);
  EXPECT_STREQ(StringBuff_String(b), "keep");
  EXPECT_EQ(StringBuff_Length(b), 4);
  StringBuff_Delete(b);
}

}  // namespace
