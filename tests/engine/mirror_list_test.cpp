// Mirror lists: adding ';'-separated URLs, the tried marks, the length
// bound, reference counts, and the saved record in both versions.
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Traverse.h>
#include <fwsdk/URL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/record_bytes.h"
#include "engine/stats/server_stats.h"

namespace {

using fwtest::Bytes;
using fwtest::Contains;
using fwtest::Record;

// A saved node's text: the mark and the URL.
std::string Marked(char mark, const std::string &url) {
  std::string text(1, mark);
  return text.append(url);
}

// The URLs of the list in order, with "!" before a tried one.
std::vector<std::string> Texts(const MirrorList *list) {
  std::vector<std::string> texts;
  for (const MirrorList *node = list; node != nullptr; node = node->next) {
    char text[URL_TEXT_SIZE];
    EXPECT_EQ(Err_None, URL_FromData(&node->url, text));
    texts.push_back(node->tried ? Marked('!', text) : text);
  }
  return texts;
}

// A URL of exactly length characters.
std::string UrlOfLength(size_t length) {
  std::string url = "ftp://host.example/";
  return url + std::string(length - url.size(), 'p');
}

Record Header(uint32_t version, uint32_t count) {
  Record record;
  record.u32(FWSDK_TAG('q', 'r', 't', 's')).u32(version).u32(count);
  return record;
}

int MirrorRecord(Traverse *t, void *data) {
  return iMirrorList_Traverse(t, static_cast<MirrorList **>(data));
}

Err Write(MirrorList *list, Bytes *out) { return fwtest::WriteRecord(MirrorRecord, &list, out); }
Err Read(const Bytes &bytes, MirrorList **list) {
  return fwtest::ReadRecord(bytes, MirrorRecord, list);
}

// Writes the list into bytes and reads them back: the texts read, or a
// note of the failure.
std::vector<std::string> RoundTrip(MirrorList *list, Bytes *bytes) {
  if (Err error = Write(list, bytes)) return {"write failed: " + std::to_string(error)};
  MirrorList *back = nullptr;
  if (Err error = Read(*bytes, &back)) return {"read failed: " + std::to_string(error)};
  EXPECT_EQ(1, back->ref_count);
  std::vector<std::string> texts = Texts(back);
  iMirrorList_Release(back);
  return texts;
}

TEST(MirrorList, AddAppendsOnlyNewURLsInOrder) {
  const std::string too_long = UrlOfLength(kMirrorURLMaxLength + 1);
  struct Case {
    std::string text;
    Err result;
    int added;
    std::vector<std::string> urls;
  } cases[] = {
      {"ftp://a.example/f;http://b.example/f",
       Err_None,
       1,
       {"ftp://a.example/f", "http://b.example/f"}},
      {"ftp://a.example/f", Err_None, 0, {"ftp://a.example/f"}},
      {"FTP://A.EXAMPLE/f", Err_None, 0, {"ftp://a.example/f"}},
      // Pieces that are no URL are skipped, repeats within the text dropped.
      {"nonsense;http://b.example/f;;http://b.example/f;",
       Err_None,
       1,
       {"ftp://a.example/f", "http://b.example/f"}},
      // A piece too long to be saved ends the addition; earlier ones stay.
      {"http://b.example/f;" + too_long + ";http://c.example/f",
       Err_Exceed,
       1,
       {"ftp://a.example/f", "http://b.example/f"}},
  };
  for (const Case &c : cases) {
    MirrorList *list = nullptr;
    ASSERT_EQ(Err_None, iMirrorList_New("ftp://a.example/f", &list));
    int added = -1;
    EXPECT_EQ(c.result, iMirrorList_Add(list, c.text.c_str(), &added)) << c.text;
    EXPECT_EQ(c.added, added) << c.text;
    EXPECT_EQ(c.urls, Texts(list)) << c.text;
    iMirrorList_Release(list);
  }
}

TEST(MirrorList, NewRefusesWhatCouldNotBeSaved) {
  struct Case {
    std::string text;
    Err result;
  } cases[] = {
      {"not a url", Err_Invalid},
      {"ftp://host.example:99999/f", Err_Invalid},
      {UrlOfLength(kMirrorURLMaxLength + 1), Err_Exceed},
      {UrlOfLength(4000), Err_Exceed},
      {UrlOfLength(kMirrorURLMaxLength), Err_None},
  };
  for (const Case &c : cases) {
    MirrorList *list = reinterpret_cast<MirrorList *>(1);
    EXPECT_EQ(c.result, iMirrorList_New(c.text.c_str(), &list)) << c.text.size();
    if (c.result != Err_None) {
      EXPECT_EQ(nullptr, list);
      continue;
    }
    // The longest URL kept still goes through the saved record.
    Bytes bytes;
    EXPECT_EQ(Texts(list), RoundTrip(list, &bytes));
    iMirrorList_Release(list);
  }
}

TEST(MirrorList, TriedMarks) {
  MirrorList *list = nullptr;
  ASSERT_EQ(Err_None, iMirrorList_New("ftp://a.example/f", &list));
  ASSERT_EQ(Err_None, iMirrorList_Add(list, "ftp://b.example/f;ftp://c.example/f", nullptr));
  URLData *a = nullptr;
  URLData *b = nullptr;
  URLData *other = nullptr;
  ASSERT_EQ(Err_None, URL_NewData("ftp://a.example/f", &a));
  ASSERT_EQ(Err_None, URL_NewData("ftp://b.example/f", &b));
  ASSERT_EQ(Err_None, URL_NewData("ftp://other.example/f", &other));
  EXPECT_EQ(list, iMirrorList_Find(list, a));
  EXPECT_EQ(nullptr, iMirrorList_Find(list, other));

  // Without started statistics the nodes are still marked.
  iMirrorList_MarkFailed(list, a);
  iMirrorList_MarkFailed(list, other);
  EXPECT_EQ(2, iMirrorList_CountUntried(list));
  URLData *next = nullptr;
  ASSERT_EQ(Err_None, iMirrorList_NextUntried(list, &next));
  EXPECT_EQ(0, URL_CompareData(next, b));
  Memory_Delete(next);

  iMirrorList_MarkFailed(list, b);
  iMirrorList_Find(list, b)->next->tried = 1;
  EXPECT_EQ(0, iMirrorList_CountUntried(list));
  next = reinterpret_cast<URLData *>(1);
  EXPECT_EQ(Err_NotFound, iMirrorList_NextUntried(list, &next));
  EXPECT_EQ(nullptr, next);

  iMirrorList_ClearTried(list);
  EXPECT_EQ(3, iMirrorList_CountUntried(list));
  ASSERT_EQ(Err_None, iMirrorList_NextUntried(list, &next));
  EXPECT_EQ(0, URL_CompareData(next, a));
  Memory_Delete(next);
  for (URLData *url : {a, b, other}) Memory_Delete(url);
  iMirrorList_Release(list);
}

TEST(MirrorList, ReleaseFreesAtTheLastReference) {
  MirrorList *list = nullptr;
  ASSERT_EQ(Err_None, iMirrorList_New("ftp://a.example/f", &list));
  ASSERT_EQ(Err_None, iMirrorList_Add(list, "ftp://b.example/f", nullptr));
  EXPECT_EQ(1, list->ref_count);
  ++list->ref_count;  // a second holder
  iMirrorList_Release(list);
  // Still whole for the other holder (the sanitizer reports any use of
  // freed nodes, and a leak if the last release frees nothing).
  EXPECT_EQ((std::vector<std::string>{"ftp://a.example/f", "ftp://b.example/f"}), Texts(list));
  iMirrorList_Release(list);
  iMirrorList_Release(nullptr);
}

// A list built here and a list read from a plain version 1 record: both
// are written as version 2 with every text scrambled, and read back whole.
TEST(MirrorList, RecordsAreWrittenScrambledAndReadBack) {
  MirrorList *built = nullptr;
  ASSERT_EQ(Err_None, iMirrorList_New("ftp://joe:s3cret@a.example/dir/f", &built));
  ASSERT_EQ(Err_None, iMirrorList_Add(built, "http://b.example:8080/f", nullptr));
  built->tried = 1;
  MirrorList *old = nullptr;
  ASSERT_EQ(Err_None, Read(Header(1, 2)
                               .text("!ftp://joe:s3cret@a.example/dir/f")
                               .text(" http://b.example:8080/f")
                               .bytes,
                           &old));
  const std::vector<std::string> expected{"!ftp://joe:s3cret@a.example/dir/f",
                                          "http://b.example:8080/f"};
  for (MirrorList *list : {built, old}) {
    ASSERT_EQ(expected, Texts(list));
    Bytes bytes;
    EXPECT_EQ(expected, RoundTrip(list, &bytes));
    Bytes header = Header(2, 2).bytes;
    ASSERT_GT(bytes.size(), header.size());
    EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
    for (const char *plain : {"s3cret", "joe", "a.example", "b.example"})
      EXPECT_FALSE(Contains(bytes, plain)) << plain;
    iMirrorList_Release(list);
  }
}

TEST(MirrorList, RefusedRecordsLeaveNoList) {
  struct Case {
    const char *name;
    Bytes bytes;
    Err result;
  } cases[] = {
      {"no nodes", Header(2, 0).bytes, Err_Invalid},
      {"not a URL", Header(1, 1).text(" nonsense").bytes, Err_Invalid},
      {"empty text", Header(1, 2).text(" ftp://a.example/").text("").bytes, Err_Invalid},
      {"too long to save again", Header(1, 1).text(Marked(' ', UrlOfLength(900))).bytes,
       Err_Invalid},
      {"cut at the bound", Header(1, 1).text(Marked(' ', UrlOfLength(2000))).bytes, Err_Invalid},
      {"newer version", Header(3, 1).text(" ftp://a.example/").bytes, Err_NotFound},
      {"other tag", Record().u32(FWSDK_TAG('q', 'r', 't', 'c')).u32(2).u32(1).bytes, Err_NotFound},
  };
  for (const Case &c : cases) {
    MirrorList *list = reinterpret_cast<MirrorList *>(1);
    EXPECT_EQ(c.result, Read(c.bytes, &list)) << c.name;
    EXPECT_EQ(nullptr, list) << c.name;
  }
  // A record cut short fails too, whatever the error.
  Bytes whole = Header(1, 2).text(" ftp://a.example/").text(" ftp://b.example/").bytes;
  Bytes cut(whole.begin(), whole.end() - 5);
  MirrorList *list = nullptr;
  EXPECT_NE(Err_None, Read(cut, &list));
  EXPECT_EQ(nullptr, list);
}

TEST(MirrorList, InitNewAndDeleteModes) {
  MirrorList *list = reinterpret_cast<MirrorList *>(1);
  EXPECT_EQ(Err_None, Traverse_DataInit(nullptr, MirrorRecord, &list));
  EXPECT_EQ(nullptr, list);
  list = reinterpret_cast<MirrorList *>(1);
  EXPECT_EQ(Err_None, Traverse_DataNew(nullptr, MirrorRecord, &list));
  EXPECT_EQ(nullptr, list);
  ASSERT_EQ(Err_None, iMirrorList_New("ftp://a.example/f", &list));
  EXPECT_EQ(Err_None, Traverse_DataDelete(nullptr, MirrorRecord, &list));
  EXPECT_EQ(nullptr, list);
  // An empty list cannot be written.
  Bytes bytes;
  EXPECT_EQ(Err_Invalid, Write(nullptr, &bytes));
}

}  // namespace
