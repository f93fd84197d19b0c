// The buffer filter: read buffering and bypass, the three write modes,
// flushing and detaching.
#include <fwsdk/Stream.h>
#include <gtest/gtest.h>

#include <string>

#include "foundation/test_streams.h"

using fwtest::ScriptStream;
using fwtest::Step;

namespace {

// A buffer filter over a scripted stream. BufferStream_New replaces the pointer in stream with the
// filter, while below keeps the bottom stream for looking at its counters and written bytes. There
// is no destructor: each test deletes the stream itself, and by default that deletes below as
// well, so below must not be used afterwards.
struct Buffered {
  ScriptStream *below;
  Stream *stream;
  Buffered(uint32_t read_size, int32_t write_mode, std::deque<Step> script = {})
      : below(ScriptStream::create(std::move(script))) {
    stream = below->stream();
    EXPECT_EQ(BufferStream_New(read_size, write_mode, &stream), Err_None);
  }
  // Returns only the bytes the call reported. Expecting "" together with an error therefore also
  // checks that the count was 0.
  std::string read(uint32_t n, Err expected = Err_None) {
    std::string buffer(n, '\0');
    uint32_t count = 0;
    EXPECT_EQ(Stream_Read(stream, n, buffer.data(), &count), expected);
    return buffer.substr(0, count);
  }
  // Only the result code is checked here; what really arrived is read from below->written.
  void write(const std::string &text, Err expected = Err_None) {
    uint32_t count = 0;
    EXPECT_EQ(Stream_WriteSync(stream, static_cast<uint32_t>(text.size()), text.data(), &count),
              expected);
  }
};

}  // namespace

TEST(BufferStreamTest, SmallReadsComeFromTheBufferLargeOnesBypassIt) {
  Buffered buffered(8, 0, {{Err_None, std::string("0123456789abcdefghijklmnopqrstuvwxyz")}});
  EXPECT_EQ(buffered.read(3), "012");
  EXPECT_EQ(buffered.below->reads, 1);
  // The first read loaded 8 bytes and handed out 3.
  EXPECT_EQ(Stream_ReadAvail(buffered.stream), 5);
  EXPECT_EQ(buffered.read(3), "345");
  EXPECT_EQ(buffered.below->reads, 1);
  // Two buffered bytes, then the rest (10 >= 8) straight from below.
  EXPECT_EQ(buffered.read(12), "6789abcdefgh");
  EXPECT_EQ(buffered.below->reads, 2);
  // Of the 36 characters 18 are left, so asking for 20 gives a short read that still succeeds.
  // Only the next read, with nothing to deliver, returns Err_Ended.
  EXPECT_EQ(buffered.read(20), "ijklmnopqrstuvwxyz");
  EXPECT_EQ(buffered.read(4, Err_Ended), "");
  Stream_Delete(buffered.stream);
}

TEST(BufferStreamTest, ErrorsFromBelowOnlyWhenNothingWasDelivered) {
  Buffered buffered(4, 0, {{Err_None, "abcd"}, {Err_Fail, ""}, {Err_None, "ef"}});
  EXPECT_EQ(buffered.read(2), "ab");
  EXPECT_EQ(buffered.read(3), "cd");  // the failure below is not reported yet
  // This read succeeds too, so the failure scripted between "abcd" and "ef" is returned by none of
  // the three reads.
  EXPECT_EQ(buffered.read(3), "ef");
  // Here the same failure meets an empty buffer and is returned at once.
  Buffered failing(4, 0, {{Err_Fail, ""}});
  EXPECT_EQ(failing.read(2, Err_Fail), "");
  Stream_Delete(buffered.stream);
  Stream_Delete(failing.stream);
}

