/*
 * Checks two containers, the integer-keyed table behind Hash_New and the recency-ordered node
 * queue behind HashQ_New, first with small fixed cases and then with seeded random operations
 * mirrored in standard containers. The table's values come from NewValue and the queue's payloads
 * from NewEntry, and both are given a destroy callback that counts. Those counters are globals
 * shared by the tests, so a test that reads one sets it to 0 first. Comparing the count with the
 * number of objects made shows both leaks and double frees.
 */
#include <fwsdk/Hash.h>
#include <gtest/gtest.h>

#include "foundation/counted_values.h"

#include <cstring>
#include <list>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- Hash ----

using counted::DestroyValue;
using counted::g_destroyed;
using counted::NewValue;
using counted::ValueId;

// Gives only 0, 1 or 2, so any larger set of keys has to collide.
uintptr_t Mod3(uintptr_t key) { return key % 3; }
// Splits keys that Mod3 puts together: 1 and 4 both give 1 there, but 0 and 1 here. The pair of
// functions still has only nine outcomes.
uintptr_t Mod3b(uintptr_t key) { return (key / 3) % 3; }
// The unsigned product may wrap, which is well defined. As the multiplier is odd, different keys
// still give different results.
uintptr_t Spread(uintptr_t key) { return key * 2654435761u; }

// A hint of zero or less gets the default of 7 slots, and 8 moves up to 11 because 7 is too small.
// Above the largest size the result stays at 63901, so a hint is not a promise of room.
TEST(Hash, NewPicksTheSmallestTableSizeNotBelowTheHint) {
  struct Case {
    int hint;
    int slots;
  } cases[] = {{0, 7},  {-5, 7},    {1, 1},         {2, 2},         {7, 7},
               {8, 11}, {100, 103}, {63901, 63901}, {63902, 63901}, {100000, 63901}};
  for (const Case &c : cases) {
    Hash *table = Hash_New(c.hint, 0, nullptr, nullptr);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->slot_count, c.slots) << "hint " << c.hint;
    EXPECT_EQ(Hash_CountNodes(table), 0);
    Hash_Delete(table);
  }
}

// Zero is what a query or removal returns for an absent key, so it cannot also be a stored value.
// Insert never overwrites and replace never adds: 42 keeps 1000 after the second insert, and 44 is
// still absent after the replace.
TEST(Hash, InsertKeepsTheFirstValueAndRefusesZero) {
  Hash *table = Hash_New(0, 0, nullptr, nullptr);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(Hash_InsertNode(table, 42, 1000), Err_None);
  EXPECT_EQ(Hash_InsertNode(table, 42, 2000), Err_Exists);
  EXPECT_EQ(Hash_QueryNode(table, 42), 1000u);
  EXPECT_EQ(Hash_InsertNode(table, 43, 0), Err_Invalid);
  EXPECT_EQ(Hash_ReplaceNode(table, 42, 0), Err_Invalid);
  EXPECT_EQ(Hash_QueryNode(table, 43), 0u);
  EXPECT_EQ(Hash_CountNodes(table), 1);
  EXPECT_EQ(Hash_ReplaceNode(table, 44, 5), Err_NotFound);
  EXPECT_EQ(Hash_DeleteNode(table, 44), Err_NotFound);
  EXPECT_EQ(Hash_RemoveNode(table, 44), 0u);
  EXPECT_EQ(Hash_ReplaceNode(table, 42, 3000), Err_None);
  EXPECT_EQ(Hash_RemoveNode(table, 42), 3000u);
  EXPECT_EQ(Hash_CountNodes(table), 0);
  Hash_Delete(table);
}

