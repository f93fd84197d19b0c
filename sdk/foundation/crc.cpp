// CRC-32 (polynomial 0x04C11DB7) and CRC-16/XMODEM (polynomial 0x1021):
// most significant bit first, input and output not reflected, initial value
// 0 and no final XOR; results are written least significant byte first.
//
// Both run on lookup tables built at compile time, sixteen bytes per step
// (sixteen tables, one per byte position) and then byte by byte. Where the
// processor has carry-less multiplication, CRC-32 folds long buffers sixteen
// bytes per lane instead and lets the tables finish the last bytes.
#include <fwsdk/Digest.h>

#include <array>

#include "foundation/block_digest.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace fwsdk {
namespace {

// Table-driven CRC of the given width, most significant bit first.
// table[k][b] is the CRC of byte b followed by k zero bytes, so sixteen
// bytes are folded in with one lookup each.
template <typename Value, int Width, Value Polynomial> struct MsbFirstCrc {
  static constexpr int kTopShift = Width - 8;
  static constexpr uint32_t kTopBit = uint32_t{1} << (Width - 1);
  static constexpr uint32_t kMask = Width == 32 ? 0xffffffffu : (uint32_t{1} << Width) - 1;

  using Tables = std::array<std::array<Value, 256>, 16>;

  static constexpr Tables build() {
    Tables tables{};
    for (uint32_t b = 0; b < 256; ++b) {
      uint32_t v = b << kTopShift;
      for (int bit = 0; bit < 8; ++bit) v = (v & kTopBit) ? (v << 1) ^ Polynomial : v << 1;
      tables[0][b] = static_cast<Value>(v & kMask);
    }
    for (int k = 1; k < 16; ++k)
      for (int b = 0; b < 256; ++b) {
        uint32_t previous = tables[k - 1][b];
        tables[k][b] =
            static_cast<Value>(((previous << 8) ^ tables[0][previous >> kTopShift]) & kMask);
      }
    return tables;
  }

  static constexpr Tables kTables = build();

  static Value bytewise(Value crc, const uint8_t *data, size_t count) {
    uint32_t v = crc;
    for (size_t i = 0; i < count; ++i)
      v = ((v << 8) ^ kTables[0][((v >> kTopShift) ^ data[i]) & 0xff]) & kMask;
    return static_cast<Value>(v);
  }

  static Value update(Value crc, const uint8_t *data, size_t count) {
    uint32_t v = crc;
    for (; count >= 16; count -= 16, data += 16) {
      // The running value is folded into the group's first bytes.
      uint32_t next = 0;
#pragma GCC unroll 16
      for (int k = 0; k < 16; ++k) {
        uint32_t byte = data[k];
        if (k < Width / 8) byte ^= (v >> (kTopShift - 8 * k)) & 0xff;
        next ^= kTables[15 - k][byte];
      }
      v = next;
    }
    return bytewise(static_cast<Value>(v), data, count);
  }
};

using Crc32 = MsbFirstCrc<uint32_t, 32, 0x04c11db7u>;
using Crc16 = MsbFirstCrc<uint16_t, 16, 0x1021>;

using Crc32Function = uint32_t (*)(uint32_t crc, const uint8_t *data, size_t count);

#if defined(__x86_64__)

// x^n modulo the CRC-32 polynomial: the factor that moves a 64-bit lane n
// bits further along the message.
constexpr uint64_t x_power_mod(int n) {
  uint64_t r = 1;
  for (int i = 0; i < n; ++i) {
    r <<= 1;
    if (r & (uint64_t{1} << 32)) r ^= 0x104c11db7u;
  }
  return r;
}

// Folding: a 128-bit lane X (first message bit in bit 127) stands for
// X(x) * x^D once the message has moved D bits past it; X * x^D equals
// hi(X) * (x^(D+64) mod P) + lo(X) * (x^D mod P) modulo P, two carry-less
// products that fit in 128 bits and are XORed into the lane D bits later.
// Four lanes run 512 bits apart; they are merged into one, which then takes
// the rest sixteen bytes at a time. The lane left at the end holds bytes
// with the same CRC as everything consumed, so the tables finish it.
__attribute__((target("pclmul,sse4.1"))) uint32_t crc32_fold_x86(uint32_t crc, const uint8_t *data,
                                                                 size_t count) {
  if (count < 64) return Crc32::update(crc, data, count);
  const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  constexpr uint64_t k512_high = x_power_mod(512 + 64), k512_low = x_power_mod(512);
  constexpr uint64_t k128_high = x_power_mod(128 + 64), k128_low = x_power_mod(128);
  const __m128i by_512 =
      _mm_set_epi64x(static_cast<long long>(k512_high), static_cast<long long>(k512_low));
  const __m128i by_128 =
      _mm_set_epi64x(static_cast<long long>(k128_high), static_cast<long long>(k128_low));
#define FWSDK_CRC_LOAD(p) \
  _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), reverse)
