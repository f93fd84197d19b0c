// RIPEMD-160 as Dobbertin, Bosselaers and Preneel define it: two parallel
// lines of eighty steps over a 64-byte block of little-endian words,
// combined crosswise into the five chaining words; result bytes
// little-endian. It starts from the same five words as SHA-1.
#include <fwsdk/Digest.h>

#include <utility>

#include "foundation/block_digest.h"

namespace fwsdk {
namespace {

// Word of the block each step adds, for the left and the right line.
constexpr uint8_t kLeftWord[80] = {0, 1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13, 14, 15,
                                   7, 4,  13, 1,  10, 6,  15, 3,  12, 0, 9,  5,  2,  14, 11, 8,
                                   3, 10, 14, 4,  9,  15, 8,  1,  2,  7, 0,  6,  13, 11, 5,  12,
                                   1, 9,  11, 10, 0,  8,  12, 4,  13, 3, 7,  15, 14, 5,  6,  2,
                                   4, 0,  5,  9,  7,  12, 2,  10, 14, 1, 3,  8,  11, 6,  15, 13};
constexpr uint8_t kRightWord[80] = {5,  14, 7,  0, 9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12,
                                    6,  11, 3,  7, 0, 13, 5,  10, 14, 15, 8,  12, 4,  9,  1,  2,
                                    15, 5,  1,  3, 7, 14, 6,  9,  11, 8,  12, 2,  10, 0,  4,  13,
                                    8,  6,  4,  1, 3, 11, 15, 0,  5,  12, 2,  13, 9,  7,  10, 14,
                                    12, 15, 10, 4, 1, 5,  8,  7,  6,  2,  13, 14, 0,  3,  9,  11};
// Left rotation of each step.
constexpr uint8_t kLeftShift[80] = {11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,
                                    7,  6,  8,  13, 11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12,
                                    11, 13, 6,  7,  14, 9,  13, 15, 14, 8,  13, 6,  5,  12, 7,  5,
                                    11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,  8,  6,  5,  12,
                                    9,  15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
constexpr uint8_t kRightShift[80] = {
    8,  9,  9,  11, 13, 15, 15, 5, 7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,
    12, 8,  9,  11, 7,  7,  12, 7, 6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14,
    12, 13, 5,  14, 13, 13, 7,  5, 15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,
    12, 5,  15, 8,  8,  5,  12, 9, 12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};
constexpr uint32_t kLeftConstant[5] = {0x00000000, 0x5a827999, 0x6ed9eba1, 0x8f1bbcdc, 0xa953fd4e};
constexpr uint32_t kRightConstant[5] = {0x50a28be6, 0x5c4dd124, 0x6d703ef3, 0x7a6d76e9, 0x00000000};

// The five boolean functions; the left line uses them in order 0..4, the
// right line in reverse.
template <int F>
[[gnu::always_inline]] inline uint32_t ripe_function(uint32_t x, uint32_t y, uint32_t z) {
  if constexpr (F == 0) return x ^ y ^ z;
  if constexpr (F == 1) return z ^ (x & (y ^ z));  // (x & y) | (~x & z)
  if constexpr (F == 2) return (x | ~y) ^ z;
  if constexpr (F == 3) return y ^ (z & (x ^ y));  // (x & z) | (y & ~z)
  if constexpr (F == 4) return x ^ (y | ~z);
}

// One step of one line. The roles of the five words rotate; step j reads
// a..e from slots shifted by j, writes the new b over the old a and turns c
// in place, so the inlined steps move no values.
template <int J, int F> [[gnu::always_inline]] inline void ripe_step(uint32_t (&v)[5],
                                                                     uint32_t word,
                                                                     uint32_t constant, int shift) {
  constexpr int a = (80 - J) % 5, b = (81 - J) % 5, c = (82 - J) % 5, d = (83 - J) % 5,
                e = (84 - J) % 5;
  v[a] = rotl32(v[a] + ripe_function<F>(v[b], v[c], v[d]) + word + constant, shift) + v[e];
  v[c] = rotl32(v[c], 10);
}

// Step j of both lines, interleaved so their independent chains overlap.
template <int J> [[gnu::always_inline]] inline void ripe_steps(uint32_t (&left)[5],
                                                               uint32_t (&right)[5],
                                                               const uint32_t (&x)[16]) {
  ripe_step<J, J / 16>(left, x[kLeftWord[J]], kLeftConstant[J / 16], kLeftShift[J]);
  ripe_step<J, 4 - J / 16>(right, x[kRightWord[J]], kRightConstant[J / 16], kRightShift[J]);
}

template <size_t... J>
[[gnu::always_inline]] inline void ripe_all_steps(uint32_t (&left)[5], uint32_t (&right)[5],
                                                  const uint32_t (&x)[16],
                                                  std::index_sequence<J...>) {
  (ripe_steps<J>(left, right, x), ...);
}

void ripemd160_blocks(uint32_t *state, const uint8_t *blocks, size_t count) {
  for (; count != 0; --count, blocks += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = load_le32(blocks + 4 * i);
    uint32_t left[5] = {state[0], state[1], state[2], state[3], state[4]};
    uint32_t right[5] = {state[0], state[1], state[2], state[3], state[4]};
    ripe_all_steps(left, right, x, std::make_index_sequence<80>());
    // Eighty steps bring the slots back to a..e in order.
    uint32_t combined = state[1] + left[2] + right[3];
    state[1] = state[2] + left[3] + right[4];
    state[2] = state[3] + left[4] + right[0];
    state[3] = state[4] + left[0] + right[1];
    state[4] = state[0] + left[1] + right[2];
    state[0] = combined;
  }
}

}  // namespace
}  // namespace fwsdk

extern "C" {

FWSDK_API void RIPEDigest_Start(void *context) { SHA1Digest_Start(context); }

FWSDK_API void RIPEDigest_Iterate(size_t count, const void *data, void *context) {
  fwsdk::block_digest_iterate(static_cast<RIPEDigestContext *>(context),
                              static_cast<const uint8_t *>(data), count, fwsdk::ripemd160_blocks);
}

FWSDK_API void RIPEDigest_End(void *context, void *digest) {
  fwsdk::block_digest_end(static_cast<RIPEDigestContext *>(context), false, fwsdk::ripemd160_blocks,
                          static_cast<uint8_t *>(digest));
}

FWSDK_API void RIPEDigest_Compute(size_t count, const void *data, void *digest) {
  fwsdk::digest_compute<RIPEDigestContext>(RIPEDigest_Start, RIPEDigest_Iterate, RIPEDigest_End,
                                           count, data, digest);
}

}  // extern "C"
