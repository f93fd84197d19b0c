/*
 * Checks a trie that maps byte strings to values it owns. The fixture numbers each value it
 * creates and counts the destroyed ones, so a lookup can tell which insert a value came from and
 * the end of each test can detect a leak or a double destroy. Listing the keys goes through the
 * iterator and checks each value against a direct lookup. The tests cover ordering, splitting and
 * merging of shared prefixes, limits and ownership, and finish with random operations compared
 * against std::map.
 */
#include <fwsdk/PTrie.h>
#include <gtest/gtest.h>

#include "foundation/counted_values.h"

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using counted::DestroyValue;
using counted::g_destroyed;
using counted::NewValue;
using counted::ValueId;

// Key lengths are 16 bits wide, so 65535 is the longest key; a length of 65536 would wrap to 0.
uint16_t Len(const std::string &key) { return static_cast<uint16_t>(key.size()); }

class PTrieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter is global and would otherwise carry over from the test before.
    g_destroyed = 0;
    trie_ = PTrie_New(DestroyValue);
    ASSERT_NE(trie_, nullptr);
  }
  void TearDown() override {
    // Deleting the trie destroys what is still in it, so only after this call can the count equal
    // created_.
    PTrie_Delete(trie_);
    EXPECT_EQ(g_destroyed, created_) << "every value destroyed exactly once";
  }

  Err Insert(const std::string &key) {
    // Numbers start at 1, which leaves 0 free to mean absent in Find.
    uintptr_t value = NewValue(++created_);
    Err err = PTrie_InsertElement(trie_, key.data(), Len(key), value);
    // A refused value still belongs to the caller. It is freed here and its number taken back, so
    // created_ counts only values the trie has owned.
    if (err != Err_None) {
      delete reinterpret_cast<int *>(value);  // never given to the trie
      --created_;
    }
    return err;
  }
  // The value id stored under key, 0 when absent.
  int Find(const std::string &key) {
    uintptr_t value = 0;
    return PTrie_FindElement(trie_, key.data(), Len(key), &value) == 1 ? ValueId(value) : 0;
  }
  std::vector<std::string> AllKeys() {
    std::vector<std::string> keys;
    // Large enough for the longest possible key of 65535 bytes.
    std::vector<char> buffer(65536);
    uint16_t length = 0;
    uintptr_t value = 0;
    const void *previous = nullptr;
    // A null previous key starts the walk, and each later call continues after the key it is
    // given. The buffer serves as that key and as the output at once. An error ends the loop just
    // as the end of the keys does.
    while (PTrie_Iterate(trie_, previous, length, static_cast<int>(buffer.size()), buffer.data(),
                         &length, &value) == 1) {
      keys.emplace_back(buffer.data(), length);
      EXPECT_EQ(ValueId(value), Find(keys.back()));
      previous = buffer.data();
    }
    return keys;
  }

  PTrie *trie_ = nullptr;
  // Number of values handed to the trie, and also the id of the latest one.
  int created_ = 0;
};

using Keys = std::vector<std::string>;

TEST_F(PTrieTest, IteratesInByteOrderWithEachKeyBeforeItsExtensions) {
  for (const char *key : {"b", "a", "ab", "abc"}) ASSERT_EQ(Insert(key), Err_None);
  EXPECT_EQ(AllKeys(), (Keys{"a", "ab", "abc", "b"}));
}

TEST_F(PTrieTest, BytesAboveTheAsciiRangeSortAfterIt) {
  for (const char *key : {"\xff", "z", "\x80x", "\x01"}) ASSERT_EQ(Insert(key), Err_None);
  // With signed bytes the two high keys would come before "\x01".
  EXPECT_EQ(AllKeys(), (Keys{"\x01", "z", "\x80x", "\xff"}));
}

TEST_F(PTrieTest, DeletingAMiddleKeyKeepsTheKeysAboveAndBelow) {
  for (const char *key : {"a", "ab", "abc"}) ASSERT_EQ(Insert(key), Err_None);
  EXPECT_EQ(PTrie_DeleteElement(trie_, "ab", 2), 1);
  EXPECT_EQ(PTrie_DeleteElement(trie_, "ab", 2), 0);
  EXPECT_EQ(Find("a"), 1);
  EXPECT_EQ(Find("ab"), 0);
  // Ids follow the insert order, so 3 shows that "abc" kept its own value when the key in its path
  // went away.
  EXPECT_EQ(Find("abc"), 3);
  EXPECT_EQ(AllKeys(), (Keys{"a", "abc"}));
}