// The counter goes to 1 when replace destroys value 1 and to 2 when delete destroys value 2.
// Removing key 3 leaves it at 2, since ownership passes to the caller. Destroying that value by
// hand makes 3, and deleting the table takes value 10 along for 4.
TEST(Hash, ReplaceAndDeleteDestroyValuesOnce) {
  g_destroyed = 0;
  Hash *table = Hash_New(0, 0, nullptr, DestroyValue);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(Hash_InsertNode(table, 1, NewValue(1)), Err_None);
  ASSERT_EQ(Hash_InsertNode(table, 2, NewValue(2)), Err_None);
  ASSERT_EQ(Hash_InsertNode(table, 3, NewValue(3)), Err_None);
  EXPECT_EQ(Hash_ReplaceNode(table, 1, NewValue(10)), Err_None);
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(Hash_DeleteNode(table, 2), Err_None);
  EXPECT_EQ(g_destroyed, 2);
  uintptr_t removed = Hash_RemoveNode(table, 3);  // handed back, not destroyed
  EXPECT_EQ(g_destroyed, 2);
  EXPECT_EQ(ValueId(removed), 3);
  DestroyValue(removed);
  Hash_Delete(table);  // the remaining value 10
  EXPECT_EQ(g_destroyed, 4);
}

TEST(Hash, RemovingFromTheMiddleOfACollisionChainKeepsTheOthersFound) {
  // Both functions give the same slot, so the second one offers no way out of a collision and the
  // keys must probe onward.
  HashFunction functions[] = {Mod3, Mod3};
  Hash *table = Hash_New(0, 2, functions, nullptr);
  ASSERT_NE(table, nullptr);
  // All hash to slot 0 and line up behind it by linear probing.
  for (uintptr_t key : {0u, 3u, 6u, 9u, 12u}) ASSERT_EQ(Hash_InsertNode(table, key, key + 1), 0);
  // Takes 6 from the middle of the chain and then 0 from its head. If a removal just left a hole,
  // a probe that stops at an empty slot would no longer reach 9 and 12.
  for (uintptr_t gone : {6u, 0u}) {
    EXPECT_EQ(Hash_RemoveNode(table, gone), gone + 1);
    for (uintptr_t key : {0u, 3u, 6u, 9u, 12u}) {
      // Key 6 is gone in both rounds, key 0 only in the second. Values are key + 1 so that key 0
      // has a non-zero value.
      bool removed = key == 6 || (gone == 0 && key == 0);
      EXPECT_EQ(Hash_QueryNode(table, key), removed ? 0u : key + 1) << key;
    }
  }
  Hash_Delete(table);
}

TEST(Hash, ForEachGoesInSlotOrderAndStopsAtTheFirstNonZeroResult) {
  Hash *table = Hash_New(11, 0, nullptr, nullptr);
  ASSERT_NE(table, nullptr);
  for (uintptr_t key : {5u, 2u, 9u}) ASSERT_EQ(Hash_InsertNode(table, key, key * 10), 0);
  std::vector<uintptr_t> seen;
  // The callback is a plain function pointer, so the lambda captures nothing and gets the vector
  // through the user argument. The values are 20, 50 and 90: the walk visits key 2, stops at key 5
  // with result 7 and never reaches key 9.
  auto collect = [](uintptr_t key, uintptr_t value, void *user) {
    static_cast<std::vector<uintptr_t> *>(user)->push_back(key);
    return value == 50 ? 7 : 0;
  };
  EXPECT_EQ(Hash_ForEachNode(table, collect, &seen), 7);
  EXPECT_EQ(seen, (std::vector<uintptr_t>{2, 5}));  // key % 11 is the slot
  Hash_Delete(table);
}

