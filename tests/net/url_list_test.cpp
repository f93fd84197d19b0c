// URL lists: building, walking and editing copies and mirrors, and the
// saved record with its stored layout and the records it refuses or mends.
#include <fwsdk/OS.h>
#include <fwsdk/Traverse.h>
#include <fwsdk/URLList.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/fw_test.h"
#include "common/record_bytes.h"

namespace {

using fwtest::Bytes;
using fwtest::Record;

// Fits the untyped callback that ReadRecord, WriteRecord and Traverse_DataDelete take. data is the
// address of the caller's URLList pointer, not the list: that lets a read store a new list and a
// delete null the pointer. The cast is unchecked, so passing the list itself would still compile.
int TraverseList(Traverse *t, void *data) {
  return Traverse_URLList(t, static_cast<URLList **>(data));
}

std::string Text(const URLListNode *node) {
  char out[URL_TEXT_SIZE];
  EXPECT_EQ(URL_FromData(&node->url, out), 0);
  return out;
}

// Every copy as the list of its URL texts.
std::vector<std::vector<std::string>> Copies(URLList *list) {
  std::vector<std::vector<std::string>> copies;
  for (URLListNode *first = URLList_NextCopy(list, nullptr); first != nullptr;
       first = URLList_NextCopy(list, first)) {
    copies.emplace_back();
    // Starts at first itself, since URLList_NextMirror returns what follows the node it is given
    // and would leave first out.
    for (URLListNode *node = first; node != nullptr; node = URLList_NextMirror(list, node))
      copies.back().push_back(Text(node));
  }
  return copies;
}

// Saved node fields: word, URL text, FileState.
Record &Node(Record &r, uint32_t word, const std::string &url, uint8_t exists = 0,
             uint8_t folder = 0, uint32_t size = 0xFFFFFFFFu, uint32_t seconds = 0,
             uint32_t milliseconds = 0) {
  // The call order is the stored order. The defaults match the state URLList_New gives a node, so
  // tests leave them out for a node with no known file.
  return r.u32(word).text(url).u8(exists).u8(folder).u32(size).u32(seconds).u32(milliseconds);
}

// After these words the caller appends, for each copy, a node count and then the nodes. Nothing
// checks the counts, which lets tests build cut or contradictory records.
Record Header(uint32_t copies, uint32_t version = 2) {
  Record r;
  r.u32(fwsdk::tag("qrts")).u32(version).u32(copies);
  return r;
}

TEST(URLList, NewListHoldsOneUnknownNode) {
  URLList *list = nullptr;
  ASSERT_EQ(URLList_New("ftp://h/dir/file.zip", &list), 0);
  URLListNode *node = URLList_NextMirror(list, nullptr);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->user_data, 0u);
  EXPECT_EQ(node->state.exists, 0);
  EXPECT_EQ(node->state.is_directory, 0);
  EXPECT_EQ(node->state.size, 0xFFFFFFFFu);
  EXPECT_EQ(node->state.modified.seconds, 0u);
  EXPECT_EQ(URLList_NextMirror(list, node), nullptr);
  EXPECT_EQ(URLList_NextCopy(list, node), nullptr);
  URLList_Delete(list);
}

TEST(URLList, NewRefusesBadAndOverlongTexts) {
  struct Case {
    std::string text;
    Err expected;
  } cases[] = {
      {"no scheme here", Err_Invalid},
      {"ftp://h/" + std::string(1100, 'a'), Err_Exceed},
      // Fits as given, but not once its blanks are escaped for saving.
      {"ftp://h/" +
           [] {
             std::string blanks;
             // 300 times "a b" is 900 characters, 908 with the prefix, and fits. Each blank
             // escaped as %20 adds two, giving 1,508, which does not.
             for (int i = 0; i < 300; ++i) blanks += "a b";
             return blanks;
           }(),
       Err_Exceed},
  };
  for (const Case &c : cases) {
    // A junk non-null start makes the null check below prove that a refused call clears its
    // output.
    URLList *list = reinterpret_cast<URLList *>(1);
    EXPECT_EQ(URLList_New(c.text.c_str(), &list), c.expected) << c.text.substr(0, 20);
    EXPECT_EQ(list, nullptr);
  }
}

