// Open-addressing hash table on word keys.
//
// A key is probed with each caller hash function in turn, then linearly from
// the last of those slots. Removal keeps every probe unbroken: entries whose
// probe now ends at an earlier free slot are moved into it.
#include <fwsdk/Hash.h>
#include <fwsdk/OS.h>

namespace {

// Table sizes: 1, then primes growing by about 6 %.
constexpr int kSizes[] = {
    1,     2,     3,     5,     7,     11,    13,    17,    19,    23,    29,    31,    37,
    41,    43,    47,    53,    59,    67,    71,    79,    83,    89,    97,    103,   109,
    127,   137,   149,   163,   173,   191,   211,   227,   241,   257,   277,   307,   331,
    353,   379,   409,   439,   467,   499,   541,   577,   613,   653,   701,   751,   797,
    853,   907,   967,   1031,  1097,  1171,  1249,  1327,  1409,  1499,  1597,  1697,  1811,
    1931,  2053,  2203,  2341,  2503,  2659,  2833,  3011,  3203,  3407,  3623,  3851,  4091,
    4349,  4621,  4909,  5227,  5557,  5923,  6299,  6701,  7121,  7573,  8053,  8563,  9103,
    9677,  10289, 10937, 11621, 12347, 13121, 13963, 14843, 15773, 16759, 17807, 18919, 20101,
    21377, 22717, 24137, 25657, 27271, 28979, 30803, 32749, 34807, 36997, 39313, 41771, 44381,
    47161, 50111, 53267, 56597, 60139, 63901};
constexpr int kSizeCount = sizeof(kSizes) / sizeof(kSizes[0]);
static_assert(kSizeCount == 123, "table of sizes");
constexpr int kLastIndex = kSizeCount - 1;
constexpr int kDefaultIndex = 4;  // 7 slots

inline int iCount(const Hash *table) { return table->slot_count - table->free_count; }

// Where the probe for key ends: the slot holding it (*found set) or the free
// slot where it would go. -1 when the probe came back to its start without
// meeting either (a full table without the key).
int iProbe(const HashSlot *slots, int slot_count, int function_count, const HashFunction *functions,
           uintptr_t key, bool *found) {
  const uintptr_t n = static_cast<uintptr_t>(slot_count);
  *found = false;
  uintptr_t index = key % n;
  int rounds = function_count > 0 ? function_count : 1;
  for (int f = 0; f < rounds; ++f) {
    index = (function_count > 0 ? functions[f](key) : key) % n;
    if (slots[index].value == 0) return static_cast<int>(index);
    if (slots[index].key == key) {
      *found = true;
      return static_cast<int>(index);
    }
  }
  const uintptr_t start = index;
  for (index = (index + 1) % n; index != start; index = (index + 1) % n) {
    if (slots[index].value == 0) return static_cast<int>(index);
    if (slots[index].key == key) {
      *found = true;
      return static_cast<int>(index);
    }
  }
  return -1;
}

int iProbeTable(const Hash *table, uintptr_t key, bool *found) {
  return iProbe(table->slots, table->slot_count, table->function_count, table->functions, key,
                found);
}

// Moves every entry into a table of size kSizes[index].
Err iResize(Hash *table, int index) {
  const int n = kSizes[index];
  auto *slots = static_cast<HashSlot *>(Memory_NewZero(sizeof(HashSlot) * static_cast<size_t>(n)));
  if (slots == nullptr) return Err_Memory;
  int used = 0;
  for (int i = 0; i < table->slot_count; ++i) {
    const HashSlot &entry = table->slots[i];
    if (entry.value == 0) continue;
    bool found;
    int at = iProbe(slots, n, table->function_count, table->functions, entry.key, &found);
    slots[at] = entry;  // a free slot exists: n is above the entry count
    ++used;
  }
  Memory_Delete(table->slots);
  table->slots = slots;
  table->slot_count = n;
  table->prime_index = index;
  table->free_count = n - used;
  return Err_None;
}

// After slot `freed` was emptied: moves every entry whose probe now ends at
// an earlier free slot into that slot. A move frees another slot, so the walk
// repeats until a round moves nothing; each move shortens that entry's probe,
// so this ends.
void iReplaceAfterRemoval(Hash *table, int freed) {
  const int n = table->slot_count;
  bool moved;
  do {
    moved = false;
    for (int step = 1; step <= n; ++step) {
      const int i = (freed + step) % n;
      HashSlot &entry = table->slots[i];
      if (entry.value == 0) continue;
      bool found;
      int at = iProbeTable(table, entry.key, &found);
      if (found || at < 0) continue;
      table->slots[at] = entry;
      entry.key = 0;
      entry.value = 0;
      moved = true;
    }
  } while (moved);
}

// Takes the entry out of its slot and keeps the table in shape; the value.
uintptr_t iTakeOut(Hash *table, int at) {
  uintptr_t value = table->slots[at].value;
  table->slots[at].key = 0;
  table->slots[at].value = 0;
  ++table->free_count;
  const int index = table->prime_index;
  if (index > kDefaultIndex && iCount(table) < kSizes[index - 3] &&
      iResize(table, index - 1) == Err_None)
    return value;
  iReplaceAfterRemoval(table, at);
  return value;
}

void iDestroy(const Hash *table, uintptr_t value) {
  if (table->destructor != nullptr) table->destructor(value);
}

}  // namespace

