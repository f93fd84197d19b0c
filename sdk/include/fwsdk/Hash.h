/* Hash tables on word keys.
 *
 * Hash:  open addressing over a table of prime sizes; keys are compared by
 *        identity (word equality); a zero value marks a free slot, so zero
 *        cannot be stored as a value.
 * HashQ: chained hash of caller payloads with a recency list, reference
 *        counted.
 *
 * Neither container locks: every user guards its own tables. */
#ifndef FWSDK_HASH_H
#define FWSDK_HASH_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

/* ---- Hash ---- */

/* A caller hash function: takes the key word, returns a hash word. */
typedef uintptr_t (*HashFunction)(uintptr_t key);
/* Receives every value that leaves a table destroyed. */
typedef void (*HashValueDestructor)(uintptr_t value);
/* Called by Hash_ForEachNode; a non-zero result stops the walk. */
typedef int (*HashForEachRoutine)(uintptr_t key, uintptr_t value, void *user_data);

typedef struct HashSlot {
  uintptr_t key;
  uintptr_t value; /* 0: the slot is free */
} HashSlot;

typedef struct Hash {
  int prime_index; /* index of slot_count in the table of sizes */
  int slot_count;
  HashSlot *slots;
  int free_count;
  HashValueDestructor destructor; /* or NULL */
  int function_count;
  HashFunction *functions; /* the caller's functions, copied */
} Hash;

/* A table of the smallest size not below the hint (1, then primes up to
 * 63,901; the largest for bigger hints; 7 for hint 0). The hash functions are
 * tried in turn, then linear probing; without functions the key itself is the
 * hash. NULL on memory failure. */
FWSDK_API Hash *Hash_New(int size_hint, int function_count, const HashFunction *functions,
                         HashValueDestructor destructor);
/* 0; Err_Exists when the key is present (nothing changes); Err_Invalid for a
 * zero value; Err_Exceed when full at the largest size; Err_Memory. */
FWSDK_API Err Hash_InsertNode(Hash *table, uintptr_t key, uintptr_t value);
/* 0 (the old value goes to the destructor); Err_NotFound; Err_Invalid for a
 * zero value. */
FWSDK_API Err Hash_ReplaceNode(Hash *table, uintptr_t key, uintptr_t value);
/* The key's value, 0 when absent. */
FWSDK_API uintptr_t Hash_QueryNode(const Hash *table, uintptr_t key);
/* Takes the entry out and returns its value (not destroyed); 0 when absent. */
FWSDK_API uintptr_t Hash_RemoveNode(Hash *table, uintptr_t key);
/* Takes the entry out and destroys its value: 0, or Err_NotFound. */
FWSDK_API Err Hash_DeleteNode(Hash *table, uintptr_t key);
/* routine(key, value, user data) for every entry in slot order; returns the
 * first non-zero result, else 0. */
FWSDK_API int Hash_ForEachNode(const Hash *table, HashForEachRoutine routine, void *user_data);
FWSDK_API int Hash_CountNodes(const Hash *table);
/* Every value to the destructor, then the table is freed. */
FWSDK_API void Hash_Delete(Hash *table);

/* ---- HashQ ----
 * A node is a caller payload of any size with a link header in front of it;
 * callers always hold the payload pointer. The hash routine receives the
 * payload pointer (as a word) when a node is added and the caller's key when
 * one is searched for, so a key and the payload it names must hash alike
 * (typically the payload starts with the key). */

typedef struct HashQOps {
  uintptr_t (*hash)(uintptr_t key);
  int (*compare)(uintptr_t key, const void *payload); /* 0 when equal */
  void (*destroy)(void *payload);                     /* or NULL */
} HashQOps;

typedef struct HashQ HashQ;
typedef void (*HashQIterateRoutine)(void *user_data, void *payload);

/* HashQ_FindNode and HashQ_NextNode kinds. */
enum { HashQ_ByKey = 0, HashQ_MostRecent = 1, HashQ_LeastRecent = 2 };

/* bucket_count 0 gives 127. With move_to_front set, a node found by key
 * becomes the most recent. Reference count 1; NULL on failure. */
FWSDK_API HashQ *HashQ_New(int bucket_count, int move_to_front, const HashQOps *ops);
/* Adds a reference; returns the table (NULL for NULL). */
FWSDK_API HashQ *HashQ_Reference(HashQ *table);
/* Drops a reference; at zero every payload goes to destroy and every node
 * and the table are freed. */
FWSDK_API void HashQ_Delete(HashQ *table);
/* Payload of a new, unlinked node (aligned for any type); NULL on failure. */
FWSDK_API void *iHashQ_NewNode(size_t payload_size);
/* Frees an unlinked node. */
FWSDK_API void HashQ_FreeNodeMemory(void *payload);
/* Passes an unlinked payload to destroy, then frees its node. */
FWSDK_API void HashQ_DeleteNode(HashQ *table, void *payload);
/* Links the node into its bucket and as the most recent; the node count. */
FWSDK_API int HashQ_AddNode(HashQ *table, void *payload);
/* Unlinks the node; its memory stays with the caller. Nothing happens for a
 * NULL or empty table or a node that is not linked. */
FWSDK_API void HashQ_RemoveNode(HashQ *table, void *payload);
/* kind HashQ_ByKey: the first node of the key's bucket comparing equal;
 * HashQ_MostRecent / HashQ_LeastRecent: the newest / oldest node. NULL when
 * nothing fits. */
FWSDK_API void *HashQ_FindNode(HashQ *table, int kind, uintptr_t key);
/* kind HashQ_MostRecent: the next older node (from NULL the newest);
 * HashQ_LeastRecent: the next newer one (from NULL the oldest);
 * HashQ_ByKey: the next node of the same bucket comparing equal to the given
 * payload (taken as the key), moved to the front like a find. */
FWSDK_API void *HashQ_NextNode(HashQ *table, int kind, void *payload);
/* routine(user data, payload) for every node from most to least recent; the
 * routine may remove the node it is given. */
FWSDK_API void HashQ_Iterate(HashQ *table, HashQIterateRoutine routine, void *user_data);
FWSDK_API int HashQ_Count(const HashQ *table);

FWSDK_EXTERN_C_END

#endif /* FWSDK_HASH_H */
