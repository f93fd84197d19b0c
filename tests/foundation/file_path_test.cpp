// Path text: conversion to and from native paths, roots, splitting, joining
// and the resolution of "." and "..".
#include <fwsdk/File.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/fw_test.h"

namespace {

// One row serves both directions: the SDK table goes from sdk to native, the native table back. A
// null native marks a conversion that must fail, and then only the result is compared.
struct Conversion {
  const char *sdk;
  const char *native;
  Err result;
};

TEST(FilePath, SdkToNativeTable) {
  ::setenv("FWSDK_DRIVES", "D=/media/cd;h=/home/u/", 1);
  ::setenv("FWSDK_SHARES", "srv/share=/srv/exports/share", 1);
  // Drive letters and share names match in either case, and the slash at the end of the h mapping
  // is not doubled: /H|/x gives /home/u/x. C is not in FWSDK_DRIVES and stands for the native
  // root. Paths without a drive or share pass through unchanged, and a backslash is an ordinary
  // character.
  const Conversion cases[] = {
      {"/C|/dir/file", "/dir/file", Err_None},
      {"/c|/dir", "/dir", Err_None},
      {"/C|", "/", Err_None},
      {"/C|/", "/", Err_None},
      {"/D|/a/b", "/media/cd/a/b", Err_None},
      {"/D|", "/media/cd", Err_None},
      {"/H|/x", "/home/u/x", Err_None},
      {"/Q|/x", nullptr, Err_NotFound},
      {"//srv/share/a", "/srv/exports/share/a", Err_None},
      {"//SRV/Share", "/srv/exports/share", Err_None},
      {"//other/share/a", nullptr, Err_NotFound},
      {"//srv", nullptr, Err_NotFound},
      {"rel/path", "rel/path", Err_None},
      {"/dir", "/dir", Err_None},
      {"/C|/back\\slash", "/back\\slash", Err_None},
  };
  for (const Conversion &c : cases) {
    char out[1024] = "untouched";
    EXPECT_EQ(c.result, WinOSFile_FileNameToDOSName(c.sdk, out)) << c.sdk;
    if (c.native != nullptr) {
      EXPECT_STREQ(c.native, out) << c.sdk;
    }
    // In place: the output buffer holds the input.
    char in_place[1024];
    // Input and output are the same buffer here, so a conversion that writes before it has read
    // the text would spoil its own input, above all where the native form is longer, as with /D|.
    std::snprintf(in_place, sizeof in_place, "%s", c.sdk);
    EXPECT_EQ(c.result, WinOSFile_FileNameToDOSName(in_place, in_place)) << c.sdk;
    if (c.native != nullptr) {
      EXPECT_STREQ(c.native, in_place) << c.sdk;
    }
  }
}

TEST(FilePath, NativeToSdkTable) {
  // An absolute path gains the prefix /C|, even when it is just the root, and a relative one stays
  // as it is.
  const Conversion cases[] = {
      {"/C|/dir/file", "/dir/file", Err_None},
      {"/C|/", "/", Err_None},
      {"rel/x", "rel/x", Err_None},
      {"/C|/a\\b", "/a\\b", Err_None},
  };
  for (const Conversion &c : cases) {
    char out[1024];
    EXPECT_EQ(Err_None, WinOSFile_DOSNameToFileName(c.native, out));
    EXPECT_STREQ(c.sdk, out);
    char in_place[1024];
    std::snprintf(in_place, sizeof in_place, "%s", c.native);
    EXPECT_EQ(Err_None, WinOSFile_DOSNameToFileName(in_place, in_place));
    EXPECT_STREQ(c.sdk, in_place);
  }
}

TEST(FilePath, ConversionThatDoesNotFitGives10) {
  std::string long_path = "/C|/" + std::string(1020, 'x');  // native form is 1,021 bytes
  char out[1024] = "kept";
  EXPECT_EQ(Err_None, WinOSFile_FileNameToDOSName(long_path.c_str(), out));
  // With the prefix this makes 1,026 characters, more than the 1,024-byte buffer can take. The
  // path above shrinks instead: 1,024 characters lose three, and 1,021 plus the terminator fit.
  std::string too_long = "/" + std::string(1022, 'x');  // 1,023 characters + "/C|"
  EXPECT_EQ(Err_Exceed, WinOSFile_DOSNameToFileName(too_long.c_str(), out));
}

// Shared by two tables that read it differently. For File_StripRoot the length is that of the
// root; for File_SplitDir root is the folder, rest is the name, and the length is that of the
// name.
struct RootCase {
  const char *path;
  int length;
  const char *root;
  const char *rest;
};

TEST(FilePath, StripRootTable) {
  // The slash after the root belongs to neither part, so /C| and /C|/ give the same result.
  // //srv/share counts 2 + 3 + 1 + 5 = 11 characters. Without a drive or share the first component
  // is the root, with its leading slash if it has one.
  const RootCase cases[] = {
      {"/C|/dir/file", 3, "/C|", "dir/file"},
      {"/C|", 3, "/C|", ""},
      {"/C|/", 3, "/C|", ""},
      {"//srv/share/a/b", 11, "//srv/share", "a/b"},
      {"//srv/share", 11, "//srv/share", ""},
      {"//srv/share/", 11, "//srv/share", ""},
      {"a/b/c", 1, "a", "b/c"},
      {"name", 4, "name", ""},
      {"/dir/x", 4, "/dir", "x"},
  };
  for (const RootCase &c : cases) {
    char root[1024];
    char rest[1024];
    EXPECT_EQ(c.length, File_StripRoot(c.path, root, rest)) << c.path;
    EXPECT_STREQ(c.root, root) << c.path;
    EXPECT_STREQ(c.rest, rest) << c.path;
    // Both outputs are optional; a caller may ask for the length alone.
    EXPECT_EQ(c.length, File_StripRoot(c.path, nullptr, nullptr)) << c.path;
  }
  // Takes away messages left by earlier calls, so the comparison below sees the text of this one
  // call.
  fwtest::take_debug_output();
  EXPECT_EQ(-1, File_StripRoot("//srv", nullptr, nullptr));
  EXPECT_EQ("#### Error: Improperly formatted UNC name.\n", fwtest::take_debug_output());
}

TEST(FilePath, SplitDirTable) {
  // A slash at the end is ignored when the name is looked for. A drive on its own splits like any
  // other name, into / and C|, but a share is never split: its name is empty and the length is 0.
  const RootCase cases[] = {
      {"/X|/d/f", 1, "/X|/d", "f"},
      {"/X|/d/f/", 1, "/X|/d", "f"},
      {"/f", 1, "/", "f"},
      {"/C|", 2, "/", "C|"},
      {"/", 0, "/", ""},
      {"f", 1, "", "f"},
      {"a/bc", 2, "a", "bc"},
      {"//srv/share", 0, "//srv/share", ""},
      {"//srv/share/x", 1, "//srv/share", "x"},
  };
  for (const RootCase &c : cases) {
    char folder[1024];
    char name[1024];
    EXPECT_EQ(c.length, File_SplitDir(c.path, folder, name)) << c.path;
    EXPECT_STREQ(c.root, folder) << c.path;
    EXPECT_STREQ(c.rest, name) << c.path;
  }
  fwtest::take_debug_output();
  EXPECT_EQ(-1, File_SplitDir("//srv", nullptr, nullptr));
  EXPECT_EQ("#### Error: Improperly formatted UNC name.\n", fwtest::take_debug_output());
}

TEST(FilePath, CatDirJoinsWithOneSlashAndIsBounded) {
  char out[1024];
  EXPECT_EQ(Err_None, File_CatDir("/C|/a", "b", out));
  EXPECT_STREQ("/C|/a/b", out);
  EXPECT_EQ(Err_None, File_CatDir("/C|/a/", "b", out));
  EXPECT_STREQ("/C|/a/b", out);
  // An empty folder adds no slash, otherwise a relative name would turn into an absolute path.
  EXPECT_EQ(Err_None, File_CatDir("", "b", out));
  EXPECT_STREQ("b", out);
  std::snprintf(out, sizeof out, "/C|/x");
  EXPECT_EQ(Err_None, File_CatDir(out, "y", out));  // in place
  EXPECT_STREQ("/C|/x/y", out);
  std::string half(600, 'h');
  // 600 + 1 + 600 characters exceed the 1,024-byte buffer. The output is emptied rather than left
  // with a cut-off path or the earlier text.
  EXPECT_EQ(Err_Exceed, File_CatDir(half.c_str(), half.c_str(), out));
  EXPECT_STREQ("", out);
}

TEST(FilePath, GetRealPathResolvesDotsAndKeepsPrefixes) {
  std::string base = fwtest::sandbox();
  ::mkdir((base + "/a").c_str(), 0700);
  ::mkdir((base + "/a/b").c_str(), 0700);
  // The sandbox path is absolute, so putting /C| in front gives its SDK form.
  std::string sdk_base = "/C|" + base;
  ::setenv("FWSDK_SHARES", ("srv/share=" + base).c_str(), 1);
  struct Case {
    std::string path;
    std::string real;
  } cases[] = {
      {sdk_base + "/a/./b/..", sdk_base + "/a"},
      {sdk_base + "/a/b/../../a/", sdk_base + "/a/"},
      {sdk_base + "/a/b/../..//a/b", sdk_base + "/a/b"},
      {"/C|/..", "/C|"},
      {"/C|/../..", "/C|"},
      {"//srv/share/a/b/../..", "//srv/share"},
      // ".." never climbs above the share.
      {"//srv/share/a/../../..", "//srv/share"},
      {"//srv/share/a/b/..", "//srv/share/a"},
  };
  for (const Case &c : cases) {
    char out[1024];
    EXPECT_EQ(Err_None, File_GetRealPath(c.path.c_str(), out)) << c.path;
    EXPECT_EQ(c.real, out) << c.path;
  }
  char out[1024];
  // Cancelling the two parts as text would give the existing base folder. The error shows that a
  // component has to exist before the dots after it can take it away.
  EXPECT_EQ(Err_NotFound, File_GetRealPath((sdk_base + "/missing/..").c_str(), out));

  // A relative path is taken from the current folder.
  char saved[4096];
  // The current folder belongs to the whole process, so it is saved here and put back at the end;
  // other tests would otherwise run from inside this sandbox.
  ASSERT_NE(nullptr, ::getcwd(saved, sizeof saved));
  ASSERT_EQ(0, ::chdir((base + "/a").c_str()));
  EXPECT_EQ(Err_None, File_GetRealPath("b/../b", out));
  EXPECT_EQ(sdk_base + "/a/b", out);
  ASSERT_EQ(0, ::chdir(saved));
}

}  // namespace
