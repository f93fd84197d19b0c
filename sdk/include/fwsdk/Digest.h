/* Message digests: MD5, SHA-1, RIPEMD-160, CRC-32 and CRC-16 behind one
 * table of routines. A caller picks an algorithm by name, allocates a
 * context of the row's size and drives Start, any number of Iterate calls
 * and End; Compute does all three over one buffer. Any split of the data
 * into pieces gives the same digest as one call over the whole.
 *
 * Results: MD5 and RIPEMD-160 bytes as their standards give them; SHA-1 as
 * big-endian words; both CRCs (most significant bit first, initial value 0,
 * no final XOR) as their value with the least significant byte first. */
#ifndef FWSDK_DIGEST_H
#define FWSDK_DIGEST_H

#include <fwsdk/Base.h>

FWSDK_EXTERN_C_BEGIN

typedef void (*DigestStartFunction)(void *context);
typedef void (*DigestIterateFunction)(size_t count, const void *data, void *context);
/* Writes the digest (the row's size in bytes); the context is spent. */
typedef void (*DigestEndFunction)(void *context, void *digest);
typedef void (*DigestComputeFunction)(size_t count, const void *data, void *digest);

/* One row of the digest table; the table ends with a row whose name is NULL. */
typedef struct DigestMethodTable {
  const char *name; /* "MD5", "SHA1", "RIPE", "CRC32", "CRC16" */
  int size;         /* digest size in bytes */
  DigestComputeFunction compute;
  size_t context_size; /* bytes a caller allocates for a context */
  DigestStartFunction start;
  DigestIterateFunction iterate;
  DigestEndFunction end;
} DigestMethodTable;

/* Contexts of the block digests: chaining words, the bytes waiting in the
 * block buffer and the message length in bits (low word first). */
typedef struct MD5DigestContext {
  uint32_t state[4];
  uint32_t waiting;
  uint8_t block[64];
  uint32_t bits[2];
} MD5DigestContext;

typedef struct SHA1DigestContext {
  uint32_t state[5];
  uint32_t waiting;
  uint8_t block[64];
  uint32_t bits[2];
} SHA1DigestContext;

/* RIPEMD-160 keeps the same record and starts from the same words. */
typedef SHA1DigestContext RIPEDigestContext;

typedef struct CRC32DigestContext {
  uint32_t value;
} CRC32DigestContext;

typedef struct CRC16DigestContext {
  uint16_t value;
} CRC16DigestContext;

enum {
  MD5Digest_Size = 16,
  SHA1Digest_Size = 20,
  RIPEDigest_Size = 20,
  CRC32Digest_Size = 4,
  CRC16Digest_Size = 2
};

/* The row named exactly (case counts) name; NULL when there is none. */
FWSDK_API const DigestMethodTable *Digest_GetMethodTable(const char *name);
/* Digest size in bytes of the named algorithm, -1 when unknown. */
FWSDK_API int Digest_GetSize(const char *name);

FWSDK_API void MD5Digest_Start(void *context);
FWSDK_API void MD5Digest_Iterate(size_t count, const void *data, void *context);
FWSDK_API void MD5Digest_End(void *context, void *digest);
FWSDK_API void MD5Digest_Compute(size_t count, const void *data, void *digest);

FWSDK_API void SHA1Digest_Start(void *context);
FWSDK_API void SHA1Digest_Iterate(size_t count, const void *data, void *context);
FWSDK_API void SHA1Digest_End(void *context, void *digest);
FWSDK_API void SHA1Digest_Compute(size_t count, const void *data, void *digest);

/* The same routine as SHA1Digest_Start. */
FWSDK_API void RIPEDigest_Start(void *context);
FWSDK_API void RIPEDigest_Iterate(size_t count, const void *data, void *context);
FWSDK_API void RIPEDigest_End(void *context, void *digest);
FWSDK_API void RIPEDigest_Compute(size_t count, const void *data, void *digest);

FWSDK_API void CRC32Digest_Start(void *context);
FWSDK_API void CRC32Digest_Iterate(size_t count, const void *data, void *context);
FWSDK_API void CRC32Digest_End(void *context, void *digest);
FWSDK_API void CRC32Digest_Compute(size_t count, const void *data, void *digest);

FWSDK_API void CRC16Digest_Start(void *context);
FWSDK_API void CRC16Digest_Iterate(size_t count, const void *data, void *context);
FWSDK_API void CRC16Digest_End(void *context, void *digest);
FWSDK_API void CRC16Digest_Compute(size_t count, const void *data, void *digest);

FWSDK_EXTERN_C_END

#endif /* FWSDK_DIGEST_H */
