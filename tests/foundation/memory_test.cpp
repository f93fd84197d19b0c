/*
 * Pins down the edge behaviour of the memory and OS helpers on small local buffers: overlap,
 * signed comparison, zero filling, cut-off text and short delays. The copy, compare and set calls
 * take the byte count before the pointers, and a copy names its source before its destination.
 */
#include <fwsdk/OS.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

namespace {

// A plain forward byte loop would reread bytes it had just written and turn the first case into
// "ababab".
TEST(Memory, CopyHandlesOverlapAsThroughATemporary) {
  char bytes[] = "abcdef";
  Memory_Copy(4, bytes, bytes + 2);
  EXPECT_STREQ(bytes, "ababcd");
  char back[] = "abcdef";
  Memory_Copy(4, back + 2, back);
  EXPECT_STREQ(back, "cdefef");
}

TEST(Memory, CompareTakesBytesAsSignedCharacters) {
  const unsigned char a[] = {0x80};
  const unsigned char b[] = {0x01};
  // As a signed character 0x80 is -128, so it sorts below 1. memcmp, which compares unsigned
  // bytes, would give the opposite order.
  EXPECT_LT(Memory_Compare(1, a, b), 0);
  EXPECT_GT(Memory_Compare(1, b, a), 0);
  EXPECT_EQ(Memory_Compare(3, "abc", "abd"), 'c' - 'd');
  EXPECT_EQ(Memory_Compare(0, "x", "y"), 0);
}

TEST(Memory, ReallocZeroKeepsOldBytesAndZeroesTheNewOnes) {
  auto *block = static_cast<unsigned char *>(Memory_New(4));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "\x11\x22\x33\x44", 4);
  block = static_cast<unsigned char *>(Memory_ReallocZero(block, 4, 8));
  ASSERT_NE(block, nullptr);
  const unsigned char expected[] = {0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(block, expected, 8), 0);
  Memory_Delete(block);
}

TEST(Memory, NewZeroSetAndDeleteNull) {
  auto *block = static_cast<unsigned char *>(Memory_NewZero(16));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], 0);
  Memory_Set(0x1AB, 16, block);  // only the low byte counts
  for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], 0xAB);
  Memory_Delete(block);
  Memory_Delete(nullptr);
}

TEST(OSValues, EndianIsLittle) { EXPECT_EQ(OS_GetProcessorEndian(), 0); }

TEST(OSValues, SprintfFormatsAndRefusesToOverflow) {
  char buffer[OS_TEXT_BUFFER_SIZE + 16];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(OS_sprintf(buffer, "%s-%d", "abc", 42), 6);
  EXPECT_STREQ(buffer, "abc-42");
  std::string big(3000, 'y');
  std::memset(buffer, '#', sizeof buffer);
  // A result below zero is an error code, not a length. The buffer still receives the part that
  // fits, with its terminator.
  EXPECT_EQ(OS_sprintf(buffer, "%s", big.c_str()), -Err_Exceed);
  EXPECT_EQ(std::strlen(buffer), static_cast<size_t>(OS_TEXT_BUFFER_SIZE - 1));
  EXPECT_EQ(buffer[OS_TEXT_BUFFER_SIZE], '#');  // nothing written past the buffer
}

TEST(OSValues, DelaySleepsWholeMilliseconds) {
  auto start = std::chrono::steady_clock::now();
  // The argument is in seconds, so this is 1.5 ms, of which only the whole millisecond is
  // required. Zero and negative delays just have to return.
  OS_Delay(0.0015f);
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(1));
  OS_Delay(0.0f);
  OS_Delay(-1.0f);
}

}  // namespace
