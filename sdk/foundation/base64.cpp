// Base16 and Base64 codecs. Decoding accepts anything: characters outside an
// alphabet take fixed values instead of being refused.
#include <fwsdk/Base64.h>
#include <fwsdk/String.h>

#include <array>
#include <cstdint>

#include "foundation/scramble_internal.h"

namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kNotBase64 = 255;

// Value of every byte: the standard alphabet, '-' and '_' as the URL-safe
// forms of 62 and 63, 255 for the rest. Built at compile time, so it is
// the same for every caller and thread.
constexpr std::array<uint8_t, 256> build_base64_values() {
  std::array<uint8_t, 256> values{};
  for (auto &value : values) value = kNotBase64;
  for (uint8_t n = 0; n < 64; ++n) values[static_cast<uint8_t>(kBase64Alphabet[n])] = n;
  values['-'] = 62;
  values['_'] = 63;
  return values;
}
constexpr std::array<uint8_t, 256> kBase64Values = build_base64_values();

inline uint32_t value_of(char c) { return kBase64Values[static_cast<uint8_t>(c)]; }

// The one decoder: writes into out when it is not null and always returns the
// byte count. Each group is read whole before its bytes are written, so out
// may be text itself.
size_t decode_base64(size_t count, const char *text, uint8_t *out) {
  while (count > 0 && text[count - 1] == '=') --count;
  size_t written = 0;
  auto put = [&](uint32_t byte) {
    if (out != nullptr) out[written] = static_cast<uint8_t>(byte & 0xFF);
    ++written;
  };
  size_t n = 0;
  for (; n + 4 <= count; n += 4) {
    uint32_t v0 = value_of(text[n]), v1 = value_of(text[n + 1]);
    uint32_t v2 = value_of(text[n + 2]), v3 = value_of(text[n + 3]);
    put(v0 << 2 | v1 >> 4);
    put(v1 << 4 | v2 >> 2);
    put(v2 << 6 | v3);
  }
  size_t tail = count - n;
  if (tail == 0) return written;
  uint32_t v0 = value_of(text[n]);
  uint32_t v1 = tail >= 2 ? value_of(text[n + 1]) : 0;
  uint32_t v2 = tail == 3 ? value_of(text[n + 2]) : 0;
  put(v0 << 2 | v1 >> 4);
  if (tail == 3) {
    put(v1 << 4 | v2 >> 2);
    // The last character's two low bits lie beyond the two bytes.
    if ((v2 << 6 & 0xFF) != 0) put(v2 << 6);
  }
  return written;
}

}  // namespace

namespace fwsdk {

size_t base64_decoded_size(size_t count, const char *text) {
  return decode_base64(count, text, nullptr);
}

}  // namespace fwsdk

extern "C" {

FWSDK_API size_t Base16_FromData(size_t count, const void *data, char *out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const uint8_t *bytes = static_cast<const uint8_t *>(data);
  for (size_t n = 0; n < count; ++n) {
    out[2 * n] = kDigits[bytes[n] >> 4];
    out[2 * n + 1] = kDigits[bytes[n] & 0x0F];
  }
  return 2 * count;
}

FWSDK_API size_t Base16_ToData(size_t count, const char *text, void *out) {
  uint8_t *bytes = static_cast<uint8_t *>(out);
  size_t pairs = count / 2;
  for (size_t n = 0; n < pairs; ++n)
    bytes[n] =
        static_cast<uint8_t>(Char_ToHexVal(text[2 * n]) << 4 | Char_ToHexVal(text[2 * n + 1]));
  return pairs;
}

FWSDK_API size_t Base64_FromData(size_t count, const void *data, int pad, char *out) {
  const uint8_t *bytes = static_cast<const uint8_t *>(data);
  size_t length = 0;
  size_t n = 0;
  for (; n + 3 <= count; n += 3) {
    uint32_t group = static_cast<uint32_t>(bytes[n]) << 16 |
                     static_cast<uint32_t>(bytes[n + 1]) << 8 | bytes[n + 2];
    out[length++] = kBase64Alphabet[group >> 18];
    out[length++] = kBase64Alphabet[group >> 12 & 0x3F];
    out[length++] = kBase64Alphabet[group >> 6 & 0x3F];
    out[length++] = kBase64Alphabet[group & 0x3F];
  }
  size_t tail = count - n;
  if (tail > 0) {
    uint32_t group = static_cast<uint32_t>(bytes[n]) << 16 |
                     (tail == 2 ? static_cast<uint32_t>(bytes[n + 1]) << 8 : 0);
    out[length++] = kBase64Alphabet[group >> 18];
    out[length++] = kBase64Alphabet[group >> 12 & 0x3F];
    if (tail == 2) out[length++] = kBase64Alphabet[group >> 6 & 0x3F];
    if (pad != 0)
      while (length % 4 != 0) out[length++] = static_cast<char>(pad);
  }
  out[length] = '\0';
  return length;
}

FWSDK_API size_t Base64_ToData(size_t count, const char *text, void *out) {
  return decode_base64(count, text, static_cast<uint8_t *>(out));
}

}  // extern "C"
