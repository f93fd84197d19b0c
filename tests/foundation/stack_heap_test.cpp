/*
 * Checks a chunked stack and a heap of machine words, mostly by running them beside a simple
 * standard container and comparing after each step. Stack elements are copied in and out by value,
 * whereas the heap holds words that may be addresses, so the items behind them must stay in place
 * while they are queued. The random generators have fixed seeds, which makes a failing run
 * repeatable. Callbacks report through global counters and a list, which a test resets before it
 * relies on them.
 */
#include <fwsdk/Heap.h>
#include <fwsdk/Stack.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <queue>
#include <random>
#include <vector>

namespace {

// ---- Stack ----

TEST(Stack, ChunksHoldAbout64Bytes) {
  // The count per chunk is 64 divided by the element size, rounded up to a power of two, and at
  // least 1. Size 12 gives 5.3, hence 8; size 63 gives just over 1, hence 2. A chunk can therefore
  // exceed 64 bytes: 32 elements of size 3 take 96. Size 0 is accepted and counts as 1.
  struct Case {
    int size;
    int per_chunk;
  } cases[] = {{0, 64}, {1, 64}, {2, 32}, {3, 32}, {4, 16}, {7, 16},
               {12, 8}, {16, 4}, {63, 2}, {64, 1}, {100, 1}};
  for (const Case &c : cases) {
    Stack *stack = Stack_New(c.size);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->per_chunk, c.per_chunk) << "size " << c.size;
    Stack_Delete(stack, nullptr);
  }
  // A negative element size and a chunk of no elements are both refused with null.
  EXPECT_EQ(Stack_New(-1), nullptr);
  EXPECT_EQ(Stack_SizedNew(0, 4), nullptr);
}

struct Twelve {
  int32_t a, b, c;
};

// Twelve bytes mean 8 elements per chunk, so the ninth push is the first to need another. Popping
// everything must give both chunks back, not keep an empty one.
TEST(Stack, NinePushesOfTwelveBytesMakeASecondChunk) {
  Stack *stack = Stack_New(sizeof(Twelve));
  ASSERT_NE(stack, nullptr);
  for (int i = 0; i < 9; ++i) {
    Twelve element = {i, i * 2, -i};
    ASSERT_EQ(Stack_PushCopy(stack, &element), 1);
  }
  EXPECT_EQ(stack->chunk_count, 2);
  EXPECT_EQ(Stack_Depth(stack), 9);
  for (int i = 8; i >= 0; --i) {
    Twelve element = {};
    ASSERT_EQ(Stack_PopCopy(stack, &element), 1);
    EXPECT_EQ(element.a, i);
    EXPECT_EQ(element.b, i * 2);
    EXPECT_EQ(element.c, -i);
  }
  EXPECT_EQ(Stack_Depth(stack), 0);
  EXPECT_EQ(stack->chunk_count, 0);
  Stack_Delete(stack, nullptr);
}

int g_seen = 0;
void CountElement(void *) { ++g_seen; }

TEST(Stack, PoppingAnEmptyStackDoesNothing) {
  Stack *stack = Stack_SizedNew(2, sizeof(int));
  ASSERT_NE(stack, nullptr);
  // A recognisable value, to show that a failed pop leaves the output alone.
  int out = 77;
  g_seen = 0;
  EXPECT_EQ(Stack_PopCopy(stack, &out), 0);
  EXPECT_EQ(out, 77);
  EXPECT_EQ(Stack_PopDelete(stack, CountElement), 0);
  EXPECT_EQ(g_seen, 0);
  int one = 1;
  ASSERT_EQ(Stack_PushCopy(stack, &one), 1);
  EXPECT_EQ(Stack_PopDelete(stack, CountElement), 1);
  EXPECT_EQ(g_seen, 1);
  EXPECT_EQ(Stack_PopDelete(stack, CountElement), 0);
  EXPECT_EQ(Stack_Depth(stack), 0);
  ASSERT_EQ(Stack_PushCopy(stack, &one), 1);  // still usable
  EXPECT_EQ(Stack_Depth(stack), 1);
  Stack_Delete(stack, nullptr);
}

std::vector<int> g_order;
void RecordInt(void *element) { g_order.push_back(*static_cast<int *>(element)); }