// A write size of 0 passes each write through, -1 holds everything until a flush, and a positive
// size holds up to that many bytes.
TEST(BufferStreamTest, WriteModes) {
  Buffered direct(0, 0);
  direct.write("abc");
  EXPECT_EQ(direct.below->written, "abc");
  Stream_Delete(direct.stream);

  Buffered unbounded(0, -1);
  unbounded.write(std::string(200000, 'u'));
  EXPECT_EQ(unbounded.below->written, "");
  // The mode cannot be changed while bytes are held. The same call with another size succeeds
  // after the flush.
  EXPECT_EQ(BufferStream_SetWriteSize(unbounded.stream, 16), Err_Inited);
  EXPECT_EQ(BufferStream_Flush(unbounded.stream), Err_None);
  EXPECT_EQ(unbounded.below->written, std::string(200000, 'u'));
  EXPECT_EQ(BufferStream_SetWriteSize(unbounded.stream, -1), Err_None);
  EXPECT_EQ(BufferStream_SetWriteSize(unbounded.stream, 4), Err_None);
  // Four bytes fill the block of 4 exactly and are still held back, so the size below stays at
  // 200000.
  unbounded.write("wxyz");
  EXPECT_EQ(unbounded.below->written.size(), 200000u);
  Stream_Delete(unbounded.stream);

  Buffered block(0, 4);
  block.write("ab");
  block.write("cd");
  EXPECT_EQ(block.below->written, "");
  EXPECT_EQ(block.below->writes, 0);
  // Does not fit: the block is flushed and these bytes go straight below.
  block.write("efghij");
  EXPECT_EQ(block.below->written, "abcdefghij");
  // One write carries the held "abcd", the other "efghij". Flushing first keeps the bytes in
  // order.
  EXPECT_EQ(block.below->writes, 2);
  block.write("k");
  EXPECT_EQ(BufferStream_Flush(block.stream), Err_None);
  EXPECT_EQ(block.below->written, "abcdefghijk");
  Stream_Delete(block.stream);
}

TEST(BufferStreamTest, DeleteFlushesAndDropsTheStreamBelowByFlag) {
  bool deleted = false;
  Buffered kept(0, 8);
  kept.below->deleted = &deleted;
  kept.write("tail");
  // With the flag at 0, deleting the filter still flushes "tail" but leaves the stream below
  // alive, so it can be examined and given a new filter.
  EXPECT_EQ(BufferStream_SetDeleteStream(kept.stream, 0), Err_None);
  ScriptStream *below = kept.below;
  Stream_Delete(kept.stream);
  EXPECT_FALSE(deleted);
  EXPECT_EQ(below->written, "tail");

  // The second filter keeps the default flag, so deleting it also deletes the stream below. From
  // then on only the local variable deleted may be looked at.
  Stream *stream = below->stream();
  ASSERT_EQ(BufferStream_New(0, -1, &stream), Err_None);
  uint32_t count = 0;
  EXPECT_EQ(Stream_Write(stream, 4, "more", &count), Err_None);
  Stream_Delete(stream);
  EXPECT_TRUE(deleted);
}

TEST(BufferStreamTest, DetachNeedsTheFilterOnTop) {
  bool deleted = false;
  Buffered buffered(0, 8);
  buffered.below->deleted = &deleted;
  buffered.write("xy");
  // The CRLF filter now sits on top and buffered.stream points to it. BufferStream_Detach refuses
  // to work from there and leaves the chain as it was, so the CRLF filter can still be removed.
  ASSERT_EQ(CRLFStream_New(&buffered.stream), Err_None);
  EXPECT_EQ(BufferStream_Detach(&buffered.stream), Err_Invalid);
  EXPECT_EQ(CRLFStream_Remove(&buffered.stream), Err_None);
  // Detaching writes out the held "xy", puts the bottom stream back into the pointer and, unlike
  // Stream_Delete, does not delete that stream.
  EXPECT_EQ(BufferStream_Detach(&buffered.stream), Err_None);
  EXPECT_EQ(buffered.stream, buffered.below->stream());
  EXPECT_FALSE(deleted);
  EXPECT_EQ(buffered.below->written, "xy");
  Stream_Delete(buffered.stream);
  EXPECT_TRUE(deleted);

  // On a stream without a buffer filter these calls return Err_NotFound.
  ScriptStream *plain = ScriptStream::create();
  EXPECT_EQ(BufferStream_Flush(plain->stream()), Err_NotFound);
  EXPECT_EQ(BufferStream_SetDeleteStream(plain->stream(), 1), Err_NotFound);
  EXPECT_EQ(BufferStream_SetWriteSize(plain->stream(), 1), Err_NotFound);
  Stream_Delete(plain->stream());
}