TEST_F(PTrieTest, ChainsMergedByADeleteSplitAgainCorrectly) {
  // Deleting abxy leaves ab -> c -> d as one run; new keys must split it at
  // every position.
  for (const char *key : {"abcd", "abxy"}) ASSERT_EQ(Insert(key), Err_None);
  EXPECT_EQ(PTrie_DeleteElement(trie_, "abxy", 4), 1);
  EXPECT_EQ(AllKeys(), (Keys{"abcd"}));
  // "abce" splits the run after "abc", "ab" and "a" end inside it, "abcd0" goes on past its end
  // and "b" branches off at the root.
  for (const char *key : {"abce", "ab", "abcd0", "a", "b"}) ASSERT_EQ(Insert(key), Err_None);
  EXPECT_EQ(AllKeys(), (Keys{"a", "ab", "abcd", "abcd0", "abce", "b"}));
  // The path through "abc" exists as a shared prefix, but no value was stored there.
  EXPECT_EQ(Find("abc"), 0);
  EXPECT_EQ(Find("abcd"), 1);
  for (const char *key : {"ab", "abce", "a", "b", "abcd0"})
    EXPECT_EQ(PTrie_DeleteElement(trie_, key, Len(key)), 1) << key;
  EXPECT_EQ(AllKeys(), (Keys{"abcd"}));
  EXPECT_EQ(PTrie_DeleteElement(trie_, "abcd", 4), 1);
  EXPECT_EQ(AllKeys(), Keys{});
  ASSERT_EQ(Insert("again"), Err_None);  // the emptied trie is usable
  EXPECT_EQ(AllKeys(), (Keys{"again"}));
}

TEST_F(PTrieTest, EmptyKeyAndNulBytesAreOrdinaryKeys) {
  // The lengths are given explicitly because a string built from a bare literal would stop at the
  // first zero byte.
  const std::string keys[] = {std::string(), std::string("\0", 1), std::string("a\0b", 3),
                              std::string("a\0", 2), "a"};
  for (const std::string &key : keys) ASSERT_EQ(Insert(key), Err_None);
  EXPECT_EQ(Insert(std::string()), Err_Exists);
  EXPECT_EQ(Find(std::string()), 1);
  EXPECT_EQ(Find(std::string("a\0b", 3)), 3);
  // Differs from a stored key only behind the zero byte; a lookup that stopped there would find
  // "a" instead.
  EXPECT_EQ(Find(std::string("a\0c", 3)), 0);
  EXPECT_EQ(AllKeys(), (Keys{std::string(), std::string("\0", 1), "a", std::string("a\0", 2),
                             std::string("a\0b", 3)}));
  EXPECT_EQ(PTrie_DeleteElement(trie_, "", 0), 1);
  EXPECT_EQ(Find(std::string()), 0);
  EXPECT_EQ(AllKeys().size(), 4u);
}

TEST_F(PTrieTest, OnlyTheEmptyKey) {
  ASSERT_EQ(Insert(std::string()), Err_None);
  EXPECT_EQ(AllKeys(), Keys{std::string()});
  // With length 0 the key pointer may be null.
  EXPECT_EQ(PTrie_DeleteElement(trie_, nullptr, 0), 1);
  EXPECT_EQ(AllKeys(), Keys{});
}

TEST_F(PTrieTest, InsertKeepsTheFirstValueAndReplaceDestroysTheOld) {
  ASSERT_EQ(Insert("key"), Err_None);
  EXPECT_EQ(Insert("key"), Err_Exists);
  EXPECT_EQ(Find("key"), 1);
  EXPECT_EQ(PTrie_ReplaceElement(trie_, "key", 3, NewValue(++created_)), Err_None);
  // The old value is destroyed by the replace itself, not when the trie is deleted.
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(Find("key"), 2);
  // Stays outside created_ because both replaces must refuse it: "ke" is only a prefix of the
  // stored key and "keys" runs past it. The test therefore frees it itself.
  uintptr_t spare = NewValue(99);
  EXPECT_EQ(PTrie_ReplaceElement(trie_, "ke", 2, spare), Err_NotFound);
  EXPECT_EQ(PTrie_ReplaceElement(trie_, "keys", 4, spare), Err_NotFound);
  delete reinterpret_cast<int *>(spare);
  EXPECT_EQ(PTrie_FindElement(trie_, "key", 3, nullptr), 1);
}

TEST_F(PTrieTest, ABufferShorterThanTheNextKeyIsRefusedWithoutWritingPastIt) {
  for (const char *key : {"ab", "abcdef"}) ASSERT_EQ(Insert(key), Err_None);
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  uint16_t length = 0;
  uintptr_t value = 0;
  // A buffer of 2 is just enough for "ab": no terminator is written.
  EXPECT_EQ(PTrie_Iterate(trie_, nullptr, 0, 2, buffer, &length, &value), 1);
  EXPECT_EQ(std::string(buffer, length), "ab");
  EXPECT_EQ(PTrie_Iterate(trie_, buffer, length, 4, buffer, &length, &value), -Err_Exceed);
  // On refusal the length reports the 6 bytes needed, while the buffer still holds the previous
  // key.
  EXPECT_EQ(length, 6);
  EXPECT_EQ(std::string(buffer, sizeof buffer), "ab######");
  // The refused call overwrote the length, so the length of "ab" must be restored before the walk
  // can resume from it.
  length = 2;
  EXPECT_EQ(PTrie_Iterate(trie_, buffer, length, 6, buffer, &length, &value), 1);
  EXPECT_EQ(std::string(buffer, length), "abcdef");
  EXPECT_EQ(PTrie_Iterate(trie_, buffer, length, 6, buffer, &length, &value), 0);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(value, 0u);
}

