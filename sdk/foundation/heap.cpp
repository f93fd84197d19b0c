// Priority queue as a binary tree in heap order (no node above its
// children), ties decided by random bits. Additions in falling order build a
// tree as deep as it is large, so no walk recurses.
#include <fwsdk/Heap.h>
#include <fwsdk/OS.h>

#include <initializer_list>

namespace {

struct Node {
  Node *left;
  Node *right;
  uintptr_t value;
};

}  // namespace

struct Heap {
  HeapCompare compare;
  Node *root;
  int dirty;
};

namespace {

inline bool iRandomBit() { return (OS_Random() & 1) != 0; }

inline int iSign(int order) { return (order > 0) - (order < 0); }

// Walks down from the root while the new value is not smaller than the
// node's, toward the child it compares lower against; it settles in the
// first free child slot or above the first larger node, which then hangs
// below it on a random side.
void iInsertNode(Heap *heap, Node *node) {
  Node **link = &heap->root;
  while (*link != nullptr && heap->compare(node->value, (*link)->value) >= 0) {
    Node *at = *link;
    if (at->left == nullptr) {
      link = &at->left;
      break;
    }
    if (at->right == nullptr) {
      link = &at->right;
      break;
    }
    const int left = iSign(heap->compare(node->value, at->left->value));
    const int right = iSign(heap->compare(node->value, at->right->value));
    if (left != right)
      link = left < right ? &at->left : &at->right;
    else
      link = iRandomBit() ? &at->left : &at->right;
  }
  node->left = node->right = nullptr;
  if (*link != nullptr) (iRandomBit() ? node->left : node->right) = *link;
  *link = node;
}

// Takes the node at link out: the smaller child moves up into its place,
// again and again down the tree.
Node *iUnlink(Heap *heap, Node **link) {
  Node *gone = *link;
  Node *a = gone->left;
  Node *b = gone->right;
  for (;;) {
    if (a == nullptr) {
      *link = b;
      break;
    }
    if (b == nullptr) {
      *link = a;
      break;
    }
    // a is the hole's left child, b its right one.
    const int order = heap->compare(a->value, b->value);
    const bool take_right = order > 0 || (order == 0 && iRandomBit());
    Node *up = take_right ? b : a;
    Node *other = take_right ? a : b;
    *link = up;
    Node *next_a = up->left;
    Node *next_b = up->right;
    // The other subtree keeps its side; the hole left by `up` is filled from
    // up's own children.
    if (!take_right) {
      up->right = other;
      link = &up->left;
    } else {
      up->left = other;
      link = &up->right;
    }
    a = next_a;
    b = next_b;
  }
  gone->left = gone->right = nullptr;
  return gone;
}

// A growable array of node links, for walks that need to come back.
struct LinkStack {
  Node ***items = nullptr;
  size_t count = 0;
  size_t capacity = 0;
  ~LinkStack() { Memory_Delete(items); }
  bool Push(Node **link) {
    if (count == capacity) {
      size_t grown = capacity == 0 ? 64 : capacity * 2;
      auto *bigger = static_cast<Node ***>(Memory_Realloc(items, grown * sizeof(Node **)));
      if (bigger == nullptr) return false;
      items = bigger;
      capacity = grown;
    }
    items[count++] = link;
    return true;
  }
};

// Undoes the tree into a list linked through `right`, by rotations.
Node *iFlatten(Node *root) {
  Node *list = nullptr;
  Node *node = root;
  while (node != nullptr) {
    if (node->left != nullptr) {
      Node *left = node->left;
      node->left = left->right;
      left->right = node;
      node = left;
    } else {
      Node *next = node->right;
      node->right = list;
      list = node;
      node = next;
    }
  }
  return list;
}

// False when some child is smaller than its parent (or the check ran out of
// memory, which the caller treats the same way).
bool iInHeapOrder(Heap *heap) {
  if (heap->root == nullptr) return true;
  LinkStack pending;
  if (!pending.Push(&heap->root)) return false;
  while (pending.count > 0) {
    Node *node = *pending.items[--pending.count];
    for (Node **child : {&node->left, &node->right}) {
      if (*child == nullptr) continue;
      if (heap->compare((*child)->value, node->value) < 0) return false;
      if (!pending.Push(child)) return false;
    }
  }
  return true;
}

void iSettle(Heap *heap) {
  if (!heap->dirty) return;
  heap->dirty = 0;
  if (iInHeapOrder(heap)) return;
  Node *list = iFlatten(heap->root);
  heap->root = nullptr;
  while (list != nullptr) {
    Node *next = list->right;
    iInsertNode(heap, list);
    list = next;
  }
}

}  // namespace

extern "C" {

FWSDK_API Heap *Heap_New(HeapCompare compare) {
  if (compare == nullptr) return nullptr;
  auto *heap = static_cast<Heap *>(Memory_NewZero(sizeof(Heap)));
  if (heap != nullptr) heap->compare = compare;
  return heap;
}

FWSDK_API Err Heap_Add(Heap *heap, uintptr_t value) {
  if (heap == nullptr) return Err_Invalid;
  auto *node = static_cast<Node *>(Memory_New(sizeof(Node)));
  if (node == nullptr) return Err_Memory;
  node->value = value;
  iInsertNode(heap, node);
  return Err_None;
}

FWSDK_API uintptr_t Heap_Top(Heap *heap) {
  if (heap == nullptr) return 0;
  iSettle(heap);
  return heap->root != nullptr ? heap->root->value : 0;
}

FWSDK_API uintptr_t Heap_Remove(Heap *heap) {
  if (heap == nullptr) return 0;
  iSettle(heap);
  if (heap->root == nullptr) return 0;
  Node *node = iUnlink(heap, &heap->root);
  uintptr_t value = node->value;
  Memory_Delete(node);
  return value;
}

FWSDK_API int Heap_RemoveItem(Heap *heap, uintptr_t value) {
  if (heap == nullptr || heap->root == nullptr) return 0;
  iSettle(heap);
  LinkStack pending;
  if (!pending.Push(&heap->root)) return 0;
  while (pending.count > 0) {
    Node **link = pending.items[--pending.count];
    Node *node = *link;
    if (node->value == value) {
      Memory_Delete(iUnlink(heap, link));
      return 1;
    }
    // Everything below a larger node is larger too.
    if (heap->compare(value, node->value) < 0) continue;
    if (node->left != nullptr && !pending.Push(&node->left)) return 0;
    if (node->right != nullptr && !pending.Push(&node->right)) return 0;
  }
  return 0;
}

FWSDK_API void Heap_Dirty(Heap *heap) {
  if (heap != nullptr) heap->dirty = 1;
}

FWSDK_API void Heap_Delete(Heap *heap, HeapValueDestructor destructor) {
  if (heap == nullptr) return;
  Node *list = iFlatten(heap->root);
  while (list != nullptr) {
    Node *next = list->right;
    if (destructor != nullptr) destructor(list->value);
    Memory_Delete(list);
    list = next;
  }
  Memory_Delete(heap);
}

}  // extern "C"