// One setup for the random test. An empty function list is passed on as a count of 0 and a null
// pointer, and keys are drawn from 0 to key_range - 1.
struct HashConfig {
  const char *name;
  std::vector<HashFunction> functions;
  int key_range;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the parameter.
void PrintTo(const HashConfig &config, std::ostream *out) { *out << config.name; }

class HashAgainstMap : public ::testing::TestWithParam<HashConfig> {};

// Equal counts together with every model key being found rule out extra entries in the table. A
// failed ASSERT here returns from this helper only, so the calling test runs on.
void ExpectSameContents(const Hash *table, const std::map<uintptr_t, int> &model) {
  ASSERT_EQ(Hash_CountNodes(table), static_cast<int>(model.size()));
  for (const auto &[key, id] : model) {
    uintptr_t value = Hash_QueryNode(table, key);
    ASSERT_NE(value, 0u) << "key " << key << " lost";
    ASSERT_EQ(ValueId(value), id);
  }
}

// Applies each operation to the table and to a std::map from key to value id, and expects the same
// outcome from both. Ids come from a running number, so a stale value under the right key is
// noticed too.
TEST_P(HashAgainstMap, RandomOperationsMatchTheModel) {
  const HashConfig &config = GetParam();
  g_destroyed = 0;
  int created = 0;
  Hash *table =
      Hash_New(0, static_cast<int>(config.functions.size()),
               config.functions.empty() ? nullptr : config.functions.data(), DestroyValue);
  ASSERT_NE(table, nullptr);
  std::map<uintptr_t, int> model;
  std::set<int> sizes_seen;
  // A fixed seed repeats the same run each time. The key is drawn before the roll, and adding,
  // dropping or swapping a draw changes every later step.
  std::mt19937 random(1234);
  const int kOps = 4000;
  for (int op = 0; op < kOps; ++op) {
    // The first half mostly inserts (growth), the second mostly removes (shrink).
    const int insert_share = op < kOps / 2 ? 70 : 25;
    const uintptr_t key = random() % static_cast<unsigned>(config.key_range);
    const int roll = static_cast<int>(random() % 100);
    const bool present = model.count(key) != 0;
    // In the first half rolls 0-69 insert, 70-79 replace, 80-89 delete and 90-99 remove, so the
    // query branch is not reached. In the second half 0-24 insert, 25-34 replace, 35-44 delete,
    // 45-84 remove and 85-99 query.
    if (roll < insert_share) {
      uintptr_t value = NewValue(++created);
      Err err = Hash_InsertNode(table, key, value);
      if (present) {
        ASSERT_EQ(err, Err_Exists);
        // A refused insert leaves the value with the caller. Without this call the final count
        // would fall short of created.
        DestroyValue(value);
      } else {
        ASSERT_EQ(err, Err_None);
        model[key] = created;
      }
    } else if (roll < insert_share + 10) {
      uintptr_t value = NewValue(++created);
      Err err = Hash_ReplaceNode(table, key, value);
      ASSERT_EQ(err, present ? Err_None : Err_NotFound);
      if (present)
        model[key] = created;
      else
        DestroyValue(value);
    } else if (roll < insert_share + 20) {
      ASSERT_EQ(Hash_DeleteNode(table, key), present ? Err_None : Err_NotFound);
      model.erase(key);
    } else if (roll < insert_share + 60) {
      // Unlike Hash_DeleteNode above, this hands the value back, so the test has to destroy it
      // once its id is checked.
      uintptr_t value = Hash_RemoveNode(table, key);
      ASSERT_EQ(value != 0, present);
      if (present) {
        ASSERT_EQ(ValueId(value), model[key]);
        DestroyValue(value);
        model.erase(key);
      }
    } else {
      uintptr_t value = Hash_QueryNode(table, key);
      ASSERT_EQ(value != 0, present);
      if (present) {
        ASSERT_EQ(ValueId(value), model[key]);
      }
    }
    sizes_seen.insert(table->slot_count);
    if (op % 50 == 0) ExpectSameContents(table, model);
  }
  ExpectSameContents(table, model);
  EXPECT_GE(sizes_seen.size(), 6u) << "growth and shrink should cross several sizes";
  // The set is sorted, so its last element is the largest size reached. Ending below it shows that
  // removals made the table smaller again.
  EXPECT_LT(table->slot_count, *sizes_seen.rbegin()) << "the table should have shrunk";
  Hash_Delete(table);
  EXPECT_EQ(g_destroyed, created) << "every value destroyed exactly once";
}

// The colliding setups leave three or nine starting points for up to 300 keys, which makes for
// long probe chains. The names become part of the test names, so they must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Functions, HashAgainstMap,
                         ::testing::Values(HashConfig{"KeyItself", {}, 700},
                                           HashConfig{"Spread", {Spread}, 700},
                                           HashConfig{"OneColliding", {Mod3}, 300},
                                           HashConfig{"ThreeColliding", {Mod3, Mod3, Mod3}, 300},
                                           HashConfig{"TwoDifferentColliding", {Mod3, Mod3b}, 300}),
                         [](const ::testing::TestParamInfo<HashConfig> &info) {
                           return std::string(info.param.name);
                         });

