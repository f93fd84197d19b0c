// Chained hash of caller payloads with a recency list.
//
// Each payload sits behind a link header: the next node of its bucket, the
// back link (the pointer that points at this node in the bucket chain) and
// the two recency links. The recency list is circular through a sentinel in
// the table: sentinel.next is the most recent node, sentinel.previous the
// least recent.
#include <fwsdk/Hash.h>
#include <fwsdk/OS.h>

#include <cstddef>

namespace {

// Keeps each linked node on two lists at once: a bucket chain for lookup by key and one ring
// ordered by recency. Callers hold only payload pointers, and the header is reached by stepping
// back a fixed distance. A payload is allocated with iHashQ_NewNode, filled in, then added,
// because adding hashes and links it. Removing only unlinks, leaving the memory to the caller,
// while deleting the last table reference destroys whatever is still linked.
struct alignas(alignof(std::max_align_t)) NodeHeader {
  NodeHeader *bucket_next;
  NodeHeader **back_link;  // NULL while the node is not linked
  NodeHeader *previous;    // toward newer (the sentinel after the newest)
  NodeHeader *next;        // toward older
};

constexpr size_t kHeaderSize = sizeof(NodeHeader);
static_assert(kHeaderSize % alignof(std::max_align_t) == 0, "payload alignment");
constexpr int kDefaultBuckets = 127;

// Valid only for payloads from iHashQ_NewNode; any other pointer has no header in front of it.
inline NodeHeader *iHeader(const void *payload) {
  return reinterpret_cast<NodeHeader *>(
      const_cast<unsigned char *>(static_cast<const unsigned char *>(payload)) - kHeaderSize);
}
inline void *iPayload(NodeHeader *node) {
  return reinterpret_cast<unsigned char *>(node) + kHeaderSize;
}

}  // namespace

struct HashQ {
  int references;
  HashQOps ops;
  int bucket_count;
  int node_count;
  int move_to_front;
  NodeHeader recency;  // sentinel
  NodeHeader **buckets;
};

namespace {

// The key is a lookup key from HashQ_FindNode or a payload address from HashQ_AddNode, so the hash
// method must give equal results for a payload and the key that finds it. With 127 buckets, a hash
// of 300 lands in bucket 46.
NodeHeader **iBucketOf(const HashQ *table, uintptr_t key) {
  uintptr_t hash = table->ops.hash != nullptr ? table->ops.hash(key) : key;
  return &table->buckets[hash % static_cast<uintptr_t>(table->bucket_count)];
}

// The ring always contains the sentinel, so both neighbours exist and the ends need no special
// case. The node's own links stay stale until the caller resets or relinks them.
void iUnlinkRecency(NodeHeader *node) {
  node->previous->next = node->next;
  node->next->previous = node->previous;
}

void iLinkFront(HashQ *table, NodeHeader *node) {
  NodeHeader *sentinel = &table->recency;
  node->previous = sentinel;
  node->next = sentinel->next;
  // Must come before sentinel->next changes, as it reaches the old newest node through it. On an
  // empty ring that node is the sentinel itself, whose previous then correctly names the new node
  // as least recent too.
  sentinel->next->previous = node;
  sentinel->next = node;
}

void iMoveToFront(HashQ *table, NodeHeader *node) {
  if (!table->move_to_front) return;
  iUnlinkRecency(node);
  iLinkFront(table, node);
}

// The first node from `node` on along its bucket chain comparing equal to key.
NodeHeader *iScanChain(const HashQ *table, NodeHeader *node, uintptr_t key) {
  for (; node != nullptr; node = node->bucket_next)
    if (table->ops.compare(key, iPayload(node)) == 0) return node;
  return nullptr;
}

void *iRecencyPayload(const HashQ *table, NodeHeader *node) {
  return node == &table->recency ? nullptr : iPayload(node);
}

}  // namespace