#define FWSDK_CRC_FOLD(lane, by) \
  _mm_xor_si128(_mm_clmulepi64_si128(lane, by, 0x11), _mm_clmulepi64_si128(lane, by, 0x00))

  __m128i x0 = _mm_xor_si128(FWSDK_CRC_LOAD(data), _mm_set_epi32(static_cast<int>(crc), 0, 0, 0));
  __m128i x1 = FWSDK_CRC_LOAD(data + 16), x2 = FWSDK_CRC_LOAD(data + 32),
          x3 = FWSDK_CRC_LOAD(data + 48);
  data += 64;
  count -= 64;
  for (; count >= 64; count -= 64, data += 64) {
    x0 = _mm_xor_si128(FWSDK_CRC_FOLD(x0, by_512), FWSDK_CRC_LOAD(data));
    x1 = _mm_xor_si128(FWSDK_CRC_FOLD(x1, by_512), FWSDK_CRC_LOAD(data + 16));
    x2 = _mm_xor_si128(FWSDK_CRC_FOLD(x2, by_512), FWSDK_CRC_LOAD(data + 32));
    x3 = _mm_xor_si128(FWSDK_CRC_FOLD(x3, by_512), FWSDK_CRC_LOAD(data + 48));
  }
  __m128i x = _mm_xor_si128(FWSDK_CRC_FOLD(x0, by_128), x1);
  x = _mm_xor_si128(FWSDK_CRC_FOLD(x, by_128), x2);
  x = _mm_xor_si128(FWSDK_CRC_FOLD(x, by_128), x3);
  for (; count >= 16; count -= 16, data += 16)
    x = _mm_xor_si128(FWSDK_CRC_FOLD(x, by_128), FWSDK_CRC_LOAD(data));
#undef FWSDK_CRC_FOLD
#undef FWSDK_CRC_LOAD

  alignas(16) uint8_t lane[16];
  _mm_store_si128(reinterpret_cast<__m128i *>(lane), _mm_shuffle_epi8(x, reverse));
  return Crc32::update(Crc32::update(0, lane, 16), data, count);
}

#endif  // __x86_64__

Crc32Function choose_crc32() {
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (!digest_portable_only() && __builtin_cpu_supports("pclmul") &&
      __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3"))
    return crc32_fold_x86;
#endif
  return Crc32::update;
}

// Chosen while the library loads, before any caller can run.
const Crc32Function crc32_update = choose_crc32();

void store_le16(uint16_t v, uint8_t *p) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace
}  // namespace fwsdk

extern "C" {

FWSDK_API void CRC32Digest_Start(void *context) {
  static_cast<CRC32DigestContext *>(context)->value = 0;
}

FWSDK_API void CRC32Digest_Iterate(size_t count, const void *data, void *context) {
  auto *crc = static_cast<CRC32DigestContext *>(context);
  if (count != 0)
    crc->value = fwsdk::crc32_update(crc->value, static_cast<const uint8_t *>(data), count);
}

FWSDK_API void CRC32Digest_End(void *context, void *digest) {
  fwsdk::store_le32(static_cast<CRC32DigestContext *>(context)->value,
                    static_cast<uint8_t *>(digest));
}

FWSDK_API void CRC32Digest_Compute(size_t count, const void *data, void *digest) {
  fwsdk::digest_compute<CRC32DigestContext>(CRC32Digest_Start, CRC32Digest_Iterate, CRC32Digest_End,
                                            count, data, digest);
}

FWSDK_API void CRC16Digest_Start(void *context) {
  static_cast<CRC16DigestContext *>(context)->value = 0;
}

FWSDK_API void CRC16Digest_Iterate(size_t count, const void *data, void *context) {
  auto *crc = static_cast<CRC16DigestContext *>(context);
  if (count != 0)
    crc->value = fwsdk::Crc16::update(crc->value, static_cast<const uint8_t *>(data), count);
}

FWSDK_API void CRC16Digest_End(void *context, void *digest) {
  fwsdk::store_le16(static_cast<CRC16DigestContext *>(context)->value,
                    static_cast<uint8_t *>(digest));
}

FWSDK_API void CRC16Digest_Compute(size_t count, const void *data, void *digest) {
  fwsdk::digest_compute<CRC16DigestContext>(CRC16Digest_Start, CRC16Digest_Iterate, CRC16Digest_End,
                                            count, data, digest);
}

}  // extern "C"
