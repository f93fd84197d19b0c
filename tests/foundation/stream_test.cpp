// Generic stream operations: reference counts, kind lookup, synchronous
// reads and writes, formatted output, delimited reads and pumping.
#include <fwsdk/Stream.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "foundation/test_streams.h"

using fwtest::ScriptStream;
using fwtest::Step;

// A new stream counts one holder and Stream_Reference makes it two, so only the second delete
// frees it. The flag lives outside the stream and can be read after that.
TEST(StreamTest, DeleteLowersTheCountBeforeFreeing) {
  bool deleted = false;
  ScriptStream *source = ScriptStream::create();
  source->deleted = &deleted;
  EXPECT_EQ(Stream_Reference(source->stream()), source->stream());
  EXPECT_EQ(Stream_Reference(nullptr), nullptr);
  Stream_Delete(source->stream());
  EXPECT_FALSE(deleted);
  Stream_Delete(source->stream());
  EXPECT_TRUE(deleted);
  Stream_Delete(nullptr);
}

// Each filter constructor takes the address of the stream pointer and replaces it with the new
// top. The chain is thus buffer, CRLF, memory, and only the buffer kind matches at the top.
TEST(StreamTest, GetTypeLooksAtTheTopAndFindTypeDownTheChain) {
  Stream *stream = MemoryStream_New(0, nullptr);
  ASSERT_EQ(CRLFStream_New(&stream), Err_None);
  ASSERT_EQ(BufferStream_New(16, 0, &stream), Err_None);
  EXPECT_EQ(Stream_GetType(stream, BUFFER_STREAM_TYPE), stream);
  EXPECT_EQ(Stream_GetType(stream, MEMORY_STREAM_TYPE), nullptr);
  Stream *memory = Stream_FindType(stream, MEMORY_STREAM_TYPE);
  ASSERT_NE(memory, nullptr);
  // The kinds are compared with plain numbers too, so a change to the constants shows here.
  EXPECT_EQ(memory->type, 0x6D6D7374u);
  EXPECT_EQ(Stream_FindType(stream, CRLF_STREAM_TYPE)->type, 0x61736369u);
  EXPECT_EQ(Stream_FindType(stream, SIZE_STREAM_TYPE), nullptr);
  EXPECT_EQ(Stream_FindType(nullptr, SIZE_STREAM_TYPE), nullptr);
  EXPECT_EQ(Stream_GetType(nullptr, SIZE_STREAM_TYPE), nullptr);
  Stream_Delete(stream);
}

TEST(StreamTest, ReadAvailIsMinusOneForKindsWithoutTheRoutine) {
  ScriptStream *source = ScriptStream::create();
  EXPECT_EQ(Stream_ReadAvail(source->stream()), -1);
  Stream_Delete(source->stream());
  Stream *memory = MemoryStream_New(5, "hello");
  EXPECT_EQ(Stream_ReadAvail(memory), 5);
  Stream *stream = memory;
  ASSERT_EQ(ProgressStream_New(0, nullptr, nullptr, nullptr, nullptr, &stream), Err_None);
  // The progress filter has no data of its own and passes the question down to the memory stream.
  EXPECT_EQ(Stream_ReadAvail(stream), 5);
  Stream_Delete(stream);
  Stream *stdio = StdioStream_New();
  EXPECT_EQ(Stream_ReadAvail(stdio), -1);
  Stream_Delete(stdio);
}

struct SyncCase {
  const char *name;
  std::deque<Step> script;
  uint32_t n;
  Err result;
  std::string data;
};

// A blocked read is tried again, and bytes that arrive together with a block or an error still
// count. In the first row the reads give nothing, "ab", "c" and "d", which makes 4. With nothing
// wanted the source isn't read, so its waiting error stays unseen.
TEST(StreamTest, ReadSyncGoesOnThroughBlocksAndStopsAtErrors) {
  const SyncCase cases[] = {
      {"block then data",
       {{Err_Block, ""}, {Err_None, "ab"}, {Err_Block, "c"}, {Err_None, "d"}},
       4,
       Err_None,
       "abcd"},
      {"error after data",
       {{Err_None, "ab"}, {Err_Fail, "c"}, {Err_None, "d"}},
       4,
       Err_Fail,
       "abc"},
      {"end before all", {{Err_None, "ab"}}, 4, Err_Ended, "ab"},
      {"nothing wanted", {{Err_Fail, "x"}}, 0, Err_None, ""},
  };
  for (const SyncCase &c : cases) {
    SCOPED_TRACE(c.name);
    ScriptStream *source = ScriptStream::create(c.script);
    char buffer[8] = {};
    // A starting value no case expects, so a count left unset is noticed.
    uint32_t count = 99;
    EXPECT_EQ(Stream_ReadSync(source->stream(), c.n, buffer, &count), c.result);
    EXPECT_EQ(std::string(buffer, count), c.data);
    // The count pointer may be null.
    EXPECT_EQ(Stream_ReadSync(source->stream(), 0, buffer, nullptr), Err_None);
    Stream_Delete(source->stream());
  }
}