extern "C" {

FWSDK_API HashQ *HashQ_New(int bucket_count, int move_to_front, const HashQOps *ops) {
  if (ops == nullptr || ops->compare == nullptr || bucket_count < 0) return nullptr;
  if (bucket_count == 0) bucket_count = kDefaultBuckets;
  auto *table = static_cast<HashQ *>(Memory_NewZero(sizeof(HashQ)));
  if (table == nullptr) return nullptr;
  table->buckets = static_cast<NodeHeader **>(
      Memory_NewZero(sizeof(NodeHeader *) * static_cast<size_t>(bucket_count)));
  if (table->buckets == nullptr) {
    Memory_Delete(table);
    return nullptr;
  }
  table->references = 1;
  table->ops = *ops;
  table->bucket_count = bucket_count;
  table->move_to_front = move_to_front != 0;
  // An empty ring is the sentinel pointing at itself; the zeroed memory alone would leave null
  // links for iLinkFront to follow.
  table->recency.previous = table->recency.next = &table->recency;
  return table;
}

FWSDK_API HashQ *HashQ_Reference(HashQ *table) {
  if (table != nullptr) ++table->references;
  return table;
}

FWSDK_API void HashQ_Delete(HashQ *table) {
  // Each HashQ_Reference needs its own HashQ_Delete; only the call that brings the count to zero
  // goes on to free.
  if (table == nullptr || --table->references > 0) return;
  NodeHeader *node = table->recency.next;
  while (node != &table->recency) {
    // Read before the node is freed, since the link lives inside it.
    NodeHeader *older = node->next;
    if (table->ops.destroy != nullptr) table->ops.destroy(iPayload(node));
    Memory_Delete(node);
    node = older;
  }
  Memory_Delete(table->buckets);
  Memory_Delete(table);
}

FWSDK_API void *iHashQ_NewNode(size_t payload_size) {
  // Keeps the sum below from wrapping to a small allocation.
  if (payload_size > SIZE_MAX - kHeaderSize) return nullptr;
  auto *node = static_cast<NodeHeader *>(Memory_NewZero(kHeaderSize + payload_size));
  return node == nullptr ? nullptr : iPayload(node);
}

// Frees header and payload together without calling destroy. The node must not be linked, as its
// neighbours would keep pointing at it.
FWSDK_API void HashQ_FreeNodeMemory(void *payload) {
  if (payload != nullptr) Memory_Delete(iHeader(payload));
}

// The table only supplies the destroy method here; a linked node has to go through
// HashQ_RemoveNode first.
FWSDK_API void HashQ_DeleteNode(HashQ *table, void *payload) {
  if (payload == nullptr) return;
  if (table != nullptr && table->ops.destroy != nullptr) table->ops.destroy(payload);
  Memory_Delete(iHeader(payload));
}

FWSDK_API int HashQ_AddNode(HashQ *table, void *payload) {
  if (table == nullptr) return 0;
  // A set back link means the node is already in a table, so a second add changes nothing and
  // returns the current count.
  if (payload == nullptr || iHeader(payload)->back_link != nullptr) return table->node_count;
  NodeHeader *node = iHeader(payload);
  NodeHeader **bucket = iBucketOf(table, reinterpret_cast<uintptr_t>(payload));
  node->bucket_next = *bucket;
  // The old head is now reached through the new node's bucket_next, so its back link has to name
  // that field instead of the bucket slot.
  if (*bucket != nullptr) (*bucket)->back_link = &node->bucket_next;
  node->back_link = bucket;
  *bucket = node;
  iLinkFront(table, node);
  return ++table->node_count;
}

FWSDK_API void HashQ_RemoveNode(HashQ *table, void *payload) {
  if (table == nullptr || table->node_count == 0 || payload == nullptr) return;
  NodeHeader *node = iHeader(payload);
  if (node->back_link == nullptr) return;
  *node->back_link = node->bucket_next;
  // The back link names either the bucket slot or the preceding node's bucket_next, so the node is
  // spliced out without walking its chain.
  if (node->bucket_next != nullptr) node->bucket_next->back_link = node->back_link;
  iUnlinkRecency(node);
  node->bucket_next = nullptr;
  // Marks the node as unlinked, which lets it be added again and makes a repeated removal do
  // nothing.
  node->back_link = nullptr;
  node->previous = node->next = nullptr;
  --table->node_count;
}

FWSDK_API void *HashQ_FindNode(HashQ *table, int kind, uintptr_t key) {
  // With no nodes the recency links lead to the sentinel, which has no payload to return.
  if (table == nullptr || table->node_count == 0) return nullptr;
  switch (kind) {
    case HashQ_MostRecent:
      return iPayload(table->recency.next);
    case HashQ_LeastRecent:
      return iPayload(table->recency.previous);
    case HashQ_ByKey: {
      NodeHeader *node = iScanChain(table, *iBucketOf(table, key), key);
      if (node == nullptr) return nullptr;
      iMoveToFront(table, node);
      return iPayload(node);
    }
    default:
      return nullptr;
  }
}

// A null payload starts a recency walk at its first node, and the walk ends with null at the
// sentinel. The by-key form needs a payload, which also serves as the key for finding the next
// equal node in its bucket.
FWSDK_API void *HashQ_NextNode(HashQ *table, int kind, void *payload) {
  if (table == nullptr || table->node_count == 0) return nullptr;
  NodeHeader *node = payload != nullptr ? iHeader(payload) : nullptr;
  switch (kind) {
    case HashQ_MostRecent:
      return iRecencyPayload(table, node != nullptr ? node->next : table->recency.next);
    case HashQ_LeastRecent:
      return iRecencyPayload(table, node != nullptr ? node->previous : table->recency.previous);
    case HashQ_ByKey: {
      if (node == nullptr) return nullptr;
      NodeHeader *found =
          iScanChain(table, node->bucket_next, reinterpret_cast<uintptr_t>(payload));
      if (found == nullptr) return nullptr;
      // Reorders only the recency ring; the bucket chain is unchanged, so a by-key walk can
      // continue from this node.
      iMoveToFront(table, found);
      return iPayload(found);
    }
    default:
      return nullptr;
  }
}

FWSDK_API void HashQ_Iterate(HashQ *table, HashQIterateRoutine routine, void *user_data) {
  if (table == nullptr || routine == nullptr) return;
  NodeHeader *node = table->recency.next;
  while (node != &table->recency) {
    // Fetched before the call, so the routine may remove or free the node it is given, but not the
    // next older one.
    NodeHeader *older = node->next;
    routine(user_data, iPayload(node));
    node = older;
  }
}

FWSDK_API int HashQ_Count(const HashQ *table) { return table == nullptr ? 0 : table->node_count; }

}  // extern "C"
