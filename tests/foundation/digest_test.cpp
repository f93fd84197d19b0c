#include <fwsdk/Digest.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern char **environ;

namespace {

const char *const kAlgorithms[] = {"MD5", "SHA1", "RIPE", "CRC32", "CRC16"};

std::string hex(const std::vector<uint8_t> &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

const DigestMethodTable &row(const char *name) {
  const DigestMethodTable *found = Digest_GetMethodTable(name);
  if (found == nullptr) {
    std::fprintf(stderr, "no digest named %s\n", name);
    std::abort();
  }
  return *found;
}

std::vector<uint8_t> compute(const DigestMethodTable &method, const void *data, size_t count) {
  std::vector<uint8_t> digest(static_cast<size_t>(method.size));
  method.compute(count, data, digest.data());
  return digest;
}

// Feeds the data in pieces whose sizes come from next_size, through a
// context allocated with the row's own size.
template <typename NextSize>
std::vector<uint8_t> compute_in_pieces(const DigestMethodTable &method,
                                       const std::vector<uint8_t> &data, NextSize next_size) {
  std::vector<uint8_t> context(method.context_size);
  std::vector<uint8_t> digest(static_cast<size_t>(method.size));
  method.start(context.data());
  for (size_t at = 0; at < data.size();) {
    size_t piece = std::min(next_size(), data.size() - at);
    method.iterate(piece, data.data() + at, context.data());
    at += piece;
  }
  method.end(context.data(), digest.data());
  return digest;
}

std::vector<uint8_t> random_bytes(size_t count, uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes(count);
  for (auto &b : bytes) b = static_cast<uint8_t>(generator());
  return bytes;
}

struct Vector {
  const char *algorithm;
  std::string input;
  const char *digest;
};

const std::string kAbc56 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const std::string kMillionA(1000000, 'a');

const Vector kVectors[] = {
    {"MD5", "", "d41d8cd98f00b204e9800998ecf8427e"},
    {"MD5", "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"MD5", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"MD5", kAbc56, "8215ef0796a20bcaaae116d3876c664a"},
    {"MD5", kMillionA, "7707d6ae4e027c70eea2a935c2296f21"},
    {"SHA1", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"SHA1", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"SHA1", "message digest", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
    {"SHA1", kAbc56, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"SHA1", kMillionA, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {"RIPE", "", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
    {"RIPE", "abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
    {"RIPE", "message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
    {"RIPE", kAbc56, "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
    {"RIPE", kMillionA, "52783243c1697bdbe16d37f97f68f08325dc1528"},
    // The CRCs are written least significant byte first.
    {"CRC32", "", "00000000"},
    {"CRC32", "123456789", "7f89a189"},
    {"CRC16", "", "0000"},
    {"CRC16", "123456789", "c331"},
};

TEST(DigestVectors, PublishedValuesInOneCallAndThroughAContext) {
  for (const Vector &v : kVectors) {
    SCOPED_TRACE(std::string(v.algorithm) + " of " + std::to_string(v.input.size()) + " bytes");
    const DigestMethodTable &method = row(v.algorithm);
    EXPECT_EQ(hex(compute(method, v.input.data(), v.input.size())), v.digest);
    std::vector<uint8_t> data(v.input.begin(), v.input.end());
    EXPECT_EQ(hex(compute_in_pieces(method, data, [] { return size_t{1000}; })), v.digest);
  }
}

// Lengths around the padding boundary (55, 56, 63, 64 bytes) decide whether
// the length fits in the last block; the shared padding must get both
// cases right for each byte order of the length.
TEST(DigestVectors, PaddingBoundaries) {
  const std::string s55(55, 'a'), s56(56, 'a'), s64(64, 'a');
  const Vector boundary[] = {
      {"MD5", s55, "ef1772b6dff9a122358552954ad0df65"},
      {"MD5", s56, "3b0c8ac703f828b04c6c197006d17218"},
      {"MD5", s64, "014842d480b571495a4a0363793f7367"},
      {"SHA1", s55, "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
      {"SHA1", s56, "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
      {"SHA1", s64, "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
      {"RIPE", s55, "0d8a8c9063a48576a7c97e9f95253a6e53ff6765"},
      {"RIPE", s56, "e72334b46c83cc70bef979e15453706c95b888be"},
      {"RIPE", s64, "9dfb7d374ad924f3f88de96291c33e9abed53e32"},
  };
  for (const Vector &v : boundary) {
    SCOPED_TRACE(std::string(v.algorithm) + " of " + std::to_string(v.input.size()) + " bytes");
    EXPECT_EQ(hex(compute(row(v.algorithm), v.input.data(), v.input.size())), v.digest);
  }
}

TEST(DigestTable, RowsByExactNameWithTheirSizes) {
  const int sizes[] = {16, 20, 20, 4, 2};
  const size_t contexts[] = {sizeof(MD5DigestContext), sizeof(SHA1DigestContext),
                             sizeof(RIPEDigestContext), sizeof(CRC32DigestContext),
                             sizeof(CRC16DigestContext)};
  for (int i = 0; i < 5; ++i) {
    const DigestMethodTable *method = Digest_GetMethodTable(kAlgorithms[i]);
    ASSERT_NE(method, nullptr) << kAlgorithms[i];
    EXPECT_STREQ(method->name, kAlgorithms[i]);
    EXPECT_EQ(method->size, sizes[i]);
    EXPECT_EQ(Digest_GetSize(kAlgorithms[i]), sizes[i]);
    EXPECT_EQ(method->context_size, contexts[i]);
    // The rows are consecutive and the one after the last is the end marker.
    EXPECT_EQ(method, Digest_GetMethodTable("MD5") + i);
  }
  EXPECT_EQ(Digest_GetMethodTable("MD5")[5].name, nullptr);
  EXPECT_EQ(Digest_GetMethodTable("md5"), nullptr);
  EXPECT_EQ(Digest_GetSize("md5"), -1);
  EXPECT_EQ(Digest_GetSize("CRC16"), 2);
  EXPECT_EQ(Digest_GetSize("SHA256"), -1);
  EXPECT_EQ(Digest_GetSize(""), -1);
  EXPECT_EQ(Digest_GetMethodTable(nullptr), nullptr);
  EXPECT_EQ(Digest_GetMethodTable("SHA1")->compute, &SHA1Digest_Compute);
  EXPECT_EQ(Digest_GetMethodTable("CRC16")->end, &CRC16Digest_End);
}

TEST(DigestTable, RipeStartsLikeSha1) {
  SHA1DigestContext sha;
  RIPEDigestContext ripe;
  std::memset(&sha, 0xa5, sizeof sha);
  std::memset(&ripe, 0x5a, sizeof ripe);
  SHA1Digest_Start(&sha);
  RIPEDigest_Start(&ripe);
  EXPECT_EQ(std::memcmp(&sha, &ripe, sizeof sha), 0);
  EXPECT_EQ(sha.state[0], 0x67452301u);
  EXPECT_EQ(sha.state[4], 0xc3d2e1f0u);
}

// Any split of the data gives the one-call digest: pieces of 1, 7 and 16
// bytes, pieces around the block size, random sizes including empty pieces,
// over a length that is no multiple of 16 or 64.
TEST(DigestPieces, AnySplitGivesTheOneCallResult) {
  const std::vector<uint8_t> data = random_bytes(70001, 1234);
  for (const char *name : kAlgorithms) {
    SCOPED_TRACE(name);
    const DigestMethodTable &method = row(name);
    const std::vector<uint8_t> whole = compute(method, data.data(), data.size());
    for (size_t fixed : {1, 7, 16, 55, 63, 64, 65, 1000, 4099}) {
      SCOPED_TRACE("pieces of " + std::to_string(fixed));
      EXPECT_EQ(compute_in_pieces(method, data, [fixed] { return fixed; }), whole);
    }
    std::mt19937 sizes(99);
    EXPECT_EQ(compute_in_pieces(method, data, [&sizes] { return size_t{sizes() % 300}; }), whole);
    // A piece of 0 bytes changes nothing, even given a null pointer.
    std::vector<uint8_t> context(method.context_size);
    std::vector<uint8_t> digest(static_cast<size_t>(method.size));
    method.start(context.data());
    method.iterate(0, nullptr, context.data());
    method.iterate(data.size(), data.data(), context.data());
    method.iterate(0, data.data(), context.data());
    method.end(context.data(), digest.data());
    EXPECT_EQ(digest, whole);
  }
}

// Bit-at-a-time CRC, most significant bit first, initial value 0, no final
// XOR: the definition the table and folding code must reproduce.
uint32_t reference_crc(const uint8_t *data, size_t count, int width, uint32_t polynomial) {
  const uint32_t top = uint32_t{1} << (width - 1);
  const uint32_t mask = width == 32 ? 0xffffffffu : (uint32_t{1} << width) - 1;
  uint32_t crc = 0;
  for (size_t i = 0; i < count; ++i) {
    crc ^= uint32_t{data[i]} << (width - 8);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & top) ? (crc << 1) ^ polynomial : crc << 1;
    crc &= mask;
  }
  return crc;
}

// Long buffers take the folding path where the processor has it, short
// ones the tables; lengths and start offsets vary so that every tail and
// alignment is seen.
TEST(DigestCrcReference, MatchesTheBitwiseDefinition) {
  const std::vector<uint8_t> data = random_bytes((1 << 20) + 100, 4321);
  std::mt19937 pick(7);
  std::vector<std::pair<size_t, size_t>> spans;  // offset, length
  for (size_t length = 0; length <= 300; ++length) spans.emplace_back(length % 13, length);
  for (int i = 0; i < 20; ++i) spans.emplace_back(pick() % 64, pick() % 20000);
  spans.emplace_back(3, size_t{1} << 20);
  for (auto [offset, length] : spans) {
    SCOPED_TRACE("offset " + std::to_string(offset) + " length " + std::to_string(length));
    uint8_t crc32[4], crc16[2];
    CRC32Digest_Compute(length, data.data() + offset, crc32);
    CRC16Digest_Compute(length, data.data() + offset, crc16);
    uint32_t expected32 = reference_crc(data.data() + offset, length, 32, 0x04c11db7);
    uint32_t expected16 = reference_crc(data.data() + offset, length, 16, 0x1021);
    EXPECT_EQ(uint32_t{crc32[0]} | uint32_t{crc32[1]} << 8 | uint32_t{crc32[2]} << 16 |
                  uint32_t{crc32[3]} << 24,
              expected32);
    EXPECT_EQ(uint32_t{crc16[0]} | uint32_t{crc16[1]} << 8, expected16);
  }
}

// The processor-specific paths (SHA extensions, carry-less multiply) are
// chosen once per process; FWSDK_DIGEST_PORTABLE=1 turns them off. This
// runs the vector, split and CRC suites again in a child process with the
// portable code, so both paths are held to the same values on machines that
// have the extensions.
TEST(DigestPortable, PortableCodeGivesTheSameResults) {
  const char *already = std::getenv("FWSDK_DIGEST_PORTABLE");
  if (already != nullptr) GTEST_SKIP() << "already running the portable code";
  std::vector<std::string> environment;
  for (char **e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  environment.emplace_back("FWSDK_DIGEST_PORTABLE=1");
  std::vector<char *> envp;
  for (auto &e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = "/proc/self/exe";
  std::string filter = "--gtest_filter=DigestVectors.*:DigestPieces.*:DigestCrcReference.*";
  char *argv[] = {program.data(), filter.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
