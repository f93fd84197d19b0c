// The transfer buffer's size for an expected throughput: 4 KB when the
// server's throughput is 0, 1 KB when it is unknown, a quarter second of
// data rounded up otherwise, never outside 1 KB to 256 KB.
#include <gtest/gtest.h>

#include "engine/transfer/qrt_step.h"

namespace {

TEST(TransferBuffer, SizeFollowsTheExpectedThroughput) {
  struct Case {
    float throughput;
    int32_t size;
  };
  const Case cases[] = {
      {0.0f, 4096},          // no throughput measured yet
      {-1.0f, 1024},         // unknown
      {1024.0f, 1024},       // a quarter second of nothing above 1 KB/s
      {1048576.0f, 262144},  // 261,888 rounded up to 2^15: 262,144
      {262144.0f, 65536},    // 65,280 rounded up to 2^12: 65,536
      {1e9f, 262144},        // capped
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.size, fwsdk::qrt_buffer_size_for(c.throughput)) << c.throughput;
}

}  // namespace
