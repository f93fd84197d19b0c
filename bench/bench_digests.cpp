// Throughput of our digests beside OpenSSL's (MD5, SHA-1, RIPEMD-160) and
// zlib's crc32 over one 64 MiB buffer, best of several runs each. zlib's CRC
// is the reflected variant, so only its speed is compared, not its value.
// Set FWSDK_DIGEST_PORTABLE=1 to measure the portable code paths.
#include <fwsdk/Digest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr size_t kBufferSize = size_t{64} << 20;
constexpr int kRepetitions = 7;

double mb_per_second(const std::function<void()> &run) {
  auto start = std::chrono::steady_clock::now();
  run();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return static_cast<double>(kBufferSize) / 1e6 / took.count();
}

struct Rates {
  double ours = 0;
  double theirs = 0;
};

// Best rate of each side; the runs alternate so that both see the same
// load of the machine.
Rates best_rates(const std::function<void()> &ours, const std::function<void()> &theirs) {
  Rates best;
  for (int i = 0; i < kRepetitions; ++i) {
    best.ours = std::max(best.ours, mb_per_second(ours));
    best.theirs = std::max(best.theirs, mb_per_second(theirs));
  }
  return best;
}

EVP_MD *fetch_digest(const char *name) {
  EVP_MD *md = EVP_MD_fetch(nullptr, name, nullptr);
  if (md == nullptr) {
    // Older OpenSSL 3 releases keep RIPEMD-160 in the legacy provider only.
    // The providers stay loaded until OpenSSL cleans up at exit.
    OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER_load(nullptr, "default");
    md = EVP_MD_fetch(nullptr, name, nullptr);
  }
  return md;
}

void report(const char *name, Rates rates, const char *peer) {
  std::printf("%-11s ours %9.1f MB/s   %-8s %9.1f MB/s   ratio %.3f\n", name, rates.ours, peer,
              rates.theirs, rates.ours / rates.theirs);
}

}  // namespace

int main() {
  std::vector<unsigned char> data(kBufferSize);
  std::mt19937_64 generator(2024);
  for (size_t i = 0; i < kBufferSize; i += 8) {
    uint64_t v = generator();
    std::memcpy(data.data() + i, &v, 8);
  }

  struct Pair {
    const char *ours;
    const char *theirs;
  };
  const Pair pairs[] = {{"MD5", "MD5"}, {"SHA1", "SHA1"}, {"RIPE", "RIPEMD160"}};
  int status = 0;
  for (const Pair &pair : pairs) {
    const DigestMethodTable *method = Digest_GetMethodTable(pair.ours);
    EVP_MD *md = fetch_digest(pair.theirs);
    if (method == nullptr || md == nullptr) {
      std::fprintf(stderr, "%s: not available\n", pair.theirs);
      status = 1;
      continue;
    }
    unsigned char ours[64], theirs[EVP_MAX_MD_SIZE];
    unsigned int their_size = 0;
    Rates rates =
        best_rates([&] { method->compute(data.size(), data.data(), ours); },
                   [&] { EVP_Digest(data.data(), data.size(), theirs, &their_size, md, nullptr); });
    if (their_size != static_cast<unsigned>(method->size) ||
        std::memcmp(ours, theirs, their_size) != 0) {
      std::fprintf(stderr, "%s: our digest differs from OpenSSL's\n", pair.ours);
      status = 1;
    }
    report(pair.theirs, rates, "OpenSSL");
    EVP_MD_free(md);
  }

  unsigned char crc[4];
  volatile uLong sink = 0;
  Rates rates = best_rates([&] { CRC32Digest_Compute(data.size(), data.data(), crc); },
                           [&] { sink = crc32_z(0, data.data(), data.size()); });
  report("CRC32", rates, "zlib");
  (void)sink;
  return status;
}