TEST(URLList, AddMirrorSkipsDuplicatesEmptyAndBrokenParts) {
  struct Case {
    const char *texts;
    int added;
    std::vector<std::string> copy;
  } cases[] = {
      {"ftp://m1/f;ftp://h/f", 1, {"ftp://h/f", "ftp://m1/f"}},
      {"ftp://H/f", 0, {"ftp://h/f"}},  // the host compares without case
      {";ftp://m1/f;;junk;ftp://m2/f;", 1, {"ftp://h/f", "ftp://m1/f", "ftp://m2/f"}},
      {"", 0, {"ftp://h/f"}},
  };
  for (const Case &c : cases) {
    URLList *list = nullptr;
    ASSERT_EQ(URLList_New("ftp://h/f", &list), 0);
    int added = -1;
    EXPECT_EQ(URLList_AddMirror(list, nullptr, c.texts, &added), 0) << c.texts;
    EXPECT_EQ(added, c.added) << c.texts;
    // One outer element: new mirrors join the existing copy. The first row shows the order too, h
    // staying ahead of m1 though the text names it last.
    EXPECT_EQ(Copies(list), std::vector<std::vector<std::string>>{c.copy}) << c.texts;
    URLList_Delete(list);
  }
}

TEST(URLList, AddMirrorReportsOverlongPartsAndForeignNodes) {
  URLList *list = nullptr;
  URLList *other = nullptr;
  ASSERT_EQ(URLList_New("ftp://h/f", &list), 0);
  ASSERT_EQ(URLList_New("ftp://elsewhere/f", &other), 0);
  // The second part has 8 + 1100 = 1,108 characters, too long for a URL text.
  std::string texts = "ftp://m1/f;ftp://m/" + std::string(1100, 'x');
  int added = 0;
  EXPECT_EQ(URLList_AddMirror(list, nullptr, texts.c_str(), &added), Err_Exceed);
  EXPECT_EQ(added, 1);  // the part before it stays
  // The position node must belong to the list it is passed with.
  EXPECT_EQ(URLList_AddMirror(list, URLList_NextMirror(other, nullptr), "ftp://m2/f", nullptr),
            Err_NotFound);
  EXPECT_EQ(URLList_AddMirror(nullptr, nullptr, "ftp://m2/f", nullptr), Err_NotInited);
  URLList_Delete(other);
  URLList_Delete(list);
}

TEST(URLList, SavedLayoutIsPinned) {
  URLList *list = nullptr;
  ASSERT_EQ(URLList_New("ftp://joe:secret@a/dir/file.zip", &list), 0);
  ASSERT_EQ(URLList_AddMirror(list, nullptr, "http://b:8080/file.zip", nullptr), 0);
  URLListNode *a = URLList_NextMirror(list, nullptr);
  a->user_data = 7;
  a->state = FileState{1, 0, 1234, {1000, 5}};
  Bytes bytes;
  ASSERT_EQ(fwtest::WriteRecord(TraverseList, &list, &bytes), 0);
  // Built field by field, not by reading back: a layout change made to both reading and writing
  // would survive a round trip but not this comparison.
  Record expected = Header(1);
  expected.u32(2);
  Node(expected, 7, "ftp://joe:secret@a/dir/file.zip", 1, 0, 1234, 1000, 5);
  Node(expected, 0, "http://b:8080/file.zip");
  EXPECT_EQ(bytes, expected.bytes);
  URLList_Delete(list);
  // Nothing printed the password on the way.
  EXPECT_EQ(fwtest::take_debug_output().find("secret"), std::string::npos);
}

