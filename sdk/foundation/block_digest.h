// Shared machinery of the 64-byte-block digests (MD5, SHA-1, RIPEMD-160):
// word loads and stores of either byte order, the buffering of partial
// blocks across Iterate calls and the final padding. Each algorithm gives a
// compression function that takes any number of whole blocks, so a long
// buffer is compressed in one call without copying.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fwsdk {

// Compresses count consecutive 64-byte blocks into the chaining words.
using DigestBlockFunction = void (*)(uint32_t *state, const uint8_t *blocks, size_t count);

inline uint32_t load_le32(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}

inline uint32_t load_be32(const uint8_t *p) { return __builtin_bswap32(load_le32(p)); }

inline void store_le32(uint32_t v, uint8_t *p) {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  std::memcpy(p, &v, 4);
}

inline void store_be32(uint32_t v, uint8_t *p) { store_le32(__builtin_bswap32(v), p); }

inline constexpr uint32_t rotl32(uint32_t v, int s) { return v << s | v >> (32 - s); }

// True when FWSDK_DIGEST_PORTABLE=1 was set at the first digest call: the
// processor-specific code paths are then left unused, which lets the
// portable code be checked on machines that have the extensions.
bool digest_portable_only();

#if defined(__x86_64__)
// SHA-1 compression with the processor's SHA extensions; call it only when
// sha1_x86_supported() says the processor has them.
void sha1_blocks_x86_shani(uint32_t *state, const uint8_t *blocks, size_t count);
bool sha1_x86_supported();
#endif

template <typename Context> void block_digest_iterate(Context *context, const uint8_t *data,
                                                      size_t count, DigestBlockFunction compress) {
  if (count == 0) return;
  // The length is kept modulo 2^64 bits, as the standards define it.
  uint64_t bits = (uint64_t{context->bits[1]} << 32 | context->bits[0]) + uint64_t{count} * 8;
  context->bits[0] = static_cast<uint32_t>(bits);
  context->bits[1] = static_cast<uint32_t>(bits >> 32);

  if (context->waiting != 0) {
    size_t room = sizeof context->block - context->waiting;
    size_t take = count < room ? count : room;
    std::memcpy(context->block + context->waiting, data, take);
    context->waiting += static_cast<uint32_t>(take);
    data += take;
    count -= take;
    if (context->waiting < sizeof context->block) return;
    compress(context->state, context->block, 1);
    context->waiting = 0;
  }
  size_t blocks = count / 64;
  if (blocks != 0) {
    compress(context->state, data, blocks);
    data += blocks * 64;
    count -= blocks * 64;
  }
  if (count != 0) {
    std::memcpy(context->block, data, count);
    context->waiting = static_cast<uint32_t>(count);
  }
}

// Appends 0x80, zeros to 56 bytes modulo 64 and the 64-bit bit length
// (little-endian for MD5 and RIPEMD-160, big-endian for SHA-1), compresses
// the last block or two and writes the chaining words in the same byte
// order as the length.
template <typename Context> void block_digest_end(Context *context, bool big_endian,
                                                  DigestBlockFunction compress, uint8_t *digest) {
  uint8_t *block = context->block;
  uint32_t at = context->waiting;
  block[at++] = 0x80;
  if (at > 56) {
    std::memset(block + at, 0, 64 - at);
    compress(context->state, block, 1);
    at = 0;
  }
  std::memset(block + at, 0, 56 - at);
  if (big_endian) {
    store_be32(context->bits[1], block + 56);
    store_be32(context->bits[0], block + 60);
  } else {
    store_le32(context->bits[0], block + 56);
    store_le32(context->bits[1], block + 60);
  }
  compress(context->state, block, 1);
  context->waiting = 0;
  for (size_t i = 0; i < sizeof context->state / sizeof context->state[0]; ++i) {
    if (big_endian)
      store_be32(context->state[i], digest + 4 * i);
    else
      store_le32(context->state[i], digest + 4 * i);
  }
}

// Start, one Iterate and End over a context of the caller's stack.
template <typename Context>
void digest_compute(void (*start)(void *), void (*iterate)(size_t, const void *, void *),
                    void (*end)(void *, void *), size_t count, const void *data, void *digest) {
  Context context;
  start(&context);
  iterate(count, data, &context);
  end(&context, digest);
}

}  // namespace fwsdk
