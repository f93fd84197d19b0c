/* Stack of fixed-size elements kept in linked chunks.
 *
 * Elements are copied in and out; the first chunk lives inside the stack
 * record, further chunks are allocated as the stack grows and freed as it
 * shrinks. The stack does not lock: every user guards its own stacks. */
#ifndef FWSDK_STACK_H
#define FWSDK_STACK_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

/* Receives an element leaving the stack (a pointer to it in the stack). */
typedef void (*StackElementRoutine)(void *element);

typedef struct Stack {
  void *top;    /* the top element; NULL when the stack is empty */
  void *next;   /* the next free slot of the top chunk */
  void *chunks; /* chunks in use, newest first */
  int element_size;
  int chunk_count;    /* chunks in use */
  uint16_t per_chunk; /* elements per chunk */
  int16_t free_slots; /* free slots in the top chunk */
  /* the first chunk follows the record */
} Stack;

/* A stack whose chunks hold about 64 bytes: 64 elements for sizes 0 and 1,
 * else 64 divided by the largest power of two not above the size (at least
 * 1). NULL on failure or a negative size. */
FWSDK_API Stack *Stack_New(int element_size);
/* A stack of per_chunk (1 to 32,767) elements per chunk; NULL on failure. */
FWSDK_API Stack *Stack_SizedNew(int per_chunk, int element_size);
/* The number of elements on the stack. */
FWSDK_API int Stack_Depth(const Stack *stack);
/* Pushes a copy of the element: 1, or 0 on memory failure (the stack is then
 * unchanged). */
FWSDK_API int Stack_PushCopy(Stack *stack, const void *element);
/* Copies the top element out and pops it: 1, or 0 when the stack was empty
 * (nothing is copied). */
FWSDK_API int Stack_PopCopy(Stack *stack, void *element);
/* Passes the top element to the routine (when not NULL) and pops it: 1, or 0
 * when the stack was empty (the routine is not called). */
FWSDK_API int Stack_PopDelete(Stack *stack, StackElementRoutine routine);

/* The chunk steps of push and pop, for pushing and popping in place.
 * Push:  slot = free_slots > 0 ? next : _Stack_Push(stack); (NULL: no memory)
 *        fill slot; top = slot; next = slot + element_size; --free_slots.
 * Pop:   use top; next = top;
 *        if (++free_slots == per_chunk) _Stack_Pop(stack);
 *        else top -= element_size.
 * _Stack_Push links a new chunk (the one inside the record first) and returns
 * its first slot with next there and free_slots = per_chunk. _Stack_Pop
 * unlinks (and frees) the emptied top chunk, points top at the last element
 * of the chunk below (NULL when none is left) and returns the chunk count. */
FWSDK_API void *_Stack_Push(Stack *stack);
FWSDK_API int _Stack_Pop(Stack *stack);

/* Passes every element, top first, to the routine (when not NULL) and frees
 * every chunk but the one inside the record. */
FWSDK_API void Stack_Empty(Stack *stack, StackElementRoutine routine);
/* Empties and frees the stack. */
FWSDK_API void Stack_Delete(Stack *stack, StackElementRoutine routine);

FWSDK_EXTERN_C_END

#endif /* FWSDK_STACK_H */