TEST(URLList, RecordRoundTripKeepsCopiesWordsAndStates) {
  Record saved = Header(2);
  saved.u32(2);
  Node(saved, 7, "ftp://joe:secret@a/dir/file.zip", 1, 0, 1234, 1000);
  Node(saved, 9, "http://b:8080/file.zip", 1, 1, 55, 77);
  saved.u32(1);
  Node(saved, 3, "ftp://c/other/copy.zip");
  URLList *list = nullptr;
  ASSERT_EQ(fwtest::ReadRecord(saved.bytes, TraverseList, &list), 0);
  ASSERT_NE(list, nullptr);
  Bytes again;
  ASSERT_EQ(fwtest::WriteRecord(TraverseList, &list, &again), 0);
  EXPECT_EQ(again, saved.bytes);
  URLListNode *b = URLList_FindURL(list, "http://b:8080/file.zip");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->user_data, 9u);
  EXPECT_EQ(b->state.is_directory, 1);
  EXPECT_EQ(b->state.size, 55u);
  EXPECT_EQ(b->state.modified.seconds, 77u);
  // The same callback serves deletion and nulls the pointer, so URLList_Delete is not called here.
  ASSERT_EQ(Traverse_DataDelete(nullptr, TraverseList, &list), 0);
  EXPECT_EQ(list, nullptr);
}

TEST(URLList, ReadingSkipsBrokenURLsAndDuplicates) {
  // Three copies are announced and two remain: unusable nodes are dropped singly, and a copy goes
  // once it has none left.
  Record saved = Header(3);
  saved.u32(3);
  Node(saved, 1, "not a url");
  Node(saved, 2, "ftp://a/f");
  Node(saved, 3, "ftp://A/f");  // the same URL again
  saved.u32(1);
  Node(saved, 4, "::broken");  // a copy none of whose URLs parses is left out
  saved.u32(2);
  Node(saved, 5, "ftp://c/f");
  // Written by hand: a stored text is its length, closing NUL counted, then its bytes. 6 is the
  // node's word.
  saved.u32(6).u32(2000 + 1);  // a text longer than any URL
  saved.bytes.insert(saved.bytes.end(), 2000, 'x');
  // The first zero is that NUL, the next two are exists and folder, then come size, seconds and
  // milliseconds, so the node is complete.
  saved.u8(0).u8(0).u8(0).u32(0).u32(0).u32(0);
  URLList *list = nullptr;
  ASSERT_EQ(fwtest::ReadRecord(saved.bytes, TraverseList, &list), 0);
  EXPECT_EQ(Copies(list), (std::vector<std::vector<std::string>>{{"ftp://a/f"}, {"ftp://c/f"}}));
  // Word 2, not 3: of two equal URLs the earlier node stays.
  EXPECT_EQ(URLList_FindURL(list, "ftp://a/f")->user_data, 2u);
  URLList_Delete(list);
}

// A zero count of copies or nodes gives Err_Invalid; a foreign tag or a newer version gives
// Err_NotFound.
TEST(URLList, RefusedRecordsLeaveThePointerAlone) {
  struct Case {
    const char *what;
    Bytes bytes;
    Err expected;
  } cases[] = {
      {"no copies", Header(0).bytes, Err_Invalid},
      {"copy of no nodes", Header(1).u32(0).bytes, Err_Invalid},
      {"newer version", Header(1, 3).u32(1).bytes, Err_NotFound},
      {"other tag", Record{}.u32(fwsdk::tag("qrtc")).u32(2).u32(1).bytes, Err_NotFound},
  };
  for (Case &c : cases) {
    // A non-null value tells an untouched pointer from one that was nulled, as URLList_New does on
    // failure. It must not be followed or deleted.
    URLList *sentinel = reinterpret_cast<URLList *>(0x10);
    URLList *list = sentinel;
    EXPECT_EQ(fwtest::ReadRecord(c.bytes, TraverseList, &list), c.expected) << c.what;
    EXPECT_EQ(list, sentinel) << c.what;
  }
  // Cut short after the first copy: what was read is freed (the sanitizer
  // checks), the pointer is left alone.
  Record cut = Header(2);
  // The header announces two copies but the record ends after one.
  cut.u32(1);
  Node(cut, 1, "ftp://a/f");
  URLList *sentinel = reinterpret_cast<URLList *>(0x10);
  URLList *list = sentinel;
  EXPECT_NE(fwtest::ReadRecord(cut.bytes, TraverseList, &list), 0);
  EXPECT_EQ(list, sentinel);
}

