// The table of digest routines, looked up by name, and the switch that
// keeps the processor-specific code paths unused.
#include <fwsdk/Digest.h>

#include <cstdlib>
#include <cstring>

#include "foundation/block_digest.h"

namespace fwsdk {
namespace {

// Each row ties a digest's name to its sizes and its start, iterate and end routines, so a caller
// such as the digest filter can run one chosen at run time. Lookups stop at the null name, so new
// rows must go before it. The portable switch stands apart from the table.
const DigestMethodTable kDigestMethods[] = {
    {"MD5", MD5Digest_Size, MD5Digest_Compute, sizeof(MD5DigestContext), MD5Digest_Start,
     MD5Digest_Iterate, MD5Digest_End},
    {"SHA1", SHA1Digest_Size, SHA1Digest_Compute, sizeof(SHA1DigestContext), SHA1Digest_Start,
     SHA1Digest_Iterate, SHA1Digest_End},
    {"RIPE", RIPEDigest_Size, RIPEDigest_Compute, sizeof(RIPEDigestContext), RIPEDigest_Start,
     RIPEDigest_Iterate, RIPEDigest_End},
    {"CRC32", CRC32Digest_Size, CRC32Digest_Compute, sizeof(CRC32DigestContext), CRC32Digest_Start,
     CRC32Digest_Iterate, CRC32Digest_End},
    {"CRC16", CRC16Digest_Size, CRC16Digest_Compute, sizeof(CRC16DigestContext), CRC16Digest_Start,
     CRC16Digest_Iterate, CRC16Digest_End},
    {nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr}};

}  // namespace

bool digest_portable_only() {
  // Read once, on the first call, which CRC-32 makes while the library loads; later changes to the
  // variable have no effect. Only exactly "1" counts, not "01" or "true".
  static const bool portable = [] {
    const char *value = std::getenv("FWSDK_DIGEST_PORTABLE");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return portable;
}

}  // namespace fwsdk

extern "C" {

FWSDK_API const DigestMethodTable *Digest_GetMethodTable(const char *name) {
  if (name == nullptr) return nullptr;
  // Case matters: "CRC32" finds its row, "crc32" runs to the end and gives null.
  for (const DigestMethodTable *row = fwsdk::kDigestMethods; row->name != nullptr; ++row)
    if (std::strcmp(row->name, name) == 0) return row;
  return nullptr;
}

FWSDK_API int Digest_GetSize(const char *name) {
  const DigestMethodTable *row = Digest_GetMethodTable(name);
  // A null name also ends here as -1.
  return row != nullptr ? row->size : -1;
}

}  // extern "C"