TEST(StreamTest, WriteSyncRepeatsShortWrites) {
  ScriptStream *sink = ScriptStream::create();
  sink->write_limit = 3;
  uint32_t count = 0;
  EXPECT_EQ(Stream_WriteSync(sink->stream(), 10, "0123456789", &count), Err_None);
  EXPECT_EQ(count, 10u);
  EXPECT_EQ(sink->written, "0123456789");
  // Three bytes per write at most: 3 + 3 + 3 + 1 takes four writes.
  EXPECT_EQ(sink->writes, 4);
  sink->write_fail_after = 12;
  EXPECT_EQ(Stream_WriteSync(sink->stream(), 5, "abcde", &count), Err_Fail);
  // Ten bytes were there already, so the first piece of three crosses the mark at 12 and still
  // counts; the other two are not taken. The count covers this call alone.
  EXPECT_EQ(count, 3u);
  Stream_Delete(sink->stream());
}

TEST(StreamTest, WriteFRefusesTextThatDoesNotFitAndWritesNothing) {
  ScriptStream *sink = ScriptStream::create();
  EXPECT_EQ(Stream_WriteF(sink->stream(), "%s=%d", "n", 42), Err_None);
  EXPECT_EQ(Stream_WriteFLine(sink->stream(), "line %u", 7u), Err_None);
  EXPECT_EQ(sink->written, "n=42line 7\r\n");
  sink->written.clear();

  // A text of exactly STREAM_FORMAT_SIZE characters still fits, and one more is refused. For a
  // line the two characters of the line end count as well, so the text may be at most two shorter
  // than the limit: cutting 2 fits, cutting 1 doesn't.
  const std::string full(STREAM_FORMAT_SIZE, 'x');
  EXPECT_EQ(Stream_WriteF(sink->stream(), "%s", full.c_str()), Err_None);
  EXPECT_EQ(sink->written.size(), size_t{STREAM_FORMAT_SIZE});
  sink->written.clear();
  EXPECT_EQ(Stream_WriteF(sink->stream(), "%sy", full.c_str()), Err_Exceed);
  EXPECT_EQ(Stream_WriteFLine(sink->stream(), "%s", full.substr(2).c_str()), Err_None);
  EXPECT_EQ(sink->written.size(), size_t{STREAM_FORMAT_SIZE});
  sink->written.clear();
  EXPECT_EQ(Stream_WriteFLine(sink->stream(), "%s", full.substr(1).c_str()), Err_Exceed);
  EXPECT_TRUE(sink->written.empty());
  // Two short texts and two full ones make 4; clearing the text doesn't reset this counter.
  EXPECT_EQ(sink->writes, 4);  // the refused texts never reached the sink
  Stream_Delete(sink->stream());
}

struct ReadToCase {
  const char *input;
  const char *delimiter;
  uint32_t buffer_size;
  Err result;
  const char *stored;
  const char *left;  // what a following read finds
};