// ---- HashQ ----

struct Entry {
  char key[24];  // first, so a payload pointer serves as its own key
  int *extra;    // heap member: freed by destroy, so ASan sees a missed one
};

int g_payloads_destroyed = 0;
// The key is a pointer to text, and the hash runs over its characters, so equal texts at different
// addresses match. For "ab" it gives 97 * 31 + 98 = 3105.
uintptr_t HashText(uintptr_t key) {
  uintptr_t h = 0;
  for (const char *p = reinterpret_cast<const char *>(key); *p; ++p)
    h = h * 31 + static_cast<unsigned char>(*p);
  return h;
}
// Looks at the length alone, so "dup" and "xyz" both give 0 and only CompareEntry can tell them
// apart.
uintptr_t HashTextColliding(uintptr_t key) {
  return std::strlen(reinterpret_cast<const char *>(key)) % 3;
}
int CompareEntry(uintptr_t key, const void *payload) {
  return std::strcmp(reinterpret_cast<const char *>(key), static_cast<const Entry *>(payload)->key);
}
// Frees just what the payload owns. The Entry itself came from iHashQ_NewNode, not from new, so it
// must not be deleted here.
void DestroyEntry(void *payload) {
  ++g_payloads_destroyed;
  delete static_cast<Entry *>(payload)->extra;
}

// Uses EXPECT because GoogleTest's ASSERT macros need a function returning void. A key longer than
// 23 characters is cut to fit.
Entry *NewEntry(const std::string &key) {
  auto *entry = static_cast<Entry *>(iHashQ_NewNode(sizeof(Entry)));
  EXPECT_NE(entry, nullptr);
  std::snprintf(entry->key, sizeof entry->key, "%s", key.c_str());
  entry->extra = new int(1);
  return entry;
}
// The result points into the string and is good only while that string lives. A call such as
// Key("a") makes a temporary that lasts to the end of the full expression, so pass the result
// straight on and don't store it.
uintptr_t Key(const std::string &text) { return reinterpret_cast<uintptr_t>(text.c_str()); }

std::vector<std::string> RecencyOrder(HashQ *table) {
  std::vector<std::string> keys;
  HashQ_Iterate(
      table,
      [](void *user, void *payload) {
        static_cast<std::vector<std::string> *>(user)->push_back(
            static_cast<Entry *>(payload)->key);
      },
      &keys);
  return keys;
}

// These nodes never join a table, so their memory is given back directly.
TEST(HashQ, PayloadsAreAlignedForAnyType) {
  for (size_t size : {1u, 3u, 16u, 100u}) {
    void *payload = iHashQ_NewNode(size);
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(payload) % alignof(std::max_align_t), 0u);
    HashQ_FreeNodeMemory(payload);
  }
}

