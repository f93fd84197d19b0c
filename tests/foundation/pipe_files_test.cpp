// Pipe_Pump between two plain files (the kernel copies the blocks) moves
// exactly the bytes asked for and leaves both files where a block-by-block
// copy would; an append-mode target still gets every byte.
#include <fwsdk/File.h>
#include <fwsdk/Stream.h>
#include <gtest/gtest.h>

#include <string>

#include "common/fw_test.h"
#include "foundation/test_files.h"

namespace {

std::string pattern(size_t n) {
  std::string text(n, '\0');
  for (size_t i = 0; i < n; ++i) text[i] = static_cast<char>((i * 31 + i / 977) & 0xFF);
  return text;
}

TEST(PipeBetweenFiles, FiniteThenUnlimitedCopyKeepsPositionsAndBytes) {
  const std::string data = pattern((3u << 20) + 12345);
  std::string from = fwtest::write_sandbox_file("from.bin", data);
  std::string to = fwtest::sandbox() + "/to.bin";
  File *source = nullptr;
  File *target = nullptr;
  ASSERT_EQ(File_Open(fwtest::sdk(from).c_str(), FileOpenMode_Read, &source), 0);
  ASSERT_EQ(File_Open(fwtest::sdk(to).c_str(), FileOpenMode_Write, &target), 0);
  Pipe pipe{File_GetStream(source), File_GetStream(target)};

  uint32_t count = 0;
  ASSERT_EQ(Pipe_Pump(&pipe, (1u << 20) + 7, &count), 0);
  EXPECT_EQ(count, (1u << 20) + 7);
  // The next plain read continues right after the pumped bytes.
  char next = 0;
  uint32_t got = 0;
  ASSERT_EQ(Stream_Read(File_GetStream(source), 1, &next, &got), 0);
  ASSERT_EQ(got, 1u);
  EXPECT_EQ(next, data[(1u << 20) + 7]);
  ASSERT_EQ(Stream_Write(File_GetStream(target), 1, &next, &got), 0);

  uint64_t rest = 0;
  EXPECT_EQ(Pipe_Pump64(&pipe, UINT64_MAX, &rest), 0);
  EXPECT_EQ(rest, data.size() - (1u << 20) - 8);
  File_Close(source);
  File_Close(target);
  EXPECT_TRUE(fwtest::slurp(to) == data);
}

TEST(PipeBetweenFiles, AppendModeTargetGetsEveryByte) {
  const std::string data = pattern(300000);
  std::string from = fwtest::write_sandbox_file("from.bin", data);
  std::string to = fwtest::write_sandbox_file("to.bin", "head");
  File *source = nullptr;
  File *target = nullptr;
  ASSERT_EQ(File_Open(fwtest::sdk(from).c_str(), FileOpenMode_Read, &source), 0);
  ASSERT_EQ(File_Open(fwtest::sdk(to).c_str(), FileOpenMode_Append, &target), 0);
  Pipe pipe{File_GetStream(source), File_GetStream(target)};
  uint32_t count = 0;
  EXPECT_EQ(Pipe_Pump(&pipe, UINT32_MAX, &count), 0);
  EXPECT_EQ(count, data.size());
  File_Close(source);
  File_Close(target);
  EXPECT_TRUE(fwtest::slurp(to) == "head" + data);
}

}  // namespace
