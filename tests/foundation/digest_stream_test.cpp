// The digest filter: digests of the bytes read and written, taken without
// disturbing the running digest.
#include <fwsdk/Digest.h>
#include <fwsdk/Stream.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/test_streams.h"

using fwtest::ScriptStream;

namespace {

std::string md5(const std::string &text) {
  unsigned char digest[MD5Digest_Size];
  MD5Digest_Compute(text.size(), text.data(), digest);
  return std::string(reinterpret_cast<char *>(digest), sizeof digest);
}

std::string digest_of(Stream *stream) {
  unsigned char digest[64];
  uint32_t size = 0;
  EXPECT_EQ(DigestStream_Get(stream, &size, digest), Err_None);
  return std::string(reinterpret_cast<char *>(digest), size);
}

}  // namespace

TEST(DigestStreamTest, DigestsTheBytesReadAndWritten) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  ScriptStream *below = ScriptStream::create(fwtest::chunked(text, 5));
  Stream *stream = below->stream();
  ASSERT_EQ(DigestStream_New("MD5", &stream), Err_None);
  ASSERT_EQ(CRLFStream_New(&stream), Err_None);  // found down the chain
  char buffer[7];
  uint32_t count = 0;
  EXPECT_EQ(Stream_Read(stream, 7, buffer, &count), Err_None);
  EXPECT_EQ(digest_of(stream), md5(text.substr(0, count)));
  std::string rest = fwtest::read_all(stream, 3);
  EXPECT_EQ(digest_of(stream), md5(text));  // Get left the running digest alone

  EXPECT_EQ(DigestStream_Reset(stream), Err_None);
  EXPECT_EQ(Stream_WriteSync(stream, 3, "abc", nullptr), Err_None);
  EXPECT_EQ(digest_of(stream), md5("abc"));
  uint32_t size = 0;
  EXPECT_EQ(DigestStream_Get(stream, &size, nullptr), Err_None);
  EXPECT_EQ(size, 16u);

  EXPECT_EQ(DigestStream_Remove(&stream), Err_None);
  EXPECT_EQ(DigestStream_Remove(&stream), Err_NotFound);
  EXPECT_EQ(DigestStream_Reset(stream), Err_NotFound);
  EXPECT_EQ(DigestStream_Get(stream, &size, nullptr), Err_NotFound);
  Stream_Delete(stream);
}

TEST(DigestStreamTest, UnknownNameIsRefusedAndNothingPushed) {
  ScriptStream *below = ScriptStream::create();
  Stream *stream = below->stream();
  EXPECT_EQ(DigestStream_New("MD4", &stream), Err_NotFound);
  EXPECT_EQ(stream, below->stream());
  ASSERT_EQ(DigestStream_New("CRC32", &stream), Err_None);
  unsigned char digest[CRC32Digest_Size];
  EXPECT_EQ(Stream_WriteSync(stream, 9, "123456789", nullptr), Err_None);
  EXPECT_EQ(DigestStream_Get(stream, nullptr, digest), Err_None);
  unsigned char direct[CRC32Digest_Size];
  CRC32Digest_Compute(9, "123456789", direct);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(digest), 4),
            std::string(reinterpret_cast<char *>(direct), 4));
  Stream_Delete(stream);
}

// Pieces of 64 KiB and more are digested beside the caller; every piece,
// large or small, still counts once and in the order it passed, for reads
// and writes, across a Get taken mid-way and a Reset; a filter dropped
// while pieces wait digests nothing out of place.
TEST(DigestStreamTest, LargePiecesAreDigestedInTheirOrder) {
  std::string content(3 * 1024 * 1024 + 17, '\0');
  uint32_t state = 2463534242u;
  for (char &c : content) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    c = static_cast<char>(state);
  }
  struct Case {
    const char *name;
    std::vector<uint32_t> pieces;  // sizes, used in turn until the content is through
  };
  const Case cases[] = {
      {"small only", {1000}},
      {"large only", {262144}},
      {"mixed", {10, 65536, 3, 300000, 1, 70000, 4096}},
      {"small after large", {200000, 7, 1, 65535}},
      {"two halves", {static_cast<uint32_t>(content.size() / 2 + 1)}},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    Stream *stream = MemoryStream_New(0, nullptr);
    ASSERT_NE(nullptr, stream);
    ASSERT_EQ(DigestStream_New("MD5", &stream), Err_None);
    size_t done = 0, turn = 0;
    bool checked_half = false;
    while (done < content.size()) {
      uint32_t size = test.pieces[turn++ % test.pieces.size()];
      if (size > content.size() - done) size = static_cast<uint32_t>(content.size() - done);
      ASSERT_EQ(Stream_WriteSync(stream, size, content.data() + done, nullptr), Err_None);
      done += size;
      if (!checked_half && done >= content.size() / 2) {
        EXPECT_EQ(digest_of(stream), md5(content.substr(0, done)));
        checked_half = true;
      }
    }
    EXPECT_EQ(digest_of(stream), md5(content));

    // The same bytes read back through the filter, in large reads.
    EXPECT_EQ(DigestStream_Reset(stream), Err_None);
    std::string back;
    std::vector<char> buffer(300000);
    for (;;) {
      uint32_t count = 0;
      Err e = Stream_Read(stream, static_cast<uint32_t>(buffer.size()), buffer.data(), &count);
      back.append(buffer.data(), count);
      if (e != Err_None || count == 0) break;
    }
    EXPECT_TRUE(back == content);
    EXPECT_EQ(digest_of(stream), md5(content));

    // Dropped with pieces waiting.
    ASSERT_EQ(Stream_WriteSync(stream, 262144, content.data(), nullptr), Err_None);
    ASSERT_EQ(Stream_WriteSync(stream, 262144, content.data(), nullptr), Err_None);
    EXPECT_EQ(DigestStream_Remove(&stream), Err_None);
    Stream_Delete(stream);
  }
}
