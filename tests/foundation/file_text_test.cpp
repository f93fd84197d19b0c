// Text-mode size, seek and test, and the converting copies. The sizes and
// positions are checked against what the line-end filter really delivers.
#include <fwsdk/FileCopy.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "common/fw_test.h"
#include "foundation/test_files.h"
#include "foundation/test_streams.h"

using fwtest::exists;
using fwtest::sdk;
using fwtest::slurp;

namespace {

// What the line-end filter delivers for a file read from position on.
std::string filtered_from(const std::string &path, uint64_t position) {
  File *file = nullptr;
  EXPECT_EQ(File_Open(sdk(path).c_str(), FileOpenMode_Read, &file), Err_None);
  // The seek comes before the filter is put on top, so position counts bytes of the file and not
  // converted ones.
  EXPECT_EQ(File_Seek64(file, SeekMode_Begin, static_cast<int64_t>(position)), Err_None);
  Stream *stream = File_GetStream(file);
  // The call replaces stream with the filter that reads from the file. Deleting that filter is the
  // only release made here, so the file must not be closed separately.
  EXPECT_EQ(CRLFStream_New(&stream), Err_None);
  std::string text = fwtest::read_all(stream, 4096);
  Stream_Delete(stream);
  return text;
}

uint64_t text_size(const std::string &path, uint32_t line_count, Err expected = Err_None) {
  FileState64 state;
  // An unlikely start value, so a size that was never set cannot pass for a real one.
  uint64_t size = 12345;
  EXPECT_EQ(
      File_CRLFGetState(sdk(path).c_str(), line_count, nullptr, nullptr, nullptr, &state, &size),
      expected);
  return size;
}

}  // namespace

TEST(FileTextTest, TextSizeIsWhatTheLineEndFilterSends) {
  struct Case {
    std::string content;
    uint32_t line_count;
    uint64_t size;
  } cases[] = {
      {"one\r\ntwo\r\nthree\r\nfour\n", 3, 22},  // taken as already converted
      {"ab\ncd\nefghij", 3, 14},                 // two lone LFs and 10 other bytes
      {"a\nb\r\nc", 3, 7},                       // a lone LF, then CR LF: 2 + 2
      {"a\r\nb\nc\r\nd", 1, 9},                  // one CR LF is enough at count 1
      {"a\r\nb\nc\r\nd", 0, 10},                 // count 0 always converts
      {"\n\n\r\r\n\r", 5, 8},
      {"", 3, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.content);
    std::string path = fwtest::write_sandbox_file("t.txt", c.content);
    EXPECT_EQ(text_size(path, c.line_count), c.size);
    // The filter takes no line count and converts each lone LF. It can be compared only where the
    // scan converted too, not where it stopped early and gave the size of the file itself.
    if (c.size != c.content.size() || c.line_count == 0) {
      EXPECT_EQ(filtered_from(path, 0).size(), c.size);
    }
  }
  FileState64 state;
  EXPECT_EQ(File_CRLFGetState(nullptr, 1, nullptr, nullptr, nullptr, &state, nullptr),
            Err_Parameter);
  std::string missing = fwtest::sandbox() + "/missing";
  // For a missing file the call succeeds and sets the size to 0.
  EXPECT_EQ(text_size(missing, 1), 0u);
}

TEST(FileTextTest, ScansReportProgressPerBlockAndCanBeCancelled) {
  std::string content(200000, 'x');
  // An LF at 100, 200 and so on up to 199,900 makes 1,999 lone LFs, which is what the expected
  // size adds.
  for (size_t i = 100; i < content.size(); i += 100) content[i] = '\n';
  std::string path = fwtest::write_sandbox_file("big.txt", content);
  struct Calls {
    std::vector<uint64_t> done;
    int cancel_at = -1;
    int cancels = 0;
  } calls;
  // Neither lambda captures anything, so both convert to plain function pointers; what they record
  // travels through the user pointer.
  auto progress = [](void *user, uint64_t done, uint64_t size) {
    static_cast<Calls *>(user)->done.push_back(done);
    // The total given to the callback is the size of the file, not the larger converted size.
    EXPECT_EQ(size, 200000u);
  };
  auto cancel = [](void *user) {
    auto *self = static_cast<Calls *>(user);
    // At -1 it never cancels and does not count. Otherwise cancel_at is how many times it lets the
    // scan go on: at 1 the first question gets 0 and the second gets 1, so one block has been
    // reported by then.
    return self->cancel_at >= 0 && self->cancels++ >= self->cancel_at ? 1 : 0;
  };
  FileState64 state;
  uint64_t size = 0;
  EXPECT_EQ(File_CRLFGetState(sdk(path).c_str(), 3, progress, cancel, &calls, &state, &size),
            Err_None);
  EXPECT_EQ(size, 200000u + 1999u);
  // Blocks of 65,536 bytes and a last one of 3,392. The values are running totals, not block
  // sizes.
  EXPECT_EQ(calls.done, (std::vector<uint64_t>{65536, 131072, 196608, 200000}));

  // Clears the recorded positions and the counter, as both would otherwise carry over from the run
  // before.
  calls = Calls{};
  calls.cancel_at = 1;
  EXPECT_EQ(File_CRLFGetState(sdk(path).c_str(), 3, progress, cancel, &calls, &state, &size),
            Err_Cancel);
  EXPECT_EQ(calls.done.size(), 1u);

  File *file = nullptr;
  ASSERT_EQ(File_Open(sdk(path).c_str(), FileOpenMode_Read, &file), Err_None);
  calls = Calls{};
  calls.cancel_at = 0;
  // The seek has to scan the text to find its position, so it asks the cancel callback as well.
  EXPECT_EQ(File_CRLFSeek(file, 3, progress, cancel, &calls, SeekMode_Begin, 150000), Err_Cancel);
  File_Close(file);
}

