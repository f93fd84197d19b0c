// The line-end filter: inserted CRs, the previous character across reads,
// every split of reads and chunks, and never a read that moves nothing.
#include <fwsdk/Stream.h>
#include <gtest/gtest.h>

#include <string>

#include "foundation/test_streams.h"

using fwtest::ScriptStream;
using fwtest::Step;

namespace {

// The bytes the filter must deliver for an input read as a whole.
std::string expected_crlf(const std::string &input) {
  std::string out;
  char previous = '\0';
  for (char c : input) {
    if (c == '\n' && previous != '\r') out += '\r';
    out += c;
    previous = c;
  }
  return out;
}

// A CRLF filter over a script stream; deleting it frees both.
struct Filtered {
  ScriptStream *source;
  Stream *stream;
  explicit Filtered(std::deque<Step> script) : source(ScriptStream::create(std::move(script))) {
    stream = source->stream();
    EXPECT_EQ(CRLFStream_New(&stream), Err_None);
  }
  ~Filtered() { Stream_Delete(stream); }
  std::string read(uint32_t n, Err expected = Err_None) {
    std::string buffer(n, '\0');
    uint32_t count = 0;
    EXPECT_EQ(Stream_Read(stream, n, buffer.data(), &count), expected);
    return buffer.substr(0, count);
  }
};

}  // namespace

TEST(CRLFStreamTest, InsertsCRBeforeLoneLineFeeds) {
  EXPECT_EQ(Filtered({{Err_None, "a\nb"}}).read(10), "a\r\nb");
  EXPECT_EQ(Filtered({{Err_None, "a\r\nb"}}).read(10), "a\r\nb");
  // The CR delivered by an earlier read still counts for the next LF.
  Filtered split({{Err_None, "a\r"}, {Err_None, "\nb"}});
  EXPECT_EQ(split.read(2), "a\r");
  EXPECT_EQ(split.read(10), "\nb");
  EXPECT_EQ(split.read(10, Err_Ended), "");
}

TEST(CRLFStreamTest, OneByteOfRoomBeforeAnInsertedPairDeliversTheCR) {
  Filtered filtered({{Err_None, "ab\n"}});
  EXPECT_EQ(filtered.read(3), "ab\r");
  EXPECT_EQ(filtered.read(3), "\n");
  EXPECT_EQ(filtered.read(3, Err_Ended), "");

  Filtered ones({{Err_None, "\n\n"}});
  for (const char *want : {"\r", "\n", "\r", "\n"}) EXPECT_EQ(ones.read(1), want);
  EXPECT_EQ(ones.read(1, Err_Ended), "");
}

TEST(CRLFStreamTest, EverySplitOfReadsAndChunksGivesTheSameBytes) {
  const std::string inputs[] = {
      "a\nb\r\nc\rd\n\n\r\r\ne\n",
      "\n\r\n\n\r\r\n\r",
      "line one\nline two\r\nthree\rfour\n",
  };
  for (const std::string &input : inputs) {
    const std::string want = expected_crlf(input);
    for (size_t chunk = 1; chunk <= input.size(); ++chunk) {
      for (uint32_t n = 1; n <= want.size() + 1; ++n) {
        SCOPED_TRACE("chunk " + std::to_string(chunk) + " read " + std::to_string(n));
        Filtered filtered(fwtest::chunked(input, chunk));
        Err last = Err_None;
        // Every read moves a byte until the end: the bound is the output size.
        std::string got =
            fwtest::read_all(filtered.stream, n, &last, static_cast<int>(want.size()) + 2);
        EXPECT_EQ(got, want);
        EXPECT_EQ(last, Err_Ended);
      }
    }
  }
}

TEST(CRLFStreamTest, NoReadSucceedsWithoutMovingABytes) {
  const std::string input = "x\n\ny\r\n\nz";
  for (uint32_t n = 1; n <= 4; ++n) {
    Filtered filtered(fwtest::chunked(input, 1));
    for (int call = 0; call < 64; ++call) {
      char buffer[4];
      uint32_t count = 0;
      Err result = Stream_Read(filtered.stream, n, buffer, &count);
      if (result == Err_Ended) break;
      ASSERT_EQ(result, Err_None);
      ASSERT_GT(count, 0u) << "read of " << n;
    }
  }
}

TEST(CRLFStreamTest, ReadSyncAndReadLineThroughTheFilterEnd) {
  Filtered filtered({{Err_None, "one\ntwo\r\n"}, {Err_None, "\nthree"}});
  char line[32];
  uint32_t length = 0;
  const char *lines[] = {"one", "two", "", "three"};
  for (const char *want : lines) {
    ASSERT_EQ(Stream_ReadLine(filtered.stream, sizeof line, line, &length), Err_None);
    EXPECT_STREQ(line, want);
  }
  EXPECT_EQ(Stream_ReadLine(filtered.stream, sizeof line, line, &length), Err_Ended);

  Filtered sync({{Err_None, "a\n"}, {Err_None, "\n"}});
  char buffer[8];
  uint32_t count = 0;
  EXPECT_EQ(Stream_ReadSync(sync.stream, 5, buffer, &count), Err_None);
  EXPECT_EQ(std::string(buffer, count), "a\r\n\r\n");
}

TEST(CRLFStreamTest, ErrorsAfterDeliveredBytes) {
  Filtered ended({{Err_Ended, "ab"}});
  EXPECT_EQ(ended.read(8), "ab");
  Filtered failing({{Err_None, "ab"}, {Err_Fail, ""}});
  EXPECT_EQ(failing.read(8, Err_Fail), "ab");
  Filtered blocking({{Err_Block, ""}, {Err_None, "c"}});
  EXPECT_EQ(blocking.read(8, Err_Block), "");
  EXPECT_EQ(blocking.read(8), "c");
}

TEST(CRLFStreamTest, WritesPassThroughAndRemoveRestoresTheChain) {
  ScriptStream *sink = ScriptStream::create({{Err_None, "a\n"}});
  Stream *stream = sink->stream();
  EXPECT_EQ(CRLFStream_Remove(&stream), Err_NotFound);
  EXPECT_EQ(CRLFStream_Reset(stream), Err_NotFound);
  ASSERT_EQ(CRLFStream_New(&stream), Err_None);
  ASSERT_EQ(ProgressStream_New(0, nullptr, nullptr, nullptr, nullptr, &stream), Err_None);
  uint32_t count = 0;
  EXPECT_EQ(Stream_Write(stream, 3, "x\ny", &count), Err_None);
  EXPECT_EQ(sink->written, "x\ny");
  EXPECT_EQ(Stream_ReadAvail(stream), -1);
  char buffer[1];
  EXPECT_EQ(Stream_Read(stream, 1, buffer, &count), Err_None);  // 'a'
  EXPECT_EQ(CRLFStream_Reset(stream), Err_None);

  // Removed from under the progress filter: the chain closes over the gap.
  EXPECT_EQ(CRLFStream_Remove(&stream), Err_None);
  EXPECT_EQ(Stream_GetType(stream, PROGRESS_STREAM_TYPE), stream);
  EXPECT_EQ(Stream_FindType(stream, ScriptStream::kType), sink->stream());
  EXPECT_EQ(Stream_FindType(stream, CRLF_STREAM_TYPE), nullptr);
  EXPECT_EQ(ProgressStream_Remove(&stream), Err_None);
  EXPECT_EQ(stream, sink->stream());
  Stream_Delete(stream);
}
