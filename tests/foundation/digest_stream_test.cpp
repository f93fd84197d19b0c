// The digest filter: digests of the bytes read and written, taken without
// disturbing the running digest.
#include <fwsdk/Digest.h>
#include <fwsdk/Stream.h>
#include <gtest/gtest.h>

#include <string>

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
