/*
 * Checks the translation between SDK paths, which name a drive as /D|/ or a share as
 * //server/share, and native paths. The mappings come from two environment variables that the
 * fixture sets before each test. Results go to a buffer of the caller's, which may be the input
 * itself. An unmapped drive or share gives 8 and a buffer that is too small gives 10, and neither
 * changes the buffer.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>

namespace {

class PathsTest : public ::testing::Test {
 protected:
  // Usable mappings stand among entries without an equals sign, without a target or with a
  // two-letter drive; those must be passed over without spoiling their neighbours.
  void SetUp() override {
    ::setenv("FWSDK_DRIVES", "D=/media/cd;h=/home/u/;bad;X=;QQ=/nowhere", 1);
    ::setenv("FWSDK_SHARES", "Server/Share=/srv/share;files/pub=/export/pub/;broken", 1);
  }
  // The environment belongs to the whole process, so mappings left set would reach later tests.
  void TearDown() override {
    ::unsetenv("FWSDK_DRIVES");
    ::unsetenv("FWSDK_SHARES");
  }
};

struct SdkCase {
  const char *sdk;
  int err;
  const char *native;  // expected result when err is 0
};

// Drive C needs no mapping and stands for the root. Drive letters and share names match in either
// case, and paths that name neither come back unchanged, backslashes included.
TEST_F(PathsTest, SdkToNative) {
  const SdkCase cases[] = {
      {"/C|/x", 0, "/x"},
      {"/c|/dir/file.txt", 0, "/dir/file.txt"},
      {"/C|", 0, "/"},
      {"/C|/", 0, "/"},
      {"/D|/x", 0, "/media/cd/x"},
      {"/d|", 0, "/media/cd"},
      {"/H|/a/b", 0, "/home/u/a/b"},  // trailing '/' of the mapping is not doubled
      {"/E|/x", 8, nullptr},          // not mapped
      {"/X|/x", 8, nullptr},          // mapped to nothing
      {"/Q|/x", 8, nullptr},          // "QQ" is no drive letter
      {"//server/share/dir/f", 0, "/srv/share/dir/f"},
      {"//SERVER/SHARE", 0, "/srv/share"},
      {"//Files/PUB/", 0, "/export/pub/"},
      {"//server/other/f", 8, nullptr},
      {"//server", 8, nullptr},
      {"//", 8, nullptr},
      {"//broken/x", 8, nullptr},
      {"relative/path", 0, "relative/path"},
      {"C|/x", 0, "C|/x"},  // only a first component names a drive
      {"/plain/abs", 0, "/plain/abs"},
      {"/1|/x", 0, "/1|/x"},
      {"/C|/back\\slash\\name", 0, "/back\\slash\\name"},
      {"\\\\server\\share", 0, "\\\\server\\share"},
      {"", 0, ""},
  };
  for (const SdkCase &c : cases) {
    SCOPED_TRACE(c.sdk);
    char out[256];
    // A known text in the buffer shows that a failed call wrote nothing.
    std::strcpy(out, "untouched");
    int err = fwplat::sdk_to_native_path(c.sdk, out, sizeof out);
    EXPECT_EQ(err, c.err);
    EXPECT_STREQ(out, c.err == 0 ? c.native : "untouched");
  }
}

TEST_F(PathsTest, MappingsAreReadAtEachCall) {
  char out[64];
  EXPECT_EQ(fwplat::sdk_to_native_path("/E|/x", out, sizeof out), 8);
  ::setenv("FWSDK_DRIVES", "e=/mnt/e", 1);
  EXPECT_EQ(fwplat::sdk_to_native_path("/E|/x", out, sizeof out), 0);
  EXPECT_STREQ(out, "/mnt/e/x");
  ::unsetenv("FWSDK_SHARES");
  EXPECT_EQ(fwplat::sdk_to_native_path("//server/share/x", out, sizeof out), 8);
}

TEST_F(PathsTest, NativeToSdk) {
  const struct {
    const char *native;
    const char *sdk;
  } cases[] = {
      {"/x", "/C|/x"},    {"/", "/C|/"}, {"/home/u/a\\b", "/C|/home/u/a\\b"},
      {"rel/x", "rel/x"}, {"", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.native);
    char out[64];
    EXPECT_EQ(fwplat::native_to_sdk_path(c.native, out, sizeof out), 0);
    EXPECT_STREQ(out, c.sdk);
    char back[64];
    EXPECT_EQ(fwplat::sdk_to_native_path(out, back, sizeof back), 0);
    EXPECT_STREQ(back, c.native);  // the two forms round-trip
  }
}

TEST_F(PathsTest, ConvertsInPlace) {
  // The 13 characters grow to 19 in the same buffer, so writing the mapped folder straight to the
  // front would overwrite input not yet read.
  char buffer[64] = "/D|/some/file";
  EXPECT_EQ(fwplat::sdk_to_native_path(buffer, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "/media/cd/some/file");  // longer than the input
  EXPECT_EQ(fwplat::native_to_sdk_path(buffer, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "/C|/media/cd/some/file");
  EXPECT_EQ(fwplat::sdk_to_native_path(buffer, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "/media/cd/some/file");  // shorter than the input
}

TEST_F(PathsTest, TooSmallBufferGives10AndWritesNothingPastIt) {
  // "/media/cd/x" needs 12 bytes with its NUL.
  char buffer[32];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(fwplat::sdk_to_native_path("/D|/x", buffer, 11), 10);
  for (char c : buffer) EXPECT_EQ(c, '#');
  EXPECT_EQ(fwplat::sdk_to_native_path("/D|/x", buffer, 12), 0);
  EXPECT_STREQ(buffer, "/media/cd/x");
  // The NUL is the twelfth byte, at index 11; the next one must stay as it was.
  EXPECT_EQ(buffer[12], '#');

  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(fwplat::native_to_sdk_path("/abc", buffer, 7), 10);  // "/C|/abc" is 8 bytes
  EXPECT_EQ(buffer[0], '#');
  // Even an empty result needs a byte for its NUL.
  EXPECT_EQ(fwplat::native_to_sdk_path("", buffer, 0), 10);

  char in_place[8] = "/abcd";  // "/C|/abcd" does not fit 8 bytes: input kept
  EXPECT_EQ(fwplat::native_to_sdk_path(in_place, in_place, sizeof in_place), 10);
  EXPECT_STREQ(in_place, "/abcd");
}

}  // namespace