TEST(FileTextTest, SeekAgreesWithTheFilterAtEveryOffset) {
  // Twelve bytes with three lone LFs, so 15 after conversion. It also has a CR LF pair, an LF
  // straight after that pair and a lone CR.
  const std::string content = "a\nb\r\n\nc\rd\n\r\n";
  std::string path = fwtest::write_sandbox_file("seek.txt", content);
  const std::string converted = filtered_from(path, 0);
  File *file = nullptr;
  ASSERT_EQ(File_Open(sdk(path).c_str(), FileOpenMode_Read, &file), Err_None);
  // Two offsets past the end are tried as well; the seek succeeds there and stays at the end.
  for (uint64_t offset = 0; offset <= converted.size() + 2; ++offset) {
    SCOPED_TRACE(offset);
    // Line count 0 always converts, as the filter does, so the two can be compared.
    ASSERT_EQ(File_CRLFSeek(file, 0, nullptr, nullptr, nullptr, SeekMode_Begin, offset), Err_None);
    int64_t position = File_Tell64(file);
    // Opens the file a second time, so reading the rest does not move the handle under test.
    std::string rest = filtered_from(path, static_cast<uint64_t>(position));
    uint64_t wanted = offset < converted.size() ? offset : converted.size();
    // The difference is the number of converted bytes before the position. At offset 2 the file
    // stands at byte 1, the LF; 14 converted bytes follow, and 15 - 14 = 1 is one less than
    // wanted.
    if (converted.size() - rest.size() == wanted) continue;
    // Between an inserted CR and its LF: the file stands at the LF and the
    // pair goes out whole.
    EXPECT_EQ(converted.size() - rest.size(), wanted - 1);
    EXPECT_EQ(content[static_cast<size_t>(position)], '\n');
    EXPECT_EQ(rest.substr(0, 2), "\r\n");
  }
  // a, LF, b: offset 3 is after the LF; offset 2 falls inside the pair.
  std::string small = fwtest::write_sandbox_file("alb.txt", "a\nb");
  File *alb = nullptr;
  ASSERT_EQ(File_Open(sdk(small).c_str(), FileOpenMode_Read, &alb), Err_None);
  EXPECT_EQ(File_CRLFSeek(alb, 3, nullptr, nullptr, nullptr, SeekMode_Begin, 3), Err_None);
  EXPECT_EQ(File_Tell64(alb), 2);
  EXPECT_EQ(File_CRLFSeek(alb, 3, nullptr, nullptr, nullptr, SeekMode_Begin, 2), Err_None);
  EXPECT_EQ(File_Tell64(alb), 1);
  // The file has three bytes, so an offset of 1 from the end leaves it standing at its end.
  EXPECT_EQ(File_CRLFSeek(alb, 3, nullptr, nullptr, nullptr, SeekMode_End, 1), Err_None);
  EXPECT_EQ(File_Tell64(alb), 3);
  EXPECT_EQ(File_CRLFSeek(alb, 3, nullptr, nullptr, nullptr, SeekMode_Current, 1), Err_Unsupported);
  EXPECT_EQ(File_CRLFSeek(nullptr, 3, nullptr, nullptr, nullptr, SeekMode_Begin, 1), Err_Parameter);
  File_Close(alb);

  // Already converted (first CR LF at line count 1): the offset itself.
  std::string dos = fwtest::write_sandbox_file("dos.txt", "ab\r\ncd\nef");
  File *dos_file = nullptr;
  ASSERT_EQ(File_Open(sdk(dos).c_str(), FileOpenMode_Read, &dos_file), Err_None);
  // Offset 8 is taken as it is because the first CR LF settles the question. Had the later lone LF
  // been converted, the same offset would be byte 7.
  EXPECT_EQ(File_CRLFSeek(dos_file, 1, nullptr, nullptr, nullptr, SeekMode_Begin, 8), Err_None);
  EXPECT_EQ(File_Tell64(dos_file), 8);
  File_Close(dos_file);
  File_Close(file);
}