// After a mismatch the search must keep the part that can still begin a match. In "abaabab!" the
// fourth character breaks "aba", but that 'a' starts the match that ends at the seventh. Starting
// over from nothing would miss it.
TEST(StreamTest, ReadToFindsTheDelimiterAlsoAfterABrokenPartialMatch) {
  const ReadToCase cases[] = {
      {"ab\r\nc", "\r\n", 16, Err_None, "ab\r\n", "c"},
      {"x\r\r\ny", "\r\n", 16, Err_None, "x\r\r\n", "y"},
      {"aabz", "ab", 16, Err_None, "aab", "z"},
      {"abaabab!", "abab", 16, Err_None, "abaabab", "!"},
      {"abcdef", "\n", 4, Err_Exceed, "abcd", "ef"},
      {"abc", "\n", 16, Err_Ended, "abc", ""},
      {"abc", "abcde", 4, Err_Exceed, "", "abc"},  // refused before reading
      {"ab", "", 16, Err_None, "", "ab"},
  };
  for (const ReadToCase &c : cases) {
    SCOPED_TRACE(std::string(c.input) + " / " + c.delimiter);
    // Pieces of 3 bytes split some delimiters between two reads: "ab\r\nc" arrives as "ab\r" and
    // "\nc".
    ScriptStream *source = ScriptStream::create(fwtest::chunked(c.input, 3));
    char buffer[16] = {};
    uint32_t count = 99;
    EXPECT_EQ(Stream_ReadTo(source->stream(), static_cast<uint32_t>(strlen(c.delimiter)),
                            c.delimiter, c.buffer_size, buffer, &count),
              c.result);
    EXPECT_EQ(std::string(buffer, count), c.stored);
    // Reading on shows that nothing beyond the delimiter, or beyond a full buffer, was taken from
    // the source.
    EXPECT_EQ(fwtest::read_all(source->stream(), 16), c.left);
    Stream_Delete(source->stream());
  }
}

struct ReadLineCase {
  std::deque<Step> script;
  uint32_t buffer_size;
  Err result;
  const char *text;
};

// The end is reported only when no byte was read, so a last line without a line end succeeds, and
// so does a lone "\r", as an empty line. One byte of the buffer is for the terminator: size 4
// holds "abc", and the line feed after it needs no room. Text read before an error is kept.
TEST(StreamTest, ReadLineCutsLineEndsAndReportsTheEnd) {
  const ReadLineCase cases[] = {
      {{{Err_None, "abc"}}, 16, Err_None, "abc"},
      {{{Err_None, "x\r\nrest"}}, 16, Err_None, "x"},
      {{{Err_None, "x\r\r\n"}}, 16, Err_None, "x"},
      {{}, 16, Err_Ended, ""},
      {{{Err_None, "\r"}}, 16, Err_None, ""},
      {{{Err_None, "abcdef\n"}}, 4, Err_Exceed, "abc"},
      {{{Err_None, "abc\n"}}, 4, Err_None, "abc"},
      {{{Err_None, "ab"}, {Err_Fail, ""}}, 16, Err_Fail, "ab"},
      {{{Err_None, "x\n"}}, 0, Err_Exceed, nullptr},
  };
  for (const ReadLineCase &c : cases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "(no buffer)");
    ScriptStream *source = ScriptStream::create(c.script);
    char buffer[16];
    // The filling makes a missing terminator visible, and with a buffer size of 0 it shows that
    // not even a terminator was written.
    std::memset(buffer, '#', sizeof buffer);
    uint32_t length = 99;
    EXPECT_EQ(Stream_ReadLine(source->stream(), c.buffer_size, buffer, &length), c.result);
    if (c.text != nullptr) {
      EXPECT_STREQ(buffer, c.text);
      EXPECT_EQ(length, strlen(c.text));
    } else {
      EXPECT_EQ(buffer[0], '#');
    }
    Stream_Delete(source->stream());
  }
}

// A source that serves up to `total` bytes without touching the buffer, so
// pumps of several GiB stay cheap.
struct CountingSource {
  // Must stay the first member, because read casts the stream pointer back to the whole object.
  Stream header;
  uint64_t left;
  static Err read(Stream *stream, uint32_t n, void *, uint32_t *count) {
    auto *self = reinterpret_cast<CountingSource *>(stream);
    if (self->left == 0) return Err_Ended;
    *count = self->left < n ? static_cast<uint32_t>(self->left) : n;
    self->left -= *count;
    return Err_None;
  }
  static const StreamMethodTable *methods() {
    // Static, since the stream goes on using the table after the constructor returns. Only the
    // read routine is filled in; the sources live on the test's stack and are never passed to
    // Stream_Delete.
    static const StreamMethodTable table = {nullptr, read, nullptr, nullptr, nullptr};
    return &table;
  }
  explicit CountingSource(uint64_t total) : left(total) {
    Stream_Init(FWSDK_TAG('c', 'n', 't', 's'), methods(), &header);
  }
};

