// SHA-1 as FIPS 180 defines it: eighty rounds over a 64-byte block of
// big-endian words, result as big-endian words. The processor's SHA
// extensions are used where present, chosen once at load time; the portable
// rounds below serve everywhere else.
#include <fwsdk/Digest.h>

#include <utility>

#include "foundation/block_digest.h"

namespace fwsdk {
namespace {

// The five working words rotate their roles each round; round j reads
// a..e from slots shifted by j, writes the new a over the old e and turns b
// in place, so the inlined rounds move no values.
template <int J>
[[gnu::always_inline]] inline void sha1_round(uint32_t (&v)[5], uint32_t (&w)[16]) {
  constexpr int a = (80 - J) % 5, b = (81 - J) % 5, c = (82 - J) % 5, d = (83 - J) % 5,
                e = (84 - J) % 5;
  if constexpr (J >= 16)
    w[J & 15] = rotl32(w[(J - 3) & 15] ^ w[(J - 8) & 15] ^ w[(J - 14) & 15] ^ w[J & 15], 1);
  uint32_t sum = v[e] + w[J & 15] + rotl32(v[a], 5);
  if constexpr (J < 20) {
    sum += (v[d] ^ (v[b] & (v[c] ^ v[d]))) + 0x5a827999;
  } else if constexpr (J < 40) {
    sum += (v[b] ^ v[c] ^ v[d]) + 0x6ed9eba1;
  } else if constexpr (J < 60) {
    sum += ((v[b] & v[c]) + (v[d] & (v[b] ^ v[c]))) + 0x8f1bbcdc;
  } else {
    sum += (v[b] ^ v[c] ^ v[d]) + 0xca62c1d6;
  }
  v[e] = sum;
  v[b] = rotl32(v[b], 30);
}

template <size_t... J> [[gnu::always_inline]] inline void sha1_rounds(uint32_t (&v)[5],
                                                                      uint32_t (&w)[16],
                                                                      std::index_sequence<J...>) {
  (sha1_round<J>(v, w), ...);
}

void sha1_blocks_portable(uint32_t *state, const uint8_t *blocks, size_t count) {
  for (; count != 0; --count, blocks += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = load_be32(blocks + 4 * i);
    uint32_t v[5] = {state[0], state[1], state[2], state[3], state[4]};
    sha1_rounds(v, w, std::make_index_sequence<80>());
    // Eighty rounds are a whole number of turns of the five slots.
    for (int i = 0; i < 5; ++i) state[i] += v[i];
  }
}

DigestBlockFunction choose_sha1_blocks() {
#if defined(__x86_64__)
  if (!digest_portable_only() && sha1_x86_supported()) return sha1_blocks_x86_shani;
#endif
  return sha1_blocks_portable;
}

// Chosen while the library loads, before any caller can run.
const DigestBlockFunction sha1_blocks = choose_sha1_blocks();

}  // namespace
}  // namespace fwsdk

extern "C" {

FWSDK_API void SHA1Digest_Start(void *context) {
  auto *sha = static_cast<SHA1DigestContext *>(context);
  *sha = SHA1DigestContext{
      {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0}, 0, {}, {0, 0}};
}

FWSDK_API void SHA1Digest_Iterate(size_t count, const void *data, void *context) {
  fwsdk::block_digest_iterate(static_cast<SHA1DigestContext *>(context),
                              static_cast<const uint8_t *>(data), count, fwsdk::sha1_blocks);
}

FWSDK_API void SHA1Digest_End(void *context, void *digest) {
  fwsdk::block_digest_end(static_cast<SHA1DigestContext *>(context), true, fwsdk::sha1_blocks,
                          static_cast<uint8_t *>(digest));
}

FWSDK_API void SHA1Digest_Compute(size_t count, const void *data, void *digest) {
  fwsdk::digest_compute<SHA1DigestContext>(SHA1Digest_Start, SHA1Digest_Iterate, SHA1Digest_End,
                                           count, data, digest);
}

}  // extern "C"
