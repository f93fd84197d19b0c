// Compressed prefix trie over byte strings.
//
// A slot holds a node and its kind. Branches keep their entries sorted by
// byte; chains hold a run of label bytes above one child; a leaf is the value
// itself, kept in the slot. Every operation walks down from the root one node
// at a time through its own table of routines, one per node kind, so no
// operation recurses (keys may be 65,535 bytes deep).
#include <fwsdk/Error.h>
#include <fwsdk/OS.h>
#include <fwsdk/PTrie.h>

#include <cstddef>
#include <cstring>

namespace {

enum Kind : uint8_t {
  kBranch = 0,
  kBranchValue = 1,
  kChain = 2,
  kLeaf = 3,
  kUnused = 4,
  kEmpty = 5,
  kKindCount = 6
};

struct Slot {
  uintptr_t word;  // node pointer; the value itself for a leaf
  uint8_t kind;
};

struct Entry {
  uint8_t byte;
  Slot child;
};

struct Branch {
  uintptr_t value;  // kBranchValue: the value of the key ending here
  int count;
  int capacity;
  Entry *entries;
};

struct Chain {
  Slot child;
  uint16_t length;  // 1 or more
  uint8_t label[1];
};

constexpr Slot kEmptySlot = {0, kEmpty};
constexpr size_t kMaxLabel = 65535;
constexpr int kContinue = -1000;  // a step routine's "go on with w.slot"

inline Branch *iBranch(const Slot *slot) { return reinterpret_cast<Branch *>(slot->word); }
inline Chain *iChain(const Slot *slot) { return reinterpret_cast<Chain *>(slot->word); }
inline Slot iNodeSlot(void *node, uint8_t kind) {
  return Slot{reinterpret_cast<uintptr_t>(node), kind};
}

// ---- packed arrays ----

typedef int (*ArrayCompare)(const void *key, const void *element);

// Binary search; the found flag, with the element's index or, when absent,
// the index where it would be inserted.
bool iArray_Search(const void *array, int count, size_t element_size, const void *key,
                   ArrayCompare compare, int *index) {
  int low = 0;
  int high = count;
  const auto *base = static_cast<const unsigned char *>(array);
  while (low < high) {
    int middle = low + (high - low) / 2;
    int order = compare(key, base + static_cast<size_t>(middle) * element_size);
    if (order == 0) {
      *index = middle;
      return true;
    }
    if (order < 0)
      high = middle;
    else
      low = middle + 1;
  }
  *index = low;
  return false;
}

// Opens a hole at index (the array has room for count + 1) and fills it.
void iArray_Insert(void *array, int count, size_t element_size, int index, const void *element) {
  auto *base = static_cast<unsigned char *>(array);
  std::memmove(base + static_cast<size_t>(index + 1) * element_size,
               base + static_cast<size_t>(index) * element_size,
               static_cast<size_t>(count - index) * element_size);
  std::memcpy(base + static_cast<size_t>(index) * element_size, element, element_size);
}

void iArray_Remove(void *array, int count, size_t element_size, int index) {
  auto *base = static_cast<unsigned char *>(array);
  std::memmove(base + static_cast<size_t>(index) * element_size,
               base + static_cast<size_t>(index + 1) * element_size,
               static_cast<size_t>(count - index - 1) * element_size);
}

int iCompareEntryByte(const void *key, const void *element) {
  return static_cast<int>(*static_cast<const uint8_t *>(key)) -
         static_cast<int>(static_cast<const Entry *>(element)->byte);
}

bool iBranchSearch(const Branch *branch, uint8_t byte, int *index) {
  return iArray_Search(branch->entries, branch->count, sizeof(Entry), &byte, iCompareEntryByte,
                       index);
}

// ---- node making ----

Branch *iNewBranch(int capacity) {
  auto *branch = static_cast<Branch *>(Memory_NewZero(sizeof(Branch)));
  if (branch == nullptr) return nullptr;
  branch->entries = static_cast<Entry *>(Memory_New(sizeof(Entry) * static_cast<size_t>(capacity)));
  if (branch->entries == nullptr) {
    Memory_Delete(branch);
    return nullptr;
  }
  branch->capacity = capacity;
  return branch;
}

void iFreeBranch(Branch *branch) {
  Memory_Delete(branch->entries);
  Memory_Delete(branch);
}

// A chain of the bytes of `first` followed by those of `second` above child.
Chain *iNewChain(const uint8_t *first, size_t first_length, const uint8_t *second,
                 size_t second_length, Slot child) {
  const size_t length = first_length + second_length;
  if (length == 0 || length > kMaxLabel) return nullptr;
  auto *chain = static_cast<Chain *>(Memory_New(offsetof(Chain, label) + length));
  if (chain == nullptr) return nullptr;
  chain->child = child;
  chain->length = static_cast<uint16_t>(length);
  if (first_length > 0) std::memcpy(chain->label, first, first_length);
  if (second_length > 0) std::memcpy(chain->label + first_length, second, second_length);
  return chain;
}

// The slot for the rest of a new key: a leaf, or a chain ending in one.
Err iMakeTail(const uint8_t *key, size_t length, uintptr_t value, Slot *out) {
  const Slot leaf = {value, kLeaf};
  if (length == 0) {
    *out = leaf;
    return Err_None;
  }
  Chain *chain = iNewChain(key, length, nullptr, 0, leaf);
  if (chain == nullptr) return Err_Memory;
  *out = iNodeSlot(chain, kChain);
  return Err_None;
}

// Frees the node a new slot made by iMakeTail or a split holds (not below).
void iFreeShallow(Slot slot) {
  if (slot.kind == kChain)
    Memory_Delete(iChain(&slot));
  else if (slot.kind == kBranch || slot.kind == kBranchValue)
    iFreeBranch(iBranch(&slot));
}

// Adds an entry at its sorted place; false on memory failure.
bool iBranchAdd(Branch *branch, int index, uint8_t byte, Slot child) {
  if (branch->count == branch->capacity) {
    int capacity = branch->capacity < 128 ? branch->capacity * 2 : 256;
    auto *entries = static_cast<Entry *>(
        Memory_Realloc(branch->entries, sizeof(Entry) * static_cast<size_t>(capacity)));
    if (entries == nullptr) return false;
    branch->entries = entries;
    branch->capacity = capacity;
  }
  const Entry entry = {byte, child};
  iArray_Insert(branch->entries, branch->count, sizeof(Entry), index, &entry);
  ++branch->count;
  return true;
}

}  // namespace