// UINT32_MAX means up to the end, so reaching the end is success there. With the finite count of
// 400000 the same end is Err_Ended, though the 300000 bytes copied are still reported.
TEST(PipeTest, PumpsFiniteAndUnlimitedCounts) {
  const std::string data(300000, 'q');
  struct Case {
    uint32_t n;
    Err result;
    uint32_t copied;
  } cases[] = {{1000, Err_None, 1000},
               {UINT32_MAX, Err_None, 300000},
               {400000, Err_Ended, 300000},
               {0, Err_None, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.n);
    Stream *source = MemoryStream_New(static_cast<uint32_t>(data.size()), data.data());
    ScriptStream *sink = ScriptStream::create();
    Pipe pipe = {source, sink->stream()};
    uint32_t count = 1;
    EXPECT_EQ(Pipe_Pump(&pipe, c.n, &count), c.result);
    EXPECT_EQ(count, c.copied);
    EXPECT_EQ(sink->written, data.substr(0, c.copied));
    Stream_Delete(source);
    Stream_Delete(sink->stream());
  }
}

TEST(PipeTest, DiscardsWithoutADestinationAndStopsOnWriteErrors) {
  CountingSource source(500000);
  Pipe pipe = {&source.header, nullptr};
  uint64_t count = 0;
  EXPECT_EQ(Pipe_Pump64(&pipe, UINT64_MAX, &count), Err_None);
  EXPECT_EQ(count, 500000u);

  CountingSource more(500000);
  ScriptStream *sink = ScriptStream::create();
  sink->write_fail_after = 200000;
  pipe = {&more.header, sink->stream()};
  EXPECT_EQ(Pipe_Pump64(&pipe, UINT64_MAX, &count), Err_Fail);
  // The block that crosses 200000 bytes still counts and the next one fails. Exactly two blocks
  // therefore requires a PIPE_BLOCK_SIZE between 100000 and 200000; changing it means adapting the
  // limit above.
  EXPECT_EQ(count, uint64_t{PIPE_BLOCK_SIZE * 2});
  Stream_Delete(sink->stream());
}

TEST(PipeTest, CountsBeyondFourGigabytes) {
  // Five more than 32 bits can count; cut to 32 bits it would read as 5.
  const uint64_t total = (uint64_t{1} << 32) + 5;
  CountingSource wide(total);
  Pipe pipe = {&wide.header, nullptr};
  uint64_t count64 = 0;
  EXPECT_EQ(Pipe_Pump64(&pipe, UINT64_MAX, &count64), Err_None);
  EXPECT_EQ(count64, total);

  // The 32-bit count cannot hold it: no silent wrap-around.
  CountingSource narrow(total);
  pipe = {&narrow.header, nullptr};
  uint32_t count = 0;
  EXPECT_EQ(Pipe_Pump(&pipe, UINT32_MAX, &count), Err_Exceed);
  // The count stays at its highest value. The source is nevertheless drained, so the error comes
  // from the count and not from an early stop.
  EXPECT_EQ(count, UINT32_MAX);
  EXPECT_EQ(narrow.left, 0u);
}

// An endless source that counts its reads, so another thread can wait for
// the pump to be running.
struct EndlessSource {
  Stream header;
  // Atomic because the pump raises it while the other thread polls it.
  std::atomic<int> reads{0};
  static Err read(Stream *stream, uint32_t n, void *, uint32_t *count) {
    reinterpret_cast<EndlessSource *>(stream)->reads.fetch_add(1);
    *count = n;
    return Err_None;
  }
  static const StreamMethodTable *methods() {
    static const StreamMethodTable table = {nullptr, read, nullptr, nullptr, nullptr};
    return &table;
  }
  EndlessSource() { Stream_Init(FWSDK_TAG('e', 'n', 'd', 'l'), methods(), &header); }
};

TEST(PipeTest, ClearingTheSourceFromAnotherThreadStopsThePump) {
  EndlessSource source;
  Pipe pipe = {&source.header, nullptr};
  // Waiting for the third read makes sure the source is cleared in the middle of a running pump
  // and not before it starts.
  std::thread stopper([&] {
    while (source.reads.load() < 3) std::this_thread::yield();
    Pipe_ClearSource(&pipe);
  });
  uint64_t count = 0;
  EXPECT_EQ(Pipe_Pump64(&pipe, UINT64_MAX, &count), Err_Cancel);
  // Joined before the checks, which may end the test early: the thread refers to the local source
  // and pipe.
  stopper.join();
  // The third read had begun when the source was cleared, and its block is still counted. The pump
  // stops only between blocks, so the total is a whole number of them.
  EXPECT_GE(count, uint64_t{PIPE_BLOCK_SIZE} * 3);
  EXPECT_EQ(count % PIPE_BLOCK_SIZE, 0u);
}