TEST(FileTextTest, IsDOSTextFile) {
  struct Case {
    const char *content;
    uint32_t line_count;
    int flag;
  } cases[] = {
      {"a\nb\r\n", 3, 0}, {"a\r\nb\r\nc\n", 2, 1}, {"a\r\nb\r\nc\n", 3, 0},
      {"abc", 3, 1},      {"a\r\n", 3, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.content);
    std::string path = fwtest::write_sandbox_file("d.txt", c.content);
    int flag = -1;
    EXPECT_EQ(File_IsDOSTextFile(sdk(path).c_str(), c.line_count, &flag), Err_None);
    EXPECT_EQ(flag, c.flag);
  }
  int flag = -1;
  EXPECT_EQ(File_IsDOSTextFile(nullptr, 1, &flag), Err_Parameter);
}

TEST(FileTextTest, Unix2DOS) {
  std::string from = fwtest::write_sandbox_file("u.txt", "a\r\nb\n");
  std::string to = fwtest::sandbox() + "/d.txt";
  EXPECT_EQ(File_Unix2DOS(sdk(from).c_str(), sdk(to).c_str()), Err_None);
  // The CR that is already there is not doubled.
  EXPECT_EQ(slurp(to), "a\r\nb\r\n");

  std::string lines;
  // The lengths change from line to line, so line ends fall at many different offsets, also around
  // the edges of whatever blocks the conversion reads.
  for (int i = 0; i < 3000; ++i) lines += "line\r\n" + std::string(i % 7, 'x') + "\n";
  std::string expected;
  for (char c : lines) {
    // Each CR in the input stands before an LF, so dropping them all and adding one per LF gives
    // the right text without looking at pairs.
    if (c == '\r') continue;
    if (c == '\n') expected += '\r';
    expected += c;
  }
  fwtest::write_sandbox_file("u.txt", lines);
  // The target exists from the first conversion and is replaced, unlike with File_Copy.
  EXPECT_EQ(File_Unix2DOS(sdk(from).c_str(), sdk(to).c_str()), Err_None);
  EXPECT_EQ(slurp(to), expected);

  std::string empty = fwtest::write_sandbox_file("empty.txt", "");
  std::string never = fwtest::sandbox() + "/never.txt";
  // An empty source counts as a failure and no target is created.
  EXPECT_EQ(File_Unix2DOS(sdk(empty).c_str(), sdk(never).c_str()), Err_Fail);
  EXPECT_FALSE(std::ifstream(never).good());
}

TEST(FileTextTest, ReplaceStringFindsEveryMatch) {
  // The match lies on bytes 4095 and 4096, across a 4,096-byte edge. In the second text a false
  // start at 4094 must be given up and the search taken up again at 4095.
  const std::string edge = std::string(4095, '.') + "ab" + std::string(10, '.');
  const std::string edge_broken = std::string(4094, '.') + "aab" + std::string(10, '.');
  struct Case {
    std::string content;
    const char *find;
    const char *replace;
    int ignore_case;
    std::string result;
  } cases[] = {
      {"abab", "ab", "X", 0, "XX"},
      {"aab", "ab", "X", 0, "aX"},
      {"aaab", "aab", "-", 0, "a-"},
      {"abcabcabd!", "abcabd", "#", 0, "abc#!"},
      {"xAbaB", "ab", "Y", 1, "xYY"},
      {"xAbaB", "ab", "Y", 0, "xAbaB"},
      {"aaaa", "aa", "b", 0, "bb"},
      {"keep a tail a", "a", "", 0, "keep  til "},
      {"unchanged", "un", nullptr, 0, "unchanged"},
      {"ends in ab", "abc", "Z", 0, "ends in ab"},
      {edge, "ab", "X", 0, std::string(4095, '.') + "X" + std::string(10, '.')},
      {edge_broken, "ab", "X", 0, std::string(4094, '.') + "aX" + std::string(10, '.')},
  };
  // One target serves all rows, so each call must replace the whole result of the call before.
  std::string to = fwtest::sandbox() + "/r.txt";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.content.size() < 40 ? c.content : "block edge");
    std::string from = fwtest::write_sandbox_file("s.txt", c.content);
    EXPECT_EQ(
        File_ReplaceString(sdk(from).c_str(), sdk(to).c_str(), c.find, c.replace, c.ignore_case),
        Err_None);
    EXPECT_EQ(slurp(to), c.result);
  }
  std::string from = fwtest::write_sandbox_file("s.txt", "text");
  // One character more than the longest search text allowed, which is refused instead of being cut
  // short.
  const std::string too_long(FILE_REPLACE_MAX_FIND + 1, 'f');
  EXPECT_EQ(File_ReplaceString(sdk(from).c_str(), sdk(to).c_str(), too_long.c_str(), "", 0),
            Err_Exceed);
}