struct PTrie {
  uint32_t magic;
  PTrieValueDestructor destructor;
  Slot root;
};

namespace {

constexpr uint32_t kMagic = fwsdk::tag("ptre");

bool iValid(const PTrie *trie) { return trie != nullptr && trie->magic == kMagic; }

void iDestroy(const PTrie *trie, uintptr_t value) {
  if (trie->destructor != nullptr) trie->destructor(value);
}

// ---- walking down along a key: find, replace, delete ----

struct Walk {
  Slot *slot;
  const uint8_t *key;
  size_t length;  // key bytes still to follow
};

struct Request {
  uintptr_t value;  // the new value (replace)
  uintptr_t old;    // the value found, replaced or removed
};

typedef int (*WalkStep)(Walk &walk, Request &request);

bool iDescendBranch(Walk &walk) {
  if (walk.length == 0) return false;
  Branch *branch = iBranch(walk.slot);
  int index;
  if (!iBranchSearch(branch, walk.key[0], &index)) return false;
  walk.slot = &branch->entries[index].child;
  ++walk.key;
  --walk.length;
  return true;
}

bool iDescendChain(Walk &walk) {
  const Chain *chain = iChain(walk.slot);
  if (walk.length < chain->length || std::memcmp(walk.key, chain->label, chain->length) != 0)
    return false;
  walk.slot = &iChain(walk.slot)->child;
  walk.key += chain->length;
  walk.length -= chain->length;
  return true;
}

// What an operation does where the key ends at its value; Action supplies
// AtLeaf, AtBranchValue and the result for an absent key.
template <typename Action> int iStepBranch(Walk &walk, Request &) {
  return iDescendBranch(walk) ? kContinue : Action::kAbsent;
}
template <typename Action> int iStepBranchValue(Walk &walk, Request &request) {
  if (walk.length == 0) return Action::AtBranchValue(walk.slot, iBranch(walk.slot), request);
  return iDescendBranch(walk) ? kContinue : Action::kAbsent;
}
template <typename Action> int iStepChain(Walk &walk, Request &) {
  return iDescendChain(walk) ? kContinue : Action::kAbsent;
}
template <typename Action> int iStepLeaf(Walk &walk, Request &request) {
  return walk.length == 0 ? Action::AtLeaf(walk.slot, request) : Action::kAbsent;
}
template <typename Action> int iStepNothing(Walk &, Request &) { return Action::kAbsent; }

struct FindAction {
  static constexpr int kAbsent = 0;
  static int AtLeaf(Slot *slot, Request &request) {
    request.old = slot->word;
    return 1;
  }
  static int AtBranchValue(Slot *, Branch *branch, Request &request) {
    request.old = branch->value;
    return 1;
  }
};

struct ReplaceAction {
  static constexpr int kAbsent = Err_NotFound;
  static int AtLeaf(Slot *slot, Request &request) {
    request.old = slot->word;
    slot->word = request.value;
    return Err_None;
  }
  static int AtBranchValue(Slot *, Branch *branch, Request &request) {
    request.old = branch->value;
    branch->value = request.value;
    return Err_None;
  }
};

// Takes the value out; the trie is put back in shape afterwards.
struct DeleteAction {
  static constexpr int kAbsent = 0;
  static int AtLeaf(Slot *slot, Request &request) {
    request.old = slot->word;
    *slot = kEmptySlot;
    return 1;
  }
  static int AtBranchValue(Slot *slot, Branch *branch, Request &request) {
    request.old = branch->value;
    branch->value = 0;
    slot->kind = kBranch;
    return 1;
  }
};

template <typename Action> constexpr WalkStep kWalkTable[kKindCount] = {
    iStepBranch<Action>, iStepBranchValue<Action>, iStepChain<Action>,
    iStepLeaf<Action>,   iStepNothing<Action>,     iStepNothing<Action>};

constexpr const WalkStep *kFindTable = kWalkTable<FindAction>;
constexpr const WalkStep *kReplaceTable = kWalkTable<ReplaceAction>;
constexpr const WalkStep *kDeleteTable = kWalkTable<DeleteAction>;

// Runs an operation's table from the root. When path is given it receives
// every slot visited, the last one where the walk ended.
int iRunWalk(const WalkStep *table, PTrie *trie, const void *key, uint16_t length, Request &request,
             Slot **path = nullptr, size_t *depth = nullptr) {
  Walk walk = {&trie->root, static_cast<const uint8_t *>(key), length};
  for (;;) {
    if (path != nullptr) path[(*depth)++] = walk.slot;
    int result = table[walk.slot->kind](walk, request);
    if (result != kContinue) return result;
  }
}

// ---- insert ----

typedef int (*InsertStep)(Walk &walk, uintptr_t value);

int iInsertEmpty(Walk &walk, uintptr_t value) {
  return iMakeTail(walk.key, walk.length, value, walk.slot);
}

int iInsertLeaf(Walk &walk, uintptr_t value) {
  if (walk.length == 0) return Err_Exists;
  Branch *branch = iNewBranch(1);
  if (branch == nullptr) return Err_Memory;
  Slot tail;
  if (iMakeTail(walk.key + 1, walk.length - 1, value, &tail) != Err_None) {
    iFreeBranch(branch);
    return Err_Memory;
  }
  branch->value = walk.slot->word;
  branch->entries[0] = Entry{walk.key[0], tail};
  branch->count = 1;
  *walk.slot = iNodeSlot(branch, kBranchValue);
  return Err_None;
}

int iInsertBranch(Walk &walk, uintptr_t value) {
  Branch *branch = iBranch(walk.slot);
  if (walk.length == 0) {
    if (walk.slot->kind == kBranchValue) return Err_Exists;
    branch->value = value;
    walk.slot->kind = kBranchValue;
    return Err_None;
  }
  int index;
  if (iBranchSearch(branch, walk.key[0], &index)) {
    walk.slot = &branch->entries[index].child;
    ++walk.key;
    --walk.length;
    return kContinue;
  }
  Slot tail;
  if (iMakeTail(walk.key + 1, walk.length - 1, value, &tail) != Err_None) return Err_Memory;
  if (!iBranchAdd(branch, index, walk.key[0], tail)) {
    iFreeShallow(tail);
    return Err_Memory;
  }
  return Err_None;
}

// The key leaves the chain (or ends) at `split`: the chain becomes
// [prefix chain] -> branch -> {old remainder, new remainder}.
int iSplitChain(Walk &walk, size_t split, uintptr_t value) {
  Chain *chain = iChain(walk.slot);
  const size_t rest = chain->length - split - 1;
  Slot old_rest = chain->child;
  Slot tail = kEmptySlot;
  Slot prefix = kEmptySlot;
  Branch *branch = nullptr;
  const bool key_ends = split == walk.length;
  bool ok = true;
  Chain *rest_chain = nullptr;
  if (rest > 0) {
    rest_chain = iNewChain(chain->label + split + 1, rest, nullptr, 0, chain->child);
    ok = rest_chain != nullptr;
    if (ok) old_rest = iNodeSlot(rest_chain, kChain);
  }
  if (ok && !key_ends)
    ok = iMakeTail(walk.key + split + 1, walk.length - split - 1, value, &tail) == Err_None;
  if (ok) {
    branch = iNewBranch(2);
    ok = branch != nullptr;
  }
  Slot branch_slot =
      branch != nullptr ? iNodeSlot(branch, key_ends ? kBranchValue : kBranch) : kEmptySlot;
  if (ok && split > 0) {
    Chain *prefix_chain = iNewChain(chain->label, split, nullptr, 0, branch_slot);
    ok = prefix_chain != nullptr;
    if (ok) prefix = iNodeSlot(prefix_chain, kChain);
  }
  if (!ok) {
    Memory_Delete(rest_chain);
    iFreeShallow(tail);
    if (branch != nullptr) iFreeBranch(branch);
    return Err_Memory;
  }
  const Entry old_entry = {chain->label[split], old_rest};
  if (key_ends) {
    branch->value = value;
    branch->entries[0] = old_entry;
    branch->count = 1;
  } else {
    const Entry new_entry = {walk.key[split], tail};
    const bool old_first = old_entry.byte < new_entry.byte;
    branch->entries[0] = old_first ? old_entry : new_entry;
    branch->entries[1] = old_first ? new_entry : old_entry;
    branch->count = 2;
  }
  Memory_Delete(chain);
  *walk.slot = split > 0 ? prefix : branch_slot;
  return Err_None;
}

int iInsertChain(Walk &walk, uintptr_t value) {
  const Chain *chain = iChain(walk.slot);
  const size_t limit = walk.length < chain->length ? walk.length : chain->length;
  size_t common = 0;
  while (common < limit && walk.key[common] == chain->label[common]) ++common;
  if (common == chain->length) {
    walk.slot = &iChain(walk.slot)->child;
    walk.key += common;
    walk.length -= common;
    return kContinue;
  }
  return iSplitChain(walk, common, value);
}

int iInsertUnused(Walk &, uintptr_t) { return Err_Fail; }

constexpr InsertStep kInsertTable[kKindCount] = {iInsertBranch, iInsertBranch, iInsertChain,
                                                 iInsertLeaf,   iInsertUnused, iInsertEmpty};

// ---- putting the trie back in shape after a delete ----

// Brings the node at slot into shape; true when it changed so that its
// parent may need the same. A failed allocation leaves a form that is less
// compact but still valid.
bool iNormalize(Slot *slot) {
  switch (slot->kind) {
    case kEmpty:
      return true;
    case kChain: {
      Chain *chain = iChain(slot);
      if (chain->child.kind == kEmpty) {
        Memory_Delete(chain);
        *slot = kEmptySlot;
        return true;
      }
      if (chain->child.kind != kChain) return false;
      Chain *below = iChain(&chain->child);
      Chain *merged =
          iNewChain(chain->label, chain->length, below->label, below->length, below->child);
      if (merged == nullptr) return false;
      Memory_Delete(below);
      Memory_Delete(chain);
      *slot = iNodeSlot(merged, kChain);
      return true;
    }
    case kBranch:
    case kBranchValue: {
      Branch *branch = iBranch(slot);
      bool changed = false;
      for (int i = 0; i < branch->count; ++i) {
        if (branch->entries[i].child.kind != kEmpty) continue;
        iArray_Remove(branch->entries, branch->count, sizeof(Entry), i);
        --branch->count;
        changed = true;
        break;
      }
      if (branch->count == 0) {
        *slot = slot->kind == kBranchValue ? Slot{branch->value, kLeaf} : kEmptySlot;
        iFreeBranch(branch);
        return true;
      }
      if (branch->count > 1 || slot->kind == kBranchValue) return changed;
      // One entry and no value: a chain, merged with a chain below.
      const Entry &only = branch->entries[0];
      Chain *chain;
      if (only.child.kind == kChain) {
        Chain *below = iChain(&only.child);
        chain = iNewChain(&only.byte, 1, below->label, below->length, below->child);
        if (chain == nullptr) return changed;
        Memory_Delete(below);
      } else {
        chain = iNewChain(&only.byte, 1, nullptr, 0, only.child);
        if (chain == nullptr) return changed;
      }
      iFreeBranch(branch);
      *slot = iNodeSlot(chain, kChain);
      return true;
    }
    default:
      return false;
  }
}

// ---- iteration ----

// Where the next key lies: the smallest key under `slot`, after the first
// `depth` bytes of the previous key and, when byte >= 0, that byte.
struct Candidate {
  const Slot *slot;
  size_t depth;
  int byte;
};

struct SeekWalk {
  const Slot *slot;
  const uint8_t *previous;
  size_t previous_length;
  size_t depth;  // bytes of the previous key matched so far
  Candidate next;
};

typedef int (*SeekStep)(SeekWalk &walk);

// Entries above the previous key's byte hold later keys; so do all entries
// when the previous key ends here.
int iSeekBranch(SeekWalk &walk) {
  const Branch *branch = iBranch(walk.slot);
  int index = 0;
  bool found = false;
  if (walk.depth < walk.previous_length) {
    found = iBranchSearch(branch, walk.previous[walk.depth], &index);
    if (found) ++index;
  }
  if (index < branch->count)
    walk.next = Candidate{&branch->entries[index].child, walk.depth, branch->entries[index].byte};
  if (!found) return 0;
  walk.slot = &branch->entries[index - 1].child;
  ++walk.depth;
  return kContinue;
}

int iSeekChain(SeekWalk &walk) {
  const Chain *chain = iChain(walk.slot);
  const size_t left = walk.previous_length - walk.depth;
  const size_t limit = left < chain->length ? left : chain->length;
  int order = std::memcmp(walk.previous + walk.depth, chain->label, limit);
  if (order == 0 && left >= chain->length) {
    walk.slot = &chain->child;
    walk.depth += chain->length;
    return kContinue;
  }
  // The previous key ends inside the label or sorts before it: every key
  // below comes after it.
  if (order <= 0) walk.next = Candidate{walk.slot, walk.depth, -1};
  return 0;
}

int iSeekEnd(SeekWalk &) { return 0; }

constexpr SeekStep kIterateTable[kKindCount] = {iSeekBranch, iSeekBranch, iSeekChain,
                                                iSeekEnd,    iSeekEnd,    iSeekEnd};

// The smallest key under a slot: measured (out NULL) or written.
struct FirstWalk {
  const Slot *slot;
  uint8_t *out;
  size_t length;
  uintptr_t value;
};

typedef int (*FirstStep)(FirstWalk &walk);

int iFirstBranch(FirstWalk &walk) {
  const Branch *branch = iBranch(walk.slot);
  if (walk.out != nullptr) walk.out[walk.length] = branch->entries[0].byte;
  ++walk.length;
  walk.slot = &branch->entries[0].child;
  return kContinue;
}
int iFirstBranchValue(FirstWalk &walk) {
  walk.value = iBranch(walk.slot)->value;
  return 1;
}
int iFirstChain(FirstWalk &walk) {
  const Chain *chain = iChain(walk.slot);
  if (walk.out != nullptr) std::memcpy(walk.out + walk.length, chain->label, chain->length);
  walk.length += chain->length;
  walk.slot = &chain->child;
  return kContinue;
}
int iFirstLeaf(FirstWalk &walk) {
  walk.value = walk.slot->word;
  return 1;
}
int iFirstNone(FirstWalk &) { return 0; }

constexpr FirstStep kFirstTable[kKindCount] = {iFirstBranch, iFirstBranchValue, iFirstChain,
                                               iFirstLeaf,   iFirstNone,        iFirstNone};

int iRunFirst(FirstWalk &walk) {
  for (;;) {
    int result = kFirstTable[walk.slot->kind](walk);
    if (result != kContinue) return result;
  }
}

// ---- freeing ----

// Branches waiting for their entries to be freed are stacked through their
// value words, so freeing needs neither recursion nor memory.
struct FreeWalk {
  Slot current;
  Branch *pending;
  const PTrie *trie;
};

typedef int (*FreeStep)(FreeWalk &walk);

int iFreeLeaf(FreeWalk &walk) {
  iDestroy(walk.trie, walk.current.word);
  walk.current = kEmptySlot;
  return kContinue;
}
int iFreeChain(FreeWalk &walk) {
  Chain *chain = iChain(&walk.current);
  walk.current = chain->child;
  Memory_Delete(chain);
  return kContinue;
}
int iFreeBranchNode(FreeWalk &walk) {
  Branch *branch = iBranch(&walk.current);
  if (walk.current.kind == kBranchValue) iDestroy(walk.trie, branch->value);
  branch->value = reinterpret_cast<uintptr_t>(walk.pending);
  walk.pending = branch;
  walk.current = kEmptySlot;
  return kContinue;
}
// Nothing in hand: the next entry of the newest pending branch.
int iFreeNext(FreeWalk &walk) {
  while (walk.pending != nullptr) {
    Branch *branch = walk.pending;
    if (branch->count > 0) {
      walk.current = branch->entries[--branch->count].child;
      return kContinue;
    }
    walk.pending = reinterpret_cast<Branch *>(branch->value);
    iFreeBranch(branch);
  }
  return 0;
}

constexpr FreeStep kFreeTable[kKindCount] = {iFreeBranchNode, iFreeBranchNode, iFreeChain,
                                             iFreeLeaf,       iFreeNext,       iFreeNext};

}  // namespace

