// The size filter: read limits, counted writes and handing the stream below
// back.
#include <fwsdk/Stream.h>
#include <gtest/gtest.h>

#include <string>

#include "foundation/test_streams.h"

using fwtest::ScriptStream;

// The limit of 6 is spent across calls: the first read takes 4 bytes, the second asks for 16 and
// gets the remaining 2, and the third gets Err_Exceed with a count of 0. Writes don't draw on the
// limit.
TEST(SizeStreamTest, ReadsStopAtTheLimit) {
  ScriptStream *below = ScriptStream::create({{fwtest::Step{Err_None, "0123456789"}}});
  Stream *size = SizeStream_New(6, below->stream());
  ASSERT_NE(size, nullptr);
  char buffer[16];
  uint32_t count = 0;
  EXPECT_EQ(Stream_Read(size, 4, buffer, &count), Err_None);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(Stream_Read(size, 16, buffer, &count), Err_None);
  EXPECT_EQ(std::string(buffer, count), "45");
  EXPECT_EQ(Stream_Read(size, 16, buffer, &count), Err_Exceed);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Stream_Write(size, 3, "abc", &count), Err_None);
  EXPECT_EQ(Stream_FindType(size, ScriptStream::kType), below->stream());
  // Remaining starts at 9 so that the 0 checked below must have come from the call.
  uint32_t read = 0, left = 9, written = 0;
  Stream *back = nullptr;
  EXPECT_EQ(SizeStream_Remove(size, &read, &left, &written, &back), Err_None);
  EXPECT_EQ(read, 6u);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(written, 3u);
  // Removing the filter hands the stream below back to the caller, who deletes that and no longer
  // the filter. The written text is checked first because the delete ends the sink's life.
  ASSERT_EQ(back, below->stream());
  EXPECT_EQ(below->written, "abc");
  Stream_Delete(back);
}

// With a limit of 0 the first read already fails, while both writes succeed and add up to 5 + 3 =
// 8.
TEST(SizeStreamTest, WithoutAStreamBelowWritesAreCounted) {
  Stream *size = SizeStream_New(0, nullptr);
  uint32_t count = 0;
  EXPECT_EQ(Stream_WriteSync(size, 5, "hello", &count), Err_None);
  EXPECT_EQ(Stream_Write(size, 3, "abc", &count), Err_None);
  char buffer[4];
  EXPECT_EQ(Stream_Read(size, 4, buffer, &count), Err_Exceed);
  EXPECT_EQ(Stream_FindType(size, ScriptStream::kType), nullptr);
  EXPECT_EQ(Stream_ReadAvail(size), -1);
  uint32_t written = 0;
  EXPECT_EQ(SizeStream_Remove(size, nullptr, nullptr, &written, nullptr), Err_None);
  EXPECT_EQ(written, 8u);
}

// A CRLF filter sits between the size filter and the source, so the flag turns true only if the
// whole chain is released.
TEST(SizeStreamTest, RemoveWithoutTheOutDropsTheStreamBelow) {
  bool deleted = false;
  ScriptStream *below = ScriptStream::create();
  below->deleted = &deleted;
  Stream *stream = below->stream();
  ASSERT_EQ(CRLFStream_New(&stream), Err_None);
  Stream *size = SizeStream_New(10, stream);
  // Neither stream is a size filter. Both refusals must leave the chain intact, since the next
  // call still removes the real one.
  EXPECT_EQ(SizeStream_Remove(below->stream(), nullptr, nullptr, nullptr, nullptr), Err_Invalid);
  EXPECT_EQ(SizeStream_Remove(stream, nullptr, nullptr, nullptr, nullptr), Err_Invalid);
  EXPECT_EQ(SizeStream_Remove(size, nullptr, nullptr, nullptr, nullptr), Err_None);
  EXPECT_TRUE(deleted);
}
