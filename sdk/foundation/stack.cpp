// Stack of fixed-size elements in linked chunks; the first chunk is part of
// the stack record, so small stacks never allocate again.
#include <fwsdk/OS.h>
#include <fwsdk/Stack.h>

#include <cstddef>

namespace {

// Every chunk starts with the link to the chunk below, padded so that the
// elements after it are aligned for any type.
struct alignas(alignof(std::max_align_t)) ChunkHeader {
  ChunkHeader *below;
};

// The size of Stack rounded up to the strictest alignment, so the inner chunk behind it is aligned
// as well: at an alignment of 16, 40 bytes would become 48.
constexpr size_t kRecordSize = (sizeof(Stack) + alignof(std::max_align_t) - 1) /
                               alignof(std::max_align_t) * alignof(std::max_align_t);
constexpr int kMaxPerChunk = 32767;  // free_slots is an int16_t

inline unsigned char *iBytes(void *p) { return static_cast<unsigned char *>(p); }
inline ChunkHeader *iInnerChunk(Stack *stack) {
  return reinterpret_cast<ChunkHeader *>(iBytes(stack) + kRecordSize);
}
inline size_t iChunkBytes(const Stack *stack) {
  return static_cast<size_t>(stack->per_chunk) * static_cast<size_t>(stack->element_size);
}
inline unsigned char *iFirstSlot(ChunkHeader *chunk) { return iBytes(chunk) + sizeof(ChunkHeader); }

// The pop step after the top element was used.
void iPopTop(Stack *stack) {
  // The freed slot is the next one to fill. When it was the chunk's last element, _Stack_Pop drops
  // the chunk and sets top and next anew, so a chunk left empty is not kept.
  stack->next = stack->top;
  if (++stack->free_slots == stack->per_chunk)
    _Stack_Pop(stack);
  else
    stack->top = iBytes(stack->top) - stack->element_size;
}

}  // namespace

extern "C" {

FWSDK_API Stack *Stack_New(int element_size) {
  int per_chunk = 64;
  if (element_size > 1) {
    // Finds the largest power of two not above the element size, so a chunk holds at least 64
    // bytes of elements: size 12 gives 8, hence 8 elements or 96 bytes. From 64 bytes up, each
    // element gets its own chunk.
    int power = 1;
    while (power <= element_size / 2) power *= 2;
    per_chunk = power >= 64 ? 1 : 64 / power;
  }
  return Stack_SizedNew(per_chunk, element_size);
}

FWSDK_API Stack *Stack_SizedNew(int per_chunk, int element_size) {
  if (per_chunk < 1 || per_chunk > kMaxPerChunk || element_size < 0) return nullptr;
  const size_t chunk = static_cast<size_t>(per_chunk) * static_cast<size_t>(element_size);
  // Zeroed memory is the empty state: no chunks and no free slots, so the first push goes through
  // _Stack_Push and takes the inner chunk.
  auto *stack = static_cast<Stack *>(Memory_NewZero(kRecordSize + sizeof(ChunkHeader) + chunk));
  if (stack == nullptr) return nullptr;
  stack->element_size = element_size;
  stack->per_chunk = static_cast<uint16_t>(per_chunk);
  return stack;
}

// Only the top chunk may have free slots: 2 chunks of 64 with 60 free hold 68 elements.
FWSDK_API int Stack_Depth(const Stack *stack) {
  if (stack == nullptr) return 0;
  return stack->chunk_count * stack->per_chunk - stack->free_slots;
}

// Call it only when the top chunk is full, since free_slots is overwritten. The inner chunk serves
// as the bottom one, and later chunks are allocated. A failed allocation returns before any field
// changes.
FWSDK_API void *_Stack_Push(Stack *stack) {
  ChunkHeader *chunk = iInnerChunk(stack);
  if (stack->chunk_count > 0) {
    chunk = static_cast<ChunkHeader *>(Memory_New(sizeof(ChunkHeader) + iChunkBytes(stack)));
    if (chunk == nullptr) return nullptr;
  }
  chunk->below = static_cast<ChunkHeader *>(stack->chunks);
  stack->chunks = chunk;
  ++stack->chunk_count;
  stack->next = iFirstSlot(chunk);
  stack->free_slots = static_cast<int16_t>(stack->per_chunk);
  return stack->next;
}

// Drops the whole top chunk and returns how many chunks remain. The chunk below is full, so top
// becomes its last element and free_slots 0, which sends the next push to _Stack_Push.
FWSDK_API int _Stack_Pop(Stack *stack) {
  auto *chunk = static_cast<ChunkHeader *>(stack->chunks);
  if (chunk == nullptr) return 0;
  stack->chunks = chunk->below;
  if (chunk != iInnerChunk(stack)) Memory_Delete(chunk);
  --stack->chunk_count;
  if (stack->chunk_count == 0) {
    stack->top = stack->next = nullptr;
    stack->free_slots = 0;
    return 0;
  }
  unsigned char *end = iFirstSlot(static_cast<ChunkHeader *>(stack->chunks)) + iChunkBytes(stack);
  stack->next = end;
  stack->top = end - stack->element_size;
  stack->free_slots = 0;
  return stack->chunk_count;
}

FWSDK_API int Stack_PushCopy(Stack *stack, const void *element) {
  if (stack == nullptr) return 0;
  void *slot = stack->free_slots > 0 ? stack->next : _Stack_Push(stack);
  if (slot == nullptr) return 0;
  if (stack->element_size > 0) Memory_Copy(static_cast<size_t>(stack->element_size), element, slot);
  stack->top = slot;
  stack->next = iBytes(slot) + stack->element_size;
  --stack->free_slots;
  return 1;
}

// The element is copied out first because iPopTop may free its chunk. A NULL element just discards
// it.
FWSDK_API int Stack_PopCopy(Stack *stack, void *element) {
  if (Stack_Depth(stack) == 0) return 0;
  if (element != nullptr && stack->element_size > 0)
    Memory_Copy(static_cast<size_t>(stack->element_size), stack->top, element);
  iPopTop(stack);
  return 1;
}

// The routine gets a pointer into the stack's own memory and must not push or pop on this stack,
// as iPopTop afterwards goes by the current top.
FWSDK_API int Stack_PopDelete(Stack *stack, StackElementRoutine routine) {
  if (Stack_Depth(stack) == 0) return 0;
  if (routine != nullptr) routine(stack->top);
  iPopTop(stack);
  return 1;
}

FWSDK_API void Stack_Empty(Stack *stack, StackElementRoutine routine) {
  while (Stack_PopDelete(stack, routine)) {
  }
}

// Emptying frees the allocated chunks; the inner chunk goes with the record.
FWSDK_API void Stack_Delete(Stack *stack, StackElementRoutine routine) {
  if (stack == nullptr) return;
  Stack_Empty(stack, routine);
  Memory_Delete(stack);
}

}  // extern "C"
