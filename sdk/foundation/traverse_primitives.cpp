// The serializer's primitive families, one routine per mode and slot, the
// method rows that pick them, and the exported primitives over the rows.
//
// Everything read comes from outside (files, a peer), so lengths and counts
// are never trusted: a block is allocated whole only when the open frames or
// the stream show that many bytes can follow, else it grows piece by piece
// as the bytes actually arrive. A variable part that fails half way is freed
// on the spot and its pointer and count cleared, so no record ever holds a
// half-read block.
#include <fwsdk/File.h>
#include <fwsdk/OS.h>
#include <fwsdk/Stream.h>
#include <fwsdk/Traverse.h>

#include <algorithm>
#include <cstring>

#include "foundation/traverse_internal.h"

namespace fwsdk {
namespace {

// traverse_skip caps its chunk at its own 2048-byte scratch buffer, so a larger value here would
// change nothing.
constexpr uint32_t kSkipChunk = 2048;
// With 8-byte elements this makes a 2048-byte stack block in iwrite_elements, which still fits the
// 4096-byte write buffer.
constexpr uint32_t kSwapBlock = 256;         // elements per swapped write
// iread_block starts with at most this much when the stored length exceeds traverse_read_bound.
constexpr uint64_t kFirstPiece = 64 * 1024;  // bytes of an unbounded block's first piece
constexpr uint64_t kFirstPointers = 1024;    // pointers of an unbounded string array
// ibbstring_read divides the bytes still readable by this to cap how many strings can follow.
constexpr uint64_t kMinBStringBytes = 4;     // the length word of one string

// Err_Exceed is soft: it reports cut data, yet the primitives after it still run. Any other error
// blocks them. traverse.cpp applies the same rule when it decides whether to unwind the
// allocations.
inline bool ihard(Err error) { return error != Err_None && error != Err_Exceed; }

// ---- Byte order ----

template <unsigned S> inline void iswap_one(unsigned char *p) {
  // The bytes go through memcpy because p may be unaligned, for instance inside a byte block or a
  // caller's packed data. A size of 1 matches no branch and leaves the byte alone.
  if constexpr (S == 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    v = __builtin_bswap16(v);
    std::memcpy(p, &v, 2);
  } else if constexpr (S == 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
  } else if constexpr (S == 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
  }
}

// The count is 64-bit so that i * S cannot wrap for a 32-bit element count of 8-byte elements.
template <unsigned S> inline void iswap_all(uint64_t n, void *array) {
  if constexpr (S > 1) {
    auto *p = static_cast<unsigned char *>(array);
    for (uint64_t i = 0; i < n; ++i) iswap_one<S>(p + i * S);
  }
}

// ---- Element movers ----

template <unsigned S, bool kSwap> Err iread_elements(Traverse *t, uint64_t n, void *array) {
  // n is 64-bit, so n * S stays exact even for a full 32-bit count. With n of 0 the call still
  // reaches traverse_read_slow, which gives Err_Invalid when there is no stream.
  Err result = traverse_read(t, n * S, array);
  // The bytes are swapped in place before the result is looked at, so callers must check the
  // result before they use the array.
  if (kSwap) iswap_all<S>(n, array);
  return result;
}

template <unsigned S, bool kSwap> Err iwrite_elements(Traverse *t, uint64_t n, const void *array) {
  const auto *p = static_cast<const unsigned char *>(array);
  // Without swapping the caller's bytes can go out as they are. They are cut into parts of at most
  // 1 GiB because traverse_write takes a 32-bit length, while n * S can exceed it. With n of 0
  // neither path touches the pointer, so it may be null.
  if (!kSwap || S == 1) {
    uint64_t bytes = n * S;
    while (bytes > 0) {
      const uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(bytes, 1u << 30));
      Err result = traverse_write(t, part, p);
      if (result != Err_None) return result;
      p += part;
      bytes -= part;
    }
    return Err_None;
  }
  // Each element is swapped once, in a local block, never in the caller's data.
  unsigned char block[kSwapBlock * S];
  // 600 elements go out as blocks of 256, 256 and 88. An error stops the loop, and blocks already
  // handed to traverse_write stay written.
  while (n > 0) {
    const uint32_t part = static_cast<uint32_t>(std::min<uint64_t>(n, kSwapBlock));
    std::memcpy(block, p, part * S);
    iswap_all<S>(part, block);
    Err result = traverse_write(t, part * S, block);
    if (result != Err_None) return result;
    p += part * S;
    n -= part;
  }
  return Err_None;
}

// Counts, lengths, tags and versions share this 4-byte form, so they follow the byte order of the
// mode just as the data does.
template <bool kSwap> Err iread_count(Traverse *t, uint32_t *count) {
  return iread_elements<4, kSwap>(t, 1, count);
}

template <bool kSwap> Err iwrite_count(Traverse *t, uint32_t count) {
  return iwrite_elements<4, kSwap>(t, 1, &count);
}

// Reads bytes into a new block (Memory_New). The whole length is allocated
// at once only when that many bytes are known to follow; otherwise the block
// starts small and doubles as the data arrives, so a forged length costs at
// most twice the bytes really there.
Err iread_block(Traverse *t, uint64_t bytes, void **out) {
  *out = nullptr;
  uint64_t capacity = bytes <= traverse_read_bound(t) ? bytes : std::min(bytes, kFirstPiece);
  auto *block = static_cast<unsigned char *>(Memory_New(capacity));
  if (block == nullptr) return Err_Memory;
  // Each round fills the block up to capacity, then doubles it, but not past bytes. Starting at
  // 65,536 for a length of 200,000, the capacity goes to 131,072 and then 200,000. Callers return
  // early on a length of 0, so the doubling always makes progress.
  uint64_t got = 0;
  for (;;) {
    Err result = traverse_read(t, capacity - got, block + got);
    // Err_Exceed counts as a failure here too: a block cut short by a frame's end is dropped
    // whole, and *out stays null.
    if (result != Err_None) {
      Memory_Delete(block);
      return result;
    }
    // traverse_read gives Err_None only after delivering the full amount asked for, so the block
    // is now filled to its capacity.
    got = capacity;
    if (got == bytes) break;
    capacity = std::min(bytes, capacity * 2);
    auto *grown = static_cast<unsigned char *>(Memory_Realloc(block, capacity));
    // When growing fails the old block is still owned here and has to be freed.
    if (grown == nullptr) {
      Memory_Delete(block);
      return Err_Memory;
    }
    block = grown;
  }
  *out = block;
  return Err_None;
}

// A zeroed block recorded for the traversal and stored in *slot.
Err inew_recorded(Traverse *t, uint64_t bytes, void **slot, uint32_t *count) {
  // The zeroed memory means pointers inside the new block start as null, which the string routines
  // treat as "no string".
  void *block = Memory_NewZero(bytes);
  if (block == nullptr) return Err_Memory;
  // Recording comes before the store into *slot, so a failure leaves the caller's pointer as it
  // was. The stack keeps the addresses slot and count themselves, so both must stay valid until
  // the outermost traversal ends. Without an allocation stack traverse_record does nothing and the
  // block simply belongs to the caller.
  if (traverse_record(t, block, slot, count) != Err_None) {
    Memory_Delete(block);
    return Err_Memory;
  }
  *slot = block;
  return Err_None;
}

// ---- Scalars (slots 0-9) ----

template <unsigned S> Err iscalar_init(Traverse *, void *value) {
  // Floats share this routine: all bits zero is 0.0.
  std::memset(value, 0, S);
  return Err_None;
}
template <unsigned S, bool kSwap> Err iscalar_read(Traverse *t, void *value) {
  return iread_elements<S, kSwap>(t, 1, value);
}
template <unsigned S, bool kSwap> Err iscalar_write(Traverse *t, void *value) {
  return iwrite_elements<S, kSwap>(t, 1, value);
}

// ---- N arrays (slots 10-17) ----

template <unsigned S> Err inarray_init(Traverse *, uint32_t n, void *array) {
  // The cast widens before the multiplication: 0x20000000 elements of 8 bytes would give 0 in
  // 32-bit arithmetic.
  std::memset(array, 0, static_cast<size_t>(n) * S);
  return Err_None;
}
template <unsigned S, bool kSwap> Err inarray_read(Traverse *t, uint32_t n, void *array) {
  return iread_elements<S, kSwap>(t, n, array);
}
template <unsigned S, bool kSwap> Err inarray_write(Traverse *t, uint32_t n, void *array) {
  return iwrite_elements<S, kSwap>(t, n, array);
}

// ---- F arrays (slots 18-25) ----

Err ifarray_clear(Traverse *, uint32_t, uint32_t *count, void *) {
  *count = 0;
  // The elements keep their old contents, since the count alone tells how many are valid. The
  // Init, New and Delete rows share this routine.
  return Err_None;
}

// A stored count above the capacity fills the buffer, skips the rest and
// gives 10; the count keeps the stored value.
template <unsigned S, bool kSwap>
Err ifarray_read(Traverse *t, uint32_t capacity, uint32_t *count, void *array) {
  // The count goes straight into the caller's variable, before it is compared with the capacity.
  Err result = iread_count<kSwap>(t, count);
  if (result != Err_None) return result;
  if (*count <= capacity) return iread_elements<S, kSwap>(t, *count, array);
  // With a capacity of 4 and 6 stored 2-byte elements, 8 bytes are read, 4 are skipped and
  // Err_Exceed is returned with *count at 6. The skip leaves the stream at the next field, so the
  // traversal can go on. Callers must clamp the count before they index the array.
  result = iread_elements<S, kSwap>(t, capacity, array);
  if (result != Err_None) return result;
  result = traverse_skip(t, static_cast<uint64_t>(*count - capacity) * S, kSkipChunk, false);
  return result != Err_None ? result : Err_Exceed;
}

// Writes no more than the buffer holds, with the count of what is written.
template <unsigned S, bool kSwap>
Err ifarray_write(Traverse *t, uint32_t capacity, uint32_t *count, void *array) {
  // The clamp matters after a read that overflowed: a count of 6 for a capacity of 4 is written as
  // 4. The caller's count itself is not changed.
  const uint32_t n = std::min(*count, capacity);
  Err result = iwrite_count<kSwap>(t, n);
  if (result != Err_None) return result;
  return iwrite_elements<S, kSwap>(t, n, array);
}

// ---- B arrays (slots 26-33) ----

Err ibarray_init(Traverse *, uint32_t *count, void **array) {
  *count = 0;
  *array = nullptr;
  return Err_None;
}

// The count is input here: the caller sets it, then New allocates that many zeroed elements. If
// the traversal fails later, unwinding clears both the pointer and this count.
template <unsigned S> Err ibarray_new(Traverse *t, uint32_t *count, void **array) {
  // Nothing is allocated for a count of 0 and the pointer keeps its value, so the record should
  // have been initialised first.
  if (*count == 0) return Err_None;
  return inew_recorded(t, static_cast<uint64_t>(*count) * S, array, count);
}

// The elements own no memory, so the count is not needed to free them; it is reset so that it
// agrees with the null pointer.
Err ibarray_delete(Traverse *, uint32_t *count, void **array) {
  Memory_Delete(*array);
  *array = nullptr;
  *count = 0;
  return Err_None;
}

// Whatever pointer the record held is overwritten, not freed, so a record must not own a block
// when it is read into. The count is read into a local first, so the record never shows a count
// without its block, even when a step below fails.
template <unsigned S, bool kSwap> Err ibarray_read(Traverse *t, uint32_t *count, void **array) {
  uint32_t stored = 0;
  Err result = iread_count<kSwap>(t, &stored);
  *array = nullptr;
  *count = 0;
  if (result != Err_None || stored == 0) return result;
  void *block = nullptr;
  result = iread_block(t, static_cast<uint64_t>(stored) * S, &block);
  if (result != Err_None) return result;
  // iread_block moves plain bytes, so the elements are put in order once the whole block has
  // arrived.
  if (kSwap) iswap_all<S>(stored, block);
  // The pointer and count are published only after the block is on the allocation stack. From then
  // on a hard error at the end of the traversal frees the block through iunwind and clears both.
  if (traverse_record(t, block, array, count) != Err_None) {
    Memory_Delete(block);
    return Err_Memory;
  }
  *array = block;
  *count = stored;
  return Err_None;
}

template <unsigned S, bool kSwap> Err ibarray_write(Traverse *t, uint32_t *count, void **array) {
  // This is checked before the count goes out, so a bad record adds nothing to the stream. A null
  // array with a count of 0 is fine and writes just the count.
  if (*count > 0 && *array == nullptr) return Err_Invalid;
  Err result = iwrite_count<kSwap>(t, *count);
  if (result != Err_None) return result;
  return iwrite_elements<S, kSwap>(t, *count, *array);
}

// ---- Strings (slots 34-37) ----

Err istring_clear(Traverse *, uint32_t size, char *buffer) {
  // A buffer of size 0 has no byte to hold the terminator. Init and Delete both use this routine.
  if (size > 0) buffer[0] = '\0';
  return Err_None;
}

// The stored length includes the terminator. Reading a length of 11 into a buffer of 8 takes 8
// bytes, overwrites the last with a NUL, skips 3 and returns Err_Exceed, so 7 characters remain.
// The buffer is emptied first so that a failed length read leaves an empty string.
template <bool kSwap> Err istring_read(Traverse *t, uint32_t size, char *buffer) {
  if (size > 0) buffer[0] = '\0';
  uint32_t length = 0;
  Err result = iread_count<kSwap>(t, &length);
  if (result != Err_None || length == 0) return result;
  const uint32_t take = std::min(length, size);
  result = traverse_read(t, take, buffer);
  if (take > 0) buffer[take - 1] = '\0';  // also when the stored text had no NUL
  // Text cut off by an error is not delivered: the caller sees an empty string, not a fragment.
  if (result != Err_None) {
    if (size > 0) buffer[0] = '\0';
    return result;
  }
  if (length == take) return Err_None;
  // The rest of the text is consumed so that the next field starts in the right place. With a size
  // of 0 that is the whole text.
  result = traverse_skip(t, length - take, kSkipChunk, false);
  return result != Err_None ? result : Err_Exceed;
}

// The text, then its NUL: also right for a full buffer without one.
template <bool kSwap> Err iwrite_text(Traverse *t, const char *text, size_t length) {
  // The length plus its terminator has to fit the 32-bit word: 4,294,967,295 + 1 would be stored
  // as 0, which readers take for a missing string.
  if (length >= UINT32_MAX) return Err_Invalid;
  // "abc" becomes the count 4 followed by four bytes, and an empty string becomes the count 1
  // followed by its NUL.
  Err result = iwrite_count<kSwap>(t, static_cast<uint32_t>(length + 1));
  if (result != Err_None) return result;
  result = traverse_write(t, static_cast<uint32_t>(length), text);
  if (result != Err_None) return result;
  const char nul = '\0';
  return traverse_write(t, 1, &nul);
}

template <bool kSwap> Err istring_write(Traverse *t, uint32_t size, char *buffer) {
  // strnlen stops at size, so a buffer without a terminator is not read past its end. A full
  // buffer of 4 characters goes out as a count of 5, the 4 characters and a NUL.
  return iwrite_text<kSwap>(t, buffer, strnlen(buffer, size));
}

Err ibstring_init(Traverse *, char **string) {
  *string = nullptr;
  return Err_None;
}

Err ibstring_delete(Traverse *, char **string) {
  Memory_Delete(*string);
  *string = nullptr;
  return Err_None;
}

// One stored BString into *slot: NULL for length 0, else a block ending in a
// NUL. Recorded for the traversal when record is set.
template <bool kSwap> Err iread_bstring(Traverse *t, char **slot, bool record) {
  *slot = nullptr;
  uint32_t length = 0;
  Err result = iread_count<kSwap>(t, &length);
  // A stored length of 0 means a null string and succeeds with *slot left null.
  if (result != Err_None || length == 0) return result;
  void *block = nullptr;
  result = iread_block(t, length, &block);
  if (result != Err_None) return result;
  // The length is at least 1 here, so this index is valid. Text stored without a terminator loses
  // its last byte instead of running past the block.
  static_cast<char *>(block)[length - 1] = '\0';
  // A single string has no count to clear on unwinding, hence the null. ibbstring_read passes
  // record as false because its slots can still move.
  if (record && traverse_record(t, block, reinterpret_cast<void **>(slot), nullptr) != Err_None) {
    Memory_Delete(block);
    return Err_Memory;
  }
  *slot = static_cast<char *>(block);
  return Err_None;
}

template <bool kSwap> Err iwrite_bstring(Traverse *t, const char *string) {
  // Null is written as length 0 and an empty string as length 1, so the two remain distinct when
  // read back.
  if (string == nullptr) return iwrite_count<kSwap>(t, 0);
  return iwrite_text<kSwap>(t, string, std::strlen(string));
}

template <bool kSwap> Err ibstring_read(Traverse *t, char **string) {
  return iread_bstring<kSwap>(t, string, true);
}
template <bool kSwap> Err ibstring_write(Traverse *t, char **string) {
  return iwrite_bstring<kSwap>(t, *string);
}

Err ifbstring_init(Traverse *, uint32_t capacity, uint32_t *count, char **strings) {
  // Every slot up to the capacity is cleared, because no valid count exists yet to say which ones
  // are in use.
  for (uint32_t i = 0; i < capacity; ++i) strings[i] = nullptr;
  *count = 0;
  return Err_None;
}

Err ifbstring_delete(Traverse *, uint32_t capacity, uint32_t *count, char **strings) {
  // A read that overflowed leaves the stored count, which can be larger than the array, so the
  // loop must stop at the capacity.
  const uint32_t n = std::min(*count, capacity);
  for (uint32_t i = 0; i < n; ++i) {
    Memory_Delete(strings[i]);
    strings[i] = nullptr;
  }
  return Err_None;
}

template <bool kSwap>
Err ifbstring_read(Traverse *t, uint32_t capacity, uint32_t *count, char **strings) {
  // As with the F arrays, *count keeps the stored number even when it exceeds the capacity.
  Err result = iread_count<kSwap>(t, count);
  if (result != Err_None) return result;
  const uint32_t n = std::min(*count, capacity);
  for (uint32_t i = 0; i < n; ++i) {
    result = iread_bstring<kSwap>(t, &strings[i], true);
    if (result != Err_None) return result;
  }
  // Strings beyond the capacity are consumed one by one, since their sizes are known only from
  // their own length words. With a capacity of 2 and 3 stored, the third string's length is read
  // and that many bytes are dropped. When everything fits, the loop does not run.
  for (uint32_t i = n; i < *count; ++i) {
    uint32_t length = 0;
    result = iread_count<kSwap>(t, &length);
    if (result == Err_None) result = traverse_skip(t, length, kSkipChunk, false);
    if (result != Err_None) return result;
  }
  return *count > capacity ? Err_Exceed : Err_None;
}

template <bool kSwap>
Err ifbstring_write(Traverse *t, uint32_t capacity, uint32_t *count, char **strings) {
  // The count written must equal the number of strings that follow, so both come from the same
  // clamped value.
  const uint32_t n = std::min(*count, capacity);
  Err result = iwrite_count<kSwap>(t, n);
  for (uint32_t i = 0; i < n && result == Err_None; ++i)
    result = iwrite_bstring<kSwap>(t, strings[i]);
  return result;
}

Err ibbstring_init(Traverse *, uint32_t *count, char ***strings) {
  *count = 0;
  *strings = nullptr;
  return Err_None;
}

Err ibbstring_new(Traverse *t, uint32_t *count, char ***strings) {
  if (*count == 0) return Err_None;
  // The pointers start as null, so the array can be written or deleted before its strings are
  // filled in. Only the array is allocated here, not the strings.
  return inew_recorded(t, static_cast<uint64_t>(*count) * sizeof(char *),
                       reinterpret_cast<void **>(strings), count);
}

Err ibbstring_delete(Traverse *, uint32_t *count, char ***strings) {
  // The strings go before the array that holds their pointers. The null test covers a record whose
  // count is set but whose array is missing.
  if (*strings != nullptr)
    for (uint32_t i = 0; i < *count; ++i) Memory_Delete((*strings)[i]);
  Memory_Delete(*strings);
  *strings = nullptr;
  *count = 0;
  return Err_None;
}

// For use only while neither the array nor its strings are on the allocation stack; otherwise
// unwinding would free them a second time.
void ifree_strings(uint32_t n, char **array) {
  for (uint32_t i = 0; i < n; ++i) Memory_Delete(array[i]);
  Memory_Delete(array);
}

// The pointer array grows with the strings read (each takes at least its
// four-byte length), and the whole is recorded only once it is complete:
// the array first, so that a failed traversal frees the strings before it.
template <bool kSwap> Err ibbstring_read(Traverse *t, uint32_t *count, char ***strings) {
  uint32_t stored = 0;
  Err result = iread_count<kSwap>(t, &stored);
  *strings = nullptr;
  *count = 0;
  if (result != Err_None || stored == 0) return result;
  // With 40 bytes left, at most 10 strings can follow, even if each is null. A stored count above
  // the bound starts with at most 1024 pointers and gets more only as strings are really read.
  const uint64_t bound = traverse_read_bound(t) / kMinBStringBytes;
  uint64_t capacity = stored <= bound ? stored : std::min<uint64_t>(stored, kFirstPointers);
  auto **array = static_cast<char **>(Memory_NewZero(capacity * sizeof(char *)));
  if (array == nullptr) return Err_Memory;
  for (uint32_t i = 0; i < stored; ++i) {
    // The array is full but strings remain. For 3000 strings starting from 1024 pointers, the
    // capacity goes to 2048 and then 3000. The added pointers are zeroed like the first ones.
    if (i == capacity) {
      const uint64_t grown_capacity = std::min<uint64_t>(stored, capacity * 2);
      auto **grown = static_cast<char **>(
          Memory_ReallocZero(array, capacity * sizeof(char *), grown_capacity * sizeof(char *)));
      if (grown == nullptr) {
        // The old array is still owned after a failed growth, and its first i slots hold the
        // strings read so far.
        ifree_strings(i, array);
        return Err_Memory;
      }
      array = grown;
      capacity = grown_capacity;
    }
    // Not recorded yet: growing may move the array, and the allocation stack would then hold the
    // address of a slot that no longer exists.
    result = iread_bstring<kSwap>(t, &array[i], false);
    // Err_Exceed also ends here, so a list cut by a frame's end is dropped whole. iread_bstring
    // leaves slot i null on failure, so only the i strings before it need freeing.
    if (result != Err_None) {
      ifree_strings(i, array);
      return result;
    }
  }
  // iunwind reads each string's slot, and those slots lie inside this array. The stack is unwound
  // from the top, so the array has to be at the bottom to outlive its strings.
  if (traverse_record(t, array, reinterpret_cast<void **>(strings), count) != Err_None) {
    ifree_strings(stored, array);
    return Err_Memory;
  }
  *strings = array;
  *count = stored;
  // From here the array no longer moves, so the slot addresses can be recorded. Null strings have
  // no block and are passed over.
  for (uint32_t i = 0; i < stored; ++i) {
    if (array[i] == nullptr) continue;
    // Suppose the third of five strings cannot be recorded: strings three to five are freed and
    // nulled here, while the array and the first two are left to iunwind. Err_Memory is a hard
    // error, so that unwinding does happen when the outermost traversal ends.
    if (traverse_record(t, array[i], reinterpret_cast<void **>(&array[i]), nullptr) != Err_None) {
      // The array and the strings before are recorded and go with the
      // failed traversal; the rest go now.
      for (uint32_t j = i; j < stored; ++j) {
        Memory_Delete(array[j]);
        array[j] = nullptr;
      }
      return Err_Memory;
    }
  }
  return Err_None;
}

template <bool kSwap> Err ibbstring_write(Traverse *t, uint32_t *count, char ***strings) {
  // Refused before the count is written, as in ibarray_write, because the strings it promises
  // could not follow.
  if (*count > 0 && *strings == nullptr) return Err_Invalid;
  Err result = iwrite_count<kSwap>(t, *count);
  for (uint32_t i = 0; i < *count && result == Err_None; ++i)
    result = iwrite_bstring<kSwap>(t, (*strings)[i]);
  return result;
}

// ---- Raw, memory blocks (slots 38-40) ----

Err iraw_read(Traverse *t, uint32_t n, void *buffer, uint32_t *moved) {
  // position advances by what was really delivered, from the read-ahead or the stream. If a frame
  // has 3 bytes left and 10 are asked for, the difference is 3 and the result is Err_Exceed.
  const uint64_t before = t->position;
  Err result = traverse_read(t, n, buffer);
  *moved = static_cast<uint32_t>(t->position - before);
  return result;
}

Err iraw_write(Traverse *t, uint32_t n, void *buffer, uint32_t *moved) {
  // A write reports all or nothing. While a frame is being measured the bytes are merely counted,
  // and n is still reported as moved.
  Err result = traverse_write(t, n, buffer);
  *moved = result == Err_None ? n : 0;
  return result;
}

Err imemory_init(Traverse *, uint32_t, void **block) {
  *block = nullptr;
  return Err_None;
}

// The New and Read rows share this: reading also needs a zeroed block in place before the fields
// inside it can be filled. The size comes from the caller, not from the stream.
Err imemory_new(Traverse *t, uint32_t n, void **block) {
  *block = nullptr;
  if (n == 0) return Err_None;
  return inew_recorded(t, n, block, nullptr);
}

// Delete frees at MemoryEnd and has no MemoryStart routine, so the fields traversed between the
// two calls can still reach into the block.
Err imemory_end_delete(Traverse *, void **block) {
  Memory_Delete(*block);
  *block = nullptr;
  return Err_None;
}

// ---- Tag, version, validation (slots 43-45) ----

Err itag_init(Traverse *, uint32_t tag, uint32_t *variable) {
  *variable = tag;
  return Err_None;
}
// The stored tag stays in *variable on a mismatch, so the caller can see what was found.
// Err_NotFound is a hard error and stops the primitives that follow.
template <bool kSwap> Err itag_read(Traverse *t, uint32_t tag, uint32_t *variable) {
  Err result = iread_count<kSwap>(t, variable);
  if (result != Err_None) return result;
  return *variable != tag ? Err_NotFound : Err_None;
}
template <bool kSwap> Err itag_write(Traverse *t, uint32_t tag, uint32_t *variable) {
  *variable = tag;
  return iwrite_count<kSwap>(t, tag);
}

// Older versions pass and newer ones are refused: with a current version of 3, a stored 2 succeeds
// and a stored 4 gives Err_NotFound. *variable then tells the caller which layout to read.
template <bool kSwap> Err iversion_read(Traverse *t, uint32_t current, uint32_t *variable) {
  Err result = iread_count<kSwap>(t, variable);
  if (result != Err_None) return result;
  return *variable > current ? Err_NotFound : Err_None;
}
// The record's own version is written and the current one is ignored, so the variable must be set
// beforehand, as Init does.
template <bool kSwap> Err iversion_write(Traverse *t, uint32_t, uint32_t *variable) {
  return iwrite_count<kSwap>(t, *variable);
}

// Present in the read and write rows only. In the other modes icall_check returns 1 without
// looking at the flag.
Err ivalidate(Traverse *, int flag) { return flag ? Err_None : Err_Invalid; }

// ---- Method rows ----

constexpr TraverseMethodRow kInitRow = {
    {iscalar_init<1>, iscalar_init<2>, iscalar_init<4>, iscalar_init<8>, iscalar_init<1>,
     iscalar_init<2>, iscalar_init<4>, iscalar_init<8>, iscalar_init<4>, iscalar_init<8>},
    {inarray_init<1>, inarray_init<2>, inarray_init<4>, inarray_init<1>, inarray_init<2>,
     inarray_init<4>, inarray_init<4>, inarray_init<8>},
    {ifarray_clear, ifarray_clear, ifarray_clear, ifarray_clear, ifarray_clear, ifarray_clear,
     ifarray_clear, ifarray_clear},
    {ibarray_init, ibarray_init, ibarray_init, ibarray_init, ibarray_init, ibarray_init,
     ibarray_init, ibarray_init},
    istring_clear,
    ibstring_init,
    ifbstring_init,
    ibbstring_init,
    nullptr,
    imemory_init,
    nullptr,
    nullptr,
    nullptr,
    itag_init,
    itag_init,  // the version variable takes the current version
    nullptr,
};

// The empty braces leave those routines null, so scalars and N arrays keep their values in this
// mode. Entries are matched by position with TraverseMethodRow, so a new slot must be added at the
// same place in every row.
constexpr TraverseMethodRow kNewRow = {
    {},
    {},
    {ifarray_clear, ifarray_clear, ifarray_clear, ifarray_clear, ifarray_clear, ifarray_clear,
     ifarray_clear, ifarray_clear},
    {ibarray_new<1>, ibarray_new<2>, ibarray_new<4>, ibarray_new<1>, ibarray_new<2>, ibarray_new<4>,
     ibarray_new<4>, ibarray_new<8>},
    nullptr,
    nullptr,
    nullptr,
    ibbstring_new,
    nullptr,
    imemory_new,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Memory is released through the B arrays, the strings and memory_end; the F arrays and fixed
// strings are only emptied.
constexpr TraverseMethodRow kDeleteRow = {
    {},
    {},
    {ifarray_clear, ifarray_clear, ifarray_clear, ifarray_clear, ifarray_clear, ifarray_clear,
     ifarray_clear, ifarray_clear},
    {ibarray_delete, ibarray_delete, ibarray_delete, ibarray_delete, ibarray_delete, ibarray_delete,
     ibarray_delete, ibarray_delete},
    istring_clear,
    ibstring_delete,
    ifbstring_delete,
    ibbstring_delete,
    nullptr,
    nullptr,
    imemory_end_delete,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// One template yields both byte orders. Raw bytes are not swapped, and the size frames carry no
// kSwap because they consult t->swap themselves. The mode and t->swap must therefore agree, which
// iinternal_mode ensures.
template <bool kSwap> constexpr TraverseMethodRow iwrite_row() {
  return {
      {iscalar_write<1, kSwap>, iscalar_write<2, kSwap>, iscalar_write<4, kSwap>,
       iscalar_write<8, kSwap>, iscalar_write<1, kSwap>, iscalar_write<2, kSwap>,
       iscalar_write<4, kSwap>, iscalar_write<8, kSwap>, iscalar_write<4, kSwap>,
       iscalar_write<8, kSwap>},
      {inarray_write<1, kSwap>, inarray_write<2, kSwap>, inarray_write<4, kSwap>,
       inarray_write<1, kSwap>, inarray_write<2, kSwap>, inarray_write<4, kSwap>,
       inarray_write<4, kSwap>, inarray_write<8, kSwap>},
      {ifarray_write<1, kSwap>, ifarray_write<2, kSwap>, ifarray_write<4, kSwap>,
       ifarray_write<1, kSwap>, ifarray_write<2, kSwap>, ifarray_write<4, kSwap>,
       ifarray_write<4, kSwap>, ifarray_write<8, kSwap>},
      {ibarray_write<1, kSwap>, ibarray_write<2, kSwap>, ibarray_write<4, kSwap>,
       ibarray_write<1, kSwap>, ibarray_write<2, kSwap>, ibarray_write<4, kSwap>,
       ibarray_write<4, kSwap>, ibarray_write<8, kSwap>},
      istring_write<kSwap>,
      ibstring_write<kSwap>,
      ifbstring_write<kSwap>,
      ibbstring_write<kSwap>,
      iraw_write,
      nullptr,
      nullptr,
      traverse_begin_size_write,
      traverse_end_size_write,
      itag_write<kSwap>,
      iversion_write<kSwap>,
      ivalidate,
  };
}

// Unlike the write row, this one has a memory_start routine, since a record being read needs its
// blocks allocated.
template <bool kSwap> constexpr TraverseMethodRow iread_row() {
  return {
      {iscalar_read<1, kSwap>, iscalar_read<2, kSwap>, iscalar_read<4, kSwap>,
       iscalar_read<8, kSwap>, iscalar_read<1, kSwap>, iscalar_read<2, kSwap>,
       iscalar_read<4, kSwap>, iscalar_read<8, kSwap>, iscalar_read<4, kSwap>,
       iscalar_read<8, kSwap>},
      {inarray_read<1, kSwap>, inarray_read<2, kSwap>, inarray_read<4, kSwap>,
       inarray_read<1, kSwap>, inarray_read<2, kSwap>, inarray_read<4, kSwap>,
       inarray_read<4, kSwap>, inarray_read<8, kSwap>},
      {ifarray_read<1, kSwap>, ifarray_read<2, kSwap>, ifarray_read<4, kSwap>,
       ifarray_read<1, kSwap>, ifarray_read<2, kSwap>, ifarray_read<4, kSwap>,
       ifarray_read<4, kSwap>, ifarray_read<8, kSwap>},
      {ibarray_read<1, kSwap>, ibarray_read<2, kSwap>, ibarray_read<4, kSwap>,
       ibarray_read<1, kSwap>, ibarray_read<2, kSwap>, ibarray_read<4, kSwap>,
       ibarray_read<4, kSwap>, ibarray_read<8, kSwap>},
      istring_read<kSwap>,
      ibstring_read<kSwap>,
      ifbstring_read<kSwap>,
      ibbstring_read<kSwap>,
      iraw_read,
      imemory_new,
      nullptr,
      traverse_begin_size_read,
      traverse_end_size_read,
      itag_read<kSwap>,
      iversion_read<kSwap>,
      ivalidate,
  };
}

constexpr TraverseMethodRow kWriteNativeRow = iwrite_row<false>();
constexpr TraverseMethodRow kWriteSwappedRow = iwrite_row<true>();
constexpr TraverseMethodRow kReadNativeRow = iread_row<false>();
constexpr TraverseMethodRow kReadSwappedRow = iread_row<true>();

// Indexed by TraverseInternalMode, so the order must follow the values 0 to 6 of that enum.
constexpr const TraverseMethodRow *kRows[kModeCount] = {
    &kInitRow,         &kNewRow,        &kDeleteRow,      &kWriteNativeRow,
    &kWriteSwappedRow, &kReadNativeRow, &kReadSwappedRow,
};

// ---- The calling rule of every slot ----

// A pending hard error is returned untouched; a mode without a routine does
// nothing; the routine's result becomes the sticky error.
template <typename Routine, typename... Args>
inline Err icall(Traverse *t, Routine routine, Args... args) {
  // A pending Err_Exceed does not stop the call, and the new result replaces it, even with
  // Err_None. A caller who cares about cut data must check the result before the next primitive.
  if (ihard(t->error)) return t->error;
  // The sticky error is left alone here, so a pending Err_Exceed survives a slot that does
  // nothing.
  if (routine == nullptr) return Err_None;
  return t->error = routine(t, args...);
}

// Tag, Version and Validate give 1 where the others give the pending error
// or nothing.
template <typename Routine, typename... Args>
inline Err icall_check(Traverse *t, Routine routine, Args... args) {
  // The 1 does not say why nothing was done; Traverse_GetError still gives the pending error.
  if (ihard(t->error) || routine == nullptr) return 1;
  return t->error = routine(t, args...);
}

// Scalars in the read and write modes move their bytes here directly, with
// the same effect as the routines of their rows; other modes go through
// the row.
template <unsigned S> inline Err iscalar(Traverse *t, void *value, int slot) {
  // The switch relies on t->mode and t->row being changed together, as iset_internal_mode does. A
  // change to the scalar read or write routines must be repeated here, because those modes bypass
  // the row.
  if (ihard(t->error)) return t->error;
  switch (t->mode) {
    case kModeWriteNative:
      return t->error = traverse_write(t, S, value);
    case kModeWriteSwapped: {
      // The swap is done on a copy so that writing leaves the caller's value intact.
      unsigned char swapped[S];
      std::memcpy(swapped, value, S);
      iswap_one<S>(swapped);
      return t->error = traverse_write(t, S, swapped);
    }
    case kModeReadNative:
      return t->error = traverse_read(t, S, value);
    case kModeReadSwapped: {
      Err result = traverse_read(t, S, value);
      iswap_one<S>(static_cast<unsigned char *>(value));
      return t->error = result;
    }
    default: {
      // Init finds a zeroing routine here, while New and Delete find null and leave the value as
      // it is.
      Err (*routine)(Traverse *, void *) = t->row->scalar[slot];
      return routine != nullptr ? t->error = routine(t, value) : Err_None;
    }
  }
}

}  // namespace

// A mode out of range falls back to the Init row, so the record always has a row to call through.
const TraverseMethodRow *traverse_row(int internal_mode) {
  return internal_mode >= 0 && internal_mode < kModeCount ? kRows[internal_mode] : kRows[0];
}

}  // namespace fwsdk

using fwsdk::icall;
using fwsdk::icall_check;
using fwsdk::ihard;
using fwsdk::iscalar;

// The size comes from the type but the row entry from the slot, so the two must agree: Float64
// uses slot 9, where the Init row has the 8-byte routine.
#define FW_SCALAR(name, type, slot)                                    \
  FWSDK_API Err Traverse_##name(Traverse *t, type *value) {            \
    return iscalar<sizeof(type)>(t, static_cast<void *>(value), slot); \
  }