// After adding a, b and c, the oldest is a. Finding a by key moves it to the front and leaves b as
// the oldest. Lookups by position do not reorder, or b would not still be last in the listing that
// follows.
TEST(HashQ, LeastRecentWithMoveToFrontIsTheNodeLeastRecentlyFoundOrAdded) {
  HashQOps ops = {HashText, CompareEntry, DestroyEntry};
  HashQ *table = HashQ_New(0, 1, &ops);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(HashQ_FindNode(table, HashQ_LeastRecent, 0), nullptr);
  g_payloads_destroyed = 0;
  EXPECT_EQ(HashQ_AddNode(table, NewEntry("a")), 1);
  EXPECT_EQ(HashQ_AddNode(table, NewEntry("b")), 2);
  EXPECT_EQ(HashQ_AddNode(table, NewEntry("c")), 3);
  EXPECT_STREQ(static_cast<Entry *>(HashQ_FindNode(table, HashQ_LeastRecent, 0))->key, "a");
  ASSERT_NE(HashQ_FindNode(table, HashQ_ByKey, Key("a")), nullptr);
  EXPECT_STREQ(static_cast<Entry *>(HashQ_FindNode(table, HashQ_LeastRecent, 0))->key, "b");
  EXPECT_STREQ(static_cast<Entry *>(HashQ_FindNode(table, HashQ_MostRecent, 0))->key, "a");
  EXPECT_EQ(RecencyOrder(table), (std::vector<std::string>{"a", "c", "b"}));
  // Walking toward newer from the oldest.
  std::vector<std::string> upward;
  // A null payload starts the walk at the oldest node, and passing the previous result steps to
  // the next newer one.
  for (void *p = HashQ_NextNode(table, HashQ_LeastRecent, nullptr); p != nullptr;
       p = HashQ_NextNode(table, HashQ_LeastRecent, p))
    upward.push_back(static_cast<Entry *>(p)->key);
  EXPECT_EQ(upward, (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(HashQ_FindNode(table, HashQ_ByKey, Key("zz")), nullptr);
  HashQ_Delete(table);
  EXPECT_EQ(g_payloads_destroyed, 3);
}

TEST(HashQ, WithoutMoveToFrontFindsLeaveTheOrderAlone) {
  HashQOps ops = {HashText, CompareEntry, DestroyEntry};
  HashQ *table = HashQ_New(3, 0, &ops);
  ASSERT_NE(table, nullptr);
  HashQ_AddNode(table, NewEntry("a"));
  HashQ_AddNode(table, NewEntry("b"));
  ASSERT_NE(HashQ_FindNode(table, HashQ_ByKey, Key("a")), nullptr);
  EXPECT_EQ(RecencyOrder(table), (std::vector<std::string>{"b", "a"}));
  HashQ_Delete(table);
}

// Equal keys may be stored side by side. The newest is found first, and the step to the next one
// passes over "xyz", which sits in the same bucket.
TEST(HashQ, NextByKeyFindsTheOtherNodesWithTheSameKey) {
  HashQOps ops = {HashTextColliding, CompareEntry, DestroyEntry};
  HashQ *table = HashQ_New(2, 0, &ops);
  ASSERT_NE(table, nullptr);
  Entry *first = NewEntry("dup");
  Entry *other = NewEntry("xyz");  // same bucket, different key
  Entry *second = NewEntry("dup");
  HashQ_AddNode(table, first);
  HashQ_AddNode(table, other);
  HashQ_AddNode(table, second);
  EXPECT_EQ(HashQ_FindNode(table, HashQ_ByKey, Key("dup")), second);  // bucket head
  EXPECT_EQ(HashQ_NextNode(table, HashQ_ByKey, second), first);
  EXPECT_EQ(HashQ_NextNode(table, HashQ_ByKey, first), nullptr);
  // Removal only unlinks the node. The payload stays valid and with the caller until
  // HashQ_DeleteNode disposes of it below.
  HashQ_RemoveNode(table, second);
  HashQ_RemoveNode(table, second);  // not linked any more: nothing happens
  EXPECT_EQ(HashQ_Count(table), 2);
  HashQ_DeleteNode(table, second);
  EXPECT_EQ(HashQ_FindNode(table, HashQ_ByKey, Key("dup")), first);
  HashQ_Delete(table);
}

// The table starts with one reference and gains a second, so the first delete only drops a count
// and "k" can still be found. The second one destroys the payload.
TEST(HashQ, ReferencesKeepTheTableUntilTheLastDelete) {
  HashQOps ops = {HashText, CompareEntry, DestroyEntry};
  HashQ *table = HashQ_New(0, 0, &ops);
  ASSERT_NE(table, nullptr);
  g_payloads_destroyed = 0;
  HashQ_AddNode(table, NewEntry("k"));
  EXPECT_EQ(HashQ_Reference(table), table);
  EXPECT_EQ(HashQ_Reference(nullptr), nullptr);
  HashQ_Delete(table);
  EXPECT_EQ(g_payloads_destroyed, 0);
  EXPECT_NE(HashQ_FindNode(table, HashQ_ByKey, Key("k")), nullptr);
  HashQ_Delete(table);
  EXPECT_EQ(g_payloads_destroyed, 1);
}

class HashQAgainstModel : public ::testing::TestWithParam<int> {};

// The map holds the expected payload pointer for each key and the list holds the expected order.
// Keys k0 to k199 have two to four characters, so the length hash spreads them over just three
// values.
TEST_P(HashQAgainstModel, RandomOperationsMatchAMapAndARecencyList) {
  const bool move_to_front = GetParam() != 0;
  HashQOps ops = {HashTextColliding, CompareEntry, DestroyEntry};
  HashQ *table = HashQ_New(5, move_to_front, &ops);
  ASSERT_NE(table, nullptr);
  g_payloads_destroyed = 0;
  int added = 0;
  std::map<std::string, Entry *> model;
  std::list<std::string> recency;  // front = most recent
  std::mt19937 random(99);
  for (int op = 0; op < 3000; ++op) {
    // Appended: g++ 12 at -O3 warns falsely (-Wrestrict) about "k" + text.
    std::string key = std::string("k").append(std::to_string(random() % 200));
    const int roll = static_cast<int>(random() % 10);
    auto it = model.find(key);
    if (roll < 4) {
      // The queue itself would accept a duplicate, but the model has one entry per key, so the
      // step is skipped.
      if (it != model.end()) continue;
      Entry *entry = NewEntry(key);
      ++added;
      model[key] = entry;
      recency.push_front(key);
      ASSERT_EQ(HashQ_AddNode(table, entry), static_cast<int>(model.size()));
    } else if (roll < 7) {
      auto *found = static_cast<Entry *>(HashQ_FindNode(table, HashQ_ByKey, Key(key)));
      ASSERT_EQ(found, it == model.end() ? nullptr : it->second) << key;
      if (found != nullptr) {
        HashQ_RemoveNode(table, found);
        HashQ_DeleteNode(table, found);
        model.erase(it);
        recency.remove(key);
      }
    } else {
      auto *found = static_cast<Entry *>(HashQ_FindNode(table, HashQ_ByKey, Key(key)));
      ASSERT_EQ(found, it == model.end() ? nullptr : it->second) << key;
      if (found != nullptr && move_to_front) {
        recency.remove(key);
        recency.push_front(key);
      }
    }
    ASSERT_EQ(HashQ_Count(table), static_cast<int>(model.size()));
    // An empty list has no front or back to compare with. These two lookups run after nearly every
    // step, so they would soon upset the order if they moved nodes.
    if (!recency.empty()) {
      ASSERT_STREQ(static_cast<Entry *>(HashQ_FindNode(table, HashQ_MostRecent, 0))->key,
                   recency.front().c_str());
      ASSERT_STREQ(static_cast<Entry *>(HashQ_FindNode(table, HashQ_LeastRecent, 0))->key,
                   recency.back().c_str());
    }
    if (op % 100 == 0) {
      ASSERT_EQ(RecencyOrder(table), std::vector<std::string>(recency.begin(), recency.end()));
    }
  }
  int left = static_cast<int>(model.size());
  // Splits the total: deleting the queue must destroy exactly the payloads still linked, and with
  // the earlier deletions that must add up to all that were added.
  int destroyed_before = g_payloads_destroyed;
  HashQ_Delete(table);
  EXPECT_EQ(g_payloads_destroyed - destroyed_before, left);
  EXPECT_EQ(g_payloads_destroyed, added);
}

INSTANTIATE_TEST_SUITE_P(MoveToFront, HashQAgainstModel, ::testing::Values(0, 1));

}  // namespace
