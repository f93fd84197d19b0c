// SHA-1 compression with the x86 SHA extensions (SHA1RNDS4, SHA1NEXTE,
// SHA1MSG1, SHA1MSG2). Only this function is compiled for those
// instructions; the caller picks it at run time when the processor has them.
#include "foundation/block_digest.h"

#if defined(__x86_64__)

#include <immintrin.h>

namespace fwsdk {

bool sha1_x86_supported() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1") &&
         __builtin_cpu_supports("ssse3");
}

// Register layout: abcd holds a in the top lane down to d in the bottom one;
// e sits in the top lane of its register. Each group of four rounds takes
// four message words; later words come from SHA1MSG1/XOR/SHA1MSG2 over the
// previous sixteen, kept in four registers that are reused in turn.
__attribute__((target("sha,sse4.1"))) void sha1_blocks_x86_shani(uint32_t *state,
                                                                 const uint8_t *blocks,
                                                                 size_t count) {
  const __m128i byte_swap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(state)), 0x1b);
  __m128i e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);

  for (; count != 0; --count, blocks += 64) {
    const __m128i abcd_start = abcd;
    const __m128i e_start = e;
    __m128i m[4];
    for (int i = 0; i < 4; ++i)
      m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(blocks + 16 * i)),
                              byte_swap);

    // Group 0 adds e plainly; every later group derives its e from the a of
    // two groups back with SHA1NEXTE.
    __m128i previous = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e, m[0]), 0);

#define FWSDK_SHA1_GROUP(g, function)                                               \
  do {                                                                              \
    __m128i &w = m[(g) % 4];                                                        \
    if ((g) >= 4)                                                                   \
      w = _mm_sha1msg2_epu32(                                                       \
          _mm_xor_si128(_mm_sha1msg1_epu32(w, m[((g) + 1) % 4]), m[((g) + 2) % 4]), \
          m[((g) + 3) % 4]);                                                        \
    __m128i e_plus = _mm_sha1nexte_epu32(previous, w);                              \
    previous = abcd;                                                                \
    abcd = _mm_sha1rnds4_epu32(abcd, e_plus, function);                             \
  } while (0)

    FWSDK_SHA1_GROUP(1, 0);
    FWSDK_SHA1_GROUP(2, 0);
    FWSDK_SHA1_GROUP(3, 0);
    FWSDK_SHA1_GROUP(4, 0);
    FWSDK_SHA1_GROUP(5, 1);
    FWSDK_SHA1_GROUP(6, 1);
    FWSDK_SHA1_GROUP(7, 1);
    FWSDK_SHA1_GROUP(8, 1);
    FWSDK_SHA1_GROUP(9, 1);
    FWSDK_SHA1_GROUP(10, 2);
    FWSDK_SHA1_GROUP(11, 2);
    FWSDK_SHA1_GROUP(12, 2);
    FWSDK_SHA1_GROUP(13, 2);
    FWSDK_SHA1_GROUP(14, 2);
    FWSDK_SHA1_GROUP(15, 3);
    FWSDK_SHA1_GROUP(16, 3);
    FWSDK_SHA1_GROUP(17, 3);
    FWSDK_SHA1_GROUP(18, 3);
    FWSDK_SHA1_GROUP(19, 3);
#undef FWSDK_SHA1_GROUP

    e = _mm_sha1nexte_epu32(previous, e_start);
    abcd = _mm_add_epi32(abcd, abcd_start);
  }

  _mm_storeu_si128(reinterpret_cast<__m128i *>(state), _mm_shuffle_epi32(abcd, 0x1b));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
}

}  // namespace fwsdk

#endif  // __x86_64__
