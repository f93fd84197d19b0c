/* Compressed prefix trie over byte strings.
 *
 * Keys are byte strings of 0 to 65,535 bytes (NUL bytes allowed), given as a
 * pointer and a length; each key holds one value word. The trie does not
 * lock: every user guards its own tries. */
#ifndef FWSDK_PTRIE_H
#define FWSDK_PTRIE_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

typedef struct PTrie PTrie;
/* Receives every value that leaves a trie destroyed. */
typedef void (*PTrieValueDestructor)(uintptr_t value);

/* An empty trie; NULL on memory failure. */
FWSDK_API PTrie *PTrie_New(PTrieValueDestructor destructor);
/* 1 and the key's value in *value (when value is not NULL), 0 when absent. */
FWSDK_API int PTrie_FindElement(const PTrie *trie, const void *key, uint16_t length,
                                uintptr_t *value);
/* 0; Err_Exists when the key is present (nothing changes); Err_Memory. */
FWSDK_API Err PTrie_InsertElement(PTrie *trie, const void *key, uint16_t length, uintptr_t value);
/* 0 (the old value goes to the destructor), or Err_NotFound. */
FWSDK_API Err PTrie_ReplaceElement(PTrie *trie, const void *key, uint16_t length, uintptr_t value);
/* 1 removed (the value goes to the destructor), 0 absent. */
FWSDK_API int PTrie_DeleteElement(PTrie *trie, const void *key, uint16_t length);
/* The key following `previous` in byte order (previous NULL: the first key;
 * a non-NULL previous of length 0 is the empty key, so iteration continues
 * after it). Returns 1 with the key copied to the buffer, its length in
 * *length and its value in *value (when not NULL); 0 at the end (length and
 * value set to 0). -Err_Exceed when the key is longer than buffer_size:
 * nothing is written to the buffer and *length gets the length the key
 * needs. The buffer may be the previous key itself. */
FWSDK_API int PTrie_Iterate(const PTrie *trie, const void *previous, uint16_t previous_length,
                            int buffer_size, void *buffer, uint16_t *length, uintptr_t *value);
/* Every value to the destructor; the trie becomes empty. */
FWSDK_API void PTrie_Empty(PTrie *trie);
/* Empties and frees the trie. */
FWSDK_API void PTrie_Delete(PTrie *trie);

FWSDK_EXTERN_C_END

#endif /* FWSDK_PTRIE_H */