TEST(URLList, WalksCopyByCopyAndMirrorByMirror) {
  Record saved = Header(2);
  saved.u32(2);
  Node(saved, 0, "ftp://a/f");
  Node(saved, 0, "ftp://b/f");
  saved.u32(1);
  Node(saved, 0, "ftp://c/f");
  URLList *list = nullptr;
  ASSERT_EQ(fwtest::ReadRecord(saved.bytes, TraverseList, &list), 0);
  URLListNode *a = URLList_NextCopy(list, nullptr);
  URLListNode *b = URLList_NextMirror(list, a);
  URLListNode *c = URLList_NextCopy(list, b);  // from the first copy's last node
  EXPECT_EQ(Text(a), "ftp://a/f");
  EXPECT_EQ(Text(b), "ftp://b/f");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(Text(c), "ftp://c/f");
  // b ends its copy, so the mirror walk stops instead of running on into c.
  EXPECT_EQ(URLList_NextMirror(list, b), nullptr);
  EXPECT_EQ(URLList_NextCopy(list, c), nullptr);
  // Compared as pointers: the search goes past the first copy and returns the list's own node. An
  // unparsable text gives null just like an absent one.
  EXPECT_EQ(URLList_FindURL(list, "ftp://c/f"), c);
  EXPECT_EQ(URLList_FindURL(list, "ftp://d/f"), nullptr);
  EXPECT_EQ(URLList_FindURL(list, "garbage"), nullptr);
  URLList_Delete(list);
}

TEST(URLList, FileNameIsTheLastPathComponent) {
  struct Case {
    const char *url;
    const char *name;
  } cases[] = {
      {"ftp://h/dir/file.zip", "file.zip"},
      {"ftp://h/file.zip", "file.zip"},
      {"http://h:81", ""},
      {"file:///C|/a/b/c.txt", "c.txt"},
  };
  for (const Case &c : cases) {
    URLList *list = nullptr;
    ASSERT_EQ(URLList_New(c.url, &list), 0) << c.url;
    // Filled beforehand so that a URL without a path must overwrite it with an empty name, which
    // counts as success.
    char name[URL_TEXT_SIZE] = "stale";
    EXPECT_EQ(URLList_GetFileName(list, nullptr, name), 0) << c.url;
    EXPECT_STREQ(name, c.name) << c.url;
    URLList_Delete(list);
  }
}

TEST(URLList, EditReplacesTheNodeInPlaceKeepingWordAndState) {
  Record saved = Header(1);
  // The node to be edited lies between two others so that a change of position would show.
  saved.u32(3);
  Node(saved, 1, "ftp://a/f");
  Node(saved, 2, "ftp://b/f", 1, 0, 99, 500);
  Node(saved, 3, "ftp://c/f");
  URLList *list = nullptr;
  ASSERT_EQ(fwtest::ReadRecord(saved.bytes, TraverseList, &list), 0);
  URLListNode *node = URLList_FindURL(list, "ftp://b/f");
  // node goes in by address and may come back changed, so later code must use it as it stands
  // after the call.
  ASSERT_EQ(URLList_EditURL(list, "ftp://user@b2/g", &node), 0);
  EXPECT_EQ(Text(node), "ftp://user@b2/g");
  EXPECT_EQ(node->user_data, 2u);
  EXPECT_EQ(node->state.size, 99u);
  EXPECT_EQ(node->state.modified.seconds, 500u);
  EXPECT_EQ(Copies(list),
            (std::vector<std::vector<std::string>>{{"ftp://a/f", "ftp://user@b2/g", "ftp://c/f"}}));
  EXPECT_EQ(URLList_EditURL(list, "bad url", &node), Err_Invalid);

  URLList *other = nullptr;
  ASSERT_EQ(URLList_New("ftp://z/f", &other), 0);
  URLListNode *foreign = URLList_NextMirror(other, nullptr);
  EXPECT_EQ(URLList_EditURL(list, "ftp://y/f", &foreign), Err_NotFound);
  // A refused edit leaves the caller's pointer as it was.
  EXPECT_EQ(foreign, URLList_NextMirror(other, nullptr));
  URLList_Delete(other);
  URLList_Delete(list);
}

}  // namespace