// The vector is the model, with its back as the top of the stack. Three elements per chunk make
// chunk borders frequent.
TEST(Stack, DepthAndContentsFollowAModelAcrossManyChunks) {
  Stack *stack = Stack_SizedNew(3, sizeof(int));
  ASSERT_NE(stack, nullptr);
  std::vector<int> model;
  std::mt19937 random(7);
  for (int op = 0; op < 3000; ++op) {
    // An empty model forces a push, so a pop is never tried on an empty stack here. Pushes
    // outnumber pops in the first half (65 of 100) and fall behind in the second (40 of 100), so
    // chunks are both added and released while enough elements remain for the check after the
    // loop.
    const bool push = model.empty() || random() % 100 < (op < 1500 ? 65 : 40);
    if (push) {
      int value = static_cast<int>(random());
      ASSERT_EQ(Stack_PushCopy(stack, &value), 1);
      model.push_back(value);
    } else {
      int value = 0;
      ASSERT_EQ(Stack_PopCopy(stack, &value), 1);
      ASSERT_EQ(value, model.back());
      model.pop_back();
    }
    ASSERT_EQ(Stack_Depth(stack), static_cast<int>(model.size()));
    // Division rounded up: 7 elements need (7 + 2) / 3 = 3 chunks and 0 elements need none. It
    // holds after each step only if a chunk goes as soon as its last element is popped.
    ASSERT_EQ(stack->chunk_count, (static_cast<int>(model.size()) + 2) / 3);
  }
  ASSERT_GT(model.size(), 10u);
  g_order.clear();
  Stack_Empty(stack, RecordInt);
  // The model runs from bottom to top, while emptying visits the top first.
  std::reverse(model.begin(), model.end());
  EXPECT_EQ(g_order, model);  // top first
  EXPECT_EQ(Stack_Depth(stack), 0);
  EXPECT_EQ(stack->chunk_count, 0);
  int value = 5;
  ASSERT_EQ(Stack_PushCopy(stack, &value), 1);
  g_order.clear();
  // Deleting a stack that still holds elements passes them to the callback as well.
  Stack_Delete(stack, RecordInt);
  EXPECT_EQ(g_order, std::vector<int>{5});
}

TEST(Stack, PushAndPopInPlaceWithTheChunkSteps) {
  Stack *stack = Stack_SizedNew(4, sizeof(int));
  ASSERT_NE(stack, nullptr);
  for (int i = 0; i < 10; ++i) {
    // A new chunk is needed only when no slot is free, here at i = 0, 4 and 8. On either path the
    // caller must then move top and next and lower the free count itself, since depth depends on
    // these fields.
    void *slot = stack->free_slots > 0 ? stack->next : _Stack_Push(stack);
    ASSERT_NE(slot, nullptr);
    std::memcpy(slot, &i, sizeof i);
    stack->top = slot;
    stack->next = static_cast<char *>(slot) + stack->element_size;
    --stack->free_slots;
  }
  EXPECT_EQ(Stack_Depth(stack), 10);
  EXPECT_EQ(stack->chunk_count, 3);
  for (int i = 9; i >= 0; --i) {
    int value;
    std::memcpy(&value, stack->top, sizeof value);
    ASSERT_EQ(value, i);
    // The freed slot becomes the next one to fill, so this must come before top moves. Once all
    // slots of the chunk are free, _Stack_Pop drops it and sets top to the last element of the
    // chunk below, or to null at the end; stepping back by one element would leave the chunk.
    stack->next = stack->top;
    if (++stack->free_slots == stack->per_chunk)
      _Stack_Pop(stack);
    else
      stack->top = static_cast<char *>(stack->top) - stack->element_size;
  }
  EXPECT_EQ(Stack_Depth(stack), 0);
  EXPECT_EQ(stack->top, nullptr);
  Stack_Delete(stack, nullptr);
}

// ---- Heap ----

int CompareWords(uintptr_t a, uintptr_t b) { return a < b ? -1 : a > b ? 1 : 0; }

struct Item {
  int priority;
};
// Priorities in these tests run from 0 to 100, so the subtraction can't overflow.
int CompareItems(uintptr_t a, uintptr_t b) {
  return reinterpret_cast<const Item *>(a)->priority - reinterpret_cast<const Item *>(b)->priority;
}
// The heap gets the item's address, which is why the vectors are filled before the first add and
// never resized afterwards.
uintptr_t Word(Item &item) { return reinterpret_cast<uintptr_t>(&item); }

TEST(Heap, RandomAddsAndRemovesMatchAPriorityQueue) {
  Heap *heap = Heap_New(CompareWords);
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(Heap_Top(heap), 0u);
  EXPECT_EQ(Heap_Remove(heap), 0u);
  // std::greater turns the queue round so that its top is the smallest value, as in the heap.
  std::priority_queue<uintptr_t, std::vector<uintptr_t>, std::greater<>> model;
  std::mt19937 random(11);
  for (int op = 0; op < 5000; ++op) {
    if (model.empty() || random() % 100 < 55) {
      // Values start at 1 because 0 is what an empty heap returns.
      uintptr_t value = 1 + random() % 50;  // many ties
      ASSERT_EQ(Heap_Add(heap, value), Err_None);
      model.push(value);
    } else {
      ASSERT_EQ(Heap_Remove(heap), model.top());
      model.pop();
    }
    ASSERT_EQ(Heap_Top(heap), model.empty() ? 0u : model.top());
  }
  while (!model.empty()) {
    ASSERT_EQ(Heap_Remove(heap), model.top());
    model.pop();
  }
  EXPECT_EQ(Heap_Remove(heap), 0u);
  Heap_Delete(heap, nullptr);
}