// Casting to void drops the element type, so the slot alone decides the size: Uns16 uses slot 4,
// whose routines are built for 2 bytes. A wrong slot would compile and move the wrong number of
// bytes.
#define FW_NARRAY(name, type, slot)                                       \
  FWSDK_API Err Traverse_N##name(Traverse *t, uint32_t n, type *array) {  \
    return icall(t, t->row->narray[slot], n, static_cast<void *>(array)); \
  }
#define FW_FARRAY(name, type, slot)                                                              \
  FWSDK_API Err Traverse_F##name(Traverse *t, uint32_t capacity, uint32_t *count, type *array) { \
    return icall(t, t->row->farray[slot], capacity, count, static_cast<void *>(array));          \
  }
// The B routines store the block through a void ** and do not look at the element type.
#define FW_BARRAY(name, type, slot)                                                 \
  FWSDK_API Err Traverse_B##name(Traverse *t, uint32_t *count, type **array) {      \
    return icall(t, t->row->barray[slot], count, reinterpret_cast<void **>(array)); \
  }

extern "C" {

// Slot numbers follow the order of the entries in the method rows and restart at 0 for each
// family.
FW_SCALAR(Int8, int8_t, 0)
FW_SCALAR(Int16, int16_t, 1)
FW_SCALAR(Int32, int32_t, 2)
FW_SCALAR(Int64, int64_t, 3)
FW_SCALAR(Uns8, uint8_t, 4)
FW_SCALAR(Uns16, uint16_t, 5)
FW_SCALAR(Uns32, uint32_t, 6)
FW_SCALAR(Uns64, uint64_t, 7)
FW_SCALAR(Float32, float, 8)
FW_SCALAR(Float64, double, 9)

FW_NARRAY(Int8, int8_t, 0)
FW_NARRAY(Int16, int16_t, 1)
FW_NARRAY(Int32, int32_t, 2)
FW_NARRAY(Uns8, uint8_t, 3)
FW_NARRAY(Uns16, uint16_t, 4)
FW_NARRAY(Uns32, uint32_t, 5)
FW_NARRAY(Float32, float, 6)
FW_NARRAY(Float64, double, 7)

FW_FARRAY(Int8, int8_t, 0)
FW_FARRAY(Int16, int16_t, 1)
FW_FARRAY(Int32, int32_t, 2)
FW_FARRAY(Uns8, uint8_t, 3)
FW_FARRAY(Uns16, uint16_t, 4)
FW_FARRAY(Uns32, uint32_t, 5)
FW_FARRAY(Float32, float, 6)
FW_FARRAY(Float64, double, 7)

FW_BARRAY(Int8, int8_t, 0)
FW_BARRAY(Int16, int16_t, 1)
FW_BARRAY(Int32, int32_t, 2)
FW_BARRAY(Uns8, uint8_t, 3)
FW_BARRAY(Uns16, uint16_t, 4)
FW_BARRAY(Uns32, uint32_t, 5)
FW_BARRAY(Float32, float, 6)
FW_BARRAY(Float64, double, 7)

FWSDK_API Err Traverse_String(Traverse *t, uint32_t size, char *buffer) {
  return icall(t, t->row->string, size, buffer);
}

FWSDK_API Err Traverse_BString(Traverse *t, char **string) {
  return icall(t, t->row->bstring, string);
}

FWSDK_API Err Traverse_FBString(Traverse *t, uint32_t capacity, uint32_t *count, char **strings) {
  return icall(t, t->row->fbstring, capacity, count, strings);
}

FWSDK_API Err Traverse_BBString(Traverse *t, uint32_t *count, char ***strings) {
  return icall(t, t->row->bbstring, count, strings);
}

// Returns the bytes moved; only a failed stream operation is stored.
FWSDK_API uint32_t Traverse_Raw(Traverse *t, uint32_t n, void *buffer) {
  // Init, New and Delete have no raw routine, so they move nothing and return 0.
  if (ihard(t->error) || t->row->raw == nullptr) return 0;
  uint32_t moved = 0;
  Err result = t->row->raw(t, n, buffer, &moved);
  // Success is not stored, so unlike the primitives that go through icall, this one leaves a
  // pending Err_Exceed in place.
  if (result != Err_None) t->error = result;
  return moved;
}

FWSDK_API Err Traverse_MemoryStart(Traverse *t, uint32_t n, void **block) {
  // New and Read allocate, Init sets the pointer to null, and Write and Delete do nothing.
  return icall(t, t->row->memory_start, n, block);
}

FWSDK_API Err Traverse_MemoryEnd(Traverse *t, void **block) {
  return icall(t, t->row->memory_end, block);
}

FWSDK_API Err Traverse_BeginSize(Traverse *t, uint32_t *size) {
  // When writing, the caller repeats BeginSize, body and EndSize while EndSize returns 1. For a
  // 12-byte body the first pass sets *size to UINT32_MAX and counts 12, and the second writes the
  // count 12 and then the body. When reading, *size is the stored count and one pass is enough.
  return icall(t, t->row->begin_size, size);
}

// The result says whether to write the body again; it is not stored.
FWSDK_API int Traverse_EndSize(Traverse *t) {
  // Returning 0 on a hard error ends the caller's loop. The frame left open is closed by
  // Traverse_CancelSize when the outermost traversal ends.
  if (ihard(t->error) || t->row->end_size == nullptr) return 0;
  return t->row->end_size(t);
}

FWSDK_API Err Traverse_Tag(Traverse *t, TraverseTag tag, uint32_t *variable) {
  return icall_check(t, t->row->tag, tag, variable);
}

FWSDK_API Err Traverse_Version(Traverse *t, uint32_t current, uint32_t *variable) {
  return icall_check(t, t->row->version, current, variable);
}

FWSDK_API Err Traverse_Validate(Traverse *t, int flag) {
  // A flag of 0 stores Err_Invalid as a hard error, so later primitives do nothing and the blocks
  // recorded by the traversal are freed at its end.
  return icall_check(t, t->row->validate, flag);
}

// ---- Composites ----

FWSDK_API Err Traverse_Time(Traverse *t, Time *time) {
  // This result can be ignored: a hard error is sticky, and the next call returns it without
  // touching the milliseconds.
  Traverse_Uns32(t, &time->seconds);
  return Traverse_Uns32(t, &time->milliseconds);
}

FWSDK_API Err Traverse_TimeData(Traverse *t, TimeData *data) {
  // The array order is the stored order, with the weekday before the day. Reordering it would make
  // existing data unreadable.
  uint32_t *fields[] = {&data->year, &data->month,  &data->weekday, &data->day,
                        &data->hour, &data->minute, &data->second,  &data->millisecond};
  Err result = Err_None;
  for (uint32_t *field : fields) result = Traverse_Uns32(t, field);
  return result;
}

FWSDK_API Err Traverse_Range(Traverse *t, uint64_t *range) {
  Traverse_Uns64(t, &range[0]);
  return Traverse_Uns64(t, &range[1]);
}

FWSDK_API int Traverse_Bool(Traverse *t, int *flag) {
  // The flag travels as one byte holding 0 or 1, so a flag of 5 is written as 1, and any nonzero
  // byte read becomes 1. The return value is the flag and not an error, so failures must be looked
  // up with Traverse_GetError.
  uint8_t byte = *flag != 0 ? 1 : 0;
  Traverse_Uns8(t, &byte);
  *flag = byte != 0 ? 1 : 0;
  return *flag;
}

FWSDK_API Err Traverse_Err(Traverse *t, Err *error) {
  // The value passes through a 32-bit local so that its stored size does not depend on the type
  // Err. In modes that leave scalars alone it comes back unchanged.
  uint32_t value = static_cast<uint32_t>(*error);
  Err result = Traverse_Uns32(t, &value);
  *error = static_cast<Err>(value);
  return result;
}

FWSDK_API Err Traverse_FileState(Traverse *t, FileState *state) {
  // The stored form is 14 bytes: one for each flag, four for the size and eight for the time. The
  // final call returns any hard error raised by the earlier ones.
  Traverse_Bool(t, &state->exists);
  Traverse_Bool(t, &state->is_directory);
  Traverse_Uns32(t, &state->size);
  return Traverse_Time(t, &state->modified);
}

}  // extern "C"