TEST_F(PTrieTest, LongAndDeepKeys) {
  const std::string longest(65535, 'x');
  ASSERT_EQ(Insert(longest), Err_None);
  // Shares 40000 bytes with the first key, so the long run must split there.
  ASSERT_EQ(Insert(longest.substr(0, 40000) + "y"), Err_None);
  // A branch with a value at every one of 3,000 levels.
  for (int n = 1; n <= 3000; ++n)
    ASSERT_EQ(Insert(std::string(static_cast<size_t>(n), 'a')), Err_None);
  EXPECT_EQ(Find(longest), 1);
  // The two long keys took ids 1 and 2, so the key of n letters has id n + 2.
  EXPECT_EQ(Find(std::string(1500, 'a')), 1502);
  Keys all = AllKeys();
  ASSERT_EQ(all.size(), 3002u);
  EXPECT_EQ(all[2999], std::string(3000, 'a'));
  // After the 3000 keys of 'a' comes the long run of 'x'; the key with 'y' at position 40000 sorts
  // behind it.
  EXPECT_EQ(all[3000], longest);
  EXPECT_EQ(PTrie_DeleteElement(trie_, longest.data(), Len(longest)), 1);
  EXPECT_EQ(Find(longest.substr(0, 40000) + "y"), 2);
  for (int n = 1; n <= 3000; n += 2)
    ASSERT_EQ(PTrie_DeleteElement(trie_, std::string(static_cast<size_t>(n), 'a').data(),
                                  static_cast<uint16_t>(n)),
              1);
  // Of 3002 keys the longest and the 1500 of odd length are gone, which leaves 1501.
  EXPECT_EQ(AllKeys().size(), 1501u);
  // TearDown frees the rest.
}

TEST_F(PTrieTest, EmptyDestroysEveryValueAndLeavesAUsableTrie) {
  for (const char *key : {"one", "two", "three", "t"}) ASSERT_EQ(Insert(key), Err_None);
  PTrie_Empty(trie_);
  EXPECT_EQ(g_destroyed, 4);
  EXPECT_EQ(AllKeys(), Keys{});
  ASSERT_EQ(Insert("four"), Err_None);
  // The numbering goes on after the four destroyed values, so the fifth one has id 5.
  EXPECT_EQ(Find("four"), 5);
}

TEST_F(PTrieTest, RandomOperationsMatchAnOrderedMap) {
  std::map<std::string, int> model;  // std::string orders bytes as unsigned
  // The fixed seed makes each run perform the same operations.
  std::mt19937 random(4321);
  const char alphabet[] = {'\0', 'a', 'b', 'c', '\xff'};
  for (int op = 0; op < 5000; ++op) {
    std::string key;
    // Lengths from 0 to 6 over five symbols make repeated keys and shared prefixes frequent; the
    // symbols include the lowest and the highest byte.
    const size_t length = random() % 7;
    for (size_t i = 0; i < length; ++i) key.push_back(alphabet[random() % 5]);
    // Of ten rolls, 0 to 3 insert, 4 replaces, 5 to 7 delete and 8 or 9 look up.
    const int roll = static_cast<int>(random() % 10);
    // Looked up before the operation, so it tells what the trie should answer.
    auto it = model.find(key);
    if (roll < 4) {
      Err err = Insert(key);
      ASSERT_EQ(err, it == model.end() ? Err_None : Err_Exists);
      if (err == Err_None) model[key] = created_;
    } else if (roll < 5) {
      uintptr_t value = NewValue(++created_);
      Err err = PTrie_ReplaceElement(trie_, key.data(), Len(key), value);
      ASSERT_EQ(err, it == model.end() ? Err_NotFound : Err_None);
      if (err == Err_None) {
        it->second = created_;
      } else {
        delete reinterpret_cast<int *>(value);
        --created_;
      }
    } else if (roll < 8) {
      ASSERT_EQ(PTrie_DeleteElement(trie_, key.data(), Len(key)), it == model.end() ? 0 : 1);
      if (it != model.end()) model.erase(it);
    } else {
      ASSERT_EQ(Find(key), it == model.end() ? 0 : it->second);
    }
    // The full comparison runs on every 250th operation only, starting with the first; the one
    // after the loop covers the last 249.
    if (op % 250 == 0) {
      Keys expected;
      for (const auto &entry : model) expected.push_back(entry.first);
      ASSERT_EQ(AllKeys(), expected) << "after operation " << op;
    }
  }
  Keys expected;
  for (const auto &entry : model) expected.push_back(entry.first);
  ASSERT_EQ(AllKeys(), expected);
}

}  // namespace
