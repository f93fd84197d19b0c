/* Priority queue as a binary tree: the smallest value (by the caller's
 * compare routine) is on top. Values are words compared by the routine and
 * identified by identity. The heap does not lock. */
#ifndef FWSDK_HEAP_H
#define FWSDK_HEAP_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

/* Negative, 0 or positive as a sorts before, with or after b. */
typedef int (*HeapCompare)(uintptr_t a, uintptr_t b);
typedef void (*HeapValueDestructor)(uintptr_t value);
typedef struct Heap Heap;

/* An empty heap; NULL on failure. */
FWSDK_API Heap *Heap_New(HeapCompare compare);
/* 0, or Err_Memory. */
FWSDK_API Err Heap_Add(Heap *heap, uintptr_t value);
/* The smallest value, 0 when the heap is empty. */
FWSDK_API uintptr_t Heap_Top(Heap *heap);
/* Takes the smallest value out and returns it; 0 when the heap is empty. */
FWSDK_API uintptr_t Heap_Remove(Heap *heap);
/* Takes the value (by identity) out: 1 when it was present, else 0. */
FWSDK_API int Heap_RemoveItem(Heap *heap, uintptr_t value);
/* Tells the heap that values changed their order; it is checked and, where
 * needed, rebuilt before the next top or remove. */
FWSDK_API void Heap_Dirty(Heap *heap);
/* Every value to the destructor (when not NULL), then the heap is freed. */
FWSDK_API void Heap_Delete(Heap *heap, HeapValueDestructor destructor);

FWSDK_EXTERN_C_END

#endif /* FWSDK_HEAP_H */
