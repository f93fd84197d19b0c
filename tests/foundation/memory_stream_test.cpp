// The memory stream: queue order across chunks, copies, and one writer with
// one reader on two threads.
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>
#include <gtest/gtest.h>

#include <chrono>

#include <string>
#include <thread>

#include "foundation/test_streams.h"

namespace {

std::string held(Stream *stream) {
  uint32_t size = 0;
  void *copy = nullptr;
  EXPECT_EQ(MemoryStream_Get(stream, &size, &copy), Err_None);
  std::string text = copy != nullptr ? std::string(static_cast<char *>(copy), size) : "";
  Memory_Delete(copy);
  return text;
}

}  // namespace

TEST(MemoryStreamTest, PartlyReadStreamKeepsTheRestInOrder) {
  Stream *stream = MemoryStream_New(3, "xyz");
  ASSERT_NE(stream, nullptr);
  char buffer[4];
  uint32_t count = 0;
  EXPECT_EQ(Stream_Read(stream, 2, buffer, &count), Err_None);
  EXPECT_EQ(std::string(buffer, count), "xy");
  uint32_t size = 0;
  void *copy = nullptr;
  EXPECT_EQ(MemoryStream_Get(stream, &size, &copy), Err_None);
  EXPECT_EQ(size, 1u);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(*static_cast<char *>(copy), 'z');
  Memory_Delete(copy);
  EXPECT_EQ(Stream_Read(stream, 4, buffer, &count), Err_None);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(Stream_Read(stream, 4, buffer, &count), Err_Ended);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(MemoryStream_Get(stream, &size, &copy), Err_None);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(copy, nullptr);
  Stream_Delete(stream);
}

TEST(MemoryStreamTest, ManyWritesAndReadsAcrossChunks) {
  Stream *stream = MemoryStream_New(0, nullptr);
  std::string all;
  for (int i = 0; i < 700; ++i) {
    std::string piece = std::to_string(i) + ",";
    all += piece;
    uint32_t count = 0;
    ASSERT_EQ(Stream_Write(stream, static_cast<uint32_t>(piece.size()), piece.data(), &count),
              Err_None);
  }
  std::string big(5000, 'B');
  all += big;
  ASSERT_EQ(Stream_WriteSync(stream, static_cast<uint32_t>(big.size()), big.data(), nullptr),
            Err_None);
  EXPECT_EQ(held(stream), all);
  EXPECT_EQ(Stream_ReadAvail(stream), static_cast<int>(all.size()));

  Stream *copy = MemoryStream_Duplicate(stream);
  ASSERT_NE(copy, nullptr);
  // Reads of an odd size cross every chunk edge.
  EXPECT_EQ(fwtest::read_all(stream, 777), all);
  EXPECT_EQ(held(copy), all);
  EXPECT_EQ(MemoryStream_Empty(copy), Err_None);
  EXPECT_EQ(held(copy), "");
  uint32_t count = 0;
  EXPECT_EQ(Stream_Write(copy, 2, "ok", &count), Err_None);
  EXPECT_EQ(held(copy), "ok");
  Stream_Delete(copy);
  Stream_Delete(stream);
}

TEST(MemoryStreamTest, OperationsFindTheStreamDownAChain) {
  Stream *stream = MemoryStream_New(2, "hi");
  ASSERT_EQ(CRLFStream_New(&stream), Err_None);
  EXPECT_EQ(held(stream), "hi");
  fwtest::ScriptStream *other = fwtest::ScriptStream::create();
  EXPECT_EQ(MemoryStream_Get(other->stream(), nullptr, nullptr), Err_NotFound);
  EXPECT_EQ(MemoryStream_Empty(other->stream()), Err_NotFound);
  EXPECT_EQ(MemoryStream_Duplicate(other->stream()), nullptr);
  Stream_Delete(other->stream());
  Stream_Delete(stream);
}

TEST(MemoryStreamTest, OneThreadWritesWhileAnotherReads) {
  Stream *stream = MemoryStream_New(0, nullptr);
  constexpr uint32_t kTotal = 1u << 20;
  auto byte_at = [](uint32_t i) { return static_cast<char>((i * 7 + i / 251) & 0xFF); };
  std::thread writer([&] {
    char piece[1600];
    uint32_t at = 0;
    uint32_t size = 1;
    while (at < kTotal) {
      uint32_t n = std::min(size, kTotal - at);
      for (uint32_t i = 0; i < n; ++i) piece[i] = byte_at(at + i);
      uint32_t count = 0;
      // A lock time-out (15) only means try again.
      Err result = Stream_WriteSync(stream, n, piece, &count);
      ASSERT_TRUE(result == Err_None || result == Err_Timeout) << result;
      at += count;
      size = size % 1499 + 37;
    }
  });
  std::string got;
  got.reserve(kTotal);
  char buffer[999];
  // Bounded by time, not by a count of spins, so a loaded machine only makes
  // it slower; an empty read sleeps briefly so the reader does not starve the
  // writer of the stream's lock.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (got.size() < kTotal && std::chrono::steady_clock::now() < deadline) {
    uint32_t count = 0;
    Err result = Stream_Read(stream, sizeof buffer, buffer, &count);
    ASSERT_TRUE(result == Err_None || result == Err_Ended || result == Err_Timeout) << result;
    got.append(buffer, count);
    if (count == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  writer.join();
  ASSERT_EQ(got.size(), kTotal);
  for (uint32_t i = 0; i < kTotal; ++i) ASSERT_EQ(got[i], byte_at(i)) << "at " << i;
  Stream_Delete(stream);
}

// Bytes written into the last chunk after the reader moved into it stay
// readable: the reader's room in that chunk follows the writes.
TEST(MemoryStreamTest, WritesAfterTheReaderReachedTheLastChunkAreKept) {
  Stream *stream = MemoryStream_New(0, nullptr);
  ASSERT_NE(stream, nullptr);
  std::string written;
  auto write = [&](size_t n) {
    std::string piece;
    for (size_t i = 0; i < n; ++i) piece += static_cast<char>('a' + (written.size() + i) % 26);
    uint32_t count = 0;
    ASSERT_EQ(Stream_WriteSync(stream, static_cast<uint32_t>(n), piece.data(), &count), 0);
    ASSERT_EQ(count, n);
    written += piece;
  };
  std::string got;
  auto read = [&](size_t n) {
    std::string buffer(n, '\0');
    uint32_t count = 0;
    Stream_ReadSync(stream, static_cast<uint32_t>(n), buffer.data(), &count);
    got.append(buffer.data(), count);
  };
  write(1024);  // fills the first chunk
  write(100);   // starts a second chunk
  read(1074);   // into the second chunk, 50 bytes left there
  write(500);   // more into the second, last chunk
  read(4096);
  EXPECT_EQ(got, written);
  Stream_Delete(stream);
}