extern "C" {

FWSDK_API PTrie *PTrie_New(PTrieValueDestructor destructor) {
  auto *trie = static_cast<PTrie *>(Memory_NewZero(sizeof(PTrie)));
  if (trie == nullptr) return nullptr;
  trie->magic = kMagic;
  trie->destructor = destructor;
  trie->root = kEmptySlot;
  return trie;
}

FWSDK_API int PTrie_FindElement(const PTrie *trie, const void *key, uint16_t length,
                                uintptr_t *value) {
  if (!iValid(trie) || (key == nullptr && length > 0)) return 0;
  Request request = {0, 0};
  int found = iRunWalk(kFindTable, const_cast<PTrie *>(trie), key, length, request);
  if (found == 1 && value != nullptr) *value = request.old;
  return found;
}

FWSDK_API Err PTrie_InsertElement(PTrie *trie, const void *key, uint16_t length, uintptr_t value) {
  if (!iValid(trie) || (key == nullptr && length > 0)) return Err_Invalid;
  Walk walk = {&trie->root, static_cast<const uint8_t *>(key), length};
  for (;;) {
    int result = kInsertTable[walk.slot->kind](walk, value);
    if (result != kContinue) return result;
  }
}

FWSDK_API Err PTrie_ReplaceElement(PTrie *trie, const void *key, uint16_t length, uintptr_t value) {
  if (!iValid(trie) || (key == nullptr && length > 0)) return Err_NotFound;
  Request request = {value, 0};
  Err err = iRunWalk(kReplaceTable, trie, key, length, request);
  if (err == Err_None) iDestroy(trie, request.old);
  return err;
}

FWSDK_API int PTrie_DeleteElement(PTrie *trie, const void *key, uint16_t length) {
  if (!iValid(trie) || (key == nullptr && length > 0)) return 0;
  // Every step but the last follows at least one key byte.
  const size_t capacity = static_cast<size_t>(length) + 2;
  Slot *local[128];
  Slot **path = local;
  if (capacity > sizeof local / sizeof local[0]) {
    path = static_cast<Slot **>(Memory_New(sizeof(Slot *) * capacity));
    if (path == nullptr) {
      Error("PTrie_DeleteElement: no memory for a key of %u bytes", static_cast<unsigned>(length));
      return 0;
    }
  }
  size_t depth = 0;
  Request request = {0, 0};
  int removed = iRunWalk(kDeleteTable, trie, key, length, request, path, &depth);
  if (removed == 1) {
    for (size_t i = depth; i-- > 0;)
      if (!iNormalize(path[i])) break;
    iDestroy(trie, request.old);
  }
  if (path != local) Memory_Delete(path);
  return removed;
}

FWSDK_API int PTrie_Iterate(const PTrie *trie, const void *previous, uint16_t previous_length,
                            int buffer_size, void *buffer, uint16_t *length, uintptr_t *value) {
  if (length != nullptr) *length = 0;
  if (value != nullptr) *value = 0;
  if (!iValid(trie) || trie->root.kind == kEmpty) return 0;
  SeekWalk seek = {&trie->root, static_cast<const uint8_t *>(previous), previous_length, 0,
                   Candidate{nullptr, 0, -1}};
  if (previous == nullptr) {
    seek.next = Candidate{&trie->root, 0, -1};
  } else {
    while (kIterateTable[seek.slot->kind](seek) == kContinue) {
    }
  }
  if (seek.next.slot == nullptr) return 0;
  const Candidate &next = seek.next;
  const size_t head = next.depth + (next.byte >= 0 ? 1 : 0);
  FirstWalk first = {next.slot, nullptr, head, 0};
  if (iRunFirst(first) != 1) return 0;
  if (first.length > static_cast<size_t>(buffer_size < 0 ? 0 : buffer_size) || buffer == nullptr) {
    if (length != nullptr) *length = static_cast<uint16_t>(first.length);
    return -Err_Exceed;
  }
  auto *out = static_cast<uint8_t *>(buffer);
  if (next.depth > 0 && out != seek.previous) std::memmove(out, seek.previous, next.depth);
  if (next.byte >= 0) out[next.depth] = static_cast<uint8_t>(next.byte);
  first = FirstWalk{next.slot, out, head, 0};
  iRunFirst(first);
  if (length != nullptr) *length = static_cast<uint16_t>(first.length);
  if (value != nullptr) *value = first.value;
  return 1;
}

FWSDK_API void PTrie_Empty(PTrie *trie) {
  if (!iValid(trie)) return;
  FreeWalk walk = {trie->root, nullptr, trie};
  trie->root = kEmptySlot;
  while (kFreeTable[walk.current.kind](walk) == kContinue) {
  }
}

FWSDK_API void PTrie_Delete(PTrie *trie) {
  if (!iValid(trie)) return;
  PTrie_Empty(trie);
  trie->magic = 0;
  Memory_Delete(trie);
}

}  // extern "C"