TEST(Heap, RemoveItemTakesOutThatValueByIdentity) {
  std::vector<Item> items(200);
  for (size_t i = 0; i < items.size(); ++i) items[i].priority = static_cast<int>(i % 7);
  Heap *heap = Heap_New(CompareItems);
  ASSERT_NE(heap, nullptr);
  for (Item &item : items) ASSERT_EQ(Heap_Add(heap, Word(item)), Err_None);
  // An equal priority alone must not match; the word itself decides.
  Item stranger = {3};
  EXPECT_EQ(Heap_RemoveItem(heap, Word(stranger)), 0);  // same priority, other value
  std::vector<bool> gone(items.size(), false);
  // Indexes 0, 3, up to 198 are removed, 67 of 200. That is (200 + 2) / 3, so 133 must come out
  // below.
  for (size_t i = 0; i < items.size(); i += 3) {
    ASSERT_EQ(Heap_RemoveItem(heap, Word(items[i])), 1) << i;
    EXPECT_EQ(Heap_RemoveItem(heap, Word(items[i])), 0);
    gone[i] = true;
  }
  int last = -1;
  size_t left = 0;
  // The loop ends on the 0 of an empty heap, which no item's address can equal.
  while (uintptr_t word = Heap_Remove(heap)) {
    auto *item = reinterpret_cast<Item *>(word);
    size_t index = static_cast<size_t>(item - items.data());
    EXPECT_FALSE(gone[index]) << index;
    EXPECT_GE(item->priority, last);
    last = item->priority;
    ++left;
  }
  EXPECT_EQ(left, items.size() - (items.size() + 2) / 3);
  Heap_Delete(heap, nullptr);
}

TEST(Heap, DirtyHeapIsPutBackInOrderBeforeTheNextTop) {
  std::vector<Item> items(100);
  for (size_t i = 0; i < items.size(); ++i) items[i].priority = static_cast<int>(i);
  Heap *heap = Heap_New(CompareItems);
  ASSERT_NE(heap, nullptr);
  for (Item &item : items) ASSERT_EQ(Heap_Add(heap, Word(item)), Err_None);
  // Priorities change while the items are queued, which breaks the heap's order until it is marked
  // dirty. As 101 is prime, the 100 new values are all different: item 3 gets 111 % 101 = 10.
  for (size_t i = 0; i < items.size(); ++i) items[i].priority = static_cast<int>((i * 37) % 101);
  Heap_Dirty(heap);
  std::vector<int> expected;
  for (const Item &item : items) expected.push_back(item.priority);
  std::sort(expected.begin(), expected.end());
  std::vector<int> got;
  while (uintptr_t word = Heap_Remove(heap))
    got.push_back(reinterpret_cast<Item *>(word)->priority);
  EXPECT_EQ(got, expected);
  Heap_Delete(heap, nullptr);
}

int g_destroyed = 0;
void CountDestroyed(uintptr_t) { ++g_destroyed; }

TEST(Heap, FallingAdditionsBuildADeepTreeThatEveryWalkHandles) {
  Heap *heap = Heap_New(CompareWords);
  ASSERT_NE(heap, nullptr);
  const uintptr_t kCount = 200000;
  // Each added value is smaller than those before it and so becomes the new top. The unsigned
  // counter ends the loop by reaching 0.
  for (uintptr_t v = kCount; v >= 1; --v) ASSERT_EQ(Heap_Add(heap, v), Err_None);
  Heap_Dirty(heap);
  EXPECT_EQ(Heap_Top(heap), 1u);
  EXPECT_EQ(Heap_RemoveItem(heap, kCount), 1);  // the deepest node
  EXPECT_EQ(Heap_RemoveItem(heap, kCount), 0);
  EXPECT_EQ(Heap_Remove(heap), 1u);
  g_destroyed = 0;
  Heap_Delete(heap, CountDestroyed);
  // Two words left the heap before, the largest and the smallest, so the callback sees 199998. The
  // repeated removal found nothing and doesn't count.
  EXPECT_EQ(g_destroyed, static_cast<int>(kCount - 2));
}

}  // namespace