extern "C" {

FWSDK_API Hash *Hash_New(int size_hint, int function_count, const HashFunction *functions,
                         HashValueDestructor destructor) {
  if (function_count < 0 || (function_count > 0 && functions == nullptr)) return nullptr;
  int index = kDefaultIndex;
  if (size_hint > 0) {
    index = kLastIndex;
    for (int i = 0; i < kSizeCount; ++i) {
      if (kSizes[i] >= size_hint) {
        index = i;
        break;
      }
    }
  }
  auto *table = static_cast<Hash *>(Memory_NewZero(sizeof(Hash)));
  if (table == nullptr) return nullptr;
  table->prime_index = index;
  table->slot_count = kSizes[index];
  table->free_count = table->slot_count;
  table->destructor = destructor;
  table->function_count = function_count;
  table->slots = static_cast<HashSlot *>(
      Memory_NewZero(sizeof(HashSlot) * static_cast<size_t>(table->slot_count)));
  if (function_count > 0) {
    table->functions = static_cast<HashFunction *>(
        Memory_New(sizeof(HashFunction) * static_cast<size_t>(function_count)));
    if (table->functions != nullptr)
      Memory_Copy(sizeof(HashFunction) * static_cast<size_t>(function_count), functions,
                  table->functions);
  }
  if (table->slots == nullptr || (function_count > 0 && table->functions == nullptr)) {
    Memory_Delete(table->slots);
    Memory_Delete(table->functions);
    Memory_Delete(table);
    return nullptr;
  }
  return table;
}

FWSDK_API Err Hash_InsertNode(Hash *table, uintptr_t key, uintptr_t value) {
  if (table == nullptr || value == 0) return Err_Invalid;
  bool found;
  int at = iProbeTable(table, key, &found);
  if (found) return Err_Exists;
  const int index = table->prime_index;
  const bool crowded = index > kDefaultIndex && iCount(table) > kSizes[index - 1];
  if (table->free_count == 0 || crowded) {
    if (index == kLastIndex) {
      if (table->free_count == 0) return Err_Exceed;
    } else {
      Err err = iResize(table, index + 1);
      if (err != Err_None) return err;
      at = iProbeTable(table, key, &found);
    }
  }
  table->slots[at].key = key;
  table->slots[at].value = value;
  --table->free_count;
  return Err_None;
}

FWSDK_API Err Hash_ReplaceNode(Hash *table, uintptr_t key, uintptr_t value) {
  if (table == nullptr || value == 0) return Err_Invalid;
  bool found;
  int at = iProbeTable(table, key, &found);
  if (!found) return Err_NotFound;
  uintptr_t old = table->slots[at].value;
  table->slots[at].value = value;
  iDestroy(table, old);
  return Err_None;
}

FWSDK_API uintptr_t Hash_QueryNode(const Hash *table, uintptr_t key) {
  if (table == nullptr) return 0;
  bool found;
  int at = iProbeTable(table, key, &found);
  return found ? table->slots[at].value : 0;
}

FWSDK_API uintptr_t Hash_RemoveNode(Hash *table, uintptr_t key) {
  if (table == nullptr) return 0;
  bool found;
  int at = iProbeTable(table, key, &found);
  return found ? iTakeOut(table, at) : 0;
}

FWSDK_API Err Hash_DeleteNode(Hash *table, uintptr_t key) {
  if (table == nullptr) return Err_NotFound;
  bool found;
  int at = iProbeTable(table, key, &found);
  if (!found) return Err_NotFound;
  iDestroy(table, iTakeOut(table, at));
  return Err_None;
}

FWSDK_API int Hash_ForEachNode(const Hash *table, HashForEachRoutine routine, void *user_data) {
  if (table == nullptr || routine == nullptr) return 0;
  for (int i = 0; i < table->slot_count; ++i) {
    const HashSlot &entry = table->slots[i];
    if (entry.value == 0) continue;
    int result = routine(entry.key, entry.value, user_data);
    if (result != 0) return result;
  }
  return 0;
}

FWSDK_API int Hash_CountNodes(const Hash *table) { return table == nullptr ? 0 : iCount(table); }

FWSDK_API void Hash_Delete(Hash *table) {
  if (table == nullptr) return;
  for (int i = 0; i < table->slot_count; ++i)
    if (table->slots[i].value != 0) iDestroy(table, table->slots[i].value);
  Memory_Delete(table->slots);
  Memory_Delete(table->functions);
  Memory_Delete(table);
}

}  // extern "C"
