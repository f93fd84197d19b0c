// MD5 as RFC 1321 defines it: four rounds of sixteen steps over a 64-byte
// block of little-endian words, result bytes little-endian.
#include <fwsdk/Digest.h>

#include <utility>

#include "foundation/block_digest.h"

namespace fwsdk {
namespace {

// floor(abs(sin(i + 1)) * 2^32) for the 64 steps.
constexpr uint32_t kSineTable[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Word of the block that step j adds.
constexpr int message_index(int j) {
  switch (j / 16) {
    case 0:
      return j;
    case 1:
      return (1 + 5 * j) % 16;
    case 2:
      return (5 + 3 * j) % 16;
    default:
      return (7 * j) % 16;
  }
}

// The four working words rotate their roles each step; instead of moving
// values, step j reads its a, b, c, d from slots shifted by j, so the fully
// inlined rounds keep every word in a register.
template <int J>
[[gnu::always_inline]] inline void md5_step(uint32_t (&v)[4], const uint32_t (&x)[16]) {
  constexpr int a = (64 - J) % 4, b = (65 - J) % 4, c = (66 - J) % 4, d = (67 - J) % 4;
  uint32_t sum = v[a] + x[message_index(J)] + kSineTable[J];
  if constexpr (J < 16) {
    sum += v[d] ^ (v[b] & (v[c] ^ v[d]));
  } else if constexpr (J < 32) {
    // (b & d) | (c & ~d): the two halves never overlap, so adding them lets
    // the half that does not need b start earlier.
    sum += ~v[d] & v[c];
    sum += v[d] & v[b];
  } else if constexpr (J < 48) {
    sum += v[b] ^ v[c] ^ v[d];
  } else {
    sum += v[c] ^ (v[b] | ~v[d]);
  }
  v[a] = v[b] + rotl32(sum, kShifts[J / 16][J % 4]);
}

template <size_t... J> [[gnu::always_inline]] inline void md5_steps(uint32_t (&v)[4],
                                                                    const uint32_t (&x)[16],
                                                                    std::index_sequence<J...>) {
  (md5_step<J>(v, x), ...);
}

void md5_blocks(uint32_t *state, const uint8_t *blocks, size_t count) {
  for (; count != 0; --count, blocks += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = load_le32(blocks + 4 * i);
    uint32_t v[4] = {state[0], state[1], state[2], state[3]};
    md5_steps(v, x, std::make_index_sequence<64>());
    for (int i = 0; i < 4; ++i) state[i] += v[i];
  }
}

}  // namespace
}  // namespace fwsdk

extern "C" {

FWSDK_API void MD5Digest_Start(void *context) {
  auto *md5 = static_cast<MD5DigestContext *>(context);
  *md5 = MD5DigestContext{{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, 0, {}, {0, 0}};
}

FWSDK_API void MD5Digest_Iterate(size_t count, const void *data, void *context) {
  fwsdk::block_digest_iterate(static_cast<MD5DigestContext *>(context),
                              static_cast<const uint8_t *>(data), count, fwsdk::md5_blocks);
}

FWSDK_API void MD5Digest_End(void *context, void *digest) {
  fwsdk::block_digest_end(static_cast<MD5DigestContext *>(context), false, fwsdk::md5_blocks,
                          static_cast<uint8_t *>(digest));
}

FWSDK_API void MD5Digest_Compute(size_t count, const void *data, void *digest) {
  fwsdk::digest_compute<MD5DigestContext>(MD5Digest_Start, MD5Digest_Iterate, MD5Digest_End, count,
                                          data, digest);
}

}  // extern "C"
